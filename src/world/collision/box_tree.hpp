#pragma once

// Bounding-volume trees over hit triangles: leaves of at most eight, split at the median centre on the axis
// of largest extent.

#include <bit>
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

/// A key's value (exponent 255 read as an ordinary exponent), which rises with the key.
[[gnu::always_inline]] inline double native_key_value(std::int32_t key) {
    const std::uint32_t magnitude = key < 0 ? 0u - static_cast<std::uint32_t>(key) : static_cast<std::uint32_t>(key);
    if (magnitude == 0) return 0.0;
    // The single's exponent rebiased for a double, its fraction moved up: exact for exponents 1 to 255.
    const std::uint64_t bits =
        (std::uint64_t{(magnitude >> 23) + 1023 - 127} << 52) | (std::uint64_t{magnitude & 0x7FFFFFu} << 29);
    const double v = std::bit_cast<double>(bits);
    return key < 0 ? -v : v;
}

/// The grid over the items' keys (in x and y); no cells for fewer than 16 items or where the items' boxes would
/// be listed too many times.
TriangleGrid build_triangle_grid(std::span<const NativeBoxKeys> keys);

/// Appends, ascending, the items whose keys reach the query keys; false, appending nothing, for a grid without
/// cells or a query over more than 16 of them.
bool query_triangle_grid(const TriangleGrid& grid, const NativeBoxKeys& query, std::vector<std::uint64_t>& out);

/// query_triangle_grid for a query whose x keys are one key and whose y keys are one key (a point in x and y,
/// which lies in one cell), for a grid with cells, into `out`: the count written, or SIZE_MAX (what was written then
/// undefined) where more would be.
std::size_t query_triangle_grid_point(const TriangleGrid& grid, const NativeBoxKeys& query, std::span<std::uint32_t> out);

/// Sorts a few distinct items ascending, by insertion.
template <class T>
void sort_few_ascending(std::span<T> items) {
    for (std::size_t n = 1; n < items.size(); ++n) {
        const T item = items[n];
        std::size_t at = n;
        for (; at > 0 && items[at - 1] > item; --at) items[at] = items[at - 1];
        items[at] = item;
    }
}

/// A shape over a hit mesh: one tree per part, identity matrices, rotated 0 and every part enabled.
CollisionShape new_collision_mesh(std::uint32_t shape_id, data::HitMesh mesh);

}  // namespace ostwend::world
