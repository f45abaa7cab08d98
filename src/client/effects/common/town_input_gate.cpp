/*
 * Runs the town's field UI for the step, then lets the shared latch decide which buttons pass. The
 * UI update must come first, since the rest test reads the state it leaves behind.
 */
#include "client/effects/common/town_input_gate.hpp"

#include "client/effects/common/interaction_gate.hpp"

#include "client/town/root_town_context.hpp"

namespace ostwend::client {

GatedTownInput gate_town_input(RootTownContext& ui, const TownPadButtons& pad) {
    GatedTownInput gated;
    gated.hold = fieldui::update_field_ui(ui.field_ui, pad.held, pad.pressed, pad.released);
    if (field_ui_at_rest(ui.field_ui)) gated.hold.flags[1] = false;
    if (gated.hold.holds_pad()) {
        ui.button_latch = 0;
        return gated;
    }
    const InteractionLatchStep step = step_interaction_latch(ui.button_latch, pad);
    gated.buttons = step.mask;
    // Flips the lowest bit, so two presses restore the mode.
    if (step.advance_counter) ui.minimap_view.town_mode ^= 1;
    return gated;
}

}  // namespace ostwend::client
