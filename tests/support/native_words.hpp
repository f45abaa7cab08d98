#pragma once

#include "data/native/native_float.hpp"

#include <bit>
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

// Short spellings for test tables: w and F take the word's bits, f a host float's bits.
constexpr data::NativeFloat w(std::uint32_t bits) { return data::NativeFloat{bits}; }
constexpr data::NativeFloat F(std::uint32_t bits) { return data::NativeFloat{bits}; }
constexpr data::NativeFloat f(float value) { return data::NativeFloat{std::bit_cast<std::uint32_t>(value)}; }

inline constexpr data::NativeFloat ZERO{0x00000000u}, HALF{0x3F000000u}, ONE{0x3F800000u}, TWO{0x40000000u},
    THREE{0x40400000u}, FOUR{0x40800000u}, MINUS_ONE{0xBF800000u};
inline constexpr data::NativeFloat W512{0x44000000u}, H384{0x43C00000u};  // the 512 x 384 screen

}  // namespace ostwend::support
