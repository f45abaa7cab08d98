#include "world/collision/box_tree.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "data/native/host_single.hpp"
#include "world/collision/hit_query.hpp"

namespace ostwend::world {
namespace {

using data::native_less;

constexpr std::uint64_t BOX_TREE_LEAF_ITEMS = 8;


// IEEE total order of a float's bits as an unsigned key.
std::uint32_t box_tree_order_key(float x) {
    const auto u = std::bit_cast<std::uint32_t>(x);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

struct BoxTreeBuild {
    std::span<const data::HitTriangle> items;
    BoxTree& tree;
    std::vector<std::uint32_t> keys;  // scratch: centre keys by item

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
        tree.nodes.push_back({BOX_TREE_LEAF, start, start + count, box});
        if (count <= BOX_TREE_LEAF_ITEMS) return index;

        const float ex = data::host_single(box.max[0]) - data::host_single(box.min[0]);
        const float ey = data::host_single(box.max[1]) - data::host_single(box.min[1]);
        const float ez = data::host_single(box.max[2]) - data::host_single(box.min[2]);
        const std::size_t axis = ez > std::max(ex, ey) ? 2 : (ey > ex ? 1 : 0);
        const auto first = tree.permutation.begin() + static_cast<std::ptrdiff_t>(start);
        const auto last = first + static_cast<std::ptrdiff_t>(count);
        for (auto it = first; it != last; ++it) {
            const data::Bounds& b = items[*it].bounds;
            keys[*it] = box_tree_order_key((data::host_single(b.min[axis]) + data::host_single(b.max[axis])) * 0.5f);
        }
        std::sort(first, last, [&](std::uint64_t l, std::uint64_t r) {
            return keys[l] != keys[r] ? keys[l] < keys[r] : l < r;
        });
        const std::uint64_t half = count / 2;
        const std::uint64_t left = node(start, half);
        const std::uint64_t right = node(start + half, count - half);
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
    tree.nodes.reserve(2 * items.size());
    BoxTreeBuild build{items, tree, std::vector<std::uint32_t>(items.size())};
    build.node(0, items.size());
    if (tree.nodes.size() <= UINT32_MAX && items.size() <= UINT32_MAX) {
        tree.walk_nodes.reserve(tree.nodes.size());
        for (const BoxTreeNode& node : tree.nodes)
            tree.walk_nodes.push_back({native_box_keys(node.box), static_cast<std::uint32_t>(node.tag),
                                       static_cast<std::uint32_t>(node.first), static_cast<std::uint32_t>(node.second)});
    }
    tree.item_keys.reserve(items.size());
    for (const data::HitTriangle& item : items) tree.item_keys.push_back(native_box_keys(item.bounds));
    tree.leaf_keys.reserve(items.size());
    for (const std::uint64_t k : tree.permutation) tree.leaf_keys.push_back(tree.item_keys[k]);
    return tree;
}

namespace {

void box_tree_walk(const BoxTree& tree, std::uint64_t start_node, const NativeBoxKeys& query, std::vector<std::uint64_t>& out) {
    if (start_node >= tree.nodes.size()) return;
    // Children follow their parent, so a stack of pending right children walks the tree in pre-order.
    const auto walk = [&](const auto& nodes, const auto& keys_of) {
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
    if (start_node >= tree.nodes.size()) return;
    box_tree_walk(tree, start_node, native_box_keys({query_min, query_max}), out);
}

void query_box_tree_keys(const BoxTree& tree, const NativeBoxKeys& query, std::vector<std::uint64_t>& out) {
    box_tree_walk(tree, 0, query, out);
}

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

// Parts with more attributes than this are walked on their own tree.
constexpr std::size_t BOX_TREE_MOST_ATTRIBUTE_SETS = 16;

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
        AttributeTree& set = sets.emplace_back(AttributeTree{attribute, build_box_tree(members)});
        for (std::uint64_t& p : set.tree.permutation) p = indices[p];
        set.tree.item_keys.clear();  // the part tree keeps them by part index
    }
    return sets;
}

}  // namespace

CollisionShape new_collision_mesh(std::uint32_t shape_id, data::HitMesh mesh) {
    auto trees = std::make_shared<std::vector<BoxTree>>();
    trees->reserve(mesh.parts.size());
    for (const data::HitPart& part : mesh.parts) trees->push_back(build_box_tree(part.triangles));
    CollisionShape shape;
    shape.tree_count = trees->size();
    shape.trees = std::move(trees);
    shape.object = mesh.object;
    shape.word1 = mesh.word1;
    shape.shape_id = shape_id;
    shape.mesh = std::make_shared<const data::HitMesh>(std::move(mesh));
    auto index = std::make_shared<ShapeQueryIndex>();
    index->mesh = shape.mesh;
    index->trees = shape.trees;
    for (const data::HitPart& part : shape.mesh->parts) {
        index->parts.push_back(box_tree_attribute_sets(part.triangles));
        auto& normals = index->unit_normals.emplace_back();
        normals.reserve(part.triangles.size());
        for (const data::HitTriangle& tri : part.triangles)
            normals.push_back(hit_world_normal(SHAPE_IDENTITY, true, tri.normal));
    }
    shape.query_index = std::move(index);
    return shape;
}

}  // namespace ostwend::world
