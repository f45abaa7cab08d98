/*
 * Finds which triangles' boxes may touch a query box, by a binary tree of boxes and by a flat grid
 * over the first two axes. build_box_tree orders a permutation of item indices and lets leaves
 * name ranges of it; build_triangle_grid lists each item in the cells its box covers. The queries
 * append item indices to the caller's list, and some return false when their structure cannot
 * answer, which is different from finding nothing. new_collision_mesh builds these structures for
 * each part of a mesh, with further trees and grids by triangle attribute, and shares them through
 * the shape's query index.
 */
#include "world/collision/box_tree.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "data/native/host_single.hpp"
#include "world/collision/hit_query.hpp"

namespace ostwend::world {
namespace {

using data::native_less;

constexpr std::uint64_t BOX_TREE_LEAF_ITEMS = 8;


// IEEE total order of a float's bits as an unsigned key.
std::uint32_t box_tree_order_key(float x) {
    const auto u = std::bit_cast<std::uint32_t>(x);
    // Negative numbers have all bits flipped, so larger magnitudes sort lower; others get the top
    // bit and land above them. So -2 gives 3FFFFFFF, -1 gives 407FFFFF and 1 gives BF800000. Since
    // the keys are integers, even a NaN centre has a fixed place and cannot upset the sort.
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// Builds the tree by recursion over ranges of the permutation. The keys are overwritten at each
// level, which works because a node has finished sorting before its children start.
struct BoxTreeBuild {
    std::span<const data::HitTriangle> items;
    BoxTree& tree;
    std::vector<std::uint32_t> keys;  // scratch: centre keys by item

    // Needs a count of at least 1, since the box starts from the first item of the range. It
    // returns the index of the new node, which the parent stores as a child link.
    std::uint64_t node(std::uint64_t start, std::uint64_t count) {
        data::Bounds box = items[tree.permutation[start]].bounds;
        for (std::uint64_t p = start + 1; p < start + count; ++p) {
            const data::Bounds& b = items[tree.permutation[p]].bounds;
            for (std::size_t axis = 0; axis < 3; ++axis) {
                if (native_less(b.min[axis], box.min[axis])) box.min[axis] = b.min[axis];
                if (native_less(box.max[axis], b.max[axis])) box.max[axis] = b.max[axis];
            }
        }
        const std::uint64_t index = tree.nodes.size();
        // The node goes in as a leaf over its permutation range before its children exist, so a
        // parent comes before its subtree and the root is node 0. If it is split, first and second
        // later change from range ends to child indices.
        tree.nodes.push_back({BOX_TREE_LEAF, start, start + count, box});
        if (count <= BOX_TREE_LEAF_ITEMS) return index;

        const float ex = data::host_single(box.max[0]) - data::host_single(box.min[0]);
        const float ey = data::host_single(box.max[1]) - data::host_single(box.min[1]);
        const float ez = data::host_single(box.max[2]) - data::host_single(box.min[2]);
        // Ties prefer the lower axis: extents 4, 4, 4 split on x, and 2, 5, 5 split on y.
        const std::size_t axis = ez > std::max(ex, ey) ? 2 : (ey > ex ? 1 : 0);
        const auto first = tree.permutation.begin() + static_cast<std::ptrdiff_t>(start);
        const auto last = first + static_cast<std::ptrdiff_t>(count);
        for (auto it = first; it != last; ++it) {
            const data::Bounds& b = items[*it].bounds;
            keys[*it] = box_tree_order_key((data::host_single(b.min[axis]) + data::host_single(b.max[axis])) * 0.5f);
        }
        std::sort(first, last, [&](std::uint64_t l, std::uint64_t r) {
            // Equal centres fall back to the item index. No two items then compare equal, so the
            // unstable std::sort can give just one order.
            return keys[l] != keys[r] ? keys[l] < keys[r] : l < r;
        });
        // The split is by number, not by position: 9 items become 4 and 5 even if all centres
        // coincide. This ends the recursion and keeps the height logarithmic, which the fixed
        // stacks of the queries depend on.
        const std::uint64_t half = count / 2;
        const std::uint64_t left = node(start, half);
        const std::uint64_t right = node(start + half, count - half);
        // The node is reached by index again because the recursive calls have appended to the
        // vector in the meantime.
        tree.nodes[index].tag = BOX_TREE_INNER;
        tree.nodes[index].first = left;
        tree.nodes[index].second = right;
        return index;
    }
};


}  // namespace

BoxTree build_box_tree(std::span<const data::HitTriangle> items) {
    BoxTree tree;
    if (items.empty()) return tree;
    tree.permutation.resize(items.size());
    for (std::uint64_t i = 0; i < items.size(); ++i) tree.permutation[i] = i;
    // A binary tree with at least one item in each leaf has at most 2n - 1 nodes, so the node
    // vector does not grow during the build.
    tree.nodes.reserve(2 * items.size());
    BoxTreeBuild build{items, tree, std::vector<std::uint32_t>(items.size())};
    build.node(0, items.size());
    // The compact copy has 32-bit links and precomputed box keys. For a larger tree it stays
    // empty, and the queries recognise that by its size differing from that of nodes.
    if (tree.nodes.size() <= UINT32_MAX && items.size() <= UINT32_MAX) {
        tree.walk_nodes.reserve(tree.nodes.size());
        for (const BoxTreeNode& node : tree.nodes)
            tree.walk_nodes.push_back({native_box_keys(node.box), static_cast<std::uint32_t>(node.tag),
                                       static_cast<std::uint32_t>(node.first), static_cast<std::uint32_t>(node.second)});
    }
    tree.item_keys.reserve(items.size());
    for (const data::HitTriangle& item : items) tree.item_keys.push_back(native_box_keys(item.bounds));
    tree.leaf_keys.reserve(items.size());
    // These keys follow the permutation's positions, not the item indices, so a leaf's range reads
    // them in one run. Renumbering the permutation's values leaves them valid.
    for (const std::uint64_t k : tree.permutation) tree.leaf_keys.push_back(tree.item_keys[k]);
    return tree;
}

namespace {

// Takes over whole leaves without testing their items, so the output holds candidates: an item may
// be there because its leaf's box overlaps while its own does not.
void box_tree_walk(const BoxTree& tree, std::uint64_t start_node, const NativeBoxKeys& query, std::vector<std::uint64_t>& out) {
    if (start_node >= tree.nodes.size()) return;
    // Children follow their parent, so a stack of pending right children walks the tree in pre-order.
    const auto walk = [&](const auto& nodes, const auto& keys_of) {
        // Expanding a node takes one entry and adds two, so the depth grows by one a level. As
        // counts halve at each split, a 64-bit item count stays far below 128 entries.
        std::uint64_t stack[128];
        std::size_t depth = 0;
        stack[depth++] = start_node;
        while (depth > 0) {
            const auto& node = nodes[stack[--depth]];
            if (!native_keys_overlap(keys_of(node), query)) continue;
            if (node.tag == BOX_TREE_LEAF) {
                out.insert(out.end(), tree.permutation.begin() + static_cast<std::ptrdiff_t>(node.first),
                           tree.permutation.begin() + static_cast<std::ptrdiff_t>(node.second));
                continue;
            }
            // The second child goes on first so that the first child is taken next, which makes
            // leaves come out in permutation order.
            stack[depth++] = node.second;
            stack[depth++] = node.first;
        }
    };
    if (tree.walk_nodes.size() == tree.nodes.size())
        walk(tree.walk_nodes, [](const BoxTreeWalkNode& node) -> const NativeBoxKeys& { return node.keys; });
    else
        walk(tree.nodes, [](const BoxTreeNode& node) { return native_box_keys(node.box); });
}

}  // namespace

void query_box_tree(const BoxTree& tree, std::uint64_t start_node, const NativeVec3& query_min,
                    const NativeVec3& query_max, std::vector<std::uint64_t>& out) {
    // Any node may serve as the root of the search. An index past the end, such as 0 in an empty
    // tree, adds nothing.
    if (start_node >= tree.nodes.size()) return;
    box_tree_walk(tree, start_node, native_box_keys({query_min, query_max}), out);
}

void query_box_tree_keys(const BoxTree& tree, const NativeBoxKeys& query, std::vector<std::uint64_t>& out) {
    box_tree_walk(tree, 0, query, out);
}

// Unlike box_tree_walk this tests each item's own keys, so a leaf adds just the items that
// overlap. False means the compact arrays are not there and out is untouched; true with nothing
// added means no hits.
bool query_box_tree_items(const BoxTree& tree, const NativeBoxKeys& query, std::vector<std::uint64_t>& out) {
    if (tree.walk_nodes.size() != tree.nodes.size() || tree.leaf_keys.size() != tree.permutation.size()) return false;
    if (tree.nodes.empty()) return true;
    std::uint32_t stack[128];
    std::size_t depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const BoxTreeWalkNode& node = tree.walk_nodes[stack[--depth]];
        if (!native_keys_overlap(node.keys, query)) continue;
        if (node.tag == BOX_TREE_LEAF) {
            for (std::uint32_t p = node.first; p < node.second; ++p)
                if (native_keys_overlap(query, tree.leaf_keys[p])) out.push_back(tree.permutation[p]);
            continue;
        }
        stack[depth++] = node.second;
        stack[depth++] = node.first;
    }
    return true;
}

namespace {

constexpr std::size_t TRIANGLE_GRID_LEAST_ITEMS = 16;
constexpr std::uint32_t TRIANGLE_GRID_MOST_SIDE = 256;       // first_cells hold 16 bits
constexpr std::uint64_t TRIANGLE_GRID_MOST_LISTINGS = 16;    // cells an item, on average
constexpr std::uint64_t TRIANGLE_GRID_MOST_QUERY_CELLS = 16;

[[gnu::always_inline]] inline std::uint32_t triangle_grid_cell(std::int32_t key, double lowest, double per_unit,
                                                              std::uint32_t count) {
    const double c = (native_key_value(key) - lowest) * per_unit;
    // Written as a negated test so that NaN also lands in cell 0. Values outside the grid go to
    // the edge cells: with lowest 10, half a cell per unit and 8 cells, 15 gives cell 2 and 30
    // gives cell 7. Items and queries share this mapping, so overlapping ranges on an axis have a
    // cell in common.
    if (!(c > 0.0)) return 0;
    if (c >= static_cast<double>(count)) return count - 1;
    return static_cast<std::uint32_t>(c);
}

// The cells from a box's min and max keys on an axis, in either order (a box may be inverted).
[[gnu::always_inline]] inline std::array<std::uint32_t, 2> triangle_grid_span(const TriangleGrid& grid,
                                                                             const NativeBoxKeys& keys, std::size_t axis) {
    const std::uint32_t count = axis == 0 ? grid.columns : grid.rows;
    const std::uint32_t a = triangle_grid_cell(keys.min[axis], grid.frame[axis], grid.frame[2 + axis], count);
    const std::uint32_t b = triangle_grid_cell(keys.max[axis], grid.frame[axis], grid.frame[2 + axis], count);
    return {std::min(a, b), std::max(a, b)};
}

std::uint32_t triangle_grid_side(double cells) {
    // NaN and anything up to 1 give one cell. Larger values are capped at 256 and then truncated,
    // so 11.3 gives 11.
    if (!(cells > 1.0)) return 1;
    return static_cast<std::uint32_t>(std::min(cells, static_cast<double>(TRIANGLE_GRID_MOST_SIDE)));
}

}  // namespace

// Returns an empty grid, with columns 0, when a grid is not worth having: too few items,
// everything in one cell, or too many listings. query_triangle_grid then answers false.
TriangleGrid build_triangle_grid(std::span<const NativeBoxKeys> keys) {
    TriangleGrid grid;
    if (keys.size() < TRIANGLE_GRID_LEAST_ITEMS || keys.size() > UINT32_MAX) return grid;
    std::array<double, 2> lowest{}, highest{};
    for (std::size_t axis = 0; axis < 2; ++axis) {
        lowest[axis] = highest[axis] = native_key_value(keys[0].min[axis]);
        for (const NativeBoxKeys& k : keys)
            for (const std::int32_t key : {k.min[axis], k.max[axis]}) {
                lowest[axis] = std::min(lowest[axis], native_key_value(key));
                highest[axis] = std::max(highest[axis], native_key_value(key));
            }
    }
    // About one cell for two items, shaped as the extents are.
    const double n = static_cast<double>(keys.size()) / 2;
    const double ex = highest[0] - lowest[0], ey = highest[1] - lowest[1];
    // For 200 items over 400 by 100 units, n is 100, the columns are sqrt(100 * 4) = 20 and the
    // rows 100 / 20 = 5. With no extent in y the items share one row, and that case also avoids
    // the division by zero.
    grid.columns = ey > 0.0 ? triangle_grid_side(std::sqrt(n * ex / ey)) : (ex > 0.0 ? triangle_grid_side(n) : 1);
    grid.rows = ey > 0.0 ? triangle_grid_side(std::ceil(n / grid.columns)) : 1;
    if (grid.columns * grid.rows == 1) return {};
    // The frame holds the lowest x and y, then the cells per unit on x and y. A flat axis gets 0
    // cells per unit, which sends all its keys to cell 0.
    grid.frame = {lowest[0], lowest[1], ex > 0.0 ? grid.columns / ex : 0.0, ey > 0.0 ? grid.rows / ey : 0.0};
    std::vector<std::uint32_t> counts(std::size_t{grid.columns} * grid.rows + 1, 0);
    std::uint64_t listings = 0;
    for (const NativeBoxKeys& k : keys) {
        const auto xs = triangle_grid_span(grid, k, 0), ys = triangle_grid_span(grid, k, 1);
        listings += std::uint64_t{xs[1] - xs[0] + 1} * (ys[1] - ys[0] + 1);
        // Large boxes can cover many cells each. The sum is tested before the cells are counted,
        // so 100 items give up as soon as they pass 1600 listings.
        if (listings > TRIANGLE_GRID_MOST_LISTINGS * keys.size()) return {};
        for (std::uint32_t y = ys[0]; y <= ys[1]; ++y)
            for (std::uint32_t x = xs[0]; x <= xs[1]; ++x) ++counts[y * grid.columns + x + 1];
    }
    // Counts were put one slot late, so the running sum turns them into start positions: cells
    // with 2, 0 and 3 entries hold 0 2 0 3 and become 0 2 2 5. The extra last slot gives the final
    // cell its end.
    for (std::size_t c = 1; c < counts.size(); ++c) counts[c] += counts[c - 1];
    // The starts are copied first because the next loop uses counts as write positions and moves
    // them on.
    grid.starts = counts;
    grid.entries.resize(listings);
    // Items are placed in ascending order, so each cell's entries are ascending too; the
    // single-cell query returns them without sorting.
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        const auto xs = triangle_grid_span(grid, keys[i], 0), ys = triangle_grid_span(grid, keys[i], 1);
        const std::array first{static_cast<std::uint16_t>(xs[0]), static_cast<std::uint16_t>(ys[0])};
        for (std::uint32_t y = ys[0]; y <= ys[1]; ++y)
            for (std::uint32_t x = xs[0]; x <= xs[1]; ++x)
                grid.entries[counts[y * grid.columns + x]++] = {keys[i], i, first};
    }
    grid.item_count = keys.size();
    return grid;
}

namespace {

// A cell's entries asked for before the first is read (with every other cell of the query), so their first
// touches overlap.
void triangle_grid_ask_for(const TriangleGrid& grid, std::uint32_t cell) {
    const char* from = reinterpret_cast<const char*>(grid.entries.data() + grid.starts[cell]);
    const char* to = reinterpret_cast<const char*>(grid.entries.data() + grid.starts[cell + 1]);
    // A prefetch is a hint and changes no result. Each step of 64 bytes passes over two entries of
    // 32 bytes.
    for (; from < to; from += 64) __builtin_prefetch(from);
}

}  // namespace

namespace {

// native_keys_overlap of the query with grid entries, made once a query. On x86-64 (whose SSE2 is always
// there) an entry is two registers: its minima and first maximum against the query's maxima and negated
// first minimum, where a lane greater means apart (an entry minimum past the query's maximum, or the entry's
// first maximum below the query's first minimum, negation turning that around: keys stay within ±(2^31 − 1)),
// and the query's other minima against the entry's other maxima, the last two lanes against the least integer
// (never greater). The entry reaches the query exactly when no lane is greater.
struct TriangleGridReach {
#if defined(__x86_64__)
    __m128i most, least, flip;
    explicit TriangleGridReach(const NativeBoxKeys& q)
        : most(_mm_setr_epi32(q.max[0], q.max[1], q.max[2], -q.min[0])),
          least(_mm_setr_epi32(q.min[1], q.min[2], INT32_MIN, INT32_MIN)),
          flip(_mm_setr_epi32(0, 0, 0, -1)) {}
    [[gnu::always_inline]] bool operator()(const TriangleGrid::Entry& entry) const {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&entry.keys));
        // The second load starts 16 bytes in: two maxima, then the 8 bytes after the keys, which
        // hold the item and its first cell. Those are the lanes set against the least integer.
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&entry.keys) + 1);
        // Flipping with -1 and subtracting -1 negates the last lane, 5 becoming -6 and then -5;
        // the lanes with 0 pass unchanged.
        const __m128i turned = _mm_sub_epi32(_mm_xor_si128(low, flip), flip);
        return _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi32(turned, most), _mm_cmpgt_epi32(least, high))) == 0;
    }
#else
    NativeBoxKeys query;
    explicit TriangleGridReach(const NativeBoxKeys& q) : query(q) {}
    bool operator()(const TriangleGrid::Entry& entry) const { return native_keys_overlap(query, entry.keys); }
#endif
};

#if defined(__x86_64__)
// The two loads pick fields by byte offset, so a change of layout must stop the build here instead
// of silently comparing the wrong lanes.
static_assert(sizeof(NativeBoxKeys) == 24 && offsetof(NativeBoxKeys, max) == 12);
static_assert(sizeof(TriangleGrid::Entry) == 32 && offsetof(TriangleGrid::Entry, keys) == 0);
#endif

}  // namespace

namespace {

// Hands `put` the items of one cell that the query reaches, in the cell's (ascending) order, until it returns
// false; false then.
template <class Put>
[[gnu::always_inline]] inline bool triangle_grid_cell_items(const TriangleGrid& grid, std::uint32_t cell,
                                                            const NativeBoxKeys& query, Put&& put) {
    const TriangleGridReach reaches(query);
    triangle_grid_ask_for(grid, cell);
    for (std::uint32_t p = grid.starts[cell]; p < grid.starts[cell + 1]; ++p)
        if (reaches(grid.entries[p]) && !put(grid.entries[p].item)) return false;
    return true;
}

}  // namespace

bool query_triangle_grid(const TriangleGrid& grid, const NativeBoxKeys& query, std::vector<std::uint64_t>& out) {
    if (grid.columns == 0) return false;
    const auto xs = triangle_grid_span(grid, query, 0), ys = triangle_grid_span(grid, query, 1);
    // Within one cell an item is listed once and in ascending order, so this path needs neither
    // the duplicate test nor a sort.
    if (xs[0] == xs[1] && ys[0] == ys[1]) {
        triangle_grid_cell_items(grid, ys[0] * grid.columns + xs[0], query, [&out](std::uint64_t item) {
            out.push_back(item);
            return true;
        });
        return true;
    }
    const TriangleGridReach reaches(query);
    // This refusal comes before anything is appended, so after false the caller's list is as it
    // was and another query can fill it.
    if (std::uint64_t{xs[1] - xs[0] + 1} * (ys[1] - ys[0] + 1) > TRIANGLE_GRID_MOST_QUERY_CELLS) return false;
    for (std::uint32_t y = ys[0]; y <= ys[1]; ++y)
        for (std::uint32_t x = xs[0]; x <= xs[1]; ++x) triangle_grid_ask_for(grid, y * grid.columns + x);
    // Only the items added from here on are sorted; what the caller already had in the list keeps
    // its order.
    const std::size_t first = out.size();
    for (std::uint32_t y = ys[0]; y <= ys[1]; ++y)
        for (std::uint32_t x = xs[0]; x <= xs[1]; ++x) {
            const std::uint32_t cell = y * grid.columns + x;
            for (std::uint32_t p = grid.starts[cell]; p < grid.starts[cell + 1]; ++p) {
                const TriangleGrid::Entry& entry = grid.entries[p];
                // An item reaching several of the query's cells counts in the lowest of them.
                if (!reaches(entry) || x != std::max<std::uint32_t>(xs[0], entry.first_cell[0]) ||
                    y != std::max<std::uint32_t>(ys[0], entry.first_cell[1]))
                    continue;
                out.push_back(entry.item);
            }
        }
    // Few items as a rule: sorted by insertion (items are distinct, so any sort gives this order).
    if (out.size() - first > 32) {
        std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
        return true;
    }
    sort_few_ascending(std::span{out}.subspan(first));
    return true;
}

// Looks in the single cell of the query's minimum x and y, so the query's box must not reach past
// that cell. The grid must be a built one, with columns above 0.
std::size_t query_triangle_grid_point(const TriangleGrid& grid, const NativeBoxKeys& query, std::span<std::uint32_t> out) {
    const std::uint32_t x = triangle_grid_cell(query.min[0], grid.frame[0], grid.frame[2], grid.columns);
    const std::uint32_t y = triangle_grid_cell(query.min[1], grid.frame[1], grid.frame[3], grid.rows);
    std::size_t count = 0;
    const bool held = triangle_grid_cell_items(grid, y * grid.columns + x, query, [&](std::uint32_t item) {
        // A list that is exactly full is still a good result; one more hit stops the walk and
        // gives SIZE_MAX. By then out is filled, but its items are not the whole answer.
        if (count == out.size()) return false;
        out[count++] = item;
        return true;
    });
    return held ? count : SIZE_MAX;
}

namespace {

// Parts with more attributes than this are walked on their own tree.
constexpr std::size_t BOX_TREE_MOST_ATTRIBUTE_SETS = 16;

// Makes one tree and grid for each distinct attribute, in order of first appearance. The result is
// empty for no triangles or when a 17th attribute turns up, and new_collision_mesh then makes a
// grid for the whole part.
std::vector<AttributeTree> box_tree_attribute_sets(std::span<const data::HitTriangle> triangles) {
    std::vector<std::uint32_t> attributes;
    for (const data::HitTriangle& tri : triangles) {
        if (std::find(attributes.begin(), attributes.end(), tri.attribute) != attributes.end()) continue;
        if (attributes.size() == BOX_TREE_MOST_ATTRIBUTE_SETS) return {};
        attributes.push_back(tri.attribute);
    }
    std::vector<AttributeTree> sets;
    std::vector<data::HitTriangle> members;
    std::vector<std::uint64_t> indices;
    for (const std::uint32_t attribute : attributes) {
        members.clear();
        indices.clear();
        for (std::uint64_t k = 0; k < triangles.size(); ++k)
            if (triangles[k].attribute == attribute) {
                members.push_back(triangles[k]);
                indices.push_back(k);
            }
        AttributeTree& set = sets.emplace_back(AttributeTree{attribute, build_box_tree(members), {}});
        // The tree was built over the members alone and numbers them from 0. With members 3, 7 and
        // 9 of the part, its item 1 becomes 7, so queries on the set give part indices directly.
        for (std::uint64_t& p : set.tree.permutation) p = indices[p];
        // This must come before item_keys is cleared below. The grid also counts in member numbers
        // and is renumbered next; as indices ascends, the cells keep their ascending order.
        set.grid = build_triangle_grid(set.tree.item_keys);
        for (TriangleGrid::Entry& entry : set.grid.entries)
            entry.item = static_cast<std::uint32_t>(indices[entry.item]);
        set.tree.item_keys.clear();  // the part tree keeps them by part index
    }
    return sets;
}

}  // namespace

CollisionShape new_collision_mesh(std::uint32_t shape_id, data::HitMesh mesh) {
    auto trees = std::make_shared<std::vector<BoxTree>>();
    trees->reserve(mesh.parts.size());
    // The trees are built while mesh is still whole. They keep indices and boxes but no references
    // to the triangles, so the move further down does not disturb them.
    for (const data::HitPart& part : mesh.parts) trees->push_back(build_box_tree(part.triangles));
    CollisionShape shape;
    shape.tree_count = trees->size();
    shape.trees = std::move(trees);
    shape.object = mesh.object;
    shape.word1 = mesh.word1;
    shape.shape_id = shape_id;
    // mesh is given up here, so its object, word1 and parts had to be read above. From now on the
    // parts are reached through shape.mesh.
    shape.mesh = std::make_shared<const data::HitMesh>(std::move(mesh));
    auto index = std::make_shared<ShapeQueryIndex>();
    // The index holds shared pointers to the same mesh and trees as the shape, so they live as
    // long as either of them does.
    index->mesh = shape.mesh;
    index->trees = shape.trees;
    // Parts, grids, unit_normals and ranges each gain one entry a part, even an empty one, so the
    // same j fits them all.
    for (std::size_t j = 0; j < shape.mesh->parts.size(); ++j) {
        const data::HitPart& part = shape.mesh->parts[j];
        index->parts.push_back(box_tree_attribute_sets(part.triangles));
        // A part with attribute sets gets an empty placeholder, because its grids are in the sets.
        index->grids.push_back(index->parts.back().empty() ? build_triangle_grid((*shape.trees)[j].item_keys)
                                                           : TriangleGrid{});
        // Normals and ranges are worked out once here and stored by triangle index, the same
        // numbering that the queries return.
        auto& normals = index->unit_normals.emplace_back();
        normals.reserve(part.triangles.size());
        for (const data::HitTriangle& tri : part.triangles)
            normals.push_back(hit_world_normal(SHAPE_IDENTITY, true, tri.normal));
        auto& ranges = index->ranges.emplace_back();
        ranges.reserve(part.triangles.size());
        for (const data::HitTriangle& tri : part.triangles) ranges.push_back(hit_triangle_ranges(tri));
    }
    shape.query_index = std::move(index);
    return shape;
}

}  // namespace ostwend::world
