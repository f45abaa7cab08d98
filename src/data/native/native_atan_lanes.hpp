#pragma once

// The arctangent of many points at once inside the caller's NativeHostUnit scope: eight lanes without a
// branch on the argument where the host has AVX2, each lane the word native_atan2 gives.

#include "data/native/native_float.hpp"

#include <span>

namespace ostwend::data {

/// out[i] = native_atan2(unit, y[i], x[i]) for spans of one size (out may be y or x itself). Lanes holding a
/// word of exponent 255 are made one at a time, and every point where the host has no AVX2.
void native_atan2s(const NativeHostUnit& unit, std::span<const NativeFloat> y, std::span<const NativeFloat> x,
                   std::span<NativeFloat> out);

}  // namespace ostwend::data
