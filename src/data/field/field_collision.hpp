#pragma once

// The collision surfaces of a generated field: one shared table of hit meshes, and for every placed object
// a position and the group of hit meshes it stands on.

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "data/field/collision_shape.hpp"

namespace ostwend::data {

/// What the field collision steps read of the field's collision set.
struct FieldCollisionSet {
    std::vector<std::shared_ptr<const HitMesh>> hit_meshes;
    std::vector<std::vector<std::uint64_t>> groups;  // per placement, indices into hit_meshes
    std::vector<NativeVec3> positions;               // per placement
    std::vector<std::uint64_t> active;               // placements in the order their shapes are wanted
};

/// For each id in order that the map knows, the index of every hit mesh whose group key is the id's key,
/// in table order; an id is listed once per id, so ids sharing a key repeat its meshes.
std::vector<std::uint64_t> collect_clump_hit_meshes(std::span<const std::uint32_t> object_ids,
                                                    const std::unordered_map<std::uint32_t, std::uint32_t>& group_keys,
                                                    std::span<const std::shared_ptr<const HitMesh>> hit_meshes);

/// One shape per hit mesh of each active placement's group, translated to the placement's position, into
/// `out` (emptied first).
void collect_field_collision_shapes(std::span<const std::uint64_t> active, std::span<const NativeVec3> positions,
                                    const FieldCollisionSet& set, std::vector<CollisionShape>& out);

}  // namespace ostwend::data
