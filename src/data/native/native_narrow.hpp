#pragma once

// Double-precision intermediates brought back to single precision the way the game's compiled code does it:
// toward zero, on the bits, whatever the host's rounding mode.

#include "data/native/native_float.hpp"

namespace ostwend::data {

/// The nearest single, stepped one unit toward zero when it lies farther from zero than d (a double beyond the
/// single range gives the signed largest finite single).
NativeFloat native_narrow_toward_zero(double d);

/// The word as a double, with a zero-exponent word (zero or denormal) read as zero.
double native_widen_flushed(NativeFloat v);

}  // namespace ostwend::data
