/*
 * Advances the ramp, move, fade and delay records of cinematic objects, one step per call. Most
 * steps share one pattern: add a speed, compare with an end value, hold the value there and mark
 * that part as stopped. Scalar ramps and fades with an active byte stop strictly past their end,
 * while held axes and the scale-and-alpha ramps stop on reaching it. Progress lives in the
 * caller's records, and the delay timer also reads and writes fields of a second record through
 * references.
 */
#include "data/effect/cinematic_steps/ramps.hpp"

namespace ostwend::data {

namespace {

constexpr bool ramps_at_least(NativeFloat a, NativeFloat b) { return !native_less(a, b); }

// One ramp of a scale-and-alpha record; the value is written by the caller.
NativeFloat ramps_advance(NativeFloat value, NativeFloat& speed, NativeFloat target, std::uint32_t& count) {
    NativeFloat v = native_plus(value, speed);
    if (ramp_reached(v, speed, target)) {
        // A zero speed makes scale_alpha_step skip this ramp from now on, so one arrival is
        // counted once until a new speed is set.
        speed = NATIVE_ZERO;
        ++count;
        v = target;
    }
    return v;
}

}  // namespace

bool ramp_step(Ramp& ramp) {
    if (ramp.active == 0) return true;
    ramp.value = native_plus(ramp.value, ramp.speed);
    // From 0 to 1 at speed 0.5 the values are 0.5, 1.0 and 1.5; only the third is past the end,
    // and it is pulled back to 1.0. Equal start and end take the rising test.
    const bool passed = native_less(ramp.end, ramp.start) ? native_less(ramp.value, ramp.end)
                                                          : native_less(ramp.end, ramp.value);
    if (!passed) return false;
    ramp.value = ramp.end;
    ramp.active = 0;
    return true;
}

bool ramp_reached(NativeFloat value, NativeFloat speed, NativeFloat target) {
    // A zero speed falls to the second test, so a value that does not move counts as reached when
    // it is at or below the target.
    if (native_less(NATIVE_ZERO, speed)) return ramps_at_least(value, target);
    return ramps_at_least(target, value);
}

// One limit serves all three axes and is approached from below; an axis that starts above it is
// set to the limit on the first moving step.
NativeVec4 limit_move_step(LimitMove& move) {
    const NativeVec4 before = move.position;
    if (move.moving == 0) return before;
    for (std::size_t i = 0; i < 4; ++i) move.position[i] = native_plus(move.position[i], move.velocity[i]);
    bool free_axis = false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (ramps_at_least(move.position[i], move.limit)) move.position[i] = move.limit;
        else free_axis = true;
    }
    move.moving = free_axis ? 1 : 0;
    // Raised after the move, so the position's w receives the count from before this step.
    move.velocity[3] = native_plus(move.velocity[3], NATIVE_ONE);
    return before;
}

// The shrinking byte picks the bounds and the fade's direction but not the sign of the rate, so
// the caller must supply a negative rate for shrinking.
bool grow_fade_step(GrowFade& record) {
    constexpr NativeFloat fade_in{0x3D888888u};   // a fifteenth, truncated
    constexpr NativeFloat fade_out{0xBDCCCCCCu};  // −0.099999994
    constexpr NativeFloat largest{0x40A00000u};   // 5.0
    const bool shrinking = record.shrinking != 0;
    bool result = true;
    if (record.fading != 0) {
        result = false;
        record.fade = native_plus(record.fade, shrinking ? fade_out : fade_in);
        if (shrinking ? native_less(record.fade, NATIVE_ZERO) : native_less(NATIVE_ONE, record.fade)) {
            record.fade = shrinking ? NATIVE_ZERO : NATIVE_ONE;
            record.fading = 0;
            result = true;
        }
    }
    // From here on the answer is false even if the fade or the growth ends in this very step; a
    // caller that waits for true needs at least one more call.
    if (record.growing == 0) return result;
    for (std::size_t i = 0; i < 4; ++i) record.scale[i] = native_plus(record.scale[i], record.rate[i]);
    bool free_axis = false;
    for (std::size_t i = 0; i < 3; ++i) {
        NativeFloat& v = record.scale[i];
        // A growing axis at 4.5 with rate 1 comes to 5.5 and is set to 5.0; a shrinking one at 0.5
        // with rate -1 comes to -0.5 and is set to 0.
        const bool held = shrinking ? ramps_at_least(NATIVE_ZERO, v) : ramps_at_least(v, largest);
        if (held) v = shrinking ? NATIVE_ZERO : largest;
        else free_axis = true;
    }
    record.growing = free_axis ? 1 : 0;
    record.rate[3] = native_plus(record.rate[3], NATIVE_ONE);
    return false;
}

std::optional<ScaleAlphaFrame> scale_alpha_step(ScaleAlpha& record) {
    if (record.ended != 0) return std::nullopt;
    // Copied before the ramps run, so the first call hands back the starting values.
    const ScaleAlphaFrame before{record.position, record.scale, record.alpha};
    if (native_exponent(record.scale_speed) != 0) {
        // Only x is ramped and then copied to y and z, which keeps the scale uniform. From 1 at
        // speed 0.5 toward 2, the second step reaches the target and stops.
        const NativeFloat v = ramps_advance(record.scale[0], record.scale_speed, record.scale_target, record.scale_count);
        record.scale[0] = record.scale[1] = record.scale[2] = v;
    }
    if (native_exponent(record.alpha_speed) != 0)
        record.alpha = ramps_advance(record.alpha, record.alpha_speed, record.alpha_target, record.alpha_count);
    return before;
}

bool scale_fade_fade_step(ScaleFade& record) {
    if (record.fading == 0) return true;
    record.fade = native_plus(record.fade, record.fade_delta);
    const bool passed = native_less(record.fade_target, record.fade_start) ? native_less(record.fade, record.fade_target)
                                                                           : native_less(record.fade_target, record.fade);
    if (!passed) return false;
    record.fade = record.fade_target;
    record.fading = 0;
    return true;
}

bool scale_fade_grow_step(ScaleFade& record) {
    // The fade advances first and on every call, whether or not the scale is growing. If it ends
    // during growth that answer is dropped, but later calls get true again because the fade is
    // then at rest.
    const bool faded = scale_fade_fade_step(record);
    if (record.growing == 0) return faded;
    for (std::size_t i = 0; i < 4; ++i) record.scale[i] = native_plus(record.scale[i], record.step[i]);
    bool free_axis = false;
    for (std::size_t i = 0; i < 3; ++i) {
        // Each axis takes its direction from its own step, so one may grow while another shrinks.
        if (ramp_reached(record.scale[i], record.step[i], record.limit[i])) record.scale[i] = record.limit[i];
        else free_axis = true;
    }
    record.growing = free_axis ? 1 : 0;
    for (std::size_t i = 0; i < 3; ++i) record.step[i] = native_plus(record.step[i], NATIVE_ZERO);
    record.step[3] = native_plus(record.step[3], NATIVE_ONE);
    return false;
}

bool delay_timer_step(DelayTimer& timer, const DelayTimerTarget& target, bool cancel) {
    constexpr NativeFloat thirty{0x41F00000u};
    if (timer.running != 0 && target.state == DELAY_WAITING) {
        // The old count is compared, so starting from 0 it is the 61st waiting step that starts
        // the fade-out. The answer below uses the raised count and can be true from the 30th step.
        if (timer.count++ == 60) {
            target.word = 0;
            // Only the rate is set here, not the value: 1.0 gets a rate of -1/30, and a value of
            // zero or less gets rate 0.
            target.rate = native_less(NATIVE_ZERO, target.value) ? native_negate(native_div(target.value, thirty))
                                                                 : NATIVE_ZERO;
            target.state = DELAY_FADING;
        }
        return timer.count >= 30 && !cancel;
    }
    // The count stands still while the target is fading, so the answer now changes only with
    // cancel.
    if (timer.running != 0 && target.state != DELAY_FINISHED) return timer.count >= 30 && !cancel;
    // Reached only in the finished state. Clearing running makes the completion count once, and
    // the code then goes on to the cancel test in the same call.
    if (timer.running != 0) {
        target.finished = 1;
        timer.running = 0;
        ++timer.completions;
    }
    if (cancel && timer.count >= 30) {
        timer.expired = 1;
        return false;
    }
    return timer.count >= 30;
}

bool delay_timer_event(DelayTimer& timer, const DelayTimerTarget& target, bool cancel, bool quiet,
                       DelayTimerReport& out) {
    // Taken before the step, which may clear running: the call that finishes the timer still
    // reports kind 0, and later calls report kind 2 unless quiet.
    const bool was_running = timer.running != 0;
    const bool was_finished = target.state == DELAY_FINISHED;
    if (!delay_timer_step(timer, target, cancel)) return false;
    out.kind = !quiet && !was_running ? 2 : 0;
    out.words = {!quiet && was_finished ? 1u : 0u, 0, 0, 0};
    return true;
}

}  // namespace ostwend::data
