#pragma once

// The small modal steps of the field UI: the fairy's map-investigation message, the pending confirmation's
// drawing, the special item's checks, the snapshot confirmation and the keyword notice window.

#include <cstdint>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

inline constexpr std::uint8_t FAIRY_MESSAGE_OPEN_FRAME = 7;
inline constexpr std::uint8_t FAIRY_MESSAGE_CLOSE_FRAME = 34;
inline constexpr std::int32_t CONFIRM_SNAPSHOT = 5;

/// Starts the fairy's message (the map investigation's outcome).
void start_fairy_message(FieldUi& ui);
/// One frame of the fairy's message; true while it runs (the input is blocked).
bool step_fairy_message(FieldUi& ui);

/// Draws the pending confirmation; true while one is pending, whatever was drawn.
bool draw_confirm_dialog(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

/// The special field item used with the palette row's value and flag: a confirmation, or its refusal code.
void start_action_confirm(FieldUi& ui, std::uint64_t value, std::uint8_t flag);

/// A snapshot's confirmation flag: opens the kind-5 confirmation once per run of the flag.
void apply_snapshot_confirm(FieldUi& ui, std::uint16_t flag);

/// The keyword notice window when nothing else is up.
void draw_message_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

}  // namespace ostwend::fieldui
