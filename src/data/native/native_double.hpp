#pragma once

// The console's software double precision as the camera heading uses it: IEEE double words with
// subnormals kept, every result the exact one truncated toward zero.

#include "data/native/native_float.hpp"

#include <cstdint>

namespace ostwend::data {

/// a + b truncated; an infinite or NaN operand, or a result past the double range, is an internal fault.
std::uint64_t native_double_add(std::uint64_t a, std::uint64_t b);
/// a × b truncated.
std::uint64_t native_double_mul(std::uint64_t a, std::uint64_t b);
/// a / b truncated; a zero divisor is an internal fault.
std::uint64_t native_double_div(std::uint64_t a, std::uint64_t b);
/// The arctangent of x.
std::uint64_t native_double_atan(std::uint64_t x);
/// The angle of (x, y) in radians, −π..π, narrowed toward zero to single precision; an exponent-255 word is
/// the large finite number native arithmetic takes it for.
NativeFloat camera_angle_operand(NativeFloat y, NativeFloat x);

}  // namespace ostwend::data
