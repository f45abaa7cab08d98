#pragma once

// Angles in native arithmetic: the game's 16-bit angles (65,536 units a turn, 32,768 units = π), their
// conversions to and from radians, and the heading between two points.

#include "data/native/native_float.hpp"
#include "data/native/native_matrix.hpp"
#include "data/native/native_trig.hpp"

#include <cstdint>
#include <span>

namespace ostwend::data {

/// The low 16 bits of a, read as a signed 16-bit angle, in radians.
NativeFloat angle16_to_radians(std::int32_t a);
/// Radians as 16-bit angle units, truncated and saturated but not wrapped: π gives 32,768, and angles
/// beyond ±π give values beyond ±32,768.
std::int32_t radians_to_angle16(NativeFloat x);
/// (sin, cos) of a 16-bit angle, read from a table made by angle16_sin_cos_exact.
NativeSinCos angle16_sin_cos(std::int32_t a);
/// (sin, cos) of a 16-bit angle by the math library's rule: native_sin_cos of angle16_to_radians(a).
NativeSinCos angle16_sin_cos_exact(std::int32_t a);
/// The heading in [−π, π] from point a to point b, read from their first two words (x, y); a rotation
/// about the Z axis.
NativeFloat heading_between(std::span<const NativeFloat> a, std::span<const NativeFloat> b);
/// (d[i] × π) / 180 of three angles in degrees.
NativeVec3 native_degrees_to_radians3(const NativeVec3& d);

}  // namespace ostwend::data
