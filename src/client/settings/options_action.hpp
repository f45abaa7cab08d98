#pragma once

// One request of the options overlay to the shell: a tag and its packed payload, 12 bytes.

#include "fieldui/chat/chat_types.hpp"

#include <bit>
#include <cstdint>
#include <optional>

namespace ostwend::client {

/// Tags with no payload of their own.
inline constexpr std::uint8_t OPTIONS_RESET_CHAT_APPEARANCE = 48;
inline constexpr std::uint8_t OPTIONS_RESET_DEFAULTS = 65;
inline constexpr std::uint8_t OPTIONS_SAVE = 66;
inline constexpr std::uint8_t OPTIONS_CLOSE = 67;
/// Ends a list of actions.
inline constexpr std::uint8_t OPTIONS_LIST_END = 255;

/// `bytes[0]` is a byte or flag payload, `bytes[1..2]` a little-endian 16-bit one, all three a colour;
/// `first` an integer or float (a flag in its low byte for tag 13), `second` the second integer or float.
struct OptionsAction {
    std::uint8_t tag = OPTIONS_LIST_END;
    std::uint8_t bytes[3] = {0, 0, 0};
    std::uint32_t first = 0;
    std::uint32_t second = 0;

    static OptionsAction none(std::uint8_t tag) { return OptionsAction{tag}; }
    static OptionsAction flag(std::uint8_t tag, bool on) { return byte(tag, on ? 1 : 0); }
    static OptionsAction byte(std::uint8_t tag, std::uint8_t value) { return OptionsAction{tag, {value, 0, 0}}; }
    static OptionsAction u16(std::uint8_t tag, std::uint16_t value) {
        return OptionsAction{tag, {0, static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)}};
    }
    static OptionsAction u32(std::uint8_t tag, std::uint32_t value) { return OptionsAction{tag, {}, value}; }
    static OptionsAction pair(std::uint8_t tag, std::uint32_t a, std::uint32_t b) { return OptionsAction{tag, {}, a, b}; }
    static OptionsAction f32(std::uint8_t tag, float value) {
        return OptionsAction{tag, {}, std::bit_cast<std::uint32_t>(value)};
    }
    static OptionsAction colour(std::uint8_t tag, fieldui::Rgb8 c) { return OptionsAction{tag, {c.r, c.g, c.b}}; }
    /// Tag 13: an exposure turns tone mapping on with it; none turns it off.
    static OptionsAction tone_map(std::optional<float> exposure) {
        return OptionsAction{13, {}, exposure ? 1u : 0u, std::bit_cast<std::uint32_t>(exposure.value_or(0.0f))};
    }

    std::uint16_t u16_value() const { return static_cast<std::uint16_t>(bytes[1] | (bytes[2] << 8)); }
    float first_float() const { return std::bit_cast<float>(first); }
    float second_float() const { return std::bit_cast<float>(second); }

    bool operator==(const OptionsAction&) const = default;
};

static_assert(sizeof(OptionsAction) == 12);

}  // namespace ostwend::client
