#pragma once

// Helpers of the cinematic spell effects that the combat effects share: the distance fade of an emitter.

#include <cstdint>
#include <optional>

#include "data/native/native_matrix.hpp"

namespace ostwend::data {

/// An emitter's fade by distance: near radii blended by a 16-bit value, then a far fade past an inner radius.
struct FalloffEmitter {
    NativeVec4 position{};
    NativeFloat radius_blend0;
    NativeFloat radius_blend8192;
    NativeFloat inner_radius;
    NativeFloat width;
    std::int16_t blend = 0;
    friend constexpr bool operator==(const FalloffEmitter&, const FalloffEmitter&) = default;
};

/// The fade factor of the point: with the flag clear and the point near, the near fade (the flag set);
/// otherwise the far fade (the flag cleared). With a reference, both points are first made continuous round it
/// on the field ring.
NativeFloat distance_falloff(const FalloffEmitter& emitter, const NativeVec4& point, std::uint8_t& near_flag,
                             const std::optional<NativeVec4>& reference);

}  // namespace ostwend::data
