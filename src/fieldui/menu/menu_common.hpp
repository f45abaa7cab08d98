#pragma once

// The pad bits and the message-window moves every window of the personal menu shares.

#include <cstdint>

namespace ostwend::desktop {
struct MessageWindow;
struct NameSubstitution;
}  // namespace ostwend::desktop

namespace ostwend::fieldui {

struct FieldUi;

// Pad bits in the game's layout.
inline constexpr std::uint32_t PAD_L2 = 0x0001;
inline constexpr std::uint32_t PAD_R2 = 0x0002;
inline constexpr std::uint32_t PAD_L1 = 0x0004;
inline constexpr std::uint32_t PAD_R1 = 0x0008;
inline constexpr std::uint32_t PAD_TRIANGLE = 0x0010;
inline constexpr std::uint32_t PAD_CIRCLE = 0x0020;
inline constexpr std::uint32_t PAD_CROSS = 0x0040;
inline constexpr std::uint32_t PAD_SQUARE = 0x0080;
inline constexpr std::uint32_t PAD_UP = 0x1000;
inline constexpr std::uint32_t PAD_RIGHT = 0x2000;
inline constexpr std::uint32_t PAD_DOWN = 0x4000;
inline constexpr std::uint32_t PAD_LEFT = 0x8000;

/// Asks the window to close: its text fades out, and its frame too while the frame is up.
void ask_message_close(desktop::MessageWindow& window);
/// Hides the window at once: both fades 0, no close request.
void hide_message_at_once(desktop::MessageWindow& window);
/// The player's name pair, or the fixed default without a loaded character.
desktop::NameSubstitution player_name_pair(const FieldUi& ui);

}  // namespace ostwend::fieldui
