#include "data/effect/fades.hpp"

namespace ostwend::data {

FadeLevel step_fade_level(NativeFloat level, std::uint8_t mode, std::int16_t frames) {
    if (mode != 1 && mode != 2) return {level, mode};
    // Zero frames divide by zero, giving the signed maximum as the step.
    const NativeFloat step = native_div(NATIVE_ONE, native_i32_to_f32(frames));
    if (mode == 1) {
        const NativeFloat next = native_plus(level, step);
        return native_less(NATIVE_ONE, next) ? FadeLevel{NATIVE_ONE, 0} : FadeLevel{next, 1};
    }
    const NativeFloat next = native_minus(level, step);
    return native_less(next, NATIVE_ZERO) ? FadeLevel{NATIVE_ZERO, 0} : FadeLevel{next, 2};
}

std::array<std::uint32_t, 4> fade_colour(NativeFloat fade, const std::array<std::uint32_t, 4>& source, bool shadow) {
    const NativeFloat alpha = native_mul(native_i32_to_f32(static_cast<std::int32_t>(source[3] & 0xFFu)), fade);
    // An unsigned conversion: negative products and those below 1 give 0, saturating at 0xFFFFFFFF.
    std::uint32_t a = 0;
    const std::uint32_t e = native_exponent(alpha);
    if (native_sign(alpha) == 0 && e >= 127) {
        const std::uint32_t m = native_significand(alpha);
        if (e >= 159) a = 0xFFFFFFFFu;
        else if (e <= 150) a = m >> (150 - e);
        else a = m << (e - 150);
    }
    if (shadow) return {16, 16, 16, a};
    return {source[0], source[1], source[2] & 0xFFu, a};
}

}  // namespace ostwend::data
