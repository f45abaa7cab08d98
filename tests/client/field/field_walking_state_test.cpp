// The walking state the field frame hands its player UI every step.

#include "client/field/field_walking_state.hpp"

#include "client/field/field_frame.hpp"
#include "client/field/field_player_ui.hpp"
#include "client/field/field_scene.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

// Each row runs one update on a copy of its starting state and compares the whole result, so a
// field that should have been left alone is checked too. Powers 63 and 64 sit on either side of
// the push threshold. While walking, the stick is not idle at power 200 or at 0, so power doesn't
// matter there.
TEST(FieldWalkingState, WalkingDropsTheSelectionAndARestingStickIsIdle) {
    // The hover latch starts set in both states, so a row can show whether it is kept or dropped.
    const FieldWalkingState waiting{.stick_idle = 0, .pending_selection = 1, .hover_latch = 1};
    const FieldWalkingState none{.stick_idle = 1, .pending_selection = 0, .hover_latch = 1};
    const struct {
        const char* name;
        FieldWalkingState before;
        bool walking;
        std::uint8_t power;
        FieldWalkingState after;
    } cases[] = {
        {"walking cancels a waiting selection", waiting, true, 200,
         {.stick_idle = 0, .pending_selection = 0, .hover_latch = 0, .selection_cancelled = 1}},
        {"walking with nothing waiting cancels nothing", none, true, 0,
         {.stick_idle = 0, .pending_selection = 0, .hover_latch = 0}},
        {"a stick below a push rests", waiting, false, 63,
         {.stick_idle = 1, .pending_selection = 1, .hover_latch = 1}},
        {"a push with a waiting selection stays idle", waiting, false, 64,
         {.stick_idle = 1, .pending_selection = 1, .hover_latch = 1}},
        {"a push with nothing waiting is not idle and drops the latch", none, false, 64,
         {.stick_idle = 0, .pending_selection = 0, .hover_latch = 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldWalkingState state = c.before;
        apply_walking_state(state, c.walking, c.power);
        EXPECT_EQ(state, c.after);
    }
}

TEST(FieldWalkingState, TheFramesHookHandsItToThePlayerUi) {
    FieldScene scene;
    scene.ui = std::make_unique<FieldPlayerUi>(fieldui::FieldUi{}, nullptr);
    const auto hooks = field_frame_hooks();
    // Power 10 is below a push, so the stick rests.
    hooks->set_walking_state(scene, false, 10);
    EXPECT_EQ(scene.ui->walking_state().stick_idle, 1);
    // The power is unchanged, so only the walking flag can turn idle off.
    hooks->set_walking_state(scene, true, 10);
    EXPECT_EQ(scene.ui->walking_state().stick_idle, 0);
}

}  // namespace
}  // namespace ostwend::client
