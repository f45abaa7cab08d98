#pragma once

// The rotation that turns an effect particle to face along its last move.

#include "data/native/native_matrix.hpp"

#include <span>

namespace ostwend::data {

/// (about x, about y, about z) in radians for the direction: x and z each in −π..π, y always −0.0 (bits
/// 0x80000000), all in native arithmetic.
NativeVec3 velocity_angles(const NativeVec3& direction);

/// out[i] = velocity_angles(directions[i]) for spans of one size (out may be directions itself), made a stage at
/// a time over the batch so that the directions' chains overlap.
void velocity_angles_of(std::span<const NativeVec3> directions, std::span<NativeVec3> out);

}  // namespace ostwend::data
