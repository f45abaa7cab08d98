/*
 * Drives the account slot menu with scripted pad input and made-up times, so no step waits on a
 * real clock. Each script carries one SlotMenu through its steps, so a step starts from whatever
 * state the earlier ones left, and the state, report and cues are compared after each call. The
 * remaining tests set fields by hand and check slot wrapping, direction repeat, countdown rounding
 * and the reset on their own.
 */
#include "fieldui/account/slot_menu.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::fieldui {
namespace {

using namespace std::chrono_literals;
using S = SlotState;
using R = SlotReport;

// One scripted step: the pads (held, pressed), the inputs, the time since the start, and what must follow.
struct Step {
    // Held and pressed are passed separately: pressed marks a button that went down in this step,
    // while held also covers one that stays down.
    std::uint32_t held = 0;
    std::uint32_t pressed = 0;
    bool occupied = false;
    bool preview = false;
    SlotClock::duration at{};
    S state = S::Choosing;
    R report = R::None;
    // The full list expected from this step alone, so an empty list asserts silence.
    std::vector<std::uint32_t> cues;
};

constexpr std::uint32_t C = PAD_CONFIRM;
constexpr std::uint32_t X = PAD_CANCEL;
constexpr std::uint32_t U = PAD_UP;
constexpr std::uint32_t D = PAD_DOWN;

// A fresh press of one button, hence the same bits in both pad words. Preview stays false here;
// steps that need it, or a press without a hold, spell out a Step instead.
Step tap(std::uint32_t button, S state, std::vector<std::uint32_t> cues = {}, R report = R::None, bool occupied = false,
         SlotClock::duration at = {}) {
    return Step{.held = button, .pressed = button, .occupied = occupied, .at = at, .state = state, .report = report,
                .cues = std::move(cues)};
}

struct Script {
    const char* name;
    std::vector<Step> steps;
};

TEST(SlotMenu, ScriptedPads) {
    const SlotClock::time_point t0{};
    // Occupied is true only on the confirm that leaves Choosing; later steps pass false and still
    // follow the occupied branch. In the delete script the countdown starts at 1s, so a confirm on
    // yes does nothing at 10s and is accepted at 11s. DeleteAccepted then ignores cancel, and the
    // report comes only on the step with preview set, with no button pressed.
    const std::vector<Script> scripts = {
        {"create on an empty slot: yes plays no cue",
         {tap(C, S::CreateQuestion, {18}), tap(U, S::CreateQuestion, {17}), tap(C, S::Choosing, {}, R::Create)}},
        {"create answered no", {tap(C, S::CreateQuestion, {18}), tap(C, S::Choosing, {18})}},
        {"start a character",
         {tap(C, S::StartOrDelete, {18}, R::None, true), tap(C, S::StartQuestion, {18}), tap(D, S::StartQuestion, {17}),
          tap(C, S::StartChosen, {18}, R::Start), tap(C, S::StartChosen), tap(X, S::StartChosen)}},
        {"delete waits out the countdown",
         {tap(C, S::StartOrDelete, {18}, R::None, true), tap(D, S::StartOrDelete, {17}), tap(C, S::DeleteQuestion, {18}),
          tap(U, S::DeleteQuestion, {17}), tap(C, S::DeleteCountdown, {}, R::None, false, 1s),
          tap(U, S::DeleteCountdown, {17}, R::None, false, 2s),
          tap(C, S::DeleteCountdown, {}, R::None, false, 10s),
          tap(C, S::DeleteAccepted, {18}, R::None, false, 11s),
          Step{.pressed = X, .at = 12s, .state = S::DeleteAccepted},
          Step{.preview = true, .at = 13s, .state = S::DeleteRequested, .report = R::Delete}}},
        {"no in the countdown resets at once",
         {tap(C, S::StartOrDelete, {18}, R::None, true), tap(D, S::StartOrDelete, {17}), tap(C, S::DeleteQuestion, {18}),
          tap(U, S::DeleteQuestion, {17}), tap(C, S::DeleteCountdown), tap(C, S::Choosing, {18})}},
        {"leave", {tap(X, S::LeaveQuestion, {19}), tap(U, S::LeaveQuestion, {17}), tap(C, S::Choosing, {18}, R::Leave)}},
        {"cancel in a question resets silently", {tap(C, S::CreateQuestion, {18}), tap(X, S::Choosing)}},
        {"cancel wins over confirm", {Step{.held = C | X, .pressed = C | X, .state = S::LeaveQuestion, .cues = {19}}}},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        SlotMenu menu;
        reset_slot_menu(menu);
        for (std::size_t n = 0; n < script.steps.size(); ++n) {
            const Step& s = script.steps[n];
            // Without this, cues left from the previous step could be compared against this one.
            menu.cues.clear();
            const SlotStep out = step_slot_menu(menu, s.held, s.pressed, s.occupied, s.preview, t0 + s.at);
            // A wrong state is carried into the following steps, so the lowest failing step number
            // is the one to look at first.
            EXPECT_EQ(menu.state, s.state) << "step " << n;
            EXPECT_EQ(out.report, s.report) << "step " << n;
            EXPECT_EQ(menu.cues, s.cues) << "step " << n;
        }
    }
}

// Slots run from 0 to 2: left from 0 lands on 2, and right from there lands on 0.
TEST(SlotMenu, SlotsWrapBothWays) {
    SlotMenu menu;
    menu.slot = 0;
    EXPECT_EQ(step_slot_menu(menu, PAD_LEFT, PAD_LEFT, false, false, {}).slot, 2);
    // Forgets the left press so that the right press starts with no remembered direction.
    menu.held_direction = 0;
    EXPECT_EQ(step_slot_menu(menu, PAD_RIGHT, PAD_RIGHT, false, false, {}).slot, 0);
}

TEST(SlotMenu, HeldDirectionsRepeatAfterTwentyFramesEveryFive) {
    SlotMenu menu;
    std::vector<int> moved;
    // Only frame 0 counts as a press; the later moves have to come from the hold alone.
    for (int frame = 0; frame <= 30; ++frame)
        if (repeat_up_down(menu, PAD_DOWN, frame == 0 ? PAD_DOWN : 0)) moved.push_back(frame);
    EXPECT_EQ(moved, (std::vector<int>{0, 20, 25, 30}));
    // Past 255 frames the count saturates, so every frame moves.
    for (int frame = 31; frame < 300; ++frame) repeat_up_down(menu, PAD_DOWN, 0);
    // The stopped count still lies on the repeat grid, 20 + 47 x 5 = 255, which is why two calls
    // in a row are checked below.
    EXPECT_EQ(menu.repeat_count, 255);
    EXPECT_TRUE(repeat_up_down(menu, PAD_DOWN, 0));
    EXPECT_TRUE(repeat_up_down(menu, PAD_DOWN, 0));
    // Up wins over down; letting go clears the repeat.
    EXPECT_TRUE(repeat_up_down(menu, PAD_UP | PAD_DOWN, 0));
    EXPECT_EQ(menu.held_direction, PAD_UP);
    EXPECT_FALSE(repeat_up_down(menu, 0, 0));
    EXPECT_EQ(menu.held_direction, 0u);
    EXPECT_EQ(menu.repeat_count, 0);
}

// With no deadline the result is 0. With one at 10s, 9.5 seconds left show as 10 and 0.999 seconds
// as 1, so 0 appears only once the deadline is reached.
TEST(SlotMenu, CountdownSecondsRoundUp) {
    SlotMenu menu;
    const SlotClock::time_point t0{};
    EXPECT_EQ(countdown_seconds(menu, t0), 0u);
    menu.deadline = t0 + 10s;
    EXPECT_EQ(countdown_seconds(menu, t0), 10u);
    EXPECT_EQ(countdown_seconds(menu, t0 + 500ms), 10u);
    EXPECT_EQ(countdown_seconds(menu, t0 + 9001ms), 1u);
    EXPECT_EQ(countdown_seconds(menu, t0 + 10s), 0u);
    // Thirty seconds left still read 10, the upper limit of the display value.
    menu.deadline = t0 + 30s;
    EXPECT_EQ(countdown_seconds(menu, t0), 10u);
}

TEST(SlotMenu, ResetReturnsToTheMiddleSlot) {
    SlotMenu menu;
    // Each value set here differs from the one expected after the reset, so a field the reset
    // skips makes the test fail.
    menu.state = S::StartChosen;
    menu.slot = 2;
    menu.answer = false;
    menu.option = true;
    menu.deadline = SlotClock::time_point{} + 1s;
    menu.cues = {17};
    menu.text = "x";
    menu.held_direction = PAD_UP;
    menu.repeat_count = 9;
    reset_slot_menu(menu);
    EXPECT_EQ(menu.state, S::Choosing);
    EXPECT_EQ(menu.slot, 1);
    EXPECT_TRUE(menu.answer);
    EXPECT_FALSE(menu.option);
    EXPECT_FALSE(menu.deadline.has_value());
    EXPECT_TRUE(menu.cues.empty() && menu.text.empty());
    EXPECT_EQ(menu.held_direction, 0u);
    EXPECT_EQ(menu.repeat_count, 0);
}

}  // namespace
}  // namespace ostwend::fieldui
