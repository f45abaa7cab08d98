// The local weapon's ribbon in the field: the player record the frame feeds it, a failed binding that keeps the
// ribbon, and end to end a bound ribbon stepped by the field frame while the character moves, drawn headless
// before its body the same picture twice.

#include "client/field/field_ribbon.hpp"

#include "client/field/field_assets.hpp"
#include "client/field/field_frame.hpp"
#include "client/field/field_load.hpp"
#include "client/field/field_scene.hpp"

#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"
#include "world/character/avatar.hpp"
#include "world/model/scene_cache.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/archive_fixture.hpp"
#include "support/native_words.hpp"
#include "support/quiet_field_seams.hpp"
#include "support/refusing_field_ui.hpp"
#include "support/ribbon_avatar.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

constexpr std::uint8_t FRIB_CLASS = 1;  // one right hand, dummies 02 and 01

// The entry names "body" and "wpn" are the ones build_avatar asks for in frib_place, so they must
// change together.
std::shared_ptr<const data::Archive> frib_archive() {
    return support::scanned_archive("field-ribbon",
                                    {{"body", support::ribbon_body().build()},
                                     {"wpn", support::ribbon_weapon({1, 2}, {}, 60.0f)}});
}

/// A Doze Rivero place without ground: the character standing at the origin in motion 2, the camera behind.
std::unique_ptr<FieldScene> frib_place(const std::shared_ptr<const data::Archive>& archive) {
    auto scene = std::make_unique<FieldScene>();
    scene->area_kind = 2;
    scene->arrival_released = 1;
    scene->scene_phase = {SCENE_SETTLED, 0};
    scene->player_id = 1;
    scene->motion.position = {f(0), f(0), f(0), f(1)};
    scene->motion.clock.state = 2;
    scene->camera.slot1.a = {f(0), f(-700), f(400), f(1)};
    scene->camera.slot1.b = {f(0), f(0), f(80), f(1)};
    scene->ui = std::make_unique<support::RefusingFieldUi>();
    FieldEffects effects;
    effects.assets.scene_resources = std::make_shared<world::SceneResourceCache>(world::archive_scene_source(archive));
    // The effects go in before the avatar is built, because build_avatar reads its resources
    // through scene->effects.
    install_field_effects(*scene, std::move(effects));
    auto avatar = world::build_avatar(*scene->effects->scene_resources, "body", support::ribbon_clip_names(), "wpn",
                                      FRIB_CLASS);
    // gtest's fatal assertions need a void function, so a failed build is thrown and gtest reports
    // the exception as a test failure.
    if (!avatar) throw std::runtime_error(avatar.error().text());
    scene->avatar = std::move(*avatar);
    // The render loop dereferences this cursor at each step, so it needs a value before the first
    // one.
    scene->event_timeline.cursor = 1;
    return scene;
}

TEST(FieldRibbon, ThePlayerRecordRunsAndSamplesAsTheCharacterStands) {
    const auto archive = frib_archive();
    // Each row changes one thing against "walking" and names the flag it clears: the first for a
    // state beyond a short clip table, the second for either hold, the third for an exit under
    // way. The fourth stays 1 throughout. State 30 with 26 clips keeps the first flag while state
    // 20 with 19 clips loses it, so the table's length alone does not decide.
    const struct {
        const char* what;
        std::uint16_t state;
        std::size_t clips;  // the avatar's clip table
        std::int16_t action_hold, server_hold;
        std::uint32_t exit;
        std::array<std::uint8_t, 4> flags;
    } cases[] = {
        {"walking", 2, 26, 0, 0, EXIT_NONE, {1, 1, 1, 1}},
        {"past the last act", 30, 26, 0, 0, EXIT_NONE, {1, 1, 1, 1}},
        {"past a short clip table", 20, 19, 0, 0, EXIT_NONE, {0, 1, 1, 1}},
        {"held by an action", 2, 26, 1, 0, EXIT_NONE, {1, 0, 1, 1}},
        {"held by the server", 2, 26, 0, 1, EXIT_NONE, {1, 0, 1, 1}},
        {"leaving", 12, 26, 0, 0, EXIT_WAITING, {1, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto scene = frib_place(archive);
        // Resized after the build, so the row's clip count replaces the one the avatar came with.
        scene->avatar.clip_bindings.resize(c.clips);
        scene->motion.clock.state = c.state;
        scene->motion.clock.frame = 0x300;
        scene->motion.position = {f(5), f(6), f(7), f(1)};
        // Just the third angle is set, and the three position values differ, so swapped components
        // would show up in the comparisons below.
        scene->motion.rotation[2] = f(0.5f);
        scene->action_hold.flag = c.action_hold;
        scene->server_hold.flag = c.server_hold;
        scene->exit_phase.phase = c.exit;
        const RibbonPlayer player = local_ribbon_player(*scene);
        EXPECT_EQ(player.flags, c.flags);
        EXPECT_EQ(player.motion, c.state);
        EXPECT_EQ(player.pose, 0x300u);
        EXPECT_EQ(player.position, (std::array<float, 3>{5.0f, 6.0f, 7.0f}));
        EXPECT_EQ(player.angles, (std::array<float, 3>{0.0f, 0.0f, 0.5f}));
    }
}

TEST(FieldRibbon, AFailedBindingKeepsTheRibbonAndANewOneKeepsItsTrail) {
    const auto archive = frib_archive();
    auto scene = frib_place(archive);
    const auto effects = field_load_effects();
    take_field_ribbon(scene->ribbon, effects->bind_player_ribbon(scene->avatar, FRIB_CLASS,
                                                                 support::ribbon_catalog("3"), {3, 7}));
    ASSERT_TRUE(scene->ribbon.active);
    // 9 is a marker: it can be found again later only if the trail is carried from one binding to
    // the next.
    scene->ribbon.hands[0].trail.taken = 9;  // a running trail

    // Class 6 comes with catalog "5", so a binding that wrongly went through would change the aura
    // from 3 to 5.
    take_field_ribbon(scene->ribbon, effects->bind_player_ribbon(scene->avatar, 6, support::ribbon_catalog("5"),
                                                                 {3, 7}));
    EXPECT_EQ(scene->ribbon.aura, 3u) << "an invalid class binds nothing";
    // The valid class does replace the aura, 3 to 5, yet the marker 9 must survive in the hand's
    // trail.
    take_field_ribbon(scene->ribbon, effects->bind_player_ribbon(scene->avatar, FRIB_CLASS,
                                                                 support::ribbon_catalog("5"), {3, 7}));
    EXPECT_EQ(scene->ribbon.aura, 5u);
    EXPECT_EQ(scene->ribbon.hands[0].trail.taken, 9) << "the new hand took the old hand's trail";
}

class FieldRibbonFrame : public gs::fixture::GsDrawTest {
protected:
    // Members are initialized in the order they are declared, and assets is built from archive, so
    // archive has to stay first.
    std::shared_ptr<const data::Archive> archive = frib_archive();
    gs::AssetServices assets{gs::GsAssets{archive}};
    data::Catalog catalog;

    FieldFrameServices services() {
        // The field's own frame hooks are passed in here, so the ribbon is stepped by the same
        // code the game's frame uses.
        return support::quiet_field_frame_services(catalog, field_frame_hooks());
    }

    // Twenty steps of the character moving along x; the ribbon bound through the load's hook or left unbound.
    std::vector<std::uint8_t> render(bool bound, bool& stripped) {
        // Each render starts from a new scene and scratch. A trail left over from an earlier
        // render would make the two pictures differ.
        auto scene = frib_place(archive);
        if (bound)
            take_field_ribbon(scene->ribbon, field_load_effects()->bind_player_ribbon(
                                                 scene->avatar, FRIB_CLASS, support::ribbon_catalog("2"), {3, 7}));
        FieldFrameServices s = services();
        FieldFrameScratch scratch;
        draw::DrawList list;
        for (int i = 0; i < 20; ++i) {
            // x runs from -140 at step 0 through 0 at step 10 to 126 at step 19, 14 units a step,
            // which gives the trail a length to draw.
            scene->motion.position = {f(static_cast<float>(14 * i - 140)), f(0), f(0), f(1)};
            // Keeps latest two ahead of the cursor before each step; with the cursor at 1 the
            // first value is 3.
            scene->event_timeline.latest = *scene->event_timeline.cursor + 2;
            // Each step replaces the list, so just the twentieth is drawn; the nineteen before it
            // serve to build up the trail.
            list = update_field_frame(*scene, scene->frame_input, s, scratch);
        }
        // The empty check comes first because an unbound ribbon may have no hand to index.
        stripped = !scene->ribbon.hands.empty() && scene->ribbon.hands[0].strip.has_value();
        gs::GsFrameState frame_state;
        gs::render_gs_frame(*renderer, frame_state, assets, list);
        return capture();
    }
};

TEST_F(FieldRibbonFrame, TheLocalWeaponsRibbonDrawsTheSameFrameTwice) {
    bool stripped = false;
    const auto frame = render(true, stripped);
    // 512 by 448 pixels of four bytes make 917504 bytes. A wrong size stops the test before any
    // pixels are compared.
    ASSERT_EQ(frame.size(), std::size_t{512} * 448 * 4);
    EXPECT_TRUE(stripped);
    EXPECT_EQ(render(true, stripped), frame);
    EXPECT_GT(sparse_drawn_pixels(frame), 20u);
    // Starts as true so that the false expected below must have been written by render.
    bool none = true;
    // The two renders differ in the binding alone, so any difference between the pictures comes
    // from the ribbon.
    EXPECT_NE(render(false, none), frame) << "the ribbon is in the picture";
    EXPECT_FALSE(none);
    expect_checked_png("field-ribbon-frame", frame);
}

}  // namespace
}  // namespace ostwend::client
