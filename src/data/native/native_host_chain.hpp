#pragma once

// A chain of native operations carried in host doubles, for formulas whose steps follow each other too closely
// for the word-by-word forms: each value is a single held exactly as a double, every product and sum is
// truncated to a single as it is made, and a value marks itself out of range when an input or any step leaves
// the singles of exponent 1 to 254 (or zero), where the chain stops agreeing with the console. A caller then
// runs the same formula on NativeFloat words. HostUnitValue carries such a chain in host singles instead, under
// a NativeHostUnit.

#include "data/native/native_float.hpp"

#include <bit>
#include <cstdint>
#include <type_traits>

namespace ostwend::data::native_detail {

struct HostChainValue {
    double value = 0.0;
    bool out_of_range = false;
};

/// True for zero and for magnitudes in [2^-126, 2^128).
[[gnu::always_inline]] inline bool host_chain_in_range(double d) {
    const std::uint64_t twice = std::bit_cast<std::uint64_t>(d) << 1;  // the sign dropped
    constexpr std::uint64_t LOW = 0x3810000000000000ull << 1;         // 2^-126
    constexpr std::uint64_t HIGH = 0x47F0000000000000ull << 1;        // 2^128
    return (twice == 0) | (twice - LOW < HIGH - LOW);
}

[[gnu::always_inline]] inline double host_chain_truncated(double d) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(d) & ~std::uint64_t{0x1FFFFFFF});
}

[[gnu::always_inline]] inline HostChainValue host_chain_in(NativeFloat x) {
    const bool ordinary = (x.bits & NATIVE_MAGNITUDE) == 0 || host_normal(x);
    return {ordinary ? host_double(x) : 0.0, !ordinary};
}

[[gnu::always_inline]] inline NativeFloat host_chain_out(HostChainValue v) {
    return {std::bit_cast<std::uint32_t>(static_cast<float>(v.value))};
}

/// The truncated product and sum of two singles held as doubles, whose results the caller knows to be in range.
[[gnu::always_inline]] inline double host_chain_mul(double a, double b) { return host_chain_truncated(a * b); }
[[gnu::always_inline]] inline double host_chain_add(double a, double b) {
    const double sum = a + b;
    // A term that vanishes in the double sum against the other sign takes the truncated result one unit
    // (2^29 in the double's bits) toward zero. The double sum is exact otherwise, or rounds (in either
    // direction, so under a NativeHostUnit too) by less than the unit the truncation drops.
    // Bitwise rather than short-circuit operators keep the chain free of branches.
    const auto step = static_cast<std::uint64_t>((a * b < 0.0) & ((sum == a) | (sum == b)));
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(host_chain_truncated(sum)) - (step << 29));
}

/// True when the word is a signed zero or has an exponent of 80 to 175 (magnitudes in [2^-47, 2^49)). The
/// products of such words then lie in [2^-94, 2^98) and are multiples of 2^-117, so sums of up to four words
/// or products never leave (2^-117, 2^100) unless they are zero: such a formula needs no range check past
/// its words, and it reads the same on a NativeHostUnit (no denormal or saturating value arises).
[[gnu::always_inline]] constexpr bool host_chain_wide(NativeFloat x) {
    return (((x.bits >> 23) & 0xFFu) - 80u < 96u) | ((x.bits << 1) == 0);
}

[[gnu::always_inline]] inline HostChainValue operator*(HostChainValue a, HostChainValue b) {
    const double p = host_chain_mul(a.value, b.value);
    return {p, static_cast<bool>(a.out_of_range | b.out_of_range | !host_chain_in_range(p))};
}

[[gnu::always_inline]] inline HostChainValue operator+(HostChainValue a, HostChainValue b) {
    const double t = host_chain_add(a.value, b.value);
    return {t, static_cast<bool>(a.out_of_range | b.out_of_range | !host_chain_in_range(t))};
}

[[gnu::always_inline]] inline HostChainValue operator-(HostChainValue a) { return {-a.value, a.out_of_range}; }
[[gnu::always_inline]] inline HostChainValue operator-(HostChainValue a, HostChainValue b) { return a + (-b); }

#if defined(__x86_64__)
/// A chain value on the host's single-precision unit, for use inside a NativeHostUnit scope only: the single
/// itself, and whether an input had exponent 255 or a step saturated, where the chain stops agreeing with the
/// console. There is no quotient (one by an infinite input would be a zero in range).
struct HostUnitValue {
    float value = 0.0f;
    bool out_of_range = false;
};

[[gnu::always_inline]] inline HostUnitValue host_unit_in(NativeFloat x) {
    return {std::bit_cast<float>(x.bits), native_exponent(x) == 0xFFu};
}

[[gnu::always_inline]] inline NativeFloat host_unit_out(HostUnitValue v) { return {std::bit_cast<std::uint32_t>(v.value)}; }

template <char Op>
[[gnu::always_inline]] inline HostUnitValue host_unit_step(HostUnitValue a, HostUnitValue b) {
    const float r = host_unit_op<Op>(a.value, b.value);
    return {r, static_cast<bool>(a.out_of_range | b.out_of_range | !host_unit_ordinary(std::bit_cast<std::uint32_t>(r)))};
}

[[gnu::always_inline]] inline HostUnitValue operator*(HostUnitValue a, HostUnitValue b) { return host_unit_step<'*'>(a, b); }
[[gnu::always_inline]] inline HostUnitValue operator+(HostUnitValue a, HostUnitValue b) { return host_unit_step<'+'>(a, b); }
[[gnu::always_inline]] inline HostUnitValue operator-(HostUnitValue a, HostUnitValue b) { return host_unit_step<'-'>(a, b); }
// The sign flip by bits, which no mode touches.
[[gnu::always_inline]] inline HostUnitValue operator-(HostUnitValue a) {
    return {std::bit_cast<float>(std::bit_cast<std::uint32_t>(a.value) ^ NATIVE_SIGN_BIT), a.out_of_range};
}
#endif

/// A constant or input word in the chain's form, or the word itself for the reference rule.
template <typename T>
T host_chain_lift(NativeFloat x) {
    if constexpr (std::is_same_v<T, NativeFloat>) return x;
#if defined(__x86_64__)
    else if constexpr (std::is_same_v<T, HostUnitValue>) return host_unit_in(x);
#endif
    else return host_chain_in(x);
}

}  // namespace ostwend::data::native_detail
