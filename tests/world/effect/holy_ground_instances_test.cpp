/*
 * Checks that a section number picks one mesh list of the layout, 0 for floor_1 and 1 for floor_2,
 * and gives an instance with identity matrices for each mesh, in list order.
 */
#include "world/effect/holy_ground.hpp"

#include <gtest/gtest.h>

#include "data/effect/holy_ground_layout.hpp"

namespace ostwend::world {
namespace {

TEST(HolyGroundInstances, OneIdentityInstancePerMeshOfTheSection) {
    data::HolyGroundLayout layout;
    layout.floor_1.resize(2);
    layout.floor_1[1].word1 = 7;
    layout.floor_2.resize(1);
    const auto first = holy_ground_instances(layout, 0);
    ASSERT_EQ(first.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The instance points at the mesh inside layout and holds no copy, so layout has to
        // outlive it.
        EXPECT_EQ(first[i].mesh, &layout.floor_1[i]);
        EXPECT_EQ(*first[i].to_world, data::native_identity_matrix());
        EXPECT_EQ(*first[i].to_local, data::native_identity_matrix());
        EXPECT_FALSE(first[i].rotated);
    }
    const auto second = holy_ground_instances(layout, 1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].mesh, &layout.floor_2[0]);
    // A section number without a list and a section without meshes both give an empty result, not
    // an error.
    EXPECT_TRUE(holy_ground_instances(layout, 2).empty());
    EXPECT_TRUE(holy_ground_instances(data::HolyGroundLayout{}, 0).empty());
}

}  // namespace
}  // namespace ostwend::world
