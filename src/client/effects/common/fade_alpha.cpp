/*
 * Maps a fade percentage to an alpha byte; 50 gives 63.
 */
#include "client/effects/common/fade_alpha.hpp"

#include <algorithm>

namespace ostwend::client {

std::uint8_t fade_percent_alpha(data::NativeFloat percent) {
    constexpr data::NativeFloat hundred{0x42C80000u};
    constexpr data::NativeFloat per_percent{0x3FA33333u};  // 1.275, the console's word just below it
    const std::int32_t a = data::native_f32_to_i32(data::native_mul(data::native_minus(hundred, percent), per_percent));
    // Clamped before narrowing, so 150 percent (-63) becomes 0 instead of wrapping.
    return static_cast<std::uint8_t>(std::clamp(a, 0, 255));
}

std::optional<FadeAlpha> fade_alpha_from_percent(data::NativeFloat p, std::uint8_t second) {
    // Zero is told by its exponent alone; the caller then gets no blend rather than alpha 127.
    if (data::native_exponent(p) == 0) return std::nullopt;
    return FadeAlpha{.alpha = fade_percent_alpha(p), .second = second};
}

}  // namespace ostwend::client
