#pragma once

// The console's single-precision arithmetic, bit for bit: no infinities, NaNs or denormals (exponent 0 is
// zero, exponent 255 is an ordinary exponent), every result truncated toward zero, overflow clamped to the
// signed maximum, underflow flushed to a signed zero. Everything works on integer words only, so the host's
// floating-point environment is never read or changed.

#include <bit>
#include <cstdint>
#include <utility>

namespace ostwend::data {

/// A single-precision bit pattern read by the console's rules. It deliberately has no conversion from or to
/// host floating point.
struct NativeFloat {
    std::uint32_t bits = 0;
    friend constexpr bool operator==(NativeFloat, NativeFloat) = default;
};

inline constexpr std::uint32_t NATIVE_SIGN_BIT = 0x80000000u;
inline constexpr std::uint32_t NATIVE_MAGNITUDE = 0x7FFFFFFFu;

/// The sign bit (0 or 1).
constexpr std::uint32_t native_sign(NativeFloat x) { return x.bits >> 31; }
/// The biased exponent field, 0 to 255.
constexpr std::uint32_t native_exponent(NativeFloat x) { return (x.bits >> 23) & 0xFFu; }
/// The 24-bit significand, or 0 when the exponent field is 0.
constexpr std::uint32_t native_significand(NativeFloat x) {
    return native_exponent(x) == 0 ? 0u : ((x.bits & 0x7FFFFFu) | 0x800000u);
}
/// The word with its sign bit flipped (not arithmetic).
constexpr NativeFloat native_negate(NativeFloat x) { return {x.bits ^ NATIVE_SIGN_BIT}; }
/// The word with its sign bit cleared (not arithmetic).
constexpr NativeFloat native_abs(NativeFloat x) { return {x.bits & NATIVE_MAGNITUDE}; }

namespace native_detail {

constexpr NativeFloat signed_zero(std::uint32_t sign) { return {sign << 31}; }
constexpr NativeFloat signed_max(std::uint32_t sign) { return {(sign << 31) | NATIVE_MAGNITUDE}; }

/// Packs sign × magnitude × 2^scale (magnitude nonzero), truncating to 24 significant bits.
constexpr NativeFloat pack(std::uint32_t sign, std::uint64_t magnitude, int scale) {
    const int top = 63 - std::countl_zero(magnitude);
    const int exponent = scale + top;
    if (exponent < -126) return signed_zero(sign);
    if (exponent > 128) return signed_max(sign);
    const std::uint64_t fraction = top >= 23 ? magnitude >> (top - 23) : magnitude << (23 - top);
    return {(sign << 31) | (static_cast<std::uint32_t>(exponent + 127) << 23) |
            (static_cast<std::uint32_t>(fraction) & 0x7FFFFFu)};
}

/// floor(sqrt(n)) for n below 2^52, exact.
constexpr std::uint64_t isqrt(std::uint64_t n) {
    // Newton's iteration from above converges to the floor of the root.
    if (n < 2) return n;
    std::uint64_t x = std::uint64_t{1} << ((64 - std::countl_zero(n) + 1) / 2);
    while (true) {
        const std::uint64_t y = (x + n / x) / 2;
        if (y >= x) return x;
        x = y;
    }
}

}  // namespace native_detail

/// a + b, or a − b when negate_b is true, truncated toward zero.
constexpr NativeFloat native_add(NativeFloat a, NativeFloat b, bool negate_b) {
    using namespace native_detail;
    const std::uint32_t sa = native_sign(a);
    const std::uint32_t sb = native_sign(b) ^ (negate_b ? 1u : 0u);
    const std::uint32_t ea = native_exponent(a);
    const std::uint32_t eb = native_exponent(b);
    if (ea == 0 && eb == 0) return signed_zero(sa & sb);
    if (ea == 0) return {(sb << 31) | (b.bits & NATIVE_MAGNITUDE)};
    if (eb == 0) return a;

    const bool a_large = ea >= eb;
    const NativeFloat large = a_large ? a : b;
    const NativeFloat small = a_large ? b : a;
    const std::uint32_t s_large = a_large ? sa : sb;
    const std::uint32_t s_small = a_large ? sb : sa;
    const std::uint32_t gap = native_exponent(large) - native_exponent(small);
    if (gap >= 25) {
        std::uint32_t magnitude = large.bits & NATIVE_MAGNITUDE;
        // Subtracting less than half a unit truncates the larger magnitude by one step.
        if (s_large != s_small) magnitude -= 1;
        return {(s_large << 31) | magnitude};
    }
    const auto term_large = static_cast<std::int64_t>(std::uint64_t{native_significand(large)} << gap);
    const auto term_small = static_cast<std::int64_t>(native_significand(small));
    const std::int64_t sum = (s_large ? -term_large : term_large) + (s_small ? -term_small : term_small);
    if (sum == 0) return {0};
    const std::uint32_t sign = sum < 0 ? 1u : 0u;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(sum < 0 ? -sum : sum);
    return pack(sign, magnitude, static_cast<int>(native_exponent(small)) - 150);
}

/// a + b.
constexpr NativeFloat native_plus(NativeFloat a, NativeFloat b) { return native_add(a, b, false); }
/// a − b.
constexpr NativeFloat native_minus(NativeFloat a, NativeFloat b) { return native_add(a, b, true); }

/// a × b, truncated toward zero.
constexpr NativeFloat native_mul(NativeFloat a, NativeFloat b) {
    const std::uint32_t sign = native_sign(a) ^ native_sign(b);
    const std::uint32_t ea = native_exponent(a);
    const std::uint32_t eb = native_exponent(b);
    if (ea == 0 || eb == 0) return native_detail::signed_zero(sign);
    const std::uint64_t product = std::uint64_t{native_significand(a)} * native_significand(b);
    return native_detail::pack(sign, product, static_cast<int>(ea + eb) - 300);
}

/// a / b, truncated toward zero; division by zero (0/0 included) gives the signed maximum.
constexpr NativeFloat native_div(NativeFloat a, NativeFloat b) {
    const std::uint32_t sign = native_sign(a) ^ native_sign(b);
    const std::uint32_t ea = native_exponent(a);
    const std::uint32_t eb = native_exponent(b);
    if (eb == 0) return native_detail::signed_max(sign);
    if (ea == 0) return native_detail::signed_zero(sign);
    const std::uint32_t c = (a.bits & 0x7FFFFFu) < (b.bits & 0x7FFFFFu) ? 1u : 0u;
    const int exponent = static_cast<int>(ea) - static_cast<int>(eb) - static_cast<int>(c);
    if (exponent < -126) return native_detail::signed_zero(sign);
    if (exponent > 128) return native_detail::signed_max(sign);
    const std::uint64_t quotient = (std::uint64_t{native_significand(a)} << (23 + c)) / native_significand(b);
    return {(sign << 31) | (static_cast<std::uint32_t>(exponent + 127) << 23) |
            (static_cast<std::uint32_t>(quotient) & 0x7FFFFFu)};
}

/// The square root of |x|, truncated; a zero-exponent word gives its sign alone.
constexpr NativeFloat native_sqrt(NativeFloat x) {
    const std::uint32_t e = native_exponent(x);
    if (e == 0) return {x.bits & NATIVE_SIGN_BIT};
    const int unbiased = static_cast<int>(e) - 127;
    const int odd = unbiased & 1;
    const std::uint64_t n = std::uint64_t{native_significand(x)} << (23 + odd);
    const std::uint64_t root = native_detail::isqrt(n);
    const int half = unbiased >> 1;  // floor division
    return {(static_cast<std::uint32_t>(half + 127) << 23) | (static_cast<std::uint32_t>(root) & 0x7FFFFFu)};
}

/// The value truncated toward zero and saturated to the signed 32-bit range.
constexpr std::int32_t native_f32_to_i32(NativeFloat x) {
    const std::uint32_t e = native_exponent(x);
    const std::uint32_t m = native_significand(x);
    if (e < 127) return 0;
    std::uint32_t magnitude = 0;
    if (e <= 149) {
        magnitude = m >> (150 - e);
    } else if (e >= 158) {
        return native_sign(x) ? INT32_MIN : INT32_MAX;
    } else {
        magnitude = m << (e - 150);  // below 2^31 for e up to 157
    }
    return native_sign(x) ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude);
}

/// The integer as a word, truncated to 24 significant bits.
constexpr NativeFloat native_i32_to_f32(std::int32_t n) {
    if (n == 0) return {0};
    const std::uint32_t sign = n < 0 ? 1u : 0u;
    const std::uint32_t magnitude = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    return native_detail::pack(sign, magnitude, 0);
}

inline constexpr NativeFloat NATIVE_ZERO{0x00000000u};
inline constexpr NativeFloat NATIVE_HALF{0x3F000000u};
inline constexpr NativeFloat NATIVE_ONE{0x3F800000u};
inline constexpr NativeFloat NATIVE_TWO{0x40000000u};

/// The draw alpha on the console's 128 scale from a, and b × 3 (character presentation).
constexpr std::pair<std::uint32_t, NativeFloat> native_fixed_pair(NativeFloat a, NativeFloat b) {
    const std::int32_t n = native_f32_to_i32(native_mul(a, NativeFloat{0x43800000u}));
    const std::uint32_t first = (static_cast<std::uint32_t>(n) + 1u) >> 1;
    return {first, native_plus(b, native_mul(b, NATIVE_TWO))};
}

/// ((a + 1) + 0.5, ((a + 1) × 1000) + 1000).
constexpr std::pair<NativeFloat, NativeFloat> native_shift_scale_pair(NativeFloat a) {
    const NativeFloat b = native_plus(a, NATIVE_ONE);
    constexpr NativeFloat thousand{0x447A0000u};
    return {native_plus(b, NATIVE_HALF), native_plus(native_mul(b, thousand), thousand)};
}

/// Moves value toward target by the fraction rate of the difference; a zero difference leaves it unchanged.
constexpr void native_approach(NativeFloat& value, NativeFloat target, NativeFloat rate) {
    const NativeFloat d = native_minus(target, value);
    if ((d.bits & NATIVE_MAGNITUDE) == 0) return;
    value = native_plus(value, native_mul(d, rate));
}

}  // namespace ostwend::data
