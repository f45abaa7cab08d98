/*
 * Works on double words by integer steps alone: operands are unpacked to significand and exponent,
 * combined in 128 bits and packed with one truncation. The arctangent chains these operations, and
 * the camera angle widens two singles, takes the arctangent of their ratio, moves it to the right
 * quadrant and narrows it. Infinite or NaN operands and overflowing results go to
 * invariant_failure.
 */
#include "data/native/native_double.hpp"

#include "data/core/invariant.hpp"

#include <bit>

namespace ostwend::data {
namespace {

using u128 = unsigned __int128;

constexpr std::uint64_t DOUBLE_SIGN = 0x8000000000000000ull;
constexpr std::uint64_t DOUBLE_FRACTION = 0x000FFFFFFFFFFFFFull;
constexpr std::uint64_t DOUBLE_ONE = 0x3FF0000000000000ull;
constexpr std::uint64_t DOUBLE_MINUS_ONE = 0xBFF0000000000000ull;
constexpr std::uint64_t DOUBLE_PI = 0x400921FB54442D18ull;
constexpr std::uint64_t DOUBLE_HALF_PI = 0x3FF921FB54442D18ull;
// Negative, so that DOUBLE_PI - (z + correction) adds back the 1.22e-16 or so by which DOUBLE_PI
// falls short of pi.
constexpr std::uint64_t DOUBLE_PI_CORRECTION = 0xBCA1A62633145C06ull;

constexpr std::uint64_t ATAN_A[11] = {
    0x3FD555555555550Dull, 0xBFC999999998EBC3ull, 0x3FC24924920083FFull, 0xBFBC71C6FE231671ull,
    0x3FB745CDC54C206Eull, 0xBFB3B0F2AF749A6Cull, 0x3FB10D66A0D03D51ull, 0xBFADDE2D52DEFD99ull,
    0x3FA97B4B24760DEBull, 0xBFA2B4442C6A6C2Eull, 0x3F90AD3AE322DA10ull};
// Indexed by the id chosen in native_double_atan: the arctangents of 0.5, 1, 1.5 and infinity,
// with their low parts in ATAN_LO.
constexpr std::uint64_t ATAN_HI[4] = {0x3FDDAC670561BB4Eull, 0x3FE921FB54442D17ull, 0x3FEF730BD281F69Aull,
                                      0x3FF921FB54442D18ull};
constexpr std::uint64_t ATAN_LO[4] = {0x3C7A2B7F222F65E1ull, 0x3C81A62633145C06ull, 0x3C7007887AF0CBBDull,
                                      0x3C91A62633145C07ull};

std::uint32_t exponent_of(std::uint64_t x) { return static_cast<std::uint32_t>((x >> 52) & 0x7FF); }
bool is_zero(std::uint64_t x) { return (x & ~DOUBLE_SIGN) == 0; }
std::uint64_t negate(std::uint64_t x) { return x ^ DOUBLE_SIGN; }
std::uint32_t high_word(std::uint64_t x) { return static_cast<std::uint32_t>(x >> 32); }

void check_finite(std::uint64_t x) {
    if (exponent_of(x) == 0x7FF) invariant_failure("finite native camera arithmetic");
}

/// Significand and power of two: |x| = m × 2^e; subnormals have the effective exponent of the smallest normal.
struct Unpacked {
    std::uint64_t m;
    int e;
};
Unpacked unpack(std::uint64_t x) {
    const std::uint32_t field = exponent_of(x);
    if (field == 0) return {x & DOUBLE_FRACTION, 1 - 1075};
    // DOUBLE_FRACTION + 1 is the hidden bit 2^52. For example 1.0 gives m = 2^52 and e = 1023 -
    // 1075 = -52.
    return {(x & DOUBLE_FRACTION) | (DOUBLE_FRACTION + 1), static_cast<int>(field) - 1075};
}

/// sign × magnitude × 2^scale truncated to a double; subnormal results kept.
std::uint64_t pack(std::uint64_t sign, u128 magnitude, int scale) {
    if (magnitude == 0) return sign;
    const int top = 127 - (static_cast<std::uint64_t>(magnitude >> 64) != 0
                               ? std::countl_zero(static_cast<std::uint64_t>(magnitude >> 64))
                               : 64 + std::countl_zero(static_cast<std::uint64_t>(magnitude)));
    // The value lies in [2^top, 2^(top + 1)) × 2^scale. Magnitude 3 at scale 0 has top 1 and
    // biased 1024, and packs to 0x4008000000000000.
    const int biased = scale + top + 1023;
    if (biased >= 0x7FF) invariant_failure("finite native camera result");
    if (biased >= 1) {
        const u128 m = top > 52 ? magnitude >> (top - 52) : magnitude << (52 - top);
        return sign | (static_cast<std::uint64_t>(biased) << 52) | (static_cast<std::uint64_t>(m) & DOUBLE_FRACTION);
    }
    const int shift = scale + 1074;  // the subnormal unit is 2^-1074
    // A value below the smallest normal stays under 2^52 units here, so it fits the fraction field
    // and leaves the exponent field 0.
    if (shift >= 0) return sign | static_cast<std::uint64_t>(magnitude << shift);
    // A shift by the full width of the type is undefined, so this case must leave first.
    if (-shift >= 128) return sign;
    return sign | static_cast<std::uint64_t>(magnitude >> -shift);
}

std::uint64_t add(std::uint64_t a, std::uint64_t b) { return native_double_add(a, b); }
std::uint64_t sub(std::uint64_t a, std::uint64_t b) { return native_double_add(a, negate(b)); }
std::uint64_t mul(std::uint64_t a, std::uint64_t b) { return native_double_mul(a, b); }
std::uint64_t div(std::uint64_t a, std::uint64_t b) { return native_double_div(a, b); }

/// The float word widened exactly, subnormal floats included.
std::uint64_t widen(NativeFloat f) {
    const std::uint64_t sign = std::uint64_t{f.bits >> 31} << 63;
    const std::uint32_t field = (f.bits >> 23) & 0xFF;
    std::uint64_t fraction = f.bits & 0x7FFFFF;
    if (field == 0) {
        if (fraction == 0) return sign;
        // A subnormal single is a normal double: fraction 1 packs with exponent field -149 + 1023
        // = 874.
        return pack(sign, fraction, -149);
    }
    // Exponent 255 becomes 1151, an ordinary finite double, so check_finite accepts it later.
    return sign | (std::uint64_t{field - 127 + 1023} << 52) | (fraction << 29);
}

/// The double narrowed to single precision toward zero.
NativeFloat narrow(std::uint64_t d) {
    const auto sign = static_cast<std::uint32_t>(d >> 63) << 31;
    if (is_zero(d)) return {sign};
    const Unpacked u = unpack(d);
    // m × 2^e with m below 2^53: find the float exponent of the leading bit.
    const int top = 63 - std::countl_zero(u.m);
    // There is no upper range check: the callers pass zeros or angles of at most pi in magnitude.
    // DOUBLE_PI narrows to 0x40490FDA, one below the nearest word.
    const int biased = u.e + top + 127;
    if (biased >= 1) {
        const std::uint64_t m = top > 23 ? u.m >> (top - 23) : u.m << (23 - top);
        return {sign | (static_cast<std::uint32_t>(biased) << 23) | (static_cast<std::uint32_t>(m) & 0x7FFFFF)};
    }
    const int shift = u.e + 149;  // the float subnormal unit is 2^-149
    if (shift >= 0) return {sign | static_cast<std::uint32_t>(u.m << shift)};
    if (-shift >= 64) return {sign};
    return {sign | static_cast<std::uint32_t>(u.m >> -shift)};
}

}  // namespace

std::uint64_t native_double_add(std::uint64_t a, std::uint64_t b) {
    check_finite(a);
    check_finite(b);
    if (is_zero(a) && is_zero(b)) return a & b;
    if (is_zero(a)) return b;
    if (is_zero(b)) return a;
    Unpacked ua = unpack(a);
    Unpacked ub = unpack(b);
    std::uint64_t sa = a & DOUBLE_SIGN;
    std::uint64_t sb = b & DOUBLE_SIGN;
    // Without their signs the words order as the magnitudes do. With the larger operand first, gap
    // and the difference below cannot go negative.
    const bool a_larger = (a & ~DOUBLE_SIGN) >= (b & ~DOUBLE_SIGN);
    if (!a_larger) {
        std::swap(ua, ub);
        std::swap(sa, sb);
        std::swap(a, b);
    }
    const int gap = ua.e - ub.e;
    // A 53-bit significand shifted by 74 takes 127 bits, which leaves one for the carry of the
    // sum.
    if (gap > 74) {
        if (sa == sb) return a;
        // The smaller term is far below one unit, so truncation lands on the next word toward
        // zero, also across a power of two: 1.0 - 2^-100 gives 0x3FEFFFFFFFFFFFFF.
        return a - 1;  // one unit in the last place toward zero
    }
    const u128 large = u128{ua.m} << gap;
    const u128 small = ub.m;
    if (sa == sb) return pack(sa, large + small, ub.e);
    const u128 difference = large - small;
    // Exact cancellation gives +0 whatever the operands' signs; pack would return the sign of a.
    if (difference == 0) return 0;
    return pack(sa, difference, ub.e);
}

std::uint64_t native_double_mul(std::uint64_t a, std::uint64_t b) {
    check_finite(a);
    check_finite(b);
    const std::uint64_t sign = (a ^ b) & DOUBLE_SIGN;
    if (is_zero(a) || is_zero(b)) return sign;
    const Unpacked ua = unpack(a);
    const Unpacked ub = unpack(b);
    // The product has at most 106 bits and is exact, so the truncation in pack is the only one.
    return pack(sign, u128{ua.m} * ub.m, ua.e + ub.e);
}

std::uint64_t native_double_div(std::uint64_t a, std::uint64_t b) {
    check_finite(a);
    check_finite(b);
    // Tested before the zero dividend, so 0 / 0 fails as well.
    if (is_zero(b)) invariant_failure("finite native camera arithmetic");
    const std::uint64_t sign = (a ^ b) & DOUBLE_SIGN;
    if (is_zero(a)) return sign;
    Unpacked ua = unpack(a);
    Unpacked ub = unpack(b);
    // Normalised significands keep at least 64 quotient bits, so the truncated quotient is exact to 53.
    const int la = std::countl_zero(ua.m) - 11;
    // A normal significand has 11 leading zeros and is not moved; a subnormal one is shifted up to
    // bit 52 and its exponent lowered to match.
    const int lb = std::countl_zero(ub.m) - 11;
    ua.m <<= la;
    ua.e -= la;
    ub.m <<= lb;
    ub.e -= lb;
    const u128 quotient = (u128{ua.m} << 64) / ub.m;
    return pack(sign, quotient, ua.e - ub.e - 64);
}

std::uint64_t native_double_atan(std::uint64_t x) {
    check_finite(x);
    const std::uint64_t sign = x & DOUBLE_SIGN;
    const std::uint64_t s = x & ~DOUBLE_SIGN;
    const std::uint32_t hx = high_word(s);
    // From 2^66 up the angle is half pi to double precision.
    if (hx > 0x440FFFFFu) return sign | add(ATAN_HI[3], ATAN_LO[3]);
    int id = -1;
    std::uint64_t t = x;
    if (hx <= 0x3FDBFFFFu) {
        // Below 2^-29 the cubic term is less than one unit in the last place of x.
        if (hx < 0x3E200000u) return x;
    } else if (hx <= 0x3FE5FFFFu) {
        // Up to 0.6875, atan(s) = atan(0.5) + atan(t) with t = (2s - 1) / (2 + s). This and the
        // next three cases keep |t| below 0.4375, where the polynomial serves.
        id = 0;
        t = div(add(add(s, s), DOUBLE_MINUS_ONE), add(s, 0x4000000000000000ull));
    } else if (hx <= 0x3FF2FFFFu) {
        id = 1;
        t = div(add(s, DOUBLE_MINUS_ONE), add(s, DOUBLE_ONE));
    } else if (hx <= 0x40037FFFu) {
        id = 2;
        t = div(add(s, 0xBFF8000000000000ull), add(mul(s, 0x3FF8000000000000ull), DOUBLE_ONE));
    } else {
        id = 3;
        t = div(DOUBLE_MINUS_ONE, s);
    }
    // The polynomial is split into even and odd coefficients, each nested in w = t^4. Every step
    // truncates, so regrouping the operations can change the last bits.
    const std::uint64_t z = mul(t, t);
    const std::uint64_t w = mul(z, z);
    const std::uint64_t& A0 = ATAN_A[0];
    const auto* A = ATAN_A;
    const std::uint64_t s1 =
        mul(z, add(A0, mul(w, add(A[2], mul(w, add(A[4], mul(w, add(A[6], mul(w, add(A[8], mul(w, A[10])))))))))));
    const std::uint64_t s2 = mul(w, add(A[1], mul(w, add(A[3], mul(w, add(A[5], mul(w, add(A[7], mul(w, A[9])))))))));
    if (id < 0) return sub(t, mul(t, add(s1, s2)));
    // The small parts are combined before the large ATAN_HI[id] joins. For x = 1, t is 0 and the
    // result is ATAN_HI[1] + ATAN_LO[1], truncated to 0x3FE921FB54442D17.
    const std::uint64_t r = sub(ATAN_HI[id], sub(sub(mul(t, add(s1, s2)), ATAN_LO[id]), t));
    return (r & ~DOUBLE_SIGN) | sign;
}

NativeFloat camera_angle_operand(NativeFloat yf, NativeFloat xf) {
    // Exponent-255 words (saturated differences of far positions) widen to the large finite values native
    // arithmetic reads them as.
    const std::uint64_t y = widen(yf);
    const std::uint64_t x = widen(xf);
    if (x == DOUBLE_ONE) return narrow(native_double_atan(y));
    const bool x_negative = (x & DOUBLE_SIGN) != 0;
    const bool y_negative = (y & DOUBLE_SIGN) != 0;
    // Both zero tests must precede the division, which fails on a zero divisor. With y zero, the
    // sign of x, even of a zero x, chooses between y itself and ±pi.
    if (is_zero(y)) {
        if (!x_negative) return narrow(y);
        return narrow(y_negative ? negate(DOUBLE_PI) : DOUBLE_PI);
    }
    if (is_zero(x)) return narrow(y_negative ? negate(DOUBLE_HALF_PI) : DOUBLE_HALF_PI);
    const auto hy = static_cast<std::int32_t>(high_word(y & ~DOUBLE_SIGN));
    const auto hx = static_cast<std::int32_t>(high_word(x & ~DOUBLE_SIGN));
    const std::int32_t k = (hy - hx) >> 20;
    std::uint64_t z;
    // 0x3D00000 is 61 exponent steps in the high word: y so outweighs x that the angle is half pi.
    if (hy - hx >= 0x3D00000) {
        z = DOUBLE_HALF_PI;
    } else if (x_negative && k < -60) {
        z = 0;
    } else {
        z = native_double_atan(div(y, x) & ~DOUBLE_SIGN);
    }
    if (!x_negative) return narrow(y_negative ? negate(z) : z);
    // z is the angle to the x axis: y = 1, x = -1 gives z near 0.785 and a result near 2.356.
    if (!y_negative) return narrow(sub(DOUBLE_PI, add(z, DOUBLE_PI_CORRECTION)));
    return narrow(sub(add(z, DOUBLE_PI_CORRECTION), DOUBLE_PI));
}

}  // namespace ostwend::data
