/*
 * Computes atan, atan2 and the radian-to-angle conversion with NativeFloat operators, giving the
 * exact words that other forms are compared with. atan2 sorts out signs, zeros and extreme ratios,
 * then hands the absolute quotient to atan, which shrinks its argument, sums a polynomial and adds
 * back a stored arctangent. The order of operations is part of the result, since intermediate
 * values are rounded.
 */
#pragma once

// The arctangents and the radian-to-angle conversion written with the word rules alone, as they were before
// they moved onto the host unit: the reference the faster forms are compared with.

#include "data/native/native_operators.hpp"

#include <array>
#include <cstdint>

namespace ostwend::data::atan_reference {

inline NativeFloat reference_atan(NativeFloat x) {
    using namespace native_operators;
    constexpr std::array<NativeFloat, 4> hi{NativeFloat{0x3EED6338}, NativeFloat{0x3F490FDA},
                                            NativeFloat{0x3F7B985D}, NativeFloat{0x3FC90FDA}};
    constexpr std::array<NativeFloat, 4> lo{NativeFloat{0x31AC3769}, NativeFloat{0x33222167},
                                            NativeFloat{0x33140FB4}, NativeFloat{0x33A22168}};
    constexpr NativeFloat a0{0x3EAAAAAB}, a1{0xBE4CCCCC}, a2{0x3E124924}, a3{0xBDE38E38}, a4{0x3DBA2E6E},
        a5{0xBD9D8795}, a6{0x3D886B34}, a7{0xBD6EF16A}, a8{0x3D4BDA59}, a9{0xBD15A221}, a10{0x3C8569D7};
    constexpr NativeFloat one_half{0x3FC00000};
    const std::uint32_t ix = native_magnitude_bits(x);
    const bool negative = native_sign(x) != 0;
    // Words with exponent 255 land here too, as ordinary large numbers: 0x7FFFFFFF gives
    // 0x3FC90FDA.
    if (ix > 0x507FFFFF) return {(hi[3] + lo[3]).bits | (x.bits & NATIVE_SIGN_BIT)};
    if (ix < 0x31000000) return x;
    int id = -1;
    // The cuts are 0.4375, 0.6875, 1.1875 and 2.4375; the ranges above the first are reduced
    // around 0.5, 1, 1.5 and infinity, whose arctangents are hi + lo.
    if (ix >= 0x3EE00000) {
        x = native_abs(x);
        if (ix < 0x3F300000) {
            id = 0;
            x = ((x + x) - NATIVE_ONE) / (x + NATIVE_TWO);
        } else if (ix < 0x3F980000) {
            id = 1;
            x = (x - NATIVE_ONE) / (x + NATIVE_ONE);
        } else if (ix < 0x401C0000) {
            id = 2;
            x = (x - one_half) / ((x * one_half) + NATIVE_ONE);
        } else {
            id = 3;
            x = NATIVE_MINUS_ONE / x;
        }
    }
    const NativeFloat z = x * x;
    const NativeFloat w = z * z;
    const NativeFloat s1 = z * (a0 + (w * (a2 + (w * (a4 + (w * (a6 + (w * (a8 + (w * a10))))))))));
    const NativeFloat s2 = w * (a1 + (w * (a3 + (w * (a5 + (w * (a7 + (w * a9))))))));
    // x still has its own sign here, while the reduced ranges took the absolute value and need
    // negative below.
    if (id < 0) return x - (x * (s1 + s2));
    const auto k = static_cast<std::size_t>(id);
    // For an input of 1.0 the reduced x is 0, which leaves hi[1] + lo[1].
    const NativeFloat r = hi[k] - (((x * (s1 + s2)) - lo[k]) - x);
    return negative ? -r : r;
}

inline NativeFloat reference_atan2(NativeFloat y, NativeFloat x) {
    using namespace native_operators;
    constexpr NativeFloat pi{0x40490FDA}, pi_o_2{0x3FC90FDA}, pi_lo{0x34222168};
    if (x.bits == 0x3F800000) return reference_atan(y);
    const std::uint32_t m = native_sign(y) + 2 * native_sign(x);
    if (native_exponent(y) == 0) {
        switch (m) {
            case 2: return pi;
            case 3: return -pi;
            default: return y;
        }
    }
    if (native_exponent(x) == 0) return {(y.bits & NATIVE_SIGN_BIT) | pi_o_2.bits};
    // Roughly the difference of the exponents: 8.0 over 2.0 gives 0x01000000 >> 23 = 2.
    const std::int32_t k =
        (static_cast<std::int32_t>(native_magnitude_bits(y)) - static_cast<std::int32_t>(native_magnitude_bits(x))) >> 23;
    NativeFloat z;
    if (k > 60) {
        z = pi_o_2;
    } else if (native_sign(x) != 0 && k < -60) {
        z = NATIVE_ZERO;
    } else {
        z = reference_atan(native_abs(y / x));
    }
    switch (m) {
        case 0: return z;
        case 1: return -z;
        case 2: return pi - (z - pi_lo);
        default: return (z - pi_lo) - pi;
    }
}

inline std::int32_t reference_radians_to_angle16(NativeFloat x) {
    using namespace native_operators;
    // This pi ends in DB while the one in reference_atan2 ends in DA, and swapping them can change
    // result words. Zero maps to 0 and pi to 32768, with no wrap to 16 bits.
    constexpr NativeFloat pi{0x40490FDB}, half_turn{0x47000000};
    return native_f32_to_i32((((pi + x) * half_turn) / pi) - half_turn);
}

}  // namespace ostwend::data::atan_reference
