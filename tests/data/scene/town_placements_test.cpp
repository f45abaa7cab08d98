/*
 * Checks that match_town_placements pairs placement names with scene objects and takes the
 * position from the dummy stored under the matched object's index.
 */
#include "data/scene/town_placements.hpp"

#include <gtest/gtest.h>

#include "data/scene/scene_resource.hpp"
#include "support/native_words.hpp"

namespace ostwend::data {
namespace {

using support::F;

TEST(TownPlacements, MatchTheFirstObjectOfTheNameWithItsDummy) {
    SceneResource scene;
    scene.index.objects = {{"OBJ_gate", 0}, {"OBJ_well", 0}, {"OBJ_gate", 0}};
    const NativeVec3 well{F(0x41200000), F(0xC1200000), F(0x3F800000)};
    scene.metadata.dummies[1] = Dummy{well, std::nullopt};
    scene.metadata.dummies[2] = Dummy{{F(0x3F800000), F(0x3F800000), F(0x3F800000)}, std::nullopt};
    // Empty, unknown and partial names give no match. OBJ_well is placement 3 and object 1, hence
    // {3, 1, well}; OBJ_gate matches without a dummy and gets a zero position.
    const std::vector<TownPlacement> placements{{"OBJ_gate"}, {""}, {"OBJ_tree"}, {"OBJ_well"}, {"OBJ_gat"}};
    // The first "OBJ_gate" has no dummy; the second one's dummy is not looked at.
    EXPECT_EQ(match_town_placements(placements, scene),
              (std::vector<PlacementMatch>{{0, 0, NativeVec3{}}, {3, 1, well}}));
    EXPECT_TRUE(match_town_placements({}, scene).empty());
}

}  // namespace
}  // namespace ostwend::data
