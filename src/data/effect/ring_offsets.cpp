/*
 * Gives four points relative to a reference; any kind other than COORDINATE_PLAIN takes the ring
 * path, and order is kept.
 */
#include "data/effect/ring_offsets.hpp"

namespace ostwend::data {

std::array<NativeVec4, 4> ring_offsets4(const CoordinateSpace& reference, const std::array<NativeVec4, 4>& points) {
    if (reference.kind == COORDINATE_PLAIN) return points;
    std::array<NativeVec4, 4> out{};
    for (std::size_t i = 0; i < points.size(); ++i) out[i] = field_ring_delta(reference.origin, points[i]);
    return out;
}

}  // namespace ostwend::data
