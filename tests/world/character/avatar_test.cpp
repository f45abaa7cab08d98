/*
 * Exercises an avatar from construction to drawing. Each test starts at build_avatar, which joins
 * a body, one clip per motion state and a weapon. The later tests feed the result to posing by
 * state, to presenting into layers and to looking up clip records. Clip bindings are indices into
 * the avatar's own scene, so they are read together with that scene.
 */
#include "world/character/avatar.hpp"

#include <gtest/gtest.h>

#include "character_fixture.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"

namespace ostwend::world {
namespace {

class AvatarTest : public ::testing::Test {
protected:
    SceneResourceCache cache{fixture::chara_members().source()};
    std::vector<std::string> clips = fixture::chara_clip_names();
};

TEST_F(AvatarTest, BuildsBindingsAndReportsWhatIsMissing) {
    const auto avatar = build_avatar(cache, "chara", clips, "wpn", 1);
    // Stops the test when the build fails, since the lines below dereference the result.
    ASSERT_TRUE(avatar.has_value()) << support::error_text(avatar);
    EXPECT_EQ(avatar->clip_bindings.size(), AVATAR_MOTION_STATES);
    EXPECT_EQ(avatar->object_ids, avatar->body.objects);
    EXPECT_EQ(avatar->scene, avatar->body.scene);
    EXPECT_FALSE(avatar->body.parts.empty());  // the weapon
    // Binding s must follow the order of the clip names: state 0 reaches the record for object 13,
    // state 5 the one for object 18.
    for (std::size_t s = 0; s < AVATAR_MOTION_STATES; ++s)
        EXPECT_EQ(avatar->scene->clips[avatar->clip_bindings[s]].object, 13 + s);

    std::vector<std::string> broken = clips;
    broken[7] = "ANM_none7";
    broken[9] = "ANM_none9";
    struct Case {
        std::string member;
        std::vector<std::string> clips;
        std::string weapon;
        std::int16_t job;
        std::string error;
    };
    // Each row spoils one input. The "plain" member loads but holds no CMP_trall, and only the
    // weapon's error also names the job.
    const Case cases[] = {
        {"nothing", clips, "wpn", 1, "not found: nothing"},
        {"plain", clips, "wpn", 1, "not found: CMP_trall"},
        {"chara", broken, "wpn", 1, "not found: ANM_none7"},  // the first missing clip
        {"chara", clips, "nowpn", 3, "not found: nowpn for job 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(support::error_text(build_avatar(cache, c.member, c.clips, c.weapon, c.job)), c.error);
}

TEST_F(AvatarTest, PoseClampsTheStateAndPlacesByTheAngles) {
    const Avatar avatar = build_avatar(cache, "chara", clips, "wpn", 1).value();
    struct Case {
        std::int16_t state;
        float torso_x;
    };
    // Clip k holds the torso (object 3) at 10 k model units.
    const Case cases[] = {{-5, 0.0f}, {0, 0.0f}, {6, 60.0f}, {25, 250.0f}, {40, 250.0f}};
    // States below 0 use clip 0 and states above 25 use clip 25, so state 40 gives 250 plus the
    // placement's 100, an x of 350.
    for (const Case& c : cases) {
        const ObjectTransformMap map = pose_chara_motion(avatar, c.state, 0, {100, 200, 300}, {0, 0, 0});
        ASSERT_TRUE(map.contains(3));
        const Matrix4& m = map.at(3);
        EXPECT_FLOAT_EQ(m[12], c.torso_x + 100.0f) << c.state;
        EXPECT_FLOAT_EQ(m[13], 200.0f);
        EXPECT_FLOAT_EQ(m[14], 300.0f);
        EXPECT_FLOAT_EQ(m[0], 1.0f);
        EXPECT_FLOAT_EQ(m[5], 1.0f);
        EXPECT_TRUE(map.contains(5));  // listed but not animated
    }
    // A quarter turn about z takes the torso's x offset onto +y.
    const ObjectTransformMap turned = pose_chara_motion(avatar, 1, 0, {0, 0, 0}, {0, 0, 1.5707964f});
    // The float quarter turn is not exact, which leaves a tiny x, hence the tolerance.
    EXPECT_NEAR(turned.at(3)[12], 0.0f, 1e-4f);
    EXPECT_NEAR(turned.at(3)[13], 10.0f, 1e-4f);
}

TEST_F(AvatarTest, PresentRestoresTheAlphaAndSetsTheFar) {
    Avatar avatar = build_avatar(cache, "chara", clips, "wpn", 1).value();
    desktop::Layers layers;
    const LightRig rig;
    // Motion state 30 lies past the last clip, yet the avatar must still draw.
    const PlayerStateRecord record{.motion_state = 30, .position = {0, 0, 0}, .opacity = 1.0f};
    present_avatar_motion(layers, 0.25f, 10.0f, {.rig = rig, .avatar = avatar, .view = IDENTITY_MATRIX, .record = record});
    EXPECT_EQ(layers.alpha, 128u);
    EXPECT_FLOAT_EQ(layers.far, 30.0f);
    draw::DrawList list;
    desktop::finish_layers_into(layers, list);
    EXPECT_FALSE(list.cmds.empty());
}

TEST_F(AvatarTest, ResolvesClipRecordsInOrder) {
    const Avatar avatar = build_avatar(cache, "chara", clips, "wpn", 1).value();
    // Picked in descending order, so a result sorted by index would fail.
    const std::uint64_t picked[] = {avatar.clip_bindings[5], avatar.clip_bindings[2]};
    const auto records = resolve_clip_records(picked, *avatar.scene);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->object, 18u);
    EXPECT_EQ(records[1]->object, 15u);
    // The clip count is one past the last valid index, the smallest one that must abort.
    const std::uint64_t outside[] = {avatar.scene->clips.size()};
    EXPECT_DEATH(resolve_clip_records(outside, *avatar.scene), "clip index outside");
}

}  // namespace
}  // namespace ostwend::world
