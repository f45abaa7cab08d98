#pragma once

// Values drawn from the Mersenne Twister effect stream the way the game's compiled code forms them: the word
// read as a signed number, scaled in double precision and brought back to single precision toward zero.

#include "data/native/native_float.hpp"

#include <cstdint>
#include <span>

namespace ostwend::data {

struct Mt19937;

/// The single-precision pi widened exactly.
inline constexpr double STREAM_PI = 3.1415927410125732;

/// int32(r) × scale × 2^−31 in double precision, narrowed toward zero: within ±scale.
NativeFloat stream_scaled_value(std::uint32_t r, double scale);
/// |t| + offset in double precision narrowed toward zero, t being stream_scaled_value(r, scale).
NativeFloat stream_magnitude_value(std::uint32_t r, double scale, double offset);

/// stream_scaled_value of each word.
void stream_scaled_values(std::span<const std::uint32_t> r, double scale, std::span<NativeFloat> out);
/// stream_magnitude_value of each word.
void stream_magnitude_values(std::span<const std::uint32_t> r, double scale, double offset, std::span<NativeFloat> out);

/// stream_scaled_value of the next word by pi: a heading in −π..π.
NativeFloat stream_heading_draw(Mt19937& stream);
/// stream_scaled_value of the next word.
NativeFloat stream_scaled_draw(Mt19937& stream, double scale);
/// stream_magnitude_value of the next word: offset..offset + scale.
NativeFloat stream_magnitude_draw(Mt19937& stream, double scale, double offset);

}  // namespace ostwend::data
