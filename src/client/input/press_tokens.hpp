#pragma once

// The scripted presses of headless runs: FRAME:NAME or FIRST-LAST:NAME, naming a button, a stick direction or a
// mode hook.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ostwend::client {

enum class PressStick : std::uint8_t { None, Left, Right };

/// One scripted press over the frames first..last (inclusive).
struct PressEntry {
    std::uint32_t first_frame = 0;
    std::uint32_t last_frame = 0;
    std::uint32_t buttons = 0;
    PressStick stick = PressStick::None;
    std::uint8_t stick_x = 128;
    std::uint8_t stick_y = 128;
    std::string hook{};  // "gateout" or "gofield", handed to the mode on the first frame; empty otherwise
    friend bool operator==(const PressEntry&, const PressEntry&) = default;
};

/// The pad bit of a button name (lower case): "o"/"circle", "x"/"cross", "triangle", "square", the D-pad,
/// "start", "select" and the shoulder and stick buttons; none for another name.
std::optional<std::uint32_t> button_bit(std::string_view name);

/// The entry of a token (names are case-blind); "{}: want FRAME:BUTTON", "{}: bad frame" or "{}: unknown
/// button" with the token.
std::expected<PressEntry, std::string> parse_press_token(std::string_view token);

}  // namespace ostwend::client
