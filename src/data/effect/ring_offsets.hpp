#pragma once

// Points of an effect re-expressed round a reference on the field ring, for spawners that place objects relative
// to a view.

#include "data/effect/coordinate_space.hpp"

#include <array>

namespace ostwend::data {

/// The points unchanged in a plain space; on the ring each one's field_ring_delta from the space's origin (ground
/// offsets folded into −24000..24000, z kept, w = 1).
std::array<NativeVec4, 4> ring_offsets4(const CoordinateSpace& reference, const std::array<NativeVec4, 4>& points);

}  // namespace ostwend::data
