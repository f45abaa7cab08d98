#include "world/collision/box_tree.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::world {
namespace {

using support::f;

// A unit triangle with its box at (x, y, z) .. (x + 1, y + 1, z + 1).
data::HitTriangle box_tree_item(float x, float y, float z) {
    data::HitTriangle t;
    t.bounds = {{f(x), f(y), f(z)}, {f(x + 1), f(y + 1), f(z + 1)}};
    return t;
}

TEST(BoxTree, SplitsNineItemsAtTheMedianOfTheLongestAxis) {
    std::vector<data::HitTriangle> items;
    for (int i = 0; i < 8; ++i) items.push_back(box_tree_item(0, 0, static_cast<float>(i)));
    const BoxTree leaf = build_box_tree(items);
    ASSERT_EQ(leaf.nodes.size(), 1u);
    EXPECT_EQ(leaf.nodes[0].tag, BOX_TREE_LEAF);
    EXPECT_EQ(leaf.nodes[0].box, (data::Bounds{{f(0), f(0), f(0)}, {f(1), f(1), f(8)}}));

    // Nine boxes spread along y in reverse index order, z spread less: the split takes y.
    items.clear();
    for (int i = 0; i < 9; ++i) items.push_back(box_tree_item(0, static_cast<float>(10 * (8 - i)), static_cast<float>(i % 3)));
    const BoxTree tree = build_box_tree(items);
    ASSERT_EQ(tree.nodes.size(), 3u);
    EXPECT_EQ(tree.nodes[0].tag, BOX_TREE_INNER);
    EXPECT_EQ(tree.nodes[0].first, 1u);
    EXPECT_EQ(tree.nodes[0].second, 2u);
    EXPECT_EQ(tree.nodes[1].second - tree.nodes[1].first, 4u);
    EXPECT_EQ(tree.nodes[2].second - tree.nodes[2].first, 5u);
    EXPECT_EQ(tree.permutation, (std::vector<std::uint64_t>{8, 7, 6, 5, 4, 3, 2, 1, 0}));

    // Equal centres keep index order.
    items.assign(9, box_tree_item(0, 0, 0));
    items[8] = box_tree_item(0, 50, 0);
    EXPECT_EQ(build_box_tree(items).permutation, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

    EXPECT_TRUE(build_box_tree({}).nodes.empty());
}

TEST(BoxTree, QueriesReturnEveryLeafTheBoxTouches) {
    std::vector<data::HitTriangle> items;
    for (int i = 0; i < 40; ++i) items.push_back(box_tree_item(static_cast<float>(2 * i), 0, 0));
    const BoxTree tree = build_box_tree(items);
    const struct {
        const char* name;
        float lo, hi;
        bool wants_item_10;
    } cases[] = {
        {"inside item 10", 20.25f, 20.5f, true},
        {"touching its max face", 21, 21.5f, true},
        {"touching its min face", 19.5f, 20, true},
        {"left of every item", -3, -0.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> out;
        query_box_tree(tree, 0, {f(c.lo), f(0.5f), f(0.5f)}, {f(c.hi), f(0.5f), f(0.5f)}, out);
        // Whole leaves come back; an item outside the box but in a touched leaf is the caller's to cull.
        EXPECT_EQ(std::find(out.begin(), out.end(), 10u) != out.end(), c.wants_item_10);
        EXPECT_LE(out.size(), 16u);
        if (!c.wants_item_10) EXPECT_TRUE(out.empty());
    }
    std::vector<std::uint64_t> none;
    query_box_tree(BoxTree{}, 0, {f(0), f(0), f(0)}, {f(1), f(1), f(1)}, none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace ostwend::world
