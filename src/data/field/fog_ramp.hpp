#pragma once

// The weather fog as a linear ramp of the console's fog value over distance.

#include "data/native/native_float.hpp"

namespace ostwend::data {

inline constexpr NativeFloat FOG_PERCENT_SCALE{0x40233333u};  // 2.55 as the console keeps it

struct FogRamp {
    NativeFloat end_value;
    NativeFloat start_value;
    NativeFloat intercept;
    NativeFloat slope;
    std::uint32_t colour = 0;  // red bits 0..7, green 8..15, blue 16..23
    friend bool operator==(const FogRamp&, const FogRamp&) = default;
};

FogRamp fog_ramp(NativeFloat start_distance, NativeFloat end_distance, NativeFloat start_percent,
                 NativeFloat end_percent, std::uint32_t colour);

}  // namespace ostwend::data
