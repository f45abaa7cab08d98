/*
 * Turns one step's walking flag and stick power into the idle flag, the waiting selection and the
 * hover latch.
 */
#include "client/field/field_walking_state.hpp"

namespace ostwend::client {

void apply_walking_state(FieldWalkingState& state, bool walking, std::uint8_t raw_power) {
    if (walking) {
        state.stick_idle = 0;
        if (state.pending_selection == 1) state.selection_cancelled = 1;
        state.pending_selection = 0;
        state.hover_latch = 0;
        return;
    }
    if (raw_power < WALKING_STICK_PUSHED) {
        state.stick_idle = 1;
        return;
    }
    // A push of 64 or more still counts as idle while a selection waits.
    state.stick_idle = static_cast<std::uint8_t>(state.pending_selection != 0 ? 1 : 0);
    if (state.pending_selection == 0) state.hover_latch = 0;
}

}  // namespace ostwend::client
