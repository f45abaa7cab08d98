/*
 * Steps one clip-driven object in the order clock, growth, fade, output, so the call that ends the
 * clip still emits a last output.
 */
#include "data/effect/cinematic/fading_object.hpp"

namespace ostwend::data {

namespace {

constexpr NativeFloat FADING_MINUS_THIRTIETH{0xBD088888u};  // −1/30, truncated

}  // namespace

void step_fading_object(AnimatedObject& object, const CinematicClip* clip, ReturnAddressStore& store,
                        std::vector<CinematicOutput>& outputs) {
    if (object.finished) return;
    object.finished = advance_animation_clock(object.clock, clip);
    const NativeVec4 growth = limit_move_step(object.growing);
    NativeFloat fade = NATIVE_ONE;
    if (object.fade_mode != ANIMATED_FADE_FIXED) {
        fade = object.fade;
        if (object.fade_mode == ANIMATED_FADE_FADING) {
            object.fade = native_plus(object.fade, FADING_MINUS_THIRTIETH);
            // A fade of exactly 0 goes on fading; only a value below zero is pinned to 0 and put
            // on hold, which repeats that 0 in later outputs until the clock finishes.
            if (native_less(object.fade, NATIVE_ZERO)) {
                object.fade = NATIVE_ZERO;
                object.fade_mode = ANIMATED_FADE_HOLD;
            }
        }
    }
    outputs.emplace_back(AnimatedOutput{object.code, fade, object.clock, object.first, object.second, growth});
    store_state(store, 1);
}

}  // namespace ostwend::data
