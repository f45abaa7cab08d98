#pragma once

// The rotation that turns an effect particle to face along its last move.

#include "data/native/native_matrix.hpp"

namespace ostwend::data {

/// (about x, about y, about z) in radians for the direction: x and z each in −π..π, y always −0.0 (bits
/// 0x80000000), all in native arithmetic.
NativeVec3 velocity_angles(const NativeVec3& direction);

}  // namespace ostwend::data
