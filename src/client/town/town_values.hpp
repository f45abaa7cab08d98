#pragma once

// Small value helpers the town's modules share: pi as the game writes it in single precision, and the moves
// between host floats and the console's float words.

#include "data/native/host_single.hpp"
#include "data/native/native_float.hpp"

#include <bit>
#include <cstdint>

namespace ostwend::client {

inline constexpr float TOWN_PI = 3.1415927f;
inline constexpr float TOWN_TWO_PI = 6.2831855f;

inline data::NativeFloat float_word(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }
inline float host_float(data::NativeFloat v) { return data::host_single(v); }

}  // namespace ostwend::client
