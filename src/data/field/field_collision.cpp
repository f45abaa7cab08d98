/*
 * Selects hit meshes by group key and turns active placements into collision shapes. Meshes are
 * named by their index in the shared table, so reordering that table invalidates indices already
 * collected.
 */
#include "data/field/field_collision.hpp"

#include "data/core/invariant.hpp"

namespace ostwend::data {

std::vector<std::uint64_t> collect_clump_hit_meshes(std::span<const std::uint32_t> object_ids,
                                                    const std::unordered_map<std::uint32_t, std::uint32_t>& group_keys,
                                                    std::span<const std::shared_ptr<const HitMesh>> hit_meshes) {
    std::vector<std::uint64_t> out;
    if (group_keys.empty()) return out;
    for (const std::uint32_t id : object_ids) {
        const auto found = group_keys.find(id);
        if (found == group_keys.end()) continue;
        // Keys compare as signed values, so a stored 0xFFFFFFFF matches a mesh key of -1. The
        // table's pointers must not be null, since each is dereferenced.
        const auto key = static_cast<std::int32_t>(found->second);
        for (std::size_t h = 0; h < hit_meshes.size(); ++h)
            if (hit_group_key(*hit_meshes[h]) == key) out.push_back(h);
    }
    return out;
}

void collect_field_collision_shapes(std::span<const std::uint64_t> active, std::span<const NativeVec3> positions,
                                    const FieldCollisionSet& set, std::vector<CollisionShape>& out) {
    out.clear();
    for (const std::uint64_t p : active) {
        // Positions come from the argument, not from the set's own list, so both lengths are
        // checked before indexing.
        if (p >= positions.size() || p >= set.groups.size())
            invariant_failure("active field placement outside the collision set");
        NativeMat4 transform = native_identity_matrix();
        // Only the translation is set; the shape keeps the mesh's own orientation and size.
        transform[3] = {positions[p][0], positions[p][1], positions[p][2], NATIVE_ONE};
        for (const std::uint64_t h : set.groups[p]) {
            if (h >= set.hit_meshes.size()) invariant_failure("field collision group names a missing hit mesh");
            out.push_back({set.hit_meshes[h], transform, native_identity_matrix(), -1, COLLISION_FIELD_SURFACE});
        }
    }
}

}  // namespace ostwend::data
