/*
 * Advances three kinds of moving record by one step per call: a rising position beside a scalar
 * ramp, a scale that shrinks to zero, and a piece that moves while it fades in. Each step adds a
 * velocity or rate, tests x, y and z against the target and clears the moving byte once all three
 * have arrived. The w lane of the velocity or rate counts the steps. The caller owns the records
 * and must keep them between calls, since all progress lives there.
 */
#include "data/effect/cinematic_steps/motion_ramps.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat MOTION_RAMPS_PULSE_SPEED{0xBE000000u};  // -0.125

bool motion_ramps_at_least(NativeFloat a, NativeFloat b) { return !native_less(a, b); }

// The reaching test of an axis: rising (start below target) reaches at or above it, else at or below.
bool motion_ramps_reached(NativeFloat start, NativeFloat target, NativeFloat p) {
    // Equal start and target take the second branch, so an axis with no distance to go counts as
    // reached while p stays at or below the target.
    return native_less(start, target) ? motion_ramps_at_least(p, target) : motion_ramps_at_least(target, p);
}

// Adds all four lanes, so the step count kept in a velocity's w also runs into the w of the
// position or scale.
void motion_ramps_add(NativeVec4& a, const NativeVec4& b) {
    for (std::size_t i = 0; i < 4; ++i) a[i] = native_plus(a[i], b[i]);
}

// x / 8 by the exponent alone; below exponent 4 nothing is left but the sign.
NativeFloat motion_ramps_eighth(NativeFloat x) {
    // Taking 3 from an exponent of 3 or less would leave a zero exponent or borrow from the sign
    // bit.
    if (native_exponent(x) < 4) return {x.bits & NATIVE_SIGN_BIT};
    // Lowering the exponent by 3 divides by 8: 0x3F800000 (1.0) becomes 0x3E000000 (0.125).
    return {x.bits - (3u << 23)};
}

}  // namespace

bool ramp_step_burst(Ramp& ramp) { return ramp_step(ramp); }

bool motion_ramp_step(MotionRamp& record) {
    const bool ramp_done = ramp_step(record.ramp);
    // Read before the move, so the step that brings the last axis to its target still answers
    // false; true comes on a later call.
    const bool was_moving = record.moving != 0;
    if (was_moving) {
        motion_ramps_add(record.position, record.velocity);
        bool free_axis = false;
        for (std::size_t i = 0; i < 3; ++i) {
            if (motion_ramps_at_least(record.position[i], record.target[i])) record.position[i] = record.target[i];
            else free_axis = true;
        }
        record.moving = free_axis ? 1 : 0;
        record.velocity[3] = native_plus(record.velocity[3], NATIVE_ONE);
    }
    return ramp_done && !was_moving;
}

bool pulse_scale_step(PulseScale& r) {
    r.counter = r.counter >= 60 ? 0 : r.counter + 1;
    if (r.ramp_active) {
        // The ramp's fields are spread over the record, so they are gathered for ramp_step and
        // only the two it changes are copied back.
        Ramp ramp{r.ramp_value, r.ramp_start, r.ramp_end, r.ramp_speed, r.ramp_active};
        (void)ramp_step(ramp);
        r.ramp_value = ramp.value;
        r.ramp_active = ramp.active;
    }
    // A move already under way runs to its end before the pulse is set up, because started is
    // looked at only when the scale is at rest.
    if (r.moving) {
        motion_ramps_add(r.scale, r.rate);
        bool free_axis = false;
        for (std::size_t i = 0; i < 3; ++i) {
            if (motion_ramps_reached(r.start[i], r.target[i], r.scale[i])) r.scale[i] = r.target[i];
            else free_axis = true;
        }
        r.moving = free_axis ? 1 : 0;
        r.rate[3] = native_plus(r.rate[3], NATIVE_ONE);
    } else if (r.started) {
        r.done = 1;
    } else {
        // This step only arms the pulse. From scale 1 the rate is -0.125, so the next eight steps
        // bring the scale to 0, and the ninth finds it at rest and sets done. The ramp ends on
        // that ninth step too, as ramp_step stops only strictly past 0.
        r.ramp_start = NATIVE_ONE;
        r.ramp_end = NATIVE_ZERO;
        r.ramp_value = NATIVE_ONE;
        r.ramp_speed = MOTION_RAMPS_PULSE_SPEED;
        r.ramp_active = 1;
        const NativeFloat s = r.scale[0];
        r.start = {s, s, s, NATIVE_ONE};
        r.target = {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
        const NativeFloat rate = native_negate(motion_ramps_eighth(s));
        for (std::size_t i = 0; i < 3; ++i) r.rate[i] = rate;
        r.scale = r.start;
        r.moving = 1;
        r.started = 1;
    }
    return r.done != 0;
}

// Both step counts are divisors, so the caller must pass non-zero values. Going from 0 to 10 in 5
// steps gives a velocity of 2. The record holds only a view of the model name, whose characters
// must outlive it.
MoveFade move_fade_new(std::uint64_t head, std::string_view model_name, const NativeVec4& start,
                       const NativeVec4& target, NativeFloat move_steps, NativeFloat fade_steps) {
    MoveFade m;
    m.head = head;
    m.model_name = model_name;
    m.position = start;
    m.start = start;
    m.target = target;
    for (std::size_t i = 0; i < 3; ++i) m.velocity[i] = native_div(native_minus(target[i], start[i]), move_steps);
    m.velocity[3] = NATIVE_ZERO;
    // Only w is non-zero, so adding this each step leaves the speed constant and counts steps in
    // the velocity's w.
    m.acceleration = {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
    m.fade = NATIVE_ZERO;
    m.fade_speed = native_div(NATIVE_ONE, fade_steps);
    m.moving = 1;
    m.fading = 1;
    return m;
}

bool move_fade_move_step(MoveFade& m) {
    if (!m.moving) return true;
    motion_ramps_add(m.position, m.velocity);
    bool free_axis = false;
    // Axes are tested but not held here: one that arrives early keeps moving until the other two
    // have arrived as well.
    for (std::size_t i = 0; i < 3; ++i)
        if (!motion_ramps_reached(m.start[i], m.target[i], m.position[i])) free_axis = true;
    m.moving = free_axis ? 1 : 0;
    motion_ramps_add(m.velocity, m.acceleration);
    return false;
}

bool move_fade_fade_step(MoveFade& m) {
    if (!m.fading) return true;
    m.fade = native_plus(m.fade, m.fade_speed);
    // The test is strict: with a speed of 0.25 the fourth step gives exactly 1.0 and goes on, and
    // the fifth ends the fade.
    if (!native_less(NATIVE_ONE, m.fade)) return false;
    m.fade = NATIVE_ONE;
    m.fading = 0;
    return true;
}

}  // namespace ostwend::data
