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

}  // namespace ostwend::data
