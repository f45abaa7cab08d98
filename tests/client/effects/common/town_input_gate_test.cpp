/*
 * Drives gate_town_input with pad states and checks which buttons it lets through, what it holds
 * back and what it leaves in the context. The context carries a latch from frame to frame, so the
 * order of the frames decides the result.
 */
#include "client/effects/common/town_input_gate.hpp"

#include "client/town/root_town_context.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

TEST(TownInputGate, ButtonsThroughAFrameSequence) {
    struct Frame {
        const char* label;
        TownPadButtons pad;
        std::uint32_t buttons;
        std::uint32_t counter;
    };
    const Frame frames[] = {
        {"press 0x200", {.held = 0x200, .pressed = 0x200}, 0, 0},
        {"hold", {.held = 0x200}, 0, 0},
        {"release 0x200", {.released = 0x200}, 0x200, 0},
        {"release again", {.released = 0x200}, 0, 0},
        {"press 0x400 alone", {.held = 0x400, .pressed = 0x400}, 0, 1},
        {"press 0x400 alone again", {.held = 0x400, .pressed = 0x400}, 0, 0},
        {"press 0x200", {.held = 0x200, .pressed = 0x200}, 0, 0},
        {"0x400 with 0x200 held", {.held = 0x600, .pressed = 0x400}, 0x400, 0},
        {"release 0x200 after the pair", {.released = 0x200}, 0, 0},
        {"both pressed together", {.held = 0x600, .pressed = 0x600}, 0x400, 0},
        {"a release never pressed", {.released = 0x200}, 0, 0},
    };
    // One context serves all rows. The press of 0x200 reports nothing and its release reports
    // 0x200 once. Pressing 0x400 while 0x200 is held reports 0x400 and uses up the pending
    // release, so the next row gives 0. Alone, 0x400 moves town_mode from 0 to 1 and back.
    RootTownContext ui;
    for (const Frame& f : frames) {
        const GatedTownInput gated = gate_town_input(ui, f.pad);
        EXPECT_EQ(gated.kind, 1) << f.label;
        EXPECT_EQ(gated.buttons, f.buttons) << f.label;
        EXPECT_EQ(ui.minimap_view.town_mode, f.counter) << f.label;
    }
}

TEST(TownInputGate, TheNotificationLogHoldsThePadButLeavesTheCamera) {
    RootTownContext ui;
    // With the latch set, the release still yields no button while the log is open, and the latch
    // is cleared.
    ui.button_latch = 1;
    ui.field_ui.notification_menu_open = true;
    const GatedTownInput gated = gate_town_input(ui, {.released = 0x200});
    EXPECT_EQ(gated.hold.flags, (std::array<bool, 3>{true, false, true}));
    EXPECT_EQ(gated.buttons, 0u);
    EXPECT_EQ(ui.button_latch, 0);
}

}  // namespace
}  // namespace ostwend::client
