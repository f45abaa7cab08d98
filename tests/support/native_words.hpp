#pragma once

#include "data/native/native_float.hpp"

#include <cstdint>
#include <vector>

namespace ostwend::support {

/// The value a word stands for by the console's rules (exponent 0 is zero, exponent 255 is ordinary).
double native_value(data::NativeFloat x);

/// count words from a fixed seed, with exponents drawn evenly from [min_exponent, max_exponent] and random
/// sign and fraction bits.
std::vector<data::NativeFloat> native_words(std::uint32_t seed, std::size_t count, std::uint32_t min_exponent,
                                            std::uint32_t max_exponent);

/// Units in the last place of a single-precision value of about this magnitude (at least the smallest one).
double native_ulp(double value);

}  // namespace ostwend::support
