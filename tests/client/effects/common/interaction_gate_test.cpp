#include "client/effects/common/interaction_gate.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

struct FieldGateFrame {
    const char* label;
    TownPadButtons pad;
    bool ui_holds;
    std::uint32_t mask;
    std::uint8_t latch_after;
};

void run_gate_script(std::uint8_t mode, std::initializer_list<FieldGateFrame> frames) {
    FieldInteractionGate gate;
    for (const FieldGateFrame& f : frames) {
        fieldui::FieldUiHold hold;
        hold.flags[2] = f.ui_holds;
        const GatedTownInput gated = gate_field_input(gate, f.pad, hold, mode);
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
    const struct {
        std::uint8_t mode;
        std::array<std::uint8_t, 4> counter_after;
    } cases[] = {{0, {1, 0, 1, 0}}, {1, {1, 2, 0, 1}}, {2, {1, 0, 1, 0}}, {3, {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int{c.mode});
        FieldInteractionGate gate;
        for (std::uint8_t expected : c.counter_after) {
            gate_field_input(gate, {.held = 0x400, .pressed = 0x400}, {}, c.mode);
            const std::uint8_t counter = c.mode < 3 ? gate.counters[c.mode] : 0;
            EXPECT_EQ(counter, expected);
            for (std::size_t other = 0; other < gate.counters.size(); ++other)
                if (other != c.mode) EXPECT_EQ(gate.counters[other], 0);
        }
    }
    FieldInteractionGate gate;
    gate_field_input(gate, {.held = 0x600, .pressed = 0x400}, {}, 1);  // with 0x200 held: no advance
    gate_field_input(gate, {.held = 0x400, .pressed = 0x400}, fieldui::FieldUiHold{.word = 1}, 1);  // UI holds
    EXPECT_EQ(gate.counters[1], 0);
}

}  // namespace
}  // namespace ostwend::client
