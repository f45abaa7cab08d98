#pragma once

// Screen tints: four channels, each a desktop rectangle whose colour moves from a start to a target colour
// over a phase, and optionally holds and fades out. The owner steps them once a step and draws the entries.

#include "data/native/native_float.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace ostwend::data {

inline constexpr std::uint16_t TINT_ACTIVE = 1;
inline constexpr std::uint16_t TINT_LAST_PHASE = 2;  // the channel switches off when this phase ends
inline constexpr std::uint16_t TINT_HOLD = 4;        // a fade-out follows
inline constexpr std::uint16_t TINT_FADE_IN = 8;     // a hold follows

struct ScreenEffectChannel {
    std::array<NativeFloat, 4> rect{};  // x, y, width, height in desktop units
    std::uint32_t start_colour = 0;     // RGBA, R in the low byte
    std::uint32_t target_colour = 0;
    std::uint16_t flags = 0;  // 0: free
    std::int16_t counter = 0;
    std::int16_t duration = 0;
    std::int16_t fade_out_duration = 0;
    std::int16_t hold_duration = 0;
    friend constexpr bool operator==(const ScreenEffectChannel&, const ScreenEffectChannel&) = default;
};

struct ScreenEffect {
    std::array<ScreenEffectChannel, 4> channels{};
    friend constexpr bool operator==(const ScreenEffect&, const ScreenEffect&) = default;
};

struct ScreenTintEntry {
    std::array<NativeFloat, 4> rect{};
    std::uint64_t channel = 0;
    std::uint32_t colour = 0;
    friend constexpr bool operator==(const ScreenTintEntry&, const ScreenTintEntry&) = default;
};

/// Steps every active channel and, with emit set, fills `out` (cleared first) with one entry per active
/// channel; with skip set nothing changes and `out` is left empty. An emitting channel of duration 0 is an
/// internal fault (the console's division trap).
void interpolate_screen_effect(ScreenEffect& effect, std::uint8_t skip, std::uint8_t emit,
                               std::vector<ScreenTintEntry>& out);

}  // namespace ostwend::data
