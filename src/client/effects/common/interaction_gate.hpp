#pragma once

// The interaction button's gate in fields, and the latch the town's gate shares: 0x200 is passed on when it is
// released after a press the field UI let through, 0x400 pressed with 0x200 held is passed on at once and
// cancels the pending 0x200, and a press of 0x400 alone advances a view counter.

#include "client/effects/common/town_input_gate.hpp"

#include <array>
#include <cstdint>

namespace ostwend::client {

/// One step of the latch while the field UI does not hold the pad: the mask to pass on and whether a view
/// counter advances.
struct InteractionLatchStep {
    std::uint32_t mask = 0;
    bool advance_counter = false;
};

InteractionLatchStep step_interaction_latch(std::uint8_t& latch, const TownPadButtons& pad);

/// Whether the field UI is at rest where the gates look: the interaction menu closed, no return dialog, no
/// target action window, the items page not open, no Card being edited and the gate window not busy. At rest, a
/// window that takes the pad still leaves the camera to the player.
bool field_ui_at_rest(const fieldui::FieldUi& ui);

/// What the field's gate keeps between steps: the latch and one view counter per gate mode.
struct FieldInteractionGate {
    std::uint8_t latch = 0;
    std::array<std::uint8_t, 3> counters{};
};

/// Gates the field UI's result of the step: its camera flag cleared while `ui` is at rest; mask 0 and the latch
/// cleared while the UI holds the pad; otherwise the latch's mask, and a press of 0x400 alone advances mode 0's
/// and mode 2's counters through 0, 1 and mode 1's through 0, 1, 2 (other modes advance nothing).
GatedTownInput gate_field_input(FieldInteractionGate& gate, const fieldui::FieldUi& ui, const TownPadButtons& pad,
                                const fieldui::FieldUiHold& hold, std::uint8_t mode);

}  // namespace ostwend::client
