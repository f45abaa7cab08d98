/*
 * Runs one step of a cinematic emitter and its elements. Live elements are put out as they stood,
 * then moved and taken through fading in, holding and fading out; after that new elements are
 * spawned into free places, including those freed in this same step. The emitter's own rate,
 * radius and remaining count change last. The random values come from the one draw source passed
 * in, so the order of the draws is part of the result.
 */
#include "data/effect/cinematic/cinematic_emitter.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/native/native_narrow.hpp"

#include <array>

namespace ostwend::data {

namespace {

constexpr std::array<std::uint32_t, 6> EMITTER_DELAYED_CODES{136, 137, 138, 140, 134, 135};

NativeFloat emitter_whole(NativeFloat x) { return native_i32_to_f32(native_f32_to_i32(x)); }

void emitter_update(EmitterElement& e, const CinematicEmitter& emitter) {
    e.position[2] = native_plus(e.position[2], e.speed);
    e.speed = native_plus(e.speed, emitter.acceleration);
    // A decelerating emitter (max not above base) is never floored.
    if (native_less(emitter.base_speed, emitter.max_speed) && native_less(emitter.max_speed, e.speed))
        e.speed = emitter.max_speed;
    switch (e.state) {
        case EMITTER_FADING_IN:
            e.fade = native_plus(e.fade, native_div(NATIVE_ONE, e.fade_in));
            if (native_less(NATIVE_ONE, e.fade)) {
                e.fade = NATIVE_ONE;
                e.state = EMITTER_HOLDING;
            }
            break;
        // The hold has to fall below 0 to end, so a hold of 3 lasts four updates: 2, 1, 0 and then
        // −1, which moves on.
        case EMITTER_HOLDING:
            e.hold = native_minus(e.hold, NATIVE_ONE);
            if (native_less(e.hold, NATIVE_ZERO)) {
                e.hold = NATIVE_ZERO;
                e.state = EMITTER_FADING_OUT;
            }
            break;
        case EMITTER_FADING_OUT:
            e.fade = native_minus(e.fade, native_div(NATIVE_ONE, e.fade_out));
            if (native_less(e.fade, NATIVE_ZERO)) {
                e.fade = NATIVE_ZERO;
                e.state = EMITTER_FREE;
            }
            break;
        default: break;
    }
}

void emitter_spawn(EmitterElement& e, const CinematicEmitter& emitter, const CinematicDraw& draw) {
    const NativeFloat spread = emitter.radius_spread;
    const NativeFloat part = random_fraction(native_minus(NATIVE_ONE, spread), cinematic_draw(draw));
    const NativeFloat v = native_narrow_toward_zero(native_widen_flushed(part) + native_widen_flushed(spread));
    const NativeFloat radius = native_mul(emitter.radius, v);
    const NativeFloat angle = random_angle(cinematic_draw(draw));
    const NativeMat4 turn = vu_rotate_matrix(native_identity_matrix(), 2, angle);
    const NativeVec4 offset = native_vec4_mul_mat4(turn, {radius, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE});
    for (std::size_t i = 0; i < 4; ++i) e.position[i] = native_plus(emitter.centre[i], offset[i]);
    e.speed = native_mul(emitter.base_speed, random_spread(emitter.speed_spread, draw));
    // One factor scales all three durations, so a long-lived element keeps the same proportions as
    // a short-lived one.
    const NativeFloat k = random_spread(emitter.duration_spread, draw);
    e.fade_in = native_mul(emitter_whole(emitter.fade_in), k);
    e.hold = native_mul(emitter_whole(emitter.hold), k);
    e.fade_out = native_mul(emitter_whole(emitter.fade_out), k);
    e.state = EMITTER_FADING_IN;
    // Elements start at full fade, so with a fade-in of 10 the first update reaches 1.1, is cut
    // back to 1 and goes on to holding.
    e.fade = NATIVE_ONE;
}

}  // namespace

std::uint32_t delayed_emitter_code(std::uint8_t variant) {
    if (variant >= EMITTER_DELAYED_CODES.size())
        invariant_failure("internal error: entered unreachable code: delayed owner variant");
    return EMITTER_DELAYED_CODES[variant];
}

void step_cinematic_emitter(CinematicEmitter& emitter, std::uint32_t code, const CinematicDraw& draw,
                            ReturnAddressStore& store, CinematicWorld& world) {
    if (emitter.finished) return;
    store_state(store, 2);
    // Judged on the states at the start of the step, so the emitter finishes in a later step than
    // the one that freed its last element.
    bool all_idle = true;
    for (EmitterElement& e : emitter.elements) {
        if (e.state == EMITTER_FREE) continue;
        world.outputs.emplace_back(EmitterOutput{code, e.position, e.fade, e.tag});
        all_idle = false;
        emitter_update(e, emitter);
    }
    if (emitter.remaining != 0 && emitter.per_step >= 1) {
        // The search goes on from the last place filled, since all places before it are live. When
        // the list is full the rest of the quota is dropped and draws nothing.
        auto next = emitter.elements.begin();
        for (std::int32_t k = 0; k < emitter.per_step; ++k) {
            while (next != emitter.elements.end() && next->state != EMITTER_FREE) ++next;
            if (next == emitter.elements.end()) break;
            emitter_spawn(*next++, emitter, draw);
        }
    }
    // Wrapping like the game's 32-bit registers; a sum of −2^31 stays as it is.
    const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(emitter.per_step) +
                                               static_cast<std::uint32_t>(emitter.per_step_change));
    // A rate below 0 is turned positive: 2 with a change of −3 gives 1, and the next step gives 2
    // again.
    emitter.per_step = sum < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(sum)) : sum;
    // Tested before growing, so the radius may pass its limit once: 95 with limit 100 and growth
    // 10 becomes 105 and stays there.
    if (native_less(emitter.radius, emitter.radius_limit))
        emitter.radius = native_plus(emitter.radius, emitter.radius_growth);
    if (emitter.remaining > 0) --emitter.remaining;
    else if (emitter.remaining == 0 && all_idle) emitter.finished = true;
}

}  // namespace ostwend::data
