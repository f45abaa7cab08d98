#pragma once

// Per-frame fade levels shared by effects, fields and 2D drawers.

#include <array>
#include <cstdint>

#include "data/native/native_float.hpp"

namespace ostwend::data {

/// An opacity 0.0 to 1.0 and its fade mode: 1 fading in, 2 fading out, any other value holding.
struct FadeLevel {
    NativeFloat level;
    std::uint8_t mode = 0;
    friend constexpr bool operator==(const FadeLevel&, const FadeLevel&) = default;
};

/// The level one frame on: in or out by 1/frames, ending the fade (mode 0) once past 1.0 or below 0.0.
FadeLevel step_fade_level(NativeFloat level, std::uint8_t mode, std::int16_t frames);

/// The vertex colour of a faded sprite: R, G and the low byte of B from the source (grey 16 for a shadow),
/// alpha = the source's alpha byte times the fade, truncated (below 1 gives 0, from 2^32 on 0xFFFFFFFF).
std::array<std::uint32_t, 4> fade_colour(NativeFloat fade, const std::array<std::uint32_t, 4>& source, bool shadow);

}  // namespace ostwend::data
