/*
 * Turns a step's button edges into the mask passed on to the field. The UI's hold is settled
 * first; only when it leaves the pad free does the latch step run, on a byte the gate's owner
 * keeps between steps.
 */
#include "client/effects/common/interaction_gate.hpp"

#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/inventory_rows.hpp"

namespace ostwend::client {

InteractionLatchStep step_interaction_latch(std::uint8_t& latch, const TownPadButtons& pad) {
    InteractionLatchStep step;
    if (pad.pressed & GATE_BUTTON_RELEASE) latch = 1;
    if (pad.held & GATE_BUTTON_RELEASE) {
        if (pad.pressed & GATE_BUTTON_COMBINED) {
            // With the latch cleared, the later release of 0x200 yields mask 0.
            latch = 0;
            step.mask = GATE_BUTTON_COMBINED;
        }
        return step;  // 0x200 still held: the latch waits for its release
    }
    // A press and release within one step passes at once, as the latch was set above; a release
    // whose press was never latched gives 0.
    step.mask = latch != 0 ? (pad.released & GATE_BUTTON_RELEASE) : 0;
    latch = 0;
    step.advance_counter = (pad.pressed & GATE_BUTTON_COMBINED) != 0;
    return step;
}

bool field_ui_at_rest(const fieldui::FieldUi& ui) {
    return !ui.windows.interaction_menu && !ui.windows.return_dialog && ui.dialog == -1 &&
           ui.personal_page != fieldui::PAGE_ITEMS && !ui.card_editing && !ui.gate_busy.any();
}

GatedTownInput gate_field_input(FieldInteractionGate& gate, const fieldui::FieldUi& ui, const TownPadButtons& pad,
                                const fieldui::FieldUiHold& hold, std::uint8_t mode) {
    GatedTownInput gated{.kind = 1, .buttons = 0, .hold = hold};
    if (field_ui_at_rest(ui)) gated.hold.flags[1] = false;
    if (gated.hold.holds_pad()) {
        // A press from before the UI took the pad must not complete when the button is released
        // afterwards.
        gate.latch = 0;
        return gated;
    }
    const InteractionLatchStep step = step_interaction_latch(gate.latch, pad);
    gated.buttons = step.mask;
    if (step.advance_counter && mode < gate.counters.size()) {
        const std::uint8_t period = mode == 1 ? 3 : 2;
        gate.counters[mode] = static_cast<std::uint8_t>((gate.counters[mode] + 1) % period);
    }
    return gated;
}

}  // namespace ostwend::client
