#include "data/native/native_narrow.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

namespace ostwend::data {

NativeFloat native_narrow_toward_zero(double d) {
    const float nearest = static_cast<float>(d);
    std::uint32_t bits = std::bit_cast<std::uint32_t>(nearest);
    // An overflow to infinity steps down to the largest finite value; a NaN or an infinite d compares false.
    if (std::fabs(static_cast<double>(nearest)) > std::fabs(d)) --bits;
    return NativeFloat{bits};
}

double native_widen_flushed(NativeFloat v) {
    if (native_exponent(v) == 0) return 0.0;
    return static_cast<double>(std::bit_cast<float>(v.bits));
}

}  // namespace ostwend::data
