#pragma once

// Step functions that cinematic objects run on records inside their program state, once per closed step:
// a scalar ramp, a move held at a limit and a scale-and-alpha ramp. Comparisons read native words as numbers
// (a zero-exponent word is zero).

#include "data/native/native_matrix.hpp"

#include <array>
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

/// A scale that grows by a step quad up to a limit quad, and a fade that runs from its start to its target.
struct ScaleFade {
    NativeVec4 scale{};
    NativeVec4 limit{};
    NativeVec4 step{};
    NativeFloat fade;
    NativeFloat fade_start;
    NativeFloat fade_target;
    NativeFloat fade_delta;
    std::uint8_t fading = 0;
    std::uint8_t growing = 0;
    friend constexpr bool operator==(const ScaleFade&, const ScaleFade&) = default;
};

/// fade += delta while fading; once past the target (strictly, in the direction from start to target) it is
/// the target and fading stops. True when not fading or just stopped.
bool scale_fade_fade_step(ScaleFade& record);
/// The fade step, then while growing the step quad added and x, y and z held at their limits (in the step's
/// direction); growing ends once all three are held. The fade step's answer when it was not growing, else false.
bool scale_fade_grow_step(ScaleFade& record);

/// A delay: steps counted while it runs, its completions, whether it expired (cancelled after the delay).
struct DelayTimer {
    std::int32_t count = 0;
    std::uint32_t completions = 0;
    std::uint8_t expired = 0;
    std::uint8_t running = 0;
    friend constexpr bool operator==(const DelayTimer&, const DelayTimer&) = default;
};

inline constexpr std::uint32_t DELAY_WAITING = 1;
inline constexpr std::uint32_t DELAY_FADING = 2;
inline constexpr std::uint32_t DELAY_FINISHED = 3;

/// The caller's record a delay acts on: a value with its rate, a word cleared when the fade-out starts, a state
/// (1 waiting, 2 fading, 3 finished) and a finished byte.
struct DelayTimerTarget {
    NativeFloat& value;
    NativeFloat& rate;
    std::uint32_t& word;
    std::uint32_t& state;
    std::uint8_t& finished;
};

/// One step; true when the delay of 30 steps has passed and `cancel` is clear. While waiting the count rises and
/// the step that takes it past 60 starts the fade-out (rate −value / 30); the finished state stops the timer.
bool delay_timer_step(DelayTimer& timer, const DelayTimerTarget& target, bool cancel);

/// What a delay reports when it lets its owner run: a kind and four words.
struct DelayTimerReport {
    std::int32_t kind = 0;
    std::array<std::uint32_t, 4> words{};
    friend constexpr bool operator==(const DelayTimerReport&, const DelayTimerReport&) = default;
};

/// delay_timer_step; when it answers true, `out` becomes kind 2 (0 when quiet or while the timer was running)
/// and the words (1 when not quiet and the state was finished, else 0), 0, 0, 0.
bool delay_timer_event(DelayTimer& timer, const DelayTimerTarget& target, bool cancel, bool quiet,
                       DelayTimerReport& out);

}  // namespace ostwend::data
