#include "world/field/field_collision_shapes.hpp"

#include "data/core/invariant.hpp"
#include "data/field/lathrim_field_collision.hpp"
#include "world/collision/box_tree.hpp"

namespace ostwend::world {

std::vector<CollisionShape> field_mesh_shapes(const data::FieldCollisionSet& set) {
    std::vector<CollisionShape> out;
    out.reserve(set.hit_meshes.size());
    for (std::size_t i = 0; i < set.hit_meshes.size(); ++i)
        out.push_back(new_collision_mesh(static_cast<std::uint32_t>(i), *set.hit_meshes[i]));
    return out;
}

void active_field_shapes(const data::FieldCollisionActive& active, const data::FieldCollisionSet& set,
                         std::span<const CollisionShape> mesh_shapes, std::vector<CollisionShape>& out) {
    out.clear();
    for (const std::uint64_t j : active.active) {
        if (j >= set.objects.size() || j >= active.positions.size())
            data::invariant_failure("active field object outside the collision set");
        const NativeVec3& at = active.positions[j];
        for (const std::uint64_t h : set.objects[j].groups) {
            if (h >= mesh_shapes.size()) data::invariant_failure("field collision group names a missing shape");
            CollisionShape& shape = out.emplace_back(mesh_shapes[h]);
            shape.to_world = data::native_identity_matrix();
            shape.to_world[3] = {at[0], at[1], at[2], data::NATIVE_ONE};
            shape.to_local = data::native_identity_matrix();
            shape.rotated = 0;
        }
    }
}

}  // namespace ostwend::world
