/*
 * Builds single-precision constants at compile time as raw 32-bit words, so that a table entry
 * keeps its exact bits instead of depending on how a decimal literal or a division rounds.
 */
#pragma once

// The float words and id-range test the particle tables and rules are written with. The inexact values are
// the game's stored words.

#include "data/native/native_float.hpp"

#include <bit>
#include <cstdint>

namespace ostwend::data::particle_words {

/// The word of an exactly representable value.
constexpr NativeFloat nf(float v) { return {std::bit_cast<std::uint32_t>(v)}; }

// Both ends are included, so id_in(125, 120, 125) is true, and a range whose first exceeds its
// last holds nothing.
constexpr bool id_in(std::uint32_t id, std::uint32_t first, std::uint32_t last) { return id >= first && id <= last; }

inline constexpr NativeFloat F0_02{0x3CA3D70Au};
inline constexpr NativeFloat F0_05{0x3D4CCCCDu};
inline constexpr NativeFloat F0_1{0x3DCCCCCDu};
inline constexpr NativeFloat F0_2{0x3E4CCCCDu};
inline constexpr NativeFloat F0_3{0x3E99999Au};
inline constexpr NativeFloat F0_4{0x3ECCCCCDu};
inline constexpr NativeFloat F0_6{0x3F19999Au};
inline constexpr NativeFloat F0_66{0x3F28F5C3u};
inline constexpr NativeFloat F0_7{0x3F333333u};
inline constexpr NativeFloat F0_8{0x3F4CCCCDu};
inline constexpr NativeFloat F0_9{0x3F666666u};
inline constexpr NativeFloat F1_4{0x3FB33333u};
inline constexpr NativeFloat F1_7{0x3FD9999Au};
inline constexpr NativeFloat F1_8{0x3FE66666u};
inline constexpr NativeFloat F2_4{0x4019999Au};
inline constexpr NativeFloat F2_94{0x403C28F6u};
inline constexpr NativeFloat F3_33{0x40551EB8u};
inline constexpr NativeFloat F5_714{0x40B6D917u};
inline constexpr NativeFloat F6_66{0x40D51EB8u};
inline constexpr NativeFloat F8_33{0x410547AEu};
inline constexpr NativeFloat F13_334{0x41555810u};
// The M after the F marks a negative value: this is the word of 0.01 with the sign bit set.
inline constexpr NativeFloat FM0_01{0xBC23D70Au};
inline constexpr NativeFloat FM1_7{0xBFD9999Au};
// One unit below the nearest float to 1/6, which is 0x3E2AAAAB, so writing 1.0f / 6.0f here would
// change the last bit.
inline constexpr NativeFloat ONE_SIXTH{0x3E2AAAAAu};  // 0.16666666
inline constexpr NativeFloat THIRTY{0x41F00000u};
inline constexpr NativeFloat HUNDRED{0x42C80000u};

}  // namespace ostwend::data::particle_words
