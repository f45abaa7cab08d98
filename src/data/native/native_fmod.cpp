#include "data/native/native_fmod.hpp"

#include <cstdint>

namespace ostwend::data {

NativeFloat native_fmod(NativeFloat a, NativeFloat b) {
    if (native_exponent(b) == 0) return NativeFloat{NATIVE_MAGNITUDE};
    const std::uint32_t sign = a.bits & NATIVE_SIGN_BIT;
    const std::uint32_t ma = native_magnitude_bits(a);
    const std::uint32_t mb = native_magnitude_bits(b);
    if (native_exponent(a) == 0 || ma < mb) return a;
    if (ma == mb) return NativeFloat{sign};

    // Long division of the significands, one exponent step at a time; only the remainder is kept.
    int exponent = static_cast<int>(native_exponent(a));
    const int divisor_exponent = static_cast<int>(native_exponent(b));
    std::int64_t rest = native_significand(a);
    const std::int64_t divisor = native_significand(b);
    for (int n = exponent - divisor_exponent; n > 0; --n) {
        const std::int64_t difference = rest - divisor;
        if (difference == 0) return NativeFloat{sign};
        rest = difference < 0 ? rest + rest : difference + difference;
    }
    if (rest - divisor >= 0) rest -= divisor;
    if (rest == 0) return NativeFloat{sign};
    exponent = divisor_exponent;
    while (rest < 0x800000) {
        rest += rest;
        --exponent;
    }
    if (exponent >= 1)
        return NativeFloat{sign | static_cast<std::uint32_t>(exponent) << 23 |
                           (static_cast<std::uint32_t>(rest) & 0x7FFFFFu)};
    // Below the normal range the significand is shifted into the low bits under a zero exponent.
    const int shift = 1 - exponent;
    return NativeFloat{sign | (shift < 32 ? static_cast<std::uint32_t>(rest) >> shift : 0u)};
}

}  // namespace ostwend::data
