#pragma once

// Host float to integer without undefined behaviour: NaN gives 0, values beyond the range its nearest end.

#include <cmath>
#include <cstdint>
#include <limits>

namespace ostwend::data {

/// x truncated toward zero and clamped to the i32 range; NaN gives 0.
constexpr std::int32_t saturating_f32_to_i32(float x) {
    if (x != x) return 0;
    // 2147483520 is the largest float below 2^31; anything above it is at least 2^31.
    if (x > 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    if (x < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(x);
}

}  // namespace ostwend::data
