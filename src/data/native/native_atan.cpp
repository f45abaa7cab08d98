/*
 * Evaluates arctangents and arcsines by reducing the argument to a small range, applying a
 * polynomial or rational function there and adding back a stored angle. The two-argument form
 * settles zeros first, then takes the arctangent of |y / x| and restores the quadrant from the
 * signs. Range tests compare magnitude bits as integers, which order the same way as the values.
 */
#include "data/native/native_atan.hpp"
#include "data/native/native_atan_words.hpp"
#include "data/native/native_unit_batch.hpp"

#include "data/native/native_operators.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::data {
namespace {

using namespace native_operators;
using namespace native_atan_words;

constexpr NativeFloat PS0{0x3E2AAAAA}, PS1{0xBEA6B08F}, PS2{0x3E4E0AA8}, PS3{0xBD241146}, PS4{0x3A4F7F04},
    PS5{0x3811EF08};
constexpr NativeFloat QS1{0xC019D138}, QS2{0x4001572C}, QS3{0xBF303360}, QS4{0x3D9DC62D};
// The low word holds what truncating π/2 to the high word leaves out.
constexpr NativeFloat PIO2_HI{0x3FC90FDA}, PIO2_LO{0x33A22168}, PIO4_HI{0x3F490FDA};

// The arctangent on the host unit: the same operations in the same grouping, each made by the unit's member,
// which is the word rule's result.
NativeFloat atan_on_unit(const NativeHostUnit& u, NativeFloat x) {
    const std::uint32_t ix = native_magnitude_bits(x);
    const bool negative = native_sign(x) != 0;
    // From 2^34 upwards the result is the limit with x's sign; below 2^-29 the next test returns x
    // itself.
    if (ix > 0x507FFFFF) return {ATAN_LIMIT.bits | (x.bits & NATIVE_SIGN_BIT)};
    if (ix < 0x31000000) return x;
    int id = -1;
    if (ix >= 0x3EE00000) {
        // Reduce to |x| < 7/16 around the nearest of atan(0.5), atan(1), atan(1.5) and π/2.
        x = native_abs(x);
        // The bounds are 11/16, 19/16 and 39/16. For x = 1 the second case applies: (1 − 1) / (1 +
        // 1) = 0, so the result is the stored atan(1).
        if (ix < 0x3F300000) {
            id = 0;
            x = u.div(u.minus(u.plus(x, x), NATIVE_ONE), u.plus(x, NATIVE_TWO));
        } else if (ix < 0x3F980000) {
            id = 1;
            x = u.div(u.minus(x, NATIVE_ONE), u.plus(x, NATIVE_ONE));
        } else if (ix < 0x401C0000) {
            id = 2;
            x = u.div(u.minus(x, ONE_HALF), u.plus(u.mul(x, ONE_HALF), NATIVE_ONE));
        } else {
            id = 3;
            x = u.div(NATIVE_MINUS_ONE, x);
        }
    }
    const NativeFloat z = u.mul(x, x);
    const NativeFloat w = u.mul(z, z);
    // Inlined by force: out of line, each of its nine calls costs more than its two instructions.
    const auto step = [&](NativeFloat c, NativeFloat tail) __attribute__((always_inline)) { return u.plus(c, u.mul(w, tail)); };
    // The series is split into even and odd coefficients, each a polynomial in w = x⁴.
    const NativeFloat s1 = u.mul(z, step(AT0, step(AT2, step(AT4, step(AT6, step(AT8, AT10))))));
    const NativeFloat s2 = u.mul(w, step(AT1, step(AT3, step(AT5, step(AT7, AT9)))));
    const NativeFloat t = u.mul(x, u.plus(s1, s2));
    if (id < 0) return u.minus(x, t);
    const auto i = static_cast<std::size_t>(id);
    // The small terms are combined before they meet the large table value, so less of them is lost
    // to rounding.
    const NativeFloat r = u.minus(ATANHI[i], u.minus(u.minus(t, ATANLO[i]), x));
    return negative ? native_negate(r) : r;
}

/// atan2 where y or x has a zero exponent, which needs no unit; none otherwise.
std::optional<NativeFloat> atan2_of_zero(NativeFloat y, NativeFloat x) {
    // The y test comes first, so two zeros give y itself or ±π, depending on x's sign, and never
    // ±π/2.
    if (native_exponent(y) == 0) {
        switch (native_sign(y) + 2 * native_sign(x)) {
            case 2: return PI;
            case 3: return -PI;
            default: return y;
        }
    }
    if (native_exponent(x) == 0) return NativeFloat{(y.bits & NATIVE_SIGN_BIT) | PI_O_2.bits};
    return std::nullopt;
}

}  // namespace

NativeFloat native_atan(NativeFloat x) {
    const NativeHostUnit unit;
    return atan_on_unit(unit, x);
}

NativeFloat native_atan2(NativeFloat y, NativeFloat x) {
    if (x.bits != 0x3F800000)
        if (const auto edge = atan2_of_zero(y, x)) return *edge;
    const NativeHostUnit unit;
    return native_atan2(unit, y, x);
}

NativeFloat native_atan2(const NativeHostUnit& u, NativeFloat y, NativeFloat x) {
    if (x.bits == 0x3F800000) return atan_on_unit(u, y);
    if (const auto edge = atan2_of_zero(y, x)) return *edge;
    const std::uint32_t m = native_sign(y) + 2 * native_sign(x);
    // The shifted difference approximates the gap between the exponents. Both magnitudes fit in 31
    // bits, so the subtraction cannot overflow.
    const std::int32_t k =
        (static_cast<std::int32_t>(native_magnitude_bits(y)) - static_cast<std::int32_t>(native_magnitude_bits(x))) >> 23;
    NativeFloat z;
    if (k > 60) {
        z = PI_O_2;
    } else if (native_sign(x) != 0 && k < -60) {
        // So small a ratio beside a negative x counts as zero, which the switch turns into π or
        // −π.
        z = NATIVE_ZERO;
    } else {
        z = atan_on_unit(u, native_abs(u.div(y, x)));
    }
    // Bit 0 of m is y's sign and bit 1 is x's. For y = 1, x = −1, z is π/4 and case 2 gives 3π/4;
    // with y = −1 the default gives −3π/4.
    switch (m) {
        case 0: return z;
        case 1: return -z;
        case 2: return u.minus(PI, u.minus(z, PI_LO));
        default: return u.minus(u.minus(z, PI_LO), PI);
    }
}

NativeFloat native_asin_ratio(NativeFloat t) {
    const NativeFloat p = t * (PS0 + (t * (PS1 + (t * (PS2 + (t * (PS3 + (t * (PS4 + (t * PS5))))))))));
    const NativeFloat q = NATIVE_ONE + (t * (QS1 + (t * (QS2 + (t * (QS3 + (t * QS4)))))));
    return p / q;
}

NativeFloat native_asin(NativeFloat x) {
    const std::uint32_t ix = native_magnitude_bits(x);
    // Multiplying both parts of π/2 by x gives the result x's sign.
    if (ix == 0x3F800000) return (x * PIO2_HI) + (x * PIO2_LO);
    if (ix > 0x3F800000) return (x - x) / (x - x);
    if (ix < 0x3F000000) {
        // Below 2^-27 the cubic term is too small to matter, so x is its own arcsine.
        if (ix < 0x32000000) return x;
        const NativeFloat t = x * x;
        return x + (x * native_asin_ratio(t));
    }
    // |x| in [0.5, 1): asin(x) = π/2 − 2·asin(sqrt((1 − |x|)/2)).
    NativeFloat w = NATIVE_ONE - native_abs(x);
    NativeFloat t = w * NATIVE_HALF;
    const NativeFloat s = native_libm_sqrt(t);
    const NativeFloat r = native_asin_ratio(t);
    if (ix > 0x3F799999) {
        const NativeFloat u = s + (s * r);
        t = PIO2_HI - ((u + u) - PIO2_LO);
    } else {
        // Clearing 12 bits leaves w a significand of at most 12 bits, so w × w is exact. Then c
        // recovers what w lacks of the true root, and the sums below use w + c in place of the
        // rounded s.
        w = NativeFloat{s.bits & 0xFFFFF000u};
        const NativeFloat c = (t - (w * w)) / (s + w);
        const NativeFloat p = ((s + s) * r) - (PIO2_LO - (c + c));
        const NativeFloat q = PIO4_HI - (w + w);
        t = PIO4_HI - (p - q);
    }
    return native_sign(x) != 0 ? -t : t;
}

NativeFloat native_libm_sqrt(NativeFloat x) {
    if (native_exponent(x) == 0) return x;
    if (native_sign(x) != 0) return (x - x) / (x - x);
    // The bit-by-bit root of the significand with one guard bit, rounded to nearest when inexact; the
    // truncated root gives all but the guard bit.
    const int unbiased = static_cast<int>(native_exponent(x)) - 127;
    // An odd exponent moves one factor of two into the significand, so the remaining exponent
    // halves exactly, also for negative ones: −1 gives odd = 1 and half = −1.
    const int odd = unbiased & 1;
    const std::uint64_t n = std::uint64_t{native_significand(x)} << (23 + odd);
    const std::uint64_t root = native_detail::significand_root(n);
    std::uint64_t q = 2 * root;
    // Now q is the truncated root of 4n, its lowest bit the guard. An exact tie cannot occur,
    // since an odd q has an odd square, so the guard bit alone decides the rounding.
    if ((q + 1) * (q + 1) <= 4 * n) q += 1;
    if (q * q != 4 * n) q += q & 1;
    const int half = unbiased >> 1;
    // The root's leading bit adds one to the exponent field, hence the base 0x3F000000 and not
    // 0x3F800000. For x = 4 the root is 0x00800000 and half is 1, giving 0x40000000, which is 2.
    return {static_cast<std::uint32_t>(q >> 1) + 0x3F000000u + (static_cast<std::uint32_t>(half) << 23)};
}

}  // namespace ostwend::data
