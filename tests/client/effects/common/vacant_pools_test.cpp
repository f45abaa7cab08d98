/*
 * Checks that new_vacant_slots returns a vector of free slots sized by its range.
 */
#include "client/effects/common/vacant_pools.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

TEST(VacantPools, MakeEndMinusFirstVacantRecords) {
    const struct {
        std::int32_t first, end;
        std::size_t size;
    } cases[] = {{0, 500, 500}, {0, 100, 100}, {5, 5, 0}, {7, 3, 0}, {-3, 2, 5}};
    // An end at or below the first index gives an empty vector, not a wrapped size: {7, 3} gives
    // 0, {-3, 2} gives 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.end);
        const std::vector<FieldEffectSlot> slots = new_vacant_slots(c.first, c.end);
        EXPECT_EQ(slots.size(), c.size);
        // No spare capacity is reserved.
        EXPECT_EQ(slots.capacity(), c.size);
        for (const FieldEffectSlot& slot : slots) EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(slot));
    }
}

}  // namespace
}  // namespace ostwend::client
