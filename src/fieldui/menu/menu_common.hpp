#pragma once

// The pad bits and the message-window moves every window of the personal menu shares.

#include "fieldui/core/pad_bits.hpp"

#include <cstdint>

namespace ostwend::desktop {
struct MessageWindow;
struct NameSubstitution;
}  // namespace ostwend::desktop

namespace ostwend::fieldui {

struct FieldUi;


/// A window's alpha as the byte its cells take, clamped to 0..128.
inline std::uint8_t alpha_byte(std::int32_t alpha) {
    return static_cast<std::uint8_t>(alpha < 0 ? 0 : alpha > 128 ? 128 : alpha);
}
/// Asks the window to close: its text fades out, and its frame too while the frame is up.
void ask_message_close(desktop::MessageWindow& window);
/// Hides the window at once: both fades 0, no close request.
void hide_message_at_once(desktop::MessageWindow& window);
/// Fades the menu out with the HUD (menu mode 3, the HUD's fade restarted).
void hide_menu_and_hud(FieldUi& ui);
/// Closes the list page, its picker and the overlay.
void clear_list_picker(FieldUi& ui);
/// The player's name pair, or the fixed default without a loaded character.
desktop::NameSubstitution player_name_pair(const FieldUi& ui);

}  // namespace ostwend::fieldui
