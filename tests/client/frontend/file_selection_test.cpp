/*
 * Checks the character selection's scene functions one call at a time: building a slot's preview,
 * running its idle clip, fading the panels, counting down a deletion and placing the preview. The
 * preview tests write a small synthetic archive, hand it to a SelectorScene and drive that scene
 * with a slot's record, while the remaining tests need no archive. A slot's progress lives in two
 * places that must agree: preview_state holds 0, 1 or 2, and previews holds the built character or
 * nothing. Building is spread over calls, so the order of the calls within a test matters.
 */
#include "client/frontend/file_selection.hpp"

#include "data/scene/scene_resource.hpp"
#include "protocol/admission/appearance.hpp"
#include "support/animation_builder.hpp"
#include "support/archive_fixture.hpp"
#include "support/avatar_archive.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace ostwend::client {
namespace file_selection_test {

using namespace std::chrono_literals;

// Class 0, colour 0, body code 4, model 0: the body "ct1eb_rd" with the sword "cwdhsw02" and the idle clip
// "ANM_ct1enut2".
constexpr std::array<std::uint8_t, 4> PREVIEW_CODE{0, 0, 4, 0};

/// A scene whose archive holds the one character, built with the given clip and weapon members.
SelectorScene preview_scene(const std::string& dir, const std::string& clip, const std::string& weapon) {
    // Clip and weapon come from the caller, so a test can name a member the build does not look
    // for and get its error.
    SelectorScene scene;
    scene.source = support::avatar_archive(dir, {{.model = "ct1eb_rd", .clips = {clip}, .weapon = weapon}});
    return scene;
}

TEST(FileSelection, ASlotsPreviewIsBuiltThenShownAndFollowsItsCode) {
    SelectorScene scene = preview_scene("selector_preview", "ANM_ct1enut2", "cwdhsw02");
    SlotCharacter hero{.name = "Ardent", .appearance = PREVIEW_CODE, .level = 7};
    // One call stands for one step with slot 1 under the cursor and returns the state it leaves: 0
    // for nothing, 1 for built, 2 for shown. A null record means an empty slot.
    const auto step = [&](const SlotCharacter* record) {
        const auto built = build_selector_preview(scene, 1, record);
        EXPECT_TRUE(built) << built.error();
        return scene.preview_state[1];
    };
    // Built, then shown from the next step, then kept while the code stays.
    EXPECT_EQ(step(&hero), 1);
    // ASSERT, because the lines below dereference the preview.
    ASSERT_TRUE(scene.previews[1]);
    EXPECT_EQ(scene.previews[1]->appearance, PREVIEW_CODE);
    EXPECT_EQ(scene.previews[1]->avatar.clip_name, "ANM_ct1enut2");
    EXPECT_EQ(scene.previews[1]->avatar.cursor.frame, 0u);
    // The cursor counts in 256ths of a frame, so a step of 256 moves the clip one whole frame.
    EXPECT_EQ(scene.previews[1]->avatar.cursor.step, 256u);
    EXPECT_EQ(step(&hero), 2);
    EXPECT_EQ(step(&hero), 2);
    EXPECT_TRUE(scene.previews[1]);
    // Only the slot under the cursor is touched.
    EXPECT_EQ(scene.preview_state[0], 0);
    EXPECT_FALSE(scene.previews[0]);
    // A new code drops the shown preview; the next step rebuilds it.
    hero.appearance[1] = 1;  // another colour, not on the disc: the rebuild fails and changes nothing
    // The expected name is derived from the changed code, with variant 4 being the body code that
    // PREVIEW_CODE already holds.
    const std::string other = *protocol::appearance_model_name({.character_class = 0, .colour = 1, .variant = 4});
    // This call still succeeds: it only drops the preview that was built for the old code. The
    // archive's lack of the new model shows at the next call, which tries to build.
    EXPECT_EQ(step(&hero), 0);
    EXPECT_FALSE(scene.previews[1]);
    // Called directly, since the step helper expects success. The model's name appears twice, once
    // as the prefix and once in the text of the failed lookup.
    EXPECT_EQ(build_selector_preview(scene, 1, &hero).error(), other + ": not found: " + other);
    EXPECT_EQ(scene.preview_state[1], 0);
    hero.appearance = PREVIEW_CODE;
    // The failed rebuild left the state at 0, so restoring the code is enough to build again.
    EXPECT_EQ(step(&hero), 1);
    // An emptied slot shows nothing.
    EXPECT_EQ(step(nullptr), 0);
    // The slot stood at 1, built but not yet shown, so emptying it must work from that state too.
    EXPECT_FALSE(scene.previews[1]);
}

TEST(FileSelection, APreviewsIdleClipRestartsFromItsFirstFrameWhenItEnds) {
    for (const bool loops : {true, false}) {
        SCOPED_TRACE(loops ? "looping clip" : "clip that stops");
        support::BodyScene body{.name = "ct1eb_rd", .model_name = "CMP_trall", .material_name = "MAT_clut"};
        // The idle clip stands second, so the build has to find it by name, and the test reads its
        // index from the cursor.
        body.motion_clip_names = {"ANM_other", "ANM_ct1enut2"};
        body.motion_clips = 2;
        // One bit for each clip: 3 makes both loop, 0 makes neither.
        body.motion_loop_mask = loops ? 3u : 0u;
        SelectorScene scene;
        scene.source = support::scanned_archive(loops ? "preview_clip_loop" : "preview_clip_stop",
                                                {{"ct1eb_rd", support::body_scene(body).build()},
                                                 {"cwdhsw02", support::weapon_scene().build()}});
        const SlotCharacter record{.name = "Ardent", .appearance = PREVIEW_CODE, .level = 1};
        ASSERT_TRUE(build_selector_preview(scene, 0, &record));
        SlotPreview& preview = *scene.previews[0];
        // A copy, because the preview's own cursor moves with each step below.
        const world::ClipCursor start = preview.avatar.cursor;
        const std::uint32_t last = preview.avatar.body.scene->clips[start.clip].frame_count - 1;
        // The loop below runs from 1 to last - 1, so with a last of 1 it would check nothing.
        ASSERT_GT(last, 1u);
        // One frame a step: the last-step frame follows, until the step that reaches the last frame.
        for (std::uint32_t i = 1; i < last; ++i) {
            // With five frames, last is 4: the loop sees 256, 512 and 768, and the step after it
            // is the one that reaches the end.
            step_preview_clip(preview);
            EXPECT_EQ(preview.avatar.cursor.frame, 256 * i);
            EXPECT_EQ(preview.avatar.cursor.sample_frame, 256 * i);
        }
        step_preview_clip(preview);
        // A looping clip wraps by itself, having shown its last frame; one that stops is started again.
        EXPECT_EQ(preview.avatar.cursor,
                  (world::ClipCursor{.clip = start.clip, .frame = 0, .sample_frame = loops ? 256 * last : 0, .step = 256}));
        // From here both kinds of clip go on alike, one frame past the restart.
        step_preview_clip(preview);
        EXPECT_EQ(preview.avatar.cursor.frame, 256u);
    }
}

TEST(FileSelection, AServersBadAppearanceOrAMissingMemberBuildsNoPreview) {
    // The first four cases spoil only the code and keep a good archive; the last two keep the code
    // and leave out one member that the build needs.
    const struct {
        const char* name;
        std::array<std::uint8_t, 4> code;
        std::string clip;
        std::string weapon;
        std::string error;
    } cases[] = {
        {"class 6", {6, 0, 4, 0}, "ANM_ct1enut2", "cwdhsw02", "invalid server-authoritative character appearance"},
        {"class 255", {255, 0, 4, 0}, "ANM_ct1enut2", "cwdhsw02", "invalid server-authoritative character appearance"},
        {"model past the class's eight", {0, 0, 4, 8}, "ANM_ct1enut2", "cwdhsw02",
         "invalid server-authoritative character appearance"},
        {"body code past 8", {0, 0, 9, 0}, "ANM_ct1enut2", "cwdhsw02",
         "invalid server-authoritative character appearance"},
        {"no starter weapon", PREVIEW_CODE, "ANM_ct1enut2", "cwdhsw00",
         "cwdhsw02: authenticated starter weapon is missing or invalid"},
        {"no idle clip", PREVIEW_CODE, "ANM_ct1enut1", "cwdhsw02", "ct1eb_rd: missing ANM_ct1enut2"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The running number gives each case an archive name of its own.
        SelectorScene scene = preview_scene("selector_preview_bad" + std::to_string(n++), c.clip, c.weapon);
        const SlotCharacter record{.name = "Ardent", .appearance = c.code, .level = 1};
        const auto built = build_selector_preview(scene, 2, &record);
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error(), c.error);
        EXPECT_EQ(scene.preview_state[2], 0);
        EXPECT_FALSE(scene.previews[2]);
    }
}

TEST(FileSelection, PanelsFadeInAndOutWithTheMode) {
    // Per mode: slot window, dialog, Confirm/Cancel, Start/Delete, information shown or not.
    const struct {
        // The flags stand in the order of the scene's fade array, since both are indexed by the
        // same p.
        std::uint8_t mode;
        std::array<bool, SELECTOR_PANELS> shown;
    } cases[] = {
        {0, {true, false, false, false, true}}, {1, {true, true, true, false, true}},
        {2, {true, false, false, true, true}},  {3, {true, true, true, false, true}},
        {4, {true, true, true, false, true}},   {5, {true, true, true, false, true}},
        {6, {true, false, false, false, true}}, {7, {true, false, false, false, true}},
        {8, {true, false, false, false, true}}, {9, {true, true, true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        SelectorScene scene;
        // Full alpha six steps after the mode starts...
        for (int i = 0; i < 5; ++i) step_selector_fades(scene, c.mode);
        // 120 after five steps is 24 a step at an even rate. The sixth would make 144 and must be
        // held at 128.
        for (std::size_t p = 0; p < SELECTOR_PANELS; ++p) EXPECT_EQ(scene.fade[p], c.shown[p] ? 120 : 0) << p;
        step_selector_fades(scene, c.mode);
        for (std::size_t p = 0; p < SELECTOR_PANELS; ++p) EXPECT_EQ(scene.fade[p], c.shown[p] ? 128 : 0) << p;
        // ...and gone five steps after it ends: seen for four more.
        scene.fade = {128, 128, 128, 128, 128};
        // All the panels start full here, whatever the mode: those it shows must stay at 128 while
        // the others fall.
        for (int i = 0; i < 4; ++i) step_selector_fades(scene, c.mode);
        // From 128 to 16 in four steps is 28 a step at an even rate. The fifth would go to -12 and
        // must stop at 0.
        for (std::size_t p = 0; p < SELECTOR_PANELS; ++p) EXPECT_EQ(scene.fade[p], c.shown[p] ? 128 : 16) << p;
        step_selector_fades(scene, c.mode);
        for (std::size_t p = 0; p < SELECTOR_PANELS; ++p) EXPECT_EQ(scene.fade[p], c.shown[p] ? 128 : 0) << p;
    }
}

TEST(FileSelection, TheDeletionCountdownRoundsUpAndEndsAtTheDeadline) {
    const fieldui::SlotClock::time_point t{std::chrono::hours(5)};
    fieldui::SlotMenu menu;
    menu.state = fieldui::SlotState::DeleteCountdown;
    menu.deadline = t + 10s;
    const struct {
        // Time since t, with the deadline at 10 s. After 1 ms, 9999 ms are left and round up to
        // 10; after 9200 ms, the remaining 800 ms still read 1; past the deadline the count stays
        // at 0.
        std::chrono::milliseconds at;
        std::uint8_t countdown;
    } cases[] = {{0ms, 10}, {1ms, 10}, {9200ms, 1}, {9999ms, 1}, {10000ms, 0}, {60000ms, 0}};
    SelectorScene scene;
    for (const auto& c : cases) {
        update_selector_countdown(scene, menu, t + c.at);
        EXPECT_EQ(scene.countdown, c.countdown) << c.at.count();
    }
    // Outside the second confirmation, or without a deadline, it reads 0.
    menu.state = fieldui::SlotState::DeleteQuestion;
    // At t the deadline is still 10 s away, so the 0 can only come from the state.
    update_selector_countdown(scene, menu, t);
    EXPECT_EQ(scene.countdown, 0);
    menu.state = fieldui::SlotState::DeleteCountdown;
    menu.deadline.reset();
    // The state is the counting one again, so here the 0 comes from the missing deadline alone.
    update_selector_countdown(scene, menu, t);
    EXPECT_EQ(scene.countdown, 0);
}

TEST(FileSelection, ThePreviewStandsByClassAndIsTurnedByClassModelAndBody) {
    // An eighth and a quarter of pi, in radians, with the sign giving the direction of the turn.
    const float down8 = -0.3926991f, up8 = 0.3926991f, down4 = -0.7853982f, up4 = 0.7853982f;
    const struct {
        // In these cases the position follows the class alone, while the angle can depend on more.
        // Class 2 turns the other way from model 2 to model 3, and class 3 with model 5 gets pi/4
        // for body code 2 but pi/8 for body code 3.
        std::array<std::uint8_t, 4> code;  // class, colour, body code, model
        std::array<float, 3> position;
        float angle;
    } cases[] = {
        {{0, 0, 0, 0}, {-91, -115, 289669}, down8}, {{1, 5, 8, 9}, {-89, -115, 289669}, down8},
        {{2, 0, 0, 2}, {-91, -115, 289669}, down8}, {{2, 0, 0, 3}, {-91, -115, 289669}, up8},
        {{3, 0, 0, 1}, {-105, -126, 289307}, up8},  {{3, 0, 0, 2}, {-105, -126, 289307}, up4},
        {{3, 0, 9, 3}, {-105, -126, 289307}, up4},  {{3, 0, 2, 5}, {-105, -126, 289307}, up4},
        {{3, 0, 3, 5}, {-105, -126, 289307}, up8},  {{4, 0, 0, 0}, {-89, -115, 289669}, down4},
        {{5, 0, 0, 0}, {-96, -119, 289525}, down8},
    };
    for (const auto& c : cases) {
        const auto placed = preview_placement(c.code);
        // ASSERT, because the placement is dereferenced next.
        ASSERT_TRUE(placed) << static_cast<int>(c.code[0]);
        EXPECT_EQ(*placed, (PreviewPlacement{.position = c.position, .angle = c.angle}))
            << static_cast<int>(c.code[0]) << " " << static_cast<int>(c.code[2]) << " " << static_cast<int>(c.code[3]);
    }
    // A class the server should never send: no table is read for it.
    for (const std::uint8_t cls : {6, 7, 255}) EXPECT_FALSE(preview_placement({cls, 0, 0, 0})) << static_cast<int>(cls);
}

}  // namespace file_selection_test
}  // namespace ostwend::client
