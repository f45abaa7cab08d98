#pragma once

// Step functions that cinematic objects run on records inside their program state, once per closed step:
// a scalar ramp, a move held at a limit and a scale-and-alpha ramp. Comparisons read native words as numbers
// (a zero-exponent word is zero).

#include "data/native/native_matrix.hpp"

#include <cstdint>
#include <optional>

namespace ostwend::data {

struct Ramp {
    NativeFloat value;
    NativeFloat start;
    NativeFloat end;
    NativeFloat speed;
    std::uint8_t active = 0;
    friend constexpr bool operator==(const Ramp&, const Ramp&) = default;
};

/// value += speed; once past end (in the direction from start to end, strictly) it becomes end and stops.
/// True when inactive or just stopped.
bool ramp_step(Ramp& ramp);

/// Whether value has reached target in the direction of speed (speed > 0: value >= target; else <=).
bool ramp_reached(NativeFloat value, NativeFloat speed, NativeFloat target);

/// A quad moved by a velocity while moving, each of x, y and z held at the limit once it reaches it.
struct LimitMove {
    NativeVec4 position{};
    NativeVec4 velocity{};
    NativeFloat limit;
    std::uint8_t moving = 0;
    friend constexpr bool operator==(const LimitMove&, const LimitMove&) = default;
};

/// The position before the step; moving stops once x, y and z are all held.
NativeVec4 limit_move_step(LimitMove& move);

/// A scale that grows (or shrinks) by a rate and a fade that rises by a fifteenth (or falls by a tenth).
struct GrowFade {
    NativeVec4 scale{};
    NativeVec4 rate{};
    NativeFloat fade;
    std::uint8_t growing = 0;
    std::uint8_t fading = 0;
    std::uint8_t shrinking = 0;
    friend constexpr bool operator==(const GrowFade&, const GrowFade&) = default;
};

/// Growing: x, y and z held at 5.0 from below; shrinking: held at 0 from above. True once at rest: neither
/// fading nor growing, or the fade just complete while not growing.
bool grow_fade_step(GrowFade& record);

/// A marker's position, uniform scale and alpha, the scale and alpha each ramping toward a target.
struct ScaleAlpha {
    NativeVec4 position{};
    NativeVec4 scale{};
    NativeFloat alpha;
    NativeFloat scale_speed;
    NativeFloat scale_target;
    NativeFloat alpha_speed;
    NativeFloat alpha_target;
    std::uint32_t alpha_count = 0;
    std::uint32_t scale_count = 0;
    std::uint8_t ended = 0;
    friend constexpr bool operator==(const ScaleAlpha&, const ScaleAlpha&) = default;
};

struct ScaleAlphaFrame {
    NativeVec4 position{};
    NativeVec4 scale{};
    NativeFloat alpha;
    friend constexpr bool operator==(const ScaleAlphaFrame&, const ScaleAlphaFrame&) = default;
};

/// None once ended; otherwise the values of before the step, after which each ramp with a non-zero speed moves
/// (reaching its target sets it, zeroes the speed and counts one completion).
std::optional<ScaleAlphaFrame> scale_alpha_step(ScaleAlpha& record);

}  // namespace ostwend::data
