#include "client/effects/common/town_input_gate.hpp"

#include "client/town/root_town_context.hpp"

namespace ostwend::client {

GatedTownInput gate_town_input(RootTownContext& ui, const TownPadButtons& pad) {
    GatedTownInput gated;
    gated.hold = fieldui::update_field_ui(ui.field_ui, pad.held, pad.pressed, pad.released);
    if (gated.hold.holds_pad()) {
        ui.button_latch = 0;
        return gated;
    }
    if (pad.pressed & GATE_BUTTON_RELEASE) ui.button_latch = 1;
    if (pad.pressed & GATE_BUTTON_COMBINED) {
        if (pad.held & GATE_BUTTON_RELEASE) {
            gated.buttons |= GATE_BUTTON_COMBINED;
            ui.button_latch = 0;
        } else {
            ui.minimap_view.town_mode ^= 1;
        }
    }
    if ((pad.released & GATE_BUTTON_RELEASE) && ui.button_latch != 0) {
        gated.buttons |= GATE_BUTTON_RELEASE;
        ui.button_latch = 0;
    }
    return gated;
}

}  // namespace ostwend::client
