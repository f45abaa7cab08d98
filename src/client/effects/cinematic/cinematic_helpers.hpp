#pragma once

// Small helpers of the spell cinematics for the combat effects.

#include "data/native/native_matrix.hpp"

#include <cstdint>
#include <optional>

namespace ostwend::client {

/// An emitter whose effect falls off with distance: its radius blends between the radius for blend 0 and the one
/// for blend 8192 by the blend value; inside the inner radius the factor is 1, it falls to 0 over the width.
struct FalloffEmitter {
    data::NativeVec4 position{};
    data::NativeFloat radius_low;   // for blend 0
    data::NativeFloat radius_high;  // for blend 8192
    data::NativeFloat inner;
    data::NativeFloat width;
    std::int16_t blend = 0;
    friend constexpr bool operator==(const FalloffEmitter&, const FalloffEmitter&) = default;
};

/// The factor for the point. With the state flag 0 and the point inside 1.25 R (R the blended radius, at least
/// 180.0) the flag is set and the factor rises from 0 at 0.8 R; otherwise the flag is cleared and the inner
/// radius and width decide. A reference makes both positions continuous round it on the field ring first.
data::NativeFloat distance_falloff(const FalloffEmitter& emitter, const data::NativeVec4& point, std::uint8_t& state,
                                   const std::optional<data::NativeVec4>& reference);

}  // namespace ostwend::client
