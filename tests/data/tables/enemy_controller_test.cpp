/*
 * Checks the mapping from enemy id to controller factory: first sample ids with their full result,
 * then a walk over the whole id range for the order of the groups.
 */
#include "data/tables/enemy_controller.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

TEST(EnemyControllerFactory, MapsIdsToGroupsIndexesAndCodes) {
    // The index counts from the first id of the group: id 12 is index 12 of group 0, and id 13
    // starts group 1 at index 0.
    const struct {
        std::uint32_t id;
        ControllerFactory factory;
    } cases[] = {
        {0, {0, 0, 0}},     {12, {0, 12, 0}},   {13, {1, 0, 0}},    {22, {2, 0, 1}},   {47, {3, 12, 1}},
        {170, {10, 39, 2}}, {233, {16, 0, 18}}, {248, {17, 5, 18}}, {306, {21, 14, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(enemy_controller_factory(c.id), c.factory);
    }
    EXPECT_EQ(enemy_controller_factory(307), std::nullopt);
    EXPECT_EQ(enemy_controller_factory(0xFFFFFFFF), std::nullopt);
}

TEST(EnemyControllerFactory, GroupsAreConsecutive) {
    std::uint8_t group = 0;
    for (std::uint32_t id = 0; id < ENEMY_ID_COUNT; ++id) {
        const auto f = enemy_controller_factory(id);
        ASSERT_TRUE(f.has_value()) << id;
        // A change of group must go up by exactly one and restart the index at 0.
        if (f->group != group) {
            EXPECT_EQ(f->group, group + 1) << id;
            EXPECT_EQ(f->index, 0) << id;
            group = f->group;
        }
    }
    EXPECT_EQ(group, 21);
}

}  // namespace
}  // namespace ostwend::data
