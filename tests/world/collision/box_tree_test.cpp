#include "world/collision/box_tree.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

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
        if (!c.wants_item_10) { EXPECT_TRUE(out.empty()); }
    }
    std::vector<std::uint64_t> none;
    query_box_tree(BoxTree{}, 0, {f(0), f(0), f(0)}, {f(1), f(1), f(1)}, none);
    EXPECT_TRUE(none.empty());
}

// Words where host order and the native order part: zero-exponent words of either sign (zeros), -0, exponent
// 255 (an ordinary large number), neighbours across zero, and ordinary values.
data::NativeFloat box_tree_test_word(std::mt19937& rng) {
    constexpr std::uint32_t edges[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00400000, 0x7F800000,
                                       0xFF800000, 0x7FC00000, 0x7FFFFFFF, 0xFFFFFFFF, 0x00800000, 0x80800000,
                                       0x3F800000, 0xBF800000, 0x7F7FFFFF, 0xFF7FFFFF};
    const std::uint32_t r = static_cast<std::uint32_t>(rng());
    if (r % 3 == 0) return data::NativeFloat{edges[(r >> 2) % std::size(edges)]};
    const std::uint32_t exponent = r % 3 == 1 ? 120 + (r >> 8) % 16 : (r >> 8) % 256;
    return data::NativeFloat{(static_cast<std::uint32_t>(rng()) & 0x807FFFFFu) | (exponent << 23)};
}

data::Bounds box_tree_test_box(std::mt19937& rng) {
    data::Bounds b;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        b.min[axis] = box_tree_test_word(rng);
        b.max[axis] = box_tree_test_word(rng);
        if (data::native_less(b.max[axis], b.min[axis])) std::swap(b.min[axis], b.max[axis]);
    }
    return b;
}

// The keys the trees keep decide overlap as the native comparison of the boxes does, so a tree walked on its
// keys returns what one walked on its boxes returns.
TEST(BoxTree, KeysDecideOverlapAsTheNativeOrderDoes) {
    std::mt19937 rng{4050};
    for (int t = 0; t < 20000; ++t) {
        const data::Bounds a = box_tree_test_box(rng), b = box_tree_test_box(rng);
        ASSERT_EQ(native_keys_overlap(native_box_keys(a), native_box_keys(b)), data::bounds_overlap(a, b))
            << std::hex << a.min[0].bits << " " << a.max[0].bits << " / " << b.min[0].bits << " " << b.max[0].bits;
    }
    for (int round = 0; round < 20; ++round) {
        std::vector<data::HitTriangle> items(200);
        for (auto& item : items) item.bounds = box_tree_test_box(rng);
        const BoxTree keyed = build_box_tree(items);
        ASSERT_EQ(keyed.walk_nodes.size(), keyed.nodes.size());
        BoxTree boxes_only = keyed;
        boxes_only.walk_nodes.clear();
        boxes_only.item_keys.clear();
        for (int q = 0; q < 50; ++q) {
            const data::Bounds query = box_tree_test_box(rng);
            std::vector<std::uint64_t> on_keys, on_boxes;
            query_box_tree(keyed, 0, query.min, query.max, on_keys);
            query_box_tree(boxes_only, 0, query.min, query.max, on_boxes);
            ASSERT_EQ(on_keys, on_boxes);
        }
    }
}

// The walk that tests each item's box in its leaves gives, once sorted, the items of the plain walk whose own
// boxes meet the query (touching counts), over boxes of edge words; a tree without leaf keys refuses.
TEST(BoxTree, TheItemWalkKeepsWhatTheItemBoxTestKeeps) {
    std::mt19937 rng{4051};
    for (int round = 0; round < 20; ++round) {
        std::vector<data::HitTriangle> items(150 + 10 * round);
        for (auto& item : items) item.bounds = box_tree_test_box(rng);
        if (round % 4 == 0)  // boxes that only touch the query's faces
            for (std::size_t i = 0; i < items.size(); i += 3) items[i].bounds = {{f(1), f(0), f(0)}, {f(2), f(1), f(1)}};
        const BoxTree tree = build_box_tree(items);
        std::size_t kept = 0;
        for (int q = 0; q < 50; ++q) {
            const data::Bounds query = q % 10 == 0 ? data::Bounds{{f(0), f(0), f(0)}, {f(1), f(1), f(1)}} : box_tree_test_box(rng);
            std::vector<std::uint64_t> walked, filtered = {7};  // appended after what the list holds
            query_box_tree(tree, 0, query.min, query.max, walked);
            std::vector<std::uint64_t> want{7};
            for (const std::uint64_t k : walked)
                if (data::bounds_overlap(query, items[k].bounds)) want.push_back(k);
            std::sort(want.begin() + 1, want.end());
            ASSERT_TRUE(query_box_tree_items(tree, native_box_keys(query), filtered));
            std::sort(filtered.begin() + 1, filtered.end());
            ASSERT_EQ(filtered, want) << round << ' ' << q;
            kept += want.size() - 1;
        }
        EXPECT_GT(kept, 0u);
    }
    BoxTree unkeyed = build_box_tree(std::vector<data::HitTriangle>(20, box_tree_item(0, 0, 0)));
    unkeyed.leaf_keys.clear();
    std::vector<std::uint64_t> none;
    EXPECT_FALSE(query_box_tree_items(unkeyed, native_box_keys({{f(0), f(0), f(0)}, {f(1), f(1), f(1)}}), none));
    EXPECT_TRUE(none.empty());
}

// A box of clustered values at a scale (about 2^-20 to 2^40), flatter in z, some of them cut to a point or
// inverted, with edge words on some faces when asked.
data::Bounds box_tree_grid_box(std::mt19937& rng, float scale, bool edges) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    data::Bounds b;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const float lo = (unit(rng) * 2 - 1) * (axis == 2 ? scale / 16 : scale);
        const float size = rng() % 5 == 0 ? 0.0f : unit(rng) * scale / 4;
        b.min[axis] = f(lo);
        b.max[axis] = f(lo + size);
        if (edges && rng() % 11 == 0) b.min[axis] = box_tree_test_word(rng);
        if (edges && rng() % 11 == 0) b.max[axis] = box_tree_test_word(rng);
        if (rng() % 9 == 0) std::swap(b.min[axis], b.max[axis]);
    }
    return b;
}

// The word whose key is one above the word's (a zero's is the least normal word).
data::NativeFloat box_tree_key_above(data::NativeFloat x) {
    const std::int64_t key = native_order_key(x);
    if (key >= 0) return {std::max<std::uint32_t>(static_cast<std::uint32_t>(key) + 1, 0x00800000u)};
    const std::uint32_t magnitude = static_cast<std::uint32_t>(-key) - 1;
    return {magnitude < 0x00800000u ? 0u : 0x80000000u | magnitude};
}

// The grid gives, ascending, exactly the items whose keys reach the query's wherever it answers: over
// clustered boxes at many scales, inverted boxes and edge words, queries of one cell and of several, and
// queries touching items' faces or a key past them; it refuses wide queries and has no cells for few items.
TEST(BoxTree, TheGridKeepsWhatTheItemBoxTestKeeps) {
    std::mt19937 rng{4052};
    std::size_t answered = 0, several = 0, refused = 0, kept = 0;
    for (int round = 0; round < 60; ++round) {
        const float scale = std::ldexp(1.0f, round % 20 * 3 - 20);
        std::vector<NativeBoxKeys> keys(16 + rng() % 400);
        std::vector<data::Bounds> boxes;
        for (auto& k : keys) {
            boxes.push_back(round % 10 == 9 ? box_tree_test_box(rng) : box_tree_grid_box(rng, scale, round % 3 == 0));
            k = native_box_keys(boxes.back());
        }
        const TriangleGrid grid = build_triangle_grid(keys);
        if (grid.columns == 0) continue;
        EXPECT_EQ(grid.item_count, keys.size());
        for (int q = 0; q < 200; ++q) {
            data::Bounds query = box_tree_grid_box(rng, scale, true);
            if (q % 5 == 0) query.max = query.min;
            if (q % 7 == 0) query.min = boxes[rng() % boxes.size()].max;  // touching an item's face
            if (q % 7 == 3) {  // a key past an item's face on one axis
                const data::Bounds& item = boxes[rng() % boxes.size()];
                query.min = item.min;
                const std::size_t axis = rng() % 3;
                query.min[axis] = box_tree_key_above(item.max[axis]);
            }
            if (q % 13 == 0) {  // over every cell
                const data::NativeFloat most{0x7F7FFFFFu}, least{0xFF7FFFFFu};
                query = {{least, least, least}, {most, most, most}};
            }
            const NativeBoxKeys query_keys = native_box_keys(query);
            std::vector<std::uint64_t> want{3}, got{3};  // appended after what the list holds
            for (std::uint64_t k = 0; k < keys.size(); ++k)
                if (native_keys_overlap(query_keys, keys[k])) want.push_back(k);
            if (!query_triangle_grid(grid, query_keys, got)) {
                EXPECT_EQ(got, std::vector<std::uint64_t>{3});
                ++refused;
                continue;
            }
            ASSERT_EQ(got, want) << round << ' ' << q;
            ++answered;
            kept += want.size() - 1;
            several += want.size() > 2;
        }
    }
    EXPECT_GT(answered, 5000u);
    EXPECT_GT(several, 500u);
    EXPECT_GT(refused, 100u);
    EXPECT_GT(kept, 5000u);
    EXPECT_EQ(build_triangle_grid(std::vector<NativeBoxKeys>(15)).columns, 0u);
    std::vector<std::uint64_t> none;
    EXPECT_FALSE(query_triangle_grid(TriangleGrid{}, NativeBoxKeys{}, none));
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace ostwend::world
