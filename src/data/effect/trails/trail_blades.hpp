#pragma once

// A trail point drawn as eight flat blades round one axis, like the spokes of a wheel: each blade a quad
// narrow at its foot and `taper` times as wide at its top, with the point's two colours.

#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>

namespace ostwend::data {

struct TrailPoint {
    NativeVec4 position{};
    std::uint32_t colour_a = 0;  // alpha in the top byte
    std::uint32_t colour_b = 0;
    NativeFloat length;
    NativeFloat tilt;  // radians about x
    NativeFloat alpha_scale;
    NativeFloat height_factor;
    NativeFloat width_factor;
    NativeFloat taper;
    friend constexpr bool operator==(const TrailPoint&, const TrailPoint&) = default;
};

/// One blade: its four corners (foot, top on one side, then foot, top on the other) and colours A, B, A, B.
struct TrailBlade {
    std::array<NativeVec4, 4> corners{};
    std::array<std::uint32_t, 4> colours{};
    friend constexpr bool operator==(const TrailBlade&, const TrailBlade&) = default;
};

using TrailBlades = std::array<TrailBlade, 8>;

/// The eight blades of a point turned by angles[0] about y and angles[2] about z; angles[1] is not read.
TrailBlades trail_blades(const TrailPoint& point, const NativeVec3& angles);

}  // namespace ostwend::data
