#pragma once

// Single-precision arctangents, arcsine and the library's rounded square root as the console's math
// library computes them, every step in native arithmetic and every constant truncated to single precision.

#include "data/native/native_float.hpp"

namespace ostwend::data {

/// The arctangent of x, in (−π/2, π/2).
NativeFloat native_atan(NativeFloat x);
/// The angle of the point (x, y), in [−π, π]; zero-exponent words count as zeros.
NativeFloat native_atan2(NativeFloat y, NativeFloat x);
/// The arcsine of x, in [−π/2, π/2]; |x| > 1 gives 0x7FFFFFFF.
NativeFloat native_asin(NativeFloat x);
/// The arcsine's rational function R(t).
NativeFloat native_asin_ratio(NativeFloat t);
/// The square root rounded to nearest; zero-exponent words come back unchanged, negatives give 0x7FFFFFFF.
NativeFloat native_libm_sqrt(NativeFloat x);

}  // namespace ostwend::data
