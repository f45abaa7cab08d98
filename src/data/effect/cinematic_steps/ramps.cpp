#include "data/effect/cinematic_steps/ramps.hpp"

namespace ostwend::data {

namespace {

constexpr bool ramps_at_least(NativeFloat a, NativeFloat b) { return !native_less(a, b); }

// One ramp of a scale-and-alpha record; the value is written by the caller.
NativeFloat ramps_advance(NativeFloat value, NativeFloat& speed, NativeFloat target, std::uint32_t& count) {
    NativeFloat v = native_plus(value, speed);
    if (ramp_reached(v, speed, target)) {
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
    const bool passed = native_less(ramp.end, ramp.start) ? native_less(ramp.value, ramp.end)
                                                          : native_less(ramp.end, ramp.value);
    if (!passed) return false;
    ramp.value = ramp.end;
    ramp.active = 0;
    return true;
}

bool ramp_reached(NativeFloat value, NativeFloat speed, NativeFloat target) {
    if (native_less(NATIVE_ZERO, speed)) return ramps_at_least(value, target);
    return ramps_at_least(target, value);
}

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
    move.velocity[3] = native_plus(move.velocity[3], NATIVE_ONE);
    return before;
}

std::optional<ScaleAlphaFrame> scale_alpha_step(ScaleAlpha& record) {
    if (record.ended != 0) return std::nullopt;
    const ScaleAlphaFrame before{record.position, record.scale, record.alpha};
    if (native_exponent(record.scale_speed) != 0) {
        const NativeFloat v = ramps_advance(record.scale[0], record.scale_speed, record.scale_target, record.scale_count);
        record.scale[0] = record.scale[1] = record.scale[2] = v;
    }
    if (native_exponent(record.alpha_speed) != 0)
        record.alpha = ramps_advance(record.alpha, record.alpha_speed, record.alpha_target, record.alpha_count);
    return before;
}

}  // namespace ostwend::data
