#pragma once

// Offsets and sums on the 48000-unit torus of the generated fields: only the two horizontal components
// wrap, and each is folded at most once.

#include "data/native/native_matrix.hpp"

namespace ostwend::data {

/// a − b with each horizontal component brought once into −24000..24000; (dx, dy, a's height, 1.0).
NativeVec4 wrap_field_delta(const NativeVec4& a, const NativeVec4& b);

/// base + delta with a component moved back by one torus length when base and delta lie on opposite halves
/// beyond the half length; not folded into 0..48000. (x, y, delta's height, 1.0).
NativeVec4 wrap_field_position(const NativeVec4& delta, const NativeVec4& base);

/// The horizontal length of an offset: the native root of d0 x d0 + d1 x d1.
NativeFloat field_planar_distance(const NativeVec4& delta);

}  // namespace ostwend::data
