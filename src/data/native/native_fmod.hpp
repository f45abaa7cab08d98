#pragma once

// The single-precision remainder on the mantissas, with the console's special cases.

#include "data/native/native_float.hpp"

namespace ostwend::data {

/// a − n·b for the largest whole n with |n·b| ≤ |a|, carrying a's sign: a itself when |a| < |b|, a signed zero
/// when |a| = |b|, and 0x7FFFFFFF for a divisor whose exponent field is 0.
NativeFloat native_fmod(NativeFloat a, NativeFloat b);

}  // namespace ostwend::data
