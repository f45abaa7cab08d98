#pragma once

// The moving members of the cinematic objects' ramps: a position moved toward a target beside a scalar ramp,
// a scale that pulses out to nothing, and a piece that moves to a target while it fades in.

#include "data/effect/cinematic_steps/ramps.hpp"

#include <cstdint>
#include <string_view>

namespace ostwend::data {

/// A burst record's ramp: the same step as ramp_step on a record at another place.
bool ramp_step_burst(Ramp& ramp);

struct MotionRamp {
    NativeVec4 position{};
    NativeVec4 target{};
    NativeVec4 velocity{};
    Ramp ramp{};
    std::uint8_t moving = 0;
    friend constexpr bool operator==(const MotionRamp&, const MotionRamp&) = default;
};

/// The ramp step, then while moving the velocity added and each of x, y and z held at the target once at or
/// above it (the move only rises). True when the ramp is done and the record was not moving at the start.
bool motion_ramp_step(MotionRamp& record);

struct PulseScale {
    NativeVec4 scale{};
    NativeVec4 start{};
    NativeVec4 target{};
    NativeVec4 rate{};
    NativeFloat ramp_value;
    std::uint32_t counter = 0;  // 0..60
    std::uint32_t started = 0;
    NativeFloat ramp_start;
    NativeFloat ramp_end;
    NativeFloat ramp_speed;
    std::uint8_t done = 0;
    std::uint8_t ramp_active = 0;
    std::uint8_t moving = 0;
    friend constexpr bool operator==(const PulseScale&, const PulseScale&) = default;
};

/// One step: the counter, the ramp, and the scale moving to its target; at rest the pulse starts once (the
/// scale shrinks to nothing over 8 steps while the ramp falls from 1 to 0), and on the rest after it done is set.
/// True once done.
bool pulse_scale_step(PulseScale& record);

struct MoveFade {
    std::uint64_t head = 0;  // the caller's, copied unchanged
    NativeVec4 constant{NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
    NativeVec4 position{};
    NativeVec4 start{};
    NativeVec4 target{};
    NativeVec4 velocity{};
    NativeVec4 acceleration{};
    std::string_view model_name;  // such as "CMP_x203a"
    NativeFloat fade;
    NativeFloat fade_speed;
    std::uint8_t unused = 0;
    std::uint8_t moving = 0;
    std::uint8_t fading = 0;
    friend constexpr bool operator==(const MoveFade&, const MoveFade&) = default;
};

/// A piece at start that reaches the target in move_steps steps and fades in over fade_steps.
MoveFade move_fade_new(std::uint64_t head, std::string_view model_name, const NativeVec4& start,
                       const NativeVec4& target, NativeFloat move_steps, NativeFloat fade_steps);
/// True when not moving; else one move (moving ends once x, y and z have all reached the target) and false.
bool move_fade_move_step(MoveFade& record);
/// True when not fading or on the step the fade passes 1.0 (held there); else false.
bool move_fade_fade_step(MoveFade& record);

}  // namespace ostwend::data
