/*
 * Feeds made-up pad states through gate_field_input and checks what it reports and remembers. A
 * press of 0x200 sets a latch and reports nothing until the release, while a press of 0x400 or a
 * hold by the UI clears the latch first. Presses of 0x400 alone also step a counter picked by the
 * mode. With the UI at rest, its hold on the camera is lifted but its other holds stay.
 */
#include "client/effects/common/interaction_gate.hpp"

#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/state/field_ui.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

// One step of a script: the pad and UI state going in, then the buttons that must be reported and
// the latch that must remain.
struct FieldGateFrame {
    const char* label;
    TownPadButtons pad;
    bool ui_holds;
    std::uint32_t mask;
    std::uint8_t latch_after;
};

// One gate lives through the whole script, so each step depends on those before it and their order
// matters. The UI is held through flag 2, because flag 1 is lifted while the UI is at rest and
// would not count.
void run_gate_script(std::uint8_t mode, std::initializer_list<FieldGateFrame> frames) {
    FieldInteractionGate gate;
    const fieldui::FieldUi ui;
    for (const FieldGateFrame& f : frames) {
        fieldui::FieldUiHold hold;
        hold.flags[2] = f.ui_holds;
        const GatedTownInput gated = gate_field_input(gate, ui, f.pad, hold, mode);
        EXPECT_EQ(gated.kind, 1) << f.label;
        EXPECT_EQ(gated.buttons, f.mask) << f.label;
        EXPECT_EQ(gate.latch, f.latch_after) << f.label;
    }
}

TEST(FieldInteractionGate, LatchesTheButtonUntilItsRelease) {
    run_gate_script(0, {
                           {"press 0x200", {.held = 0x200, .pressed = 0x200}, false, 0, 1},
                           {"held alone keeps the latch", {.held = 0x200}, false, 0, 1},
                           {"release reports it", {.released = 0x200}, false, 0x200, 0},
                           {"press again", {.held = 0x200, .pressed = 0x200}, false, 0, 1},
                           {"0x400 with 0x200 held", {.held = 0x600, .pressed = 0x400}, false, 0x400, 0},
                           {"the later release gives nothing", {.released = 0x200}, false, 0, 0},
                           {"press once more", {.held = 0x200, .pressed = 0x200}, false, 0, 1},
                           {"the UI takes the pad", {.held = 0x200}, true, 0, 0},
                           {"release after the UI had it", {.released = 0x200}, false, 0, 0},
                           {"a step without buttons", {}, false, 0, 0},
                       });
}

TEST(FieldInteractionGate, UiHoldingThePadMasksEverything) {
    run_gate_script(1, {
                           {"0x400 with 0x200 held under the UI", {.held = 0x600, .pressed = 0x600}, true, 0, 0},
                           {"release under the UI", {.released = 0x200}, true, 0, 0},
                       });
}

TEST(FieldInteractionGate, PressesOf0x400AloneAdvanceTheModesCounter) {
    // Modes 0 and 2 alternate between 0 and 1, mode 1 runs through 0, 1, 2 and back to 0, and mode
    // 3 has no counter to step.
    const struct {
        std::uint8_t mode;
        std::array<std::uint8_t, 4> counter_after;
    } cases[] = {{0, {1, 0, 1, 0}}, {1, {1, 2, 0, 1}}, {2, {1, 0, 1, 0}}, {3, {0, 0, 0, 0}}};
    const fieldui::FieldUi ui;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int{c.mode});
        FieldInteractionGate gate;
        for (std::uint8_t expected : c.counter_after) {
            gate_field_input(gate, ui, {.held = 0x400, .pressed = 0x400}, {}, c.mode);
            const std::uint8_t counter = c.mode < 3 ? gate.counters[c.mode] : 0;
            EXPECT_EQ(counter, expected);
            // A step must touch the counter of its own mode alone. For mode 3 no index is skipped
            // within the first three, so those all have to stay zero.
            for (std::size_t other = 0; other < gate.counters.size(); ++other)
                if (other != c.mode) EXPECT_EQ(gate.counters[other], 0);
        }
    }
    // Each of the two calls breaks one condition for advancing, so the counter has to stay where
    // it started.
    FieldInteractionGate gate;
    gate_field_input(gate, ui, {.held = 0x600, .pressed = 0x400}, {}, 1);  // with 0x200 held: no advance
    gate_field_input(gate, ui, {.held = 0x400, .pressed = 0x400}, fieldui::FieldUiHold{.word = 1}, 1);  // UI holds
    EXPECT_EQ(gate.counters[1], 0);
}

TEST(FieldInteractionGate, AtRestTheUiLeavesTheCameraButStillHoldsTheButtons) {
    // Each row changes at most one thing in a resting UI and says whether the camera flag must
    // then survive. Showing a personal page other than the items still counts as being at rest.
    const struct {
        const char* name;
        void (*unsettle)(fieldui::FieldUi&);
        bool camera_held;
    } cases[] = {
        {"at rest", [](fieldui::FieldUi&) {}, false},
        {"a page other than the items", [](fieldui::FieldUi& ui) { ui.personal_page = 2; }, false},
        {"the interaction menu", [](fieldui::FieldUi& ui) { ui.windows.interaction_menu = true; }, true},
        {"a return dialog", [](fieldui::FieldUi& ui) { ui.windows.return_dialog.emplace(); }, true},
        {"a target action window", [](fieldui::FieldUi& ui) { ui.dialog = 0; }, true},
        {"the items page", [](fieldui::FieldUi& ui) { ui.personal_page = fieldui::PAGE_ITEMS; }, true},
        {"a Card being edited", [](fieldui::FieldUi& ui) { ui.card_editing = true; }, true},
        {"the gate window busy", [](fieldui::FieldUi& ui) { ui.gate_busy.awaiting_server = 1; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fieldui::FieldUi ui;
        c.unsettle(ui);
        // The latch starts set, so this release would report 0x200 if nothing held the pad. A zero
        // below is therefore the work of the hold, not of an idle gate.
        FieldInteractionGate gate{.latch = 1};
        const fieldui::FieldUiHold taken{.flags = {true, true, true}};
        const GatedTownInput gated = gate_field_input(gate, ui, {.released = 0x200}, taken, 0);
        // The flags go in all set, so index 1 is the only one that the gate may clear.
        EXPECT_EQ(gated.hold.flags, (std::array<bool, 3>{true, c.camera_held, true}));
        EXPECT_EQ(gated.buttons, 0u);  // the other two flags still hold the pad
        EXPECT_EQ(gate.latch, 0);
    }
    // The camera flag alone is no hold once the UI is at rest: the released button goes through.
    FieldInteractionGate gate{.latch = 1};
    const fieldui::FieldUi ui;
    EXPECT_EQ(gate_field_input(gate, ui, {.released = 0x200}, fieldui::FieldUiHold{.flags = {false, true, false}}, 0)
                  .buttons,
              0x200u);
}

}  // namespace
}  // namespace ostwend::client
