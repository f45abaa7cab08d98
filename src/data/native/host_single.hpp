#pragma once

// The one crossing between console words and host single precision, for the few formulas that the console
// itself computes in IEEE single precision (pose products, light gathering, clump matrices and bounds).

#include "data/native/native_float.hpp"

#include <bit>
#include <cstdint>

namespace ostwend::data {

/// The word read as an IEEE single.
constexpr float host_single(NativeFloat x) { return std::bit_cast<float>(x.bits); }
/// The IEEE single's bits as a word.
constexpr NativeFloat native_word(float x) { return NativeFloat{std::bit_cast<std::uint32_t>(x)}; }

}  // namespace ostwend::data
