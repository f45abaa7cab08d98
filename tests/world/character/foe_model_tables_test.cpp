/*
 * Checks two conversions for foes: a scene resource's names, dummies and parent links become
 * lookup tables keyed by object index, and a map of posed matrices becomes rows of native float
 * words. The inputs are built by hand, so no loader is involved.
 */
#include "world/character/foe_model_tables.hpp"

#include "data/scene/scene_resource.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::world {
namespace {

using support::f;

TEST(FoeModelTables, NamesDummiesAndBonesOfTheWeaponContainer) {
    data::SceneResource model;
    // The position in this list is the object's index, which the dummy and parent keys below refer
    // to.
    for (const char* name : {"ROOT", "EXT_hand", "DMY_tip", "DMY_turned", "OBJ_blade"})
        model.index.objects.push_back({.name = name});
    model.metadata.dummies[2] = {.position = {f(1.0f), f(2.0f), f(3.0f)}};
    // Only this dummy has a second vector, so only it gets the rotated flag and a rotation.
    model.metadata.dummies[3] = {.position = {f(4.0f), f(5.0f), f(6.0f)}, .second = {{f(0.0f), f(0.5f), f(0.0f)}}};
    model.metadata.parents[4] = 1;
    model.metadata.parents[1] = 0;

    const FoeModelTables tables = foe_model_tables(model);
    EXPECT_EQ(tables.names, (std::vector<std::string>{"ROOT", "EXT_hand", "DMY_tip", "DMY_turned", "OBJ_blade"}));
    EXPECT_EQ(tables.dummies.at(2), (FoeDummyTransform{.flags = 0, .translation = {f(1.0f), f(2.0f), f(3.0f)}}));
    EXPECT_EQ(tables.dummies.at(3), (FoeDummyTransform{.flags = FOE_DUMMY_ROTATED,
                                                       .rotation = {f(0.0f), f(0.5f), f(0.0f)},
                                                       .translation = {f(4.0f), f(5.0f), f(6.0f)}}));
    EXPECT_EQ(tables.bones, (std::map<std::uint32_t, std::uint32_t>{{1, 1}, {4, 4}}));
    EXPECT_EQ(tables.bone_list, (std::vector<std::uint32_t>{1, 4}));
}

TEST(FoeModelTables, PoseMapKeepsTheMatricesBitForBit) {
    Matrix4 m = IDENTITY_MATRIX;
    // Negative zero equals zero as a float, so only the bit comparison below can tell that the
    // sign survived.
    m[12] = -0.0f;
    m[13] = 1.5f;
    const FoePoseMap pose = foe_pose_map({{7u, m}});
    ASSERT_EQ(pose.size(), 1u);
    // Element 12 of the flat matrix lands in row 3, column 0.
    EXPECT_EQ(pose.at(7)[3][0].bits, 0x80000000u);
    EXPECT_EQ(pose.at(7)[3][1], f(1.5f));
    EXPECT_EQ(pose.at(7)[0][0], f(1.0f));
    EXPECT_EQ(pose.at(7)[0][1], f(0.0f));
}

}  // namespace
}  // namespace ostwend::world
