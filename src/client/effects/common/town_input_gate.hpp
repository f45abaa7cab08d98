#pragma once

// The town's pad input after the field UI has had its turn: the two buttons the town itself acts on, passed on
// only while the field UI does not hold the pad, and the field UI's own report of the frame.

#include "fieldui/state/field_ui.hpp"

#include <cstdint>

namespace ostwend::client {

struct RootTownContext;

inline constexpr std::uint32_t GATE_BUTTON_RELEASE = 0x200;  // passed on when released
inline constexpr std::uint32_t GATE_BUTTON_COMBINED = 0x400;  // with 0x200 held; alone it flips the minimap view

struct TownPadButtons {
    std::uint32_t held = 0;
    std::uint32_t pressed = 0;
    std::uint32_t released = 0;
};

struct GatedTownInput {
    std::uint8_t kind = 1;
    std::uint32_t buttons = 0;  // 0 while the field UI holds the pad
    fieldui::FieldUiHold hold;
};

/// Runs the field UI's input for the frame (its camera flag cleared while the field UI is at rest), then gates
/// the town's buttons: 0x200 is reported on its release when
/// it was pressed while the field UI did not hold the pad; 0x400 pressed with 0x200 held reports 0x400 and
/// cancels the pending 0x200; any other press of 0x400 flips the minimap view's counter.
GatedTownInput gate_town_input(RootTownContext& ui, const TownPadButtons& pad);

}  // namespace ostwend::client
