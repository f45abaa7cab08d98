#pragma once

// Bounding-volume trees over hit triangles: leaves of at most eight, split at the median centre on the axis
// of largest extent.

#include <cstdint>
#include <span>
#include <vector>

#include "world/collision/collision_types.hpp"

namespace ostwend::world {

/// The tree over the triangles' boxes; empty (no nodes) for no triangles.
BoxTree build_box_tree(std::span<const data::HitTriangle> items);

/// Appends, depth first from the node, the item indices of every leaf whose box overlaps the query box
/// (touching counts).
void query_box_tree(const BoxTree& tree, std::uint64_t start_node, const NativeVec3& query_min,
                    const NativeVec3& query_max, std::vector<std::uint64_t>& out);

/// The same from the root, with the query box given as keys.
void query_box_tree_keys(const BoxTree& tree, const NativeBoxKeys& query, std::vector<std::uint64_t>& out);

/// Appends, in walk order, the item indices of the leaves the keys reach whose own box the keys reach too
/// (the items `query_box_tree_keys` gives that pass the item box test); false, appending nothing, for a tree
/// without keys in permutation order.
bool query_box_tree_items(const BoxTree& tree, const NativeBoxKeys& query, std::vector<std::uint64_t>& out);

/// A shape over a hit mesh: one tree per part, identity matrices, rotated 0 and every part enabled.
CollisionShape new_collision_mesh(std::uint32_t shape_id, data::HitMesh mesh);

}  // namespace ostwend::world
