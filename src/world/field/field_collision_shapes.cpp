/*
 * Builds one collision shape per hit mesh, then fills a caller's list with placed copies of those
 * shapes for the active objects. The mesh index ties the two steps together: it is both the shape
 * id and the position in mesh_shapes.
 */
#include "world/field/field_collision_shapes.hpp"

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
    // h indexes mesh_shapes without a check here, so the span must hold this same set's shapes in
    // mesh order.
    data::for_each_field_collision_shape(active, set, mesh_shapes.size(), [&](std::uint64_t h, const NativeMat4& at) {
        CollisionShape& shape = out.emplace_back(mesh_shapes[h]);
        shape.to_world = at;
        shape.to_local = data::native_identity_matrix();
        shape.rotated = 0;
    });
}

}  // namespace ostwend::world
