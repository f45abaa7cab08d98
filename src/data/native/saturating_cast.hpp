#pragma once

// Host float to integer without the undefined cases of a plain cast: NaN gives 0, values beyond the target's
// range give its nearest end, everything else is truncated toward zero.

#include <cmath>
#include <concepts>
#include <limits>

namespace ostwend::data {

/// x truncated toward zero and held to Int's range; NaN gives 0.
template <std::integral Int>
inline Int saturating_cast(float x) {
    if (std::isnan(x)) return 0;
    constexpr double lowest = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double highest = static_cast<double>(std::numeric_limits<Int>::max());
    const double d = static_cast<double>(x);
    if (d <= lowest) return std::numeric_limits<Int>::min();
    if (d >= highest) return std::numeric_limits<Int>::max();
    return static_cast<Int>(d);
}

}  // namespace ostwend::data
