#pragma once

// The colours of the trails: the eight base colours by colour index and the ramp that turns a base colour
// (value, saturation, hue and opacity bytes) into a packed RGBA word along a trail.

#include "data/native/native_float.hpp"

#include <cstdint>

namespace ostwend::data {

/// The base colour of a trail's colour index 0..7 (value 255, saturation 255, the index's hue, opacity 128),
/// packed low byte first; an index above 7 is an invariant.
std::uint32_t trail_base_colour(std::uint64_t colour_index);

/// The ramp of a base colour at t with opacity factor c: R | G << 8 | B << 16 | opacity << 24.
std::uint32_t trail_segment_colour(NativeFloat t, NativeFloat c, std::uint32_t base);

}  // namespace ostwend::data
