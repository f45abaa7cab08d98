#pragma once

// Per-frame fade levels, the distance fade of effects, faded vertex colours and packed colour words, shared by
// effects, fields and 2D drawers.

#include <array>
#include <cstdint>

#include "data/native/native_matrix.hpp"

namespace ostwend::data {

/// An opacity 0.0 to 1.0 and its fade mode: 1 fading in, 2 fading out, any other value holding.
struct FadeLevel {
    NativeFloat level;
    std::uint8_t mode = 0;
    friend constexpr bool operator==(const FadeLevel&, const FadeLevel&) = default;
};

/// The level one frame on: in or out by 1/frames, ending the fade (mode 0) once past 1.0 or below 0.0.
FadeLevel step_fade_level(NativeFloat level, std::uint8_t mode, std::int16_t frames);

/// The two points an effect's distance fade measures between, and whether the effect is in view.
struct DistanceFadeRecord {
    NativeVec3 p{};
    NativeVec3 q{};
    std::uint8_t visible = 0;
    friend constexpr bool operator==(const DistanceFadeRecord&, const DistanceFadeRecord&) = default;
};

struct DistanceFade {
    std::uint8_t visible = 0;
    NativeFloat alpha;
    friend constexpr bool operator==(const DistanceFade&, const DistanceFade&) = default;
};

/// Effect visibility flags: bit 0 fades with distance, bit 1 is visible.
inline constexpr std::uint8_t EFFECT_DISTANCE_FADE = 1;
inline constexpr std::uint8_t EFFECT_VISIBLE = 2;

/// The record's visibility copied into the flags' bit 1; with the distance fade on, opaque to 3000 units,
/// fading to nothing at 5000 and hidden from then on (alpha 0 when hidden).
DistanceFade effect_distance_fade(std::uint8_t& flags, const DistanceFadeRecord& record);

enum class ColourLayout : std::uint8_t { Rgb = 0, Hsv = 1 };

/// The colour slots of a packed word: RGB (R in the low byte) when the top byte is 0, writing all four slots
/// (the fourth 0.0); otherwise hue, saturation and value in the low three bytes, writing the first three.
ColourLayout unpack_colour(std::array<NativeFloat, 4>& slots, std::uint32_t packed);

/// The vertex colour of a faded sprite: R, G and the low byte of B from the source (grey 16 for a shadow),
/// alpha = the source's alpha byte times the fade, truncated (below 1 gives 0, from 2^32 on 0xFFFFFFFF).
std::array<std::uint32_t, 4> fade_colour(NativeFloat fade, const std::array<std::uint32_t, 4>& source, bool shadow);

}  // namespace ostwend::data
