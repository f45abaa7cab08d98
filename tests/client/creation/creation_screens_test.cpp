// The four creation screens driven by scripted pad steps: the class selection's cursor and results, the
// appearance editor's rows, sounds and preview, the point allocation's counts, and the name entry's text limit and
// dialogs; with the loads' failures.

#include "client/creation/appearance_edit.hpp"
#include "client/creation/class_selection.hpp"
#include "client/creation/name_entry.hpp"
#include "client/creation/point_allocation.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/tables/native_text.hpp"
#include "support/creation_archive.hpp"
#include "support/font_bundle.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::client {
namespace creation_screens_test {

// Each button is one bit, so a single frame can carry several at once, which the tests of input
// priority rely on.
constexpr std::uint32_t CIRCLE = 0x0020;
constexpr std::uint32_t CROSS = 0x0040;
constexpr std::uint32_t UP = 0x1000;
constexpr std::uint32_t RIGHT = 0x2000;
constexpr std::uint32_t DOWN = 0x4000;
constexpr std::uint32_t LEFT = 0x8000;

// The first argument is a fresh press and the second a repeat from a button kept down; held is the
// union of both. press(0, RIGHT) is thus a pure repeat, and press(0) an idle step.
input::PadFrame press(std::uint32_t pressed, std::uint32_t repeat = 0) {
    return input::PadFrame{.held = pressed | repeat, .pressed = pressed, .repeat = repeat};
}

std::shared_ptr<const data::Archive> creation_archive() {
    // Built once and shared by the tests as const. The members cover the looks the tests reach:
    // class 0, class 1 with models 0 and 9, and class 3 with models 0 to 4 plus one other body
    // code. The gaps matter as much, since the failure tests need class 3's blue body and class
    // 1's model 8 to be absent.
    static const auto archive = support::selector_archive(
        "creation_screens", support::creation_avatar_members({{0, 0, 4, 0},
                                                              {1, 0, 4, 0},
                                                              {1, 0, 4, 9},
                                                              {3, 0, 4, 0},
                                                              {3, 0, 4, 1},
                                                              {3, 0, 4, 2},
                                                              {3, 0, 4, 3},
                                                              {3, 0, 4, 4},
                                                              {3, 0, 3, 0}}));
    return archive;
}

const support::TestRelease& creation_release() {
    static const support::TestRelease release = support::creation_release();
    return release;
}

// Reduces sound requests to their effect numbers in the order they were queued and checks that
// each is of kind 2. Callers hand over the queue with std::exchange, which empties it, so every
// step is compared with its own sounds only.
std::vector<std::uint32_t> effects(const std::vector<SoundRequest>& sounds) {
    std::vector<std::uint32_t> out;
    for (const SoundRequest& s : sounds) {
        EXPECT_EQ(s.kind, 2);
        out.push_back(s.a);
    }
    return out;
}

// ---- class selection

ClassSelectionScreen class_screen(std::uint32_t confirm_mask) {
    auto screen = load_class_selection_screen(creation_archive(), support::synthetic_font_bundle(), confirm_mask,
                                              creation_release().data());
    // The streamed error() is evaluated only when the check fails, so it is not read from a screen
    // that loaded.
    EXPECT_TRUE(screen.has_value()) << screen.error();
    return screen ? std::move(*screen) : ClassSelectionScreen{};
}

// Pins the order in which one frame's buttons are considered: left, then right, then confirm. A
// frame that moves the cursor, by press or by repeat, does not also confirm, so the player cannot
// choose a class in the same step that it comes up.
TEST(ClassSelectionScreen, MovesLeftOverRightAndConfirmsOnlyOnAStill) {
    struct Step {
        input::PadFrame pad;
        std::uint64_t cursor;
        ClassSelectionResult result;
    };
    const ClassSelectionResult pending{};
    const auto chosen = [](std::uint64_t c) { return ClassSelectionResult{ClassSelectionTag::Chosen, c}; };
    // Cancelling carries index 0 whatever the cursor is; one case cancels with the cursor on 1.
    const ClassSelectionResult cancelled{ClassSelectionTag::Cancelled, 0};
    const struct {
        const char* name;
        std::uint32_t confirm_mask;
        std::vector<Step> steps;
    } cases[] = {
        {"left from 0 wraps to 5, right from 5 to 0", CIRCLE, {{press(LEFT), 5, pending}, {press(RIGHT), 0, pending}}},
        {"held right moves on the repeats only",
         CIRCLE,
         {{press(RIGHT), 1, pending}, {press(0), 1, pending}, {press(0, RIGHT), 2, pending}, {press(0, RIGHT), 3, pending}}},
        {"left and right together move left", CIRCLE, {{press(LEFT | RIGHT), 5, pending}}},
        {"right with confirm moves and does not confirm", CIRCLE, {{press(RIGHT | CIRCLE), 1, pending}}},
        {"a repeated right with confirm does not confirm", CIRCLE, {{press(CIRCLE, RIGHT), 1, pending}}},
        {"circle confirms, cross cancels", CIRCLE, {{press(RIGHT), 1, pending}, {press(CIRCLE), 1, chosen(1)},
                                                    {press(CROSS), 1, cancelled}}},
        {"with cross as confirm, circle cancels", CROSS, {{press(CROSS), 0, chosen(0)}, {press(CIRCLE), 0, cancelled}}},
        {"no input changes nothing", CIRCLE, {{press(0), 0, pending}, {press(0), 0, pending}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a newly loaded screen, because the confirm mask is fixed at load time.
        ClassSelectionScreen screen = class_screen(c.confirm_mask);
        reset_class_selection_screen(screen, 0);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            class_selection_screen(screen, c.steps[i].pad);
            EXPECT_EQ(screen.cursor, c.steps[i].cursor);
            // Taking the result and putting back the empty one shows that each step sets its own
            // result, and that an idle step leaves none behind.
            EXPECT_EQ(std::exchange(screen.result, ClassSelectionResult{}), c.steps[i].result);
        }
    }
}

TEST(ClassSelectionScreen, RearmsOnAClassHeldToFive) {
    ClassSelectionScreen screen = class_screen(CIRCLE);
    // There are six classes, so 9 is held to the last index, 5.
    reset_class_selection_screen(screen, 9);
    EXPECT_EQ(screen.cursor, 5u);
    // The class animation restarts with its information object hidden, ending after its four frames and again.
    for (int step = 0; step < 12; ++step) class_selection_screen(screen, press(0));
    const auto info = desktop::find_instance(screen.class_clips[5], "OBJ_class_info_05");
    ASSERT_TRUE(info.has_value());
    // at() throws when no entry exists, so this needs an explicit override that hides the object;
    // an instance that was never touched would fail the test.
    EXPECT_EQ(screen.class_clips[5].visibility_overrides.at(*info), false);
    const draw::DrawList list = class_selection_screen(screen, press(0));
    // Hiding the information object must not leave the screen blank: the rest of the scene still
    // yields draw commands.
    EXPECT_FALSE(list.cmds.empty());
}

TEST(ClassSelectionScreen, RefusesADamagedOrForeignScene) {
    support::TopPageSceneSpec without_info;
    without_info.missing_creation_clip = "OBJ_class_info_04";
    support::TopPageSceneSpec without_clip;
    without_clip.missing_creation_clip = "ANM_xdtcsel2";
    // Packs an altered scene with one window skin member, so that the scene is the part that
    // differs from a complete archive.
    const auto archive_with = [](const char* dir, const support::TopPageSceneSpec& spec) {
        return support::scanned_archive(
            dir, std::vector<std::pair<std::string, std::vector<std::uint8_t>>>{
                     {"xdttopen0", support::top_page_member(spec)}, {"xwindow", support::window_skin_members()[0].second}});
    };
    // This release holds the digest of the scene without the information object. Against the
    // normal archive it gives the identity mismatch; against the archive with that same scene the
    // digest agrees, and the load gets as far as looking for the object. A missing part can only
    // be tested with a matching digest.
    support::TestRelease foreign = support::creation_release(support::top_page_member(without_info));
    const struct {
        const char* name;
        std::shared_ptr<const data::Archive> archive;
        support::TestRelease release;
        std::string text;
    } cases[] = {
        {"a scene other than the release's", creation_archive(), foreign,
         "xdttopen0: original Lathrim creation asset identity mismatch"},
        {"no information object", archive_with("creation_no_info", without_info), foreign,
         "xdttopen0: missing OBJ_class_info_04"},
        {"no class animation", archive_with("creation_no_clip", without_clip),
         support::creation_release(support::top_page_member(without_clip)), "xdttopen0: missing ANM_xdtcsel2"},
        {"no digest in the release", creation_archive(), support::TestRelease{},
         "format: Lathrim release: creation/xdttopen0.sha256: not in this release"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto screen = load_class_selection_screen(c.archive, support::synthetic_font_bundle(), CIRCLE, c.release.data());
        // This must be an ASSERT, because error() may not be read from a load that succeeded.
        ASSERT_FALSE(screen.has_value());
        EXPECT_EQ(screen.error(), c.text);
    }
}

// The archive and font are the ones the other loads accept, so the refusal cannot come from bad
// data. Each function returns its text directly, with no screen.
TEST(CreationDevelopmentModes, RefuseWithTheirTexts) {
    EXPECT_EQ(reject_class_selection_comparison(creation_archive(), support::synthetic_font_bundle()),
              "lathrim-class-selection comparison is development-only");
    EXPECT_EQ(reject_point_allocation_comparison(creation_archive(), support::synthetic_font_bundle()),
              "lathrim-point-allocation comparison is development-only");
    EXPECT_EQ(reject_name_entry_comparison(creation_archive(), support::synthetic_font_bundle()),
              "lathrim-name-entry comparison is development-only");
}

// ---- appearance edit

AppearanceEditScreen appearance_screen() {
    // This loader takes the expected scene digest as a hex string and not a release. It is
    // computed from the default scene member, so a change to that member carries over to the
    // digest by itself.
    auto screen = load_appearance_edit_screen(creation_archive(), support::synthetic_font_bundle(),
                                              data::sha256_hex(support::top_page_member()));
    EXPECT_TRUE(screen.has_value()) << screen.error();
    return screen ? std::move(*screen) : AppearanceEditScreen{};
}

/// Opened for the class and stepped through its entry animation (input ignored) to a shown avatar.
void enter_editing(AppearanceEditScreen& screen, std::uint64_t cls) {
    open_appearance_edit_screen(screen, cls);
    // The limit of 20 steps keeps a stuck entry animation from hanging the test. Up and confirm
    // are pressed all the while; the checks below show that they neither moved the row nor queued
    // a sound.
    for (int step = 0; step < 20 && screen.phase == AppearancePhase::Entry; ++step)
        appearance_edit_screen(screen, press(UP | CIRCLE));
    // An ASSERT here leaves only this helper, and the calling test goes on, so a failure at this
    // point can be followed by others that merely result from it.
    ASSERT_EQ(screen.phase, AppearancePhase::Editing);
    EXPECT_TRUE(screen.sound_requests.empty());
    EXPECT_EQ(screen.appearance.edit_row, 1);
    EXPECT_EQ(screen.avatar_slot, AvatarSlot::Pending);
    // The first avatar is Pending when the entry ends and needs one more step to be shown. Tests
    // that call this helper start after that step.
    appearance_edit_screen(screen, press(0));
    EXPECT_EQ(screen.avatar_slot, AvatarSlot::Shown);
}

TEST(AppearanceEditScreen, EditsRowsWithSoundsAndShowsTheNewAvatarOneStepLater) {
    struct Step {
        input::PadFrame pad;
        std::uint8_t row, model, body_code;
        std::vector<std::uint32_t> sounds;
        AppearancePhase phase = AppearancePhase::Editing;
        AppearanceResult result = AppearanceResult::Pending;
    };
    // Rows run from 1 to 5, with Done as 5, and wrap at both ends. Effect 17 marks a move or a
    // changed value, 18 a confirm and 19 a cancel; input that changes nothing is silent. The body
    // code runs against the column: the starting column has code 4 and the next one code 3.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"up from row 1 is row 5, down from 5 is 1", {{press(UP), 5, 0, 4, {17}}, {press(DOWN), 1, 0, 4, {17}}}},
        {"right on class 3's models wraps after 4",
         {{press(RIGHT), 1, 1, 4, {17}}, {press(0, RIGHT), 1, 2, 4, {17}}, {press(RIGHT), 1, 3, 4, {17}},
          {press(RIGHT), 1, 4, 4, {17}}, {press(RIGHT), 1, 0, 4, {17}}}},
        {"left from model 0 wraps to 4", {{press(LEFT), 1, 4, 4, {17}}}},
        {"right on body column 1 gives body code 3",
         {{press(DOWN), 2, 0, 4, {17}}, {press(DOWN), 3, 0, 4, {17}}, {press(DOWN), 4, 0, 4, {17}},
          {press(RIGHT), 4, 0, 3, {17}}}},
        {"right and left on Done change nothing, silently",
         {{press(UP), 5, 0, 4, {17}}, {press(RIGHT), 5, 0, 4, {}}, {press(LEFT), 5, 0, 4, {}}}},
        {"confirm on row 1 does nothing", {{press(CIRCLE), 1, 0, 4, {}}}},
        {"up with confirm only moves", {{press(UP | CIRCLE), 5, 0, 4, {17}}}},
        {"confirm on Done, then Confirmed on every step",
         {{press(UP), 5, 0, 4, {17}},
          {press(CIRCLE), 5, 0, 4, {18}, AppearancePhase::Confirmed},
          {press(0), 5, 0, 4, {}, AppearancePhase::Confirmed, AppearanceResult::Confirmed},
          {press(DOWN), 5, 0, 4, {}, AppearancePhase::Confirmed, AppearanceResult::Confirmed}}},
        {"cancel plays the return and then cancels",
         {{press(CROSS), 1, 0, 4, {19}, AppearancePhase::Returning},
          {press(0), 1, 0, 4, {}, AppearancePhase::Returning}}},
    };
    // One screen serves all cases, so opening it again must undo whatever the last case left: a
    // finished or returning phase, and the chosen look. The case after the one that ends on model
    // 4 expects model 0.
    AppearanceEditScreen screen = appearance_screen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        enter_editing(screen, 3);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            const Step& s = c.steps[i];
            const data::CreationAppearance before = screen.appearance;
            appearance_edit_screen(screen, s.pad);
            EXPECT_EQ(effects(std::exchange(screen.sound_requests, {})), s.sounds);
            EXPECT_EQ(screen.appearance.edit_row, s.row);
            EXPECT_EQ(screen.appearance.model, s.model);
            EXPECT_EQ(screen.appearance.body_code, s.body_code);
            EXPECT_EQ(screen.phase, s.phase);
            // The confirming step changes the phase but still reports Pending; Confirmed arrives
            // one step later and is set again on each step after that, even though it is taken
            // away here.
            EXPECT_EQ(std::exchange(screen.result, AppearanceResult::Pending), s.result);
            // Each model the cases pass through needs a body in the archive, otherwise its failed
            // build would show up here.
            EXPECT_FALSE(screen.avatar_error.has_value()) << *screen.avatar_error;
            // A changed look waits one step before it is shown.
            const bool changed = before.model != screen.appearance.model || before.body_code != screen.appearance.body_code;
            if (changed) EXPECT_EQ(screen.avatar_slot, AvatarSlot::Pending);
        }
    }
    // The return animation ends and cancels.
    enter_editing(screen, 3);
    appearance_edit_screen(screen, press(CROSS));
    AppearanceResult result = AppearanceResult::Pending;
    // The return animation has to end by itself on idle input, and Cancelled comes only then. The
    // step limit turns an animation that never ends into a failed check.
    for (int step = 0; step < 20 && result == AppearanceResult::Pending; ++step) {
        appearance_edit_screen(screen, press(0));
        result = std::exchange(screen.result, AppearanceResult::Pending);
    }
    EXPECT_EQ(result, AppearanceResult::Cancelled);
}

TEST(AppearanceEditScreen, AFailedBuildIsReportedOnceAndStopsTheInput) {
    AppearanceEditScreen screen = appearance_screen();
    enter_editing(screen, 3);
    appearance_edit_screen(screen, press(DOWN));   // the colour row
    appearance_edit_screen(screen, press(RIGHT));  // blue: no such body on this disc
    // The build fails within the very step that changes the look, so the error is present at once.
    // Pending delays only the showing of an avatar that was built.
    EXPECT_EQ(screen.avatar_slot, AvatarSlot::None);
    ASSERT_TRUE(screen.avatar_error.has_value());
    EXPECT_TRUE(screen.avatar_error->starts_with("ca1eb_bl: ")) << *screen.avatar_error;
    // The error and the earlier sounds are cleared by hand, so whatever appears after this comes
    // from the two steps below. With no avatar, both up and cancel are ignored: the row stays 2,
    // no sound is queued and the error is not raised again.
    screen.avatar_error.reset();
    screen.sound_requests.clear();
    appearance_edit_screen(screen, press(UP));
    appearance_edit_screen(screen, press(CROSS));
    EXPECT_TRUE(screen.sound_requests.empty());
    EXPECT_EQ(screen.appearance.edit_row, 2);
    EXPECT_EQ(screen.phase, AppearancePhase::Editing);
    EXPECT_FALSE(screen.avatar_error.has_value());
}

TEST(AppearanceEditScreen, OpensOnAClassHeldToFiveAndResumesWithItsLook) {
    AppearanceEditScreen screen = appearance_screen();
    // Class 7 is held to 5, as in the class selection. Only the class index is checked at this
    // point, and the screen is opened again for class 1 below.
    open_appearance_edit_screen(screen, 7);
    EXPECT_EQ(screen.class_index, 5u);
    EXPECT_EQ(creation_class_group(screen.class_index), 1);
    enter_editing(screen, 1);
    appearance_edit_screen(screen, press(LEFT));
    EXPECT_EQ(screen.appearance.model, 9);  // class 1 has ten models
    // Up from row 1 wraps to Done, circle confirms, and the idle step after it delivers the
    // result.
    appearance_edit_screen(screen, press(UP));
    appearance_edit_screen(screen, press(CIRCLE));
    appearance_edit_screen(screen, press(0));
    EXPECT_EQ(screen.result, AppearanceResult::Confirmed);
    // Resuming differs from opening: the entry animation is skipped, the chosen model 9 stays, and
    // the avatar is already Shown without a further step. The old Confirmed result has to go, or
    // the screen would look finished at once.
    resume_appearance_edit_screen(screen);
    EXPECT_EQ(screen.phase, AppearancePhase::Editing);
    EXPECT_EQ(screen.result, AppearanceResult::Pending);
    EXPECT_EQ(screen.appearance.model, 9);
    EXPECT_EQ(screen.avatar_slot, AvatarSlot::Shown);
}

// ---- point allocation

PointAllocationScreen allocation_screen(std::uint32_t confirm_mask = CIRCLE) {
    auto screen = load_point_allocation_screen(creation_archive(), support::synthetic_font_bundle(), confirm_mask, nullptr);
    EXPECT_TRUE(screen.has_value()) << screen.error();
    // Opening needs a loaded screen, so a failed load returns early with an empty one.
    if (!screen) return PointAllocationScreen{};
    // Opening builds the avatar for the default look and starts the counts; it has to come before
    // any step.
    open_point_allocation_screen(*screen, data::CreationAppearance{});
    EXPECT_FALSE(screen->error.has_value()) << *screen->error;
    EXPECT_TRUE(screen->avatar.has_value());
    return std::move(*screen);
}

TEST(PointAllocationScreen, SpendsTenPointsWithSoundsAndChoosesDoneOrCancel) {
    struct Step {
        input::PadFrame pad;
        std::uint8_t row;
        std::uint16_t points_0, remaining;
        std::vector<std::uint32_t> sounds;
        std::uint8_t result = POINT_ALLOCATION_NONE;
    };
    std::vector<Step> ten_rights;
    // Points and remainder add up to ten: the third right gives 3 and 7. The cast is needed
    // because 10 - p is an int, which braces will not narrow without one.
    for (std::uint16_t p = 1; p <= 10; ++p) ten_rights.push_back({press(0, RIGHT), 0, p, static_cast<std::uint16_t>(10 - p), {17}});
    ten_rights.push_back({press(RIGHT), 0, 10, 0, {}});
    ten_rights.push_back({press(LEFT), 0, 9, 1, {17}});
    // Rows 0 to 7 are stats, 8 is Done and 9 is Cancel, with wrapping between 9 and 0. Moves
    // accept repeats but confirm needs a fresh press, so keeping the button down does not choose
    // again. The cancel button plays 18 here, where the appearance editor plays 19.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"ten rights fill a row; an eleventh is silent", ten_rights},
        {"left at 0 points is silent", {{press(LEFT), 0, 0, 10, {}}}},
        {"up from row 0 is Cancel, down from Cancel row 0", {{press(UP), 9, 0, 10, {17}}, {press(DOWN), 0, 0, 10, {17}}}},
        {"left and right on Done and Cancel are silent",
         {{press(UP), 9, 0, 10, {17}}, {press(RIGHT), 9, 0, 10, {}}, {press(UP), 8, 0, 10, {17}}, {press(LEFT), 8, 0, 10, {}}}},
        {"confirm on a stat row sets nothing", {{press(CIRCLE), 0, 0, 10, {}}}},
        {"confirm on Done", {{press(UP), 9, 0, 10, {17}}, {press(UP), 8, 0, 10, {17}},
                             {press(CIRCLE), 8, 0, 10, {18}, POINT_ALLOCATION_DONE}}},
        {"confirm on Cancel", {{press(UP), 9, 0, 10, {17}}, {press(CIRCLE), 9, 0, 10, {18}, POINT_ALLOCATION_CANCEL}}},
        {"the cancel button on a stat row", {{press(CROSS), 0, 0, 10, {18}, POINT_ALLOCATION_CANCEL}}},
        {"a held confirm acts once", {{press(0, CIRCLE), 0, 0, 10, {}}}},
        {"up with right moves the row only", {{press(UP | RIGHT), 9, 0, 10, {17}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A newly opened screen for each case brings back zero points and ten remaining.
        PointAllocationScreen screen = allocation_screen();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            const Step& s = c.steps[i];
            point_allocation_screen(screen, s.pad);
            EXPECT_EQ(effects(std::exchange(screen.sounds, {})), s.sounds);
            EXPECT_EQ(screen.row, s.row);
            EXPECT_EQ(screen.points[0], s.points_0);
            EXPECT_EQ(screen.remaining, s.remaining);
            EXPECT_EQ(std::exchange(screen.result, POINT_ALLOCATION_NONE), s.result);
        }
    }
}

TEST(PointAllocationScreen, ShowsTenthsHighlightedOnlyPastTheBaseTens) {
    PointAllocationScreen screen = allocation_screen();
    // Class 0's P. Atk of 15: one point gives 17 (still 1 in tenths), ten give 30.
    screen.points[0] = 1;
    // The counts are set directly, without steps, so the remainder is adjusted too to keep their
    // sum at ten.
    screen.remaining = 9;
    EXPECT_EQ(allocation_values(screen)[0], (AllocationValue{.value = 1, .raised = false}));
    screen.points[0] = 10;
    screen.remaining = 0;
    EXPECT_EQ(allocation_values(screen)[0], (AllocationValue{.value = 3, .raised = true}));
    // A stat without points may show the same 3 and still not be highlighted: the mark depends on
    // the rise over its own base, not on the value.
    EXPECT_EQ(allocation_values(screen)[2], (AllocationValue{.value = 3, .raised = false}));
    // The starter equipment adds its stats before the tenths are taken.
    data::Catalog catalog;
    data::Equipment cap{.canonical_key = "equipment:6:020", .category_id = 6, .entry_id = 20};
    cap.combat_stats = {5, 0, 0, 0, 0, 0, 0, 0};
    // The index maps the key to position 0 of the equipment list, which holds only because the cap
    // is the first item added.
    catalog.key_index[cap.canonical_key] = {data::CatalogKind::Equipment, 0};
    catalog.equipment.push_back(cap);
    screen.catalog = std::make_shared<const data::Catalog>(std::move(catalog));
    screen.points[0] = 0;
    screen.remaining = 10;
    // 15 + 5 = 20 gives 2 tens. The value is above the bare class figure but not marked as raised,
    // since the equipment counts towards the base and only spent points can lift a value past it.
    EXPECT_EQ(allocation_values(screen)[0], (AllocationValue{.value = 2, .raised = false}));
}

// ---- name entry

NameEntryScreen name_screen(std::uint32_t confirm_mask = CIRCLE) {
    auto screen = load_name_entry_screen(creation_archive(), support::synthetic_font_bundle(), confirm_mask);
    EXPECT_TRUE(screen.has_value()) << screen.error();
    if (!screen) return NameEntryScreen{};
    open_name_entry_screen(*screen, data::CreationAppearance{});
    EXPECT_FALSE(screen->error.has_value()) << *screen->error;
    // Steps through the intro on idle input, with a limit so that a stuck intro fails the check
    // below. Text tests need the Editing state this ends in.
    for (int step = 0; step < 20 && screen->state == NameEntryState::Intro; ++step) name_entry_screen(*screen, press(0));
    EXPECT_EQ(screen->state, NameEntryState::Editing);
    return std::move(*screen);
}

TEST(NameEntryScreen, KeepsTheNameWithinSixteenEncodedBytes) {
    const std::string a15(15, 'a');
    const std::string a14(14, 'a');
    // The limit counts bytes in the native encoding, not in UTF-8: "あ" takes two, though its UTF-8
    // form has three. A character that does not fit is skipped and the next one still tried, so
    // after fifteen letters "あ" is dropped (17) and "b" taken (16). Literals are split after a hex
    // escape because a following "b" would be read as another hex digit.
    const struct {
        const char* name;
        std::vector<std::string> inserts;
        std::string committed;
    } cases[] = {
        {"seventeen letters keep sixteen", {"abcdefghijklmnopq"}, "abcdefghijklmnop"},
        {"a double-byte character after fifteen is dropped, a letter after it taken", {a15 + "あb"}, a15 + "b"},
        {"a double-byte character after fourteen fits", {a14, "あ"}, a14 + "あ"},
        {"eight double-byte characters fill the name", {"あいうえおかきくけ"}, "あいうえおかきく"},
        {"half-width katakana take one byte", {a15 + "ｱｲ"}, a15 + "ｱ"},
        {"a character without a code is one byte", {a15 + "\xF0\x9F\x98\x80" "b"}, a15 + "\xF0\x9F\x98\x80"},
        {"controls, DEL and C1 controls are dropped", {"a\x01" "b\x7F" "c\xC2\x85" "d\n"}, "abcd"},
        {"bytes that are no character are dropped", {"a\xFF" "b"}, "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NameEntryScreen screen = name_screen();
        for (const std::string& text : c.inserts) insert_name_text(screen, text);
        EXPECT_EQ(screen.committed, c.committed);
        // Encoding the result again checks the limit separately from the expected text. Eight
        // double-byte characters are 24 bytes of UTF-8 but exactly sixteen here.
        EXPECT_LE(data::encode_native_text(screen.committed).size(), NAME_ENTRY_LIMIT_BYTES);
    }
}

TEST(NameEntryScreen, CompositionBackspaceAndSubmit) {
    NameEntryScreen screen = name_screen();
    insert_name_text(screen, std::string(14, 'a'));
    // Fourteen committed bytes leave room for one of the two characters.
    set_name_composition(screen, "あい");
    EXPECT_EQ(screen.composition, "あ");  // never past sixteen bytes with the committed text
    // Backspace removes a letter from the committed text and leaves the composition alone.
    // Thirteen letters then remain, and the inserted character brings the name to 15 bytes.
    name_entry_backspace(screen);
    EXPECT_EQ(screen.composition, "あ");
    insert_name_text(screen, "あ");
    EXPECT_EQ(screen.committed, std::string(13, 'a') + "あ");
    name_entry_backspace(screen);  // all three bytes of the character
    EXPECT_EQ(screen.committed, std::string(13, 'a'));

    NameEntryScreen blank = name_screen();
    name_entry_backspace(blank);
    // The return value says that the request was accepted in this state, not that the dialog
    // opened: a blank name returns true and stays in Editing.
    EXPECT_TRUE(submit_name_entry(blank));
    EXPECT_EQ(blank.state, NameEntryState::Editing);
    insert_name_text(blank, " \xE3\x80\x80 ");  // spaces only, one of them ideographic
    EXPECT_TRUE(submit_name_entry(blank));
    EXPECT_EQ(blank.state, NameEntryState::Editing);
    insert_name_text(blank, "b ");
    // An unfinished composition is discarded on submit and not added to the name.
    set_name_composition(blank, "c");
    EXPECT_TRUE(submit_name_entry(blank));
    EXPECT_EQ(blank.state, NameEntryState::Confirming);
    EXPECT_EQ(blank.committed, " \xE3\x80\x80 b ");  // not trimmed
    EXPECT_TRUE(blank.composition.empty());
    // Once the dialog is up, submit returns false, and both composition and insertion are ignored,
    // so the name being confirmed cannot change.
    EXPECT_FALSE(submit_name_entry(blank));
    set_name_composition(blank, "d");
    EXPECT_TRUE(blank.composition.empty());
    insert_name_text(blank, "e");
    EXPECT_EQ(blank.committed, " \xE3\x80\x80 b ");
}

TEST(NameEntryScreen, DialogAndFinalMenu) {
    struct Step {
        input::PadFrame pad;
        NameEntryState state;
        std::uint8_t choice;
        std::uint8_t result = NAME_ENTRY_NONE;
    };
    // In the dialog choice 0 is OK and 1 is Cancel. The final menu has Yes, Class Selection and
    // Point Allocation as 0 to 2, so up from 0 wraps to 2. Going back to editing leaves the choice
    // as it was, while OK starts the menu at 0 again.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"cancel is tested before up", {{press(CROSS, UP), NameEntryState::Editing, 0}}},
        {"up and down come from repeat only",
         {{press(UP), NameEntryState::Confirming, 0}, {press(0, UP), NameEntryState::Confirming, 1},
          {press(0, DOWN), NameEntryState::Confirming, 0}}},
        {"Cancel returns to editing", {{press(0, DOWN), NameEntryState::Confirming, 1},
                                       {press(CIRCLE), NameEntryState::Editing, 1}}},
        {"OK opens the final menu; up from Yes is Point Allocation",
         {{press(CIRCLE), NameEntryState::FinalChoice, 0}, {press(0, UP), NameEntryState::FinalChoice, 2},
          {press(CIRCLE), NameEntryState::FinalChoice, 2, NAME_ENTRY_POINT_ALLOCATION},
          {press(0), NameEntryState::FinalChoice, 2}}},
        {"Yes creates", {{press(CIRCLE), NameEntryState::FinalChoice, 0},
                         {press(CIRCLE), NameEntryState::FinalChoice, 0, NAME_ENTRY_CREATE}}},
        {"down moves to Class Selection; cancel edits again",
         {{press(CIRCLE), NameEntryState::FinalChoice, 0}, {press(0, DOWN), NameEntryState::FinalChoice, 1},
          {press(CIRCLE), NameEntryState::FinalChoice, 1, NAME_ENTRY_CLASS_SELECTION},
          {press(CROSS), NameEntryState::Editing, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NameEntryScreen screen = name_screen();
        insert_name_text(screen, "Ardent");
        ASSERT_TRUE(submit_name_entry(screen));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            name_entry_screen(screen, c.steps[i].pad);
            EXPECT_EQ(screen.state, c.steps[i].state);
            EXPECT_EQ(screen.choice, c.steps[i].choice);
            // A menu choice only reports a result; the state stays FinalChoice and acting on it is
            // left to the caller. The exchange lets the following idle step show that the result
            // is not repeated.
            EXPECT_EQ(std::exchange(screen.result, NAME_ENTRY_NONE), c.steps[i].result);
        }
    }
}

TEST(NameEntryScreen, CaretBlinksAndTheFinalYawWraps) {
    NameEntryScreen screen = name_screen();
    int shown = 0;
    // Sixty steps should show the caret for half of the time. The count does not depend on where
    // the intro steps left the blink counter.
    for (int step = 0; step < 60; ++step) {
        name_entry_screen(screen, press(0));
        if (screen.blink <= 29) ++shown;
    }
    EXPECT_EQ(shown, 30);
    insert_name_text(screen, "Ardent");
    submit_name_entry(screen);
    name_entry_screen(screen, press(CIRCLE));
    ASSERT_EQ(screen.state, NameEntryState::FinalChoice);
    // 3.14 + 0.005 = 3.145 passes pi, so a full turn is taken off and the yaw becomes about
    // -3.138. Starting this close to the edge makes a single step enough to wrap.
    screen.yaw = 3.14f;
    name_entry_screen(screen, press(0));
    EXPECT_FLOAT_EQ(screen.yaw, 3.14f + 0.005f - 6.2831855f);
}

TEST(NameEntryScreen, OpenReportsAMissingPortraitAndKeepsThePreview) {
    auto screen = load_name_entry_screen(creation_archive(), support::synthetic_font_bundle(), CIRCLE);
    ASSERT_TRUE(screen.has_value()) << screen.error();
    data::CreationAppearance knight;
    knight.class_index = 1;
    knight.model = 9;
    // This look has both a body and a portrait in the archive, so the first open succeeds. The
    // second open on the same screen then shows that the earlier avatar is not kept.
    open_name_entry_screen(*screen, knight);
    EXPECT_TRUE(screen->avatar.has_value());
    EXPECT_FALSE(screen->error.has_value());
    knight.model = 8;  // no body, no portrait on this disc
    open_name_entry_screen(*screen, knight);
    EXPECT_FALSE(screen->avatar.has_value());
    // Both the body and the portrait are absent for this model, and the portrait's text is the one
    // that is reported.
    EXPECT_EQ(screen->error, "xfb9e_rd::TEX_xfb9e_rd is missing");
}

}  // namespace creation_screens_test
}  // namespace ostwend::client
