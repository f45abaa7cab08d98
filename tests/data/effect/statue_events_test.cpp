#include "data/effect/statue_events.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

TEST(RemapIds, ReplacesTheIdsTheTableHoldsInOrder) {
    const std::unordered_map<std::uint32_t, std::uint32_t> table{{3, 30}, {5, 50}};
    const std::vector<std::uint32_t> ids{5, 4, 3, 5};
    EXPECT_EQ(remap_ids(ids, table), (std::vector<std::uint32_t>{50, 4, 30, 50}));
    EXPECT_EQ(remap_ids(ids, {}), ids);
    EXPECT_TRUE(remap_ids({}, table).empty());
}

}  // namespace
}  // namespace ostwend::data
