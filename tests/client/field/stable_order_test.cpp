/*
 * Runs stable_order and std::stable_sort over copies of the same key lists and expects identical
 * results, from empty and single-key lists up to about a hundred random keys.
 */
#include "client/field/stable_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace ostwend::client {
namespace {

using OrderItem = std::pair<int, int>;  // key, then the position it started at

std::vector<OrderItem> order_items(const std::vector<int>& keys) {
    std::vector<OrderItem> items;
    for (std::size_t i = 0; i < keys.size(); ++i) items.emplace_back(keys[i], static_cast<int>(i));
    return items;
}

TEST(StableOrder, OrdersLikeTheStandardStableSort) {
    // The fixed seed gives the same lists on each run. Narrow draws 97 keys from just 0..3, so
    // ties are certain.
    std::mt19937 rng(7);
    std::vector<int> wide(96), narrow(97);
    for (int& k : wide) k = static_cast<int>(rng() % 1000);
    for (int& k : narrow) k = static_cast<int>(rng() % 4);
    const std::vector<std::vector<int>> lists = {
        {}, {5}, {1, 2, 3, 4}, {4, 3, 2, 1}, {2, 2, 2, 2}, {3, 1, 3, 1, 2, 1}, {0, -1, 5, -1, 0, 5}, wide, narrow,
    };
    const auto by_key = [](const OrderItem& a, const OrderItem& b) { return a.first < b.first; };
    for (const auto& keys : lists) {
        auto mine = order_items(keys);
        auto want = mine;
        stable_order(mine.begin(), mine.end(), by_key);
        std::stable_sort(want.begin(), want.end(), by_key);
        // The pairs compare by position too, which by_key ignores, so keys {2, 2} must come out as
        // (2,0), (2,1).
        EXPECT_EQ(mine, want) << "over " << keys.size() << " keys";
    }
}

}  // namespace
}  // namespace ostwend::client
