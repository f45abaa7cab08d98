/*
 * Holds the words as NativeFloat bit patterns, so no decimal is converted while compiling; ATANHI
 * and ATANLO pair up by index, the second carrying what truncation cut from the first.
 */
#pragma once

// The arctangent's constants, the library's decimals truncated to single precision, shared by the one-at-a-time
// and the lane forms.

#include "data/native/native_float.hpp"

#include <array>

namespace ostwend::data::native_atan_words {

inline constexpr std::array<NativeFloat, 4> ATANHI{NativeFloat{0x3EED6338}, NativeFloat{0x3F490FDA},
                                                   NativeFloat{0x3F7B985D}, NativeFloat{0x3FC90FDA}};
inline constexpr std::array<NativeFloat, 4> ATANLO{NativeFloat{0x31AC3769}, NativeFloat{0x33222167},
                                                   NativeFloat{0x33140FB4}, NativeFloat{0x33A22168}};
inline constexpr NativeFloat AT0{0x3EAAAAAB}, AT1{0xBE4CCCCC}, AT2{0x3E124924}, AT3{0xBDE38E38}, AT4{0x3DBA2E6E},
    AT5{0xBD9D8795}, AT6{0x3D886B34}, AT7{0xBD6EF16A}, AT8{0x3D4BDA59}, AT9{0xBD15A221}, AT10{0x3C8569D7};
inline constexpr NativeFloat PI{0x40490FDA}, PI_O_2{0x3FC90FDA}, PI_LO{0x34222168};
inline constexpr NativeFloat ONE_HALF{0x3FC00000};
// Made at compile time by the integer rule. ATANLO[3] is less than one unit in the last place of
// ATANHI[3], so the truncated sum is 0x3FC90FDA again.
inline constexpr NativeFloat ATAN_LIMIT = native_plus(ATANHI[3], ATANLO[3]);

}  // namespace ostwend::data::native_atan_words
