/*
 * Advances one collectible per call: the fade first, then heading and bounce by the player's
 * distance, then the sway, and last the mode, which runs from idle through collected and vanishing
 * to gone. All state lives in CollectibleMotion, where angles are radians, while turning is
 * computed in 16-bit units that wrap. The bounce and the vanishing both write the scale, and the
 * mode step comes last so that the vanishing wins. Bounce draws come before sway draws, and how
 * many are made depends on the branches taken.
 */
#include "data/field/field_collectibles.hpp"

#include "data/effect/fades.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_trig.hpp"

#include <algorithm>

namespace ostwend::data {
namespace {

constexpr NativeFloat COLLECTIBLE_NEAR_RANGE{0x447A0000};    // 1000.0
constexpr NativeFloat COLLECTIBLE_STOP{0x3C23D70A};          // 0.01
constexpr NativeFloat COLLECTIBLE_NEAR_AMPLITUDE{0x3E99999A};  // 0.3
constexpr NativeFloat COLLECTIBLE_FAR_AMPLITUDE{0x3E4CCCCD};   // 0.2
constexpr NativeFloat COLLECTIBLE_TWO_PI{0x40C90FDB};
constexpr NativeFloat COLLECTIBLE_PI{0x40490FDB};
constexpr NativeFloat COLLECTIBLE_MINUS_PI{0xC0490FDB};
constexpr NativeFloat COLLECTIBLE_VANISH_BASE{0x3F000000};   // 0.5
constexpr NativeFloat COLLECTIBLE_VANISH_GROWTH{0x3CA3D70A};  // 0.02
constexpr NativeFloat COLLECTIBLE_VANISH_WOBBLE{0x3C23D70A};  // 0.01
constexpr std::uint32_t COLLECTIBLE_QUARTER_PI_SIGNIFICAND = 0xC90FDB;  // pi/4 = this × 2^-24
constexpr std::int32_t COLLECTIBLE_SPIN_STEP = 0x2345;
constexpr std::int16_t COLLECTIBLE_FADE_FRAMES = 30;

// Velocities under 0.01 radians, about 104 of the 65536 angle units, count as stopped.
bool collectible_is_zero_or_small(NativeFloat x) {
    return native_exponent(x) == 0 || native_less(native_abs(x), COLLECTIBLE_STOP);
}

// y / 2^31 × pi/4 in double precision, narrowed toward zero. The double product is truncated like every
// software-double result, so the whole is the exact product truncated to single precision.
NativeFloat collectible_sway_target(std::uint32_t draw) {
    const auto y = static_cast<std::int32_t>(draw);
    if (y == 0) return NATIVE_ZERO;
    // Negating as unsigned keeps the draw 0x80000000 valid: its magnitude is 2^31 and the result
    // exactly -pi/4. The product stays below 2^55, so it fits 64 bits, and the exponent -55 joins
    // the 2^-31 of the draw with the 2^-24 of the constant.
    const std::uint64_t magnitude = std::uint64_t{y < 0 ? 0u - draw : draw} * COLLECTIBLE_QUARTER_PI_SIGNIFICAND;
    return native_detail::pack(y < 0 ? 1u : 0u, magnitude, -55);
}

// The phase counts down from n to 0 over `steps` updates, one full sine swing per unit. With n =
// 3, amplitude 0.3 and 30 steps, the phase starts at 3 and drops by 0.1, and the stored amplitude
// 0.1 times the phase makes the swings shrink from 0.3 to nothing. With n = 0 the phase stays 0,
// so no bounce runs and the huge amplitude is not applied.
void collectible_start_bounce(CollectibleMotion& m, std::uint32_t n, NativeFloat amplitude, std::int32_t steps) {
    const NativeFloat count = native_i32_to_f32(static_cast<std::int32_t>(n));
    m.bounce_phase = count;
    m.bounce_amplitude = native_div(amplitude, count);  // n = 0 divides by zero: the signed maximum
    m.bounce_step = native_div(count, native_i32_to_f32(steps));
}

void collectible_advance_bounce(CollectibleMotion& m) {
    // The test comes before the step, so a last step that lands slightly below zero is caught by
    // the next call. That call only clears the phase and leaves the scale as it was; a new bounce
    // can start one update later.
    if (native_exponent(m.bounce_phase) == 0 || native_less(m.bounce_phase, COLLECTIBLE_STOP)) {
        m.bounce_phase = NATIVE_ZERO;
        return;
    }
    m.bounce_phase = native_minus(m.bounce_phase, m.bounce_step);
    const NativeFloat t = m.bounce_phase;
    const NativeFloat sine = native_sin_cos(native_mul(t, COLLECTIBLE_TWO_PI)).sin;
    m.scale = native_plus(NATIVE_ONE, native_mul(native_mul(t, sine), m.bounce_amplitude));
}

// Starting a sway takes two draws when near; when far, one draw decides with a chance of one in
// four and two more follow. A running sway draws nothing. The starting call only sets velocities,
// and movement begins with the next call.
void collectible_sway(CollectibleMotion& m, bool near, Mt19937& stream) {
    if (!m.sway_active) {
        if (near) {
            m.sway_return_divisor = 48;
            m.sway_decay_divisor = 76;
        } else {
            if ((mt19937_next_u32(stream) & 3u) != 0) return;
            m.sway_return_divisor = 128;
            m.sway_decay_divisor = 256;
        }
        m.sway_active = true;
        const NativeFloat target_a = collectible_sway_target(mt19937_next_u32(stream));
        m.sway_a_velocity = angle16_to_radians(collectible_turn_step(m.sway_a, target_a, m.sway_decay_divisor));
        const NativeFloat target_b = collectible_sway_target(mt19937_next_u32(stream));
        m.sway_b_velocity = angle16_to_radians(collectible_turn_step(m.sway_b, target_b, m.sway_decay_divisor));
        return;
    }
    const NativeFloat v = m.sway_b_velocity;
    if (collectible_is_zero_or_small(v)) {
        // Once the velocity has died down, b is sent back toward zero. Near, the new velocity is a
        // third of the offset and then loses about a fifth per step, enough to carry b past zero,
        // so it swings back and forth with shrinking reach. The sway ends when even this velocity
        // is under 0.01, which near means an offset below about 0.03.
        m.sway_b_velocity = angle16_to_radians(collectible_turn_step(m.sway_b, NATIVE_ZERO, m.sway_return_divisor));
        if (collectible_is_zero_or_small(m.sway_b_velocity)) {
            m.sway_a = m.sway_b = m.sway_a_velocity = m.sway_b_velocity = NATIVE_ZERO;
            m.sway_active = false;
        }
        return;
    }
    // A zero sum fails both range tests, which is the console's skip of a zero result.
    NativeFloat b = native_plus(m.sway_b, v);
    if (native_less(COLLECTIBLE_PI, b)) b = native_minus(b, COLLECTIBLE_TWO_PI);
    if (native_less(b, COLLECTIBLE_MINUS_PI)) b = native_plus(b, COLLECTIBLE_TWO_PI);
    m.sway_b = b;
    // The velocity itself is turned toward zero like an angle, losing 16 / divisor of its size per
    // step: a sixteenth with 256. The starting velocity is the same fraction of the way to the
    // target, so the steps add up to nearly the whole way.
    m.sway_b_velocity =
        angle16_to_radians(radians_to_angle16(v) + collectible_turn_step(v, NATIVE_ZERO, m.sway_decay_divisor));
}

void collectible_raise(CollectibleEvents& events, std::uint8_t code, std::uint8_t payload = 0) {
    // There is no bounds check: the three slots suffice because one update can raise an arrival, a
    // near bounce and one event from the mode switch. Another event on the same path needs a
    // larger array.
    events.items[events.count++] = {code, payload};
}

}  // namespace

NativeFloat turn_angle_toward(NativeFloat current, NativeFloat target, std::int32_t divisor) {
    return angle16_to_radians(radians_to_angle16(current) + collectible_turn_step(current, target, divisor));
}

std::int32_t collectible_turn_step(NativeFloat current, NativeFloat target, std::int32_t divisor) {
    const auto a = static_cast<std::uint16_t>(radians_to_angle16(current));
    const auto b = static_cast<std::uint16_t>(radians_to_angle16(target));
    if (a == b) return 0;
    // The 16-bit difference picks the shorter way round, and an exact half turn goes the positive
    // way. From 0xFF00 to 0x0100 it is 0x200; times 16 and divided by 128 that gives a step of 64,
    // an eighth of the way.
    const std::uint32_t u = static_cast<std::uint16_t>(b - a);
    const bool positive = u <= 0x8000u;
    const auto m = static_cast<std::int32_t>((positive ? u : 0x10000u - u) * 16u);
    // A zero divisor (never passed by the game) takes the largest step instead of dividing by zero.
    const std::int32_t s = divisor == 0 ? 0x6000 : std::min(std::max(m / divisor, 1), 0x6000);
    return positive ? s : -s;
}

CollectibleEvents update_field_collectibles(CollectibleMotion& m, std::uint8_t kind, NativeFloat distance,
                                            NativeFloat bearing, Mt19937& stream) {
    CollectibleEvents events;
    if (m.mode == COLLECTIBLE_GONE) return events;
    // The fade is stepped before the distance check, so it goes on while a distant collectible is
    // otherwise frozen.
    const FadeLevel fade = step_fade_level(m.fade_level, m.fade_mode, COLLECTIBLE_FADE_FRAMES);
    m.fade_level = fade.level;
    m.fade_mode = fade.mode;
    // A distance of exactly 10000 passes, so a collectible without a player still runs the far
    // branch.
    if (native_less(COLLECTIBLE_NO_PLAYER_DISTANCE, distance)) return events;

    const bool near = native_exponent(distance) == 0 || !native_less(COLLECTIBLE_NEAR_RANGE, distance);
    if (near) {
        if (!m.near) {
            // Ending the far sway and bounce here lets the near versions start in this same
            // update, with their own divisors and amplitude.
            m.sway_active = false;
            m.bounce_phase = NATIVE_ZERO;
            collectible_raise(events, COLLECTIBLE_PLAYER_ARRIVED, static_cast<std::uint8_t>(kind - 22));
        }
        m.heading = turn_angle_toward(m.heading, bearing, 128);
        m.near = true;
        if (m.bounce_phase.bits == 0) {
            // The event precedes the draw, so it is raised even when the draw is 0 and no bounce
            // starts; the next near update then tries again.
            if (m.mode != COLLECTIBLE_VANISHING) collectible_raise(events, COLLECTIBLE_NEAR_BOUNCE);
            collectible_start_bounce(m, mt19937_next_u32(stream) & 7u, COLLECTIBLE_NEAR_AMPLITUDE, 30);
        } else {
            collectible_advance_bounce(m);
        }
    } else {
        m.heading = turn_angle_toward(m.heading, m.rest_heading, 128);
        // Flipping the top bit adds half a turn. Both turns act on the same heading one after the
        // other, so it settles between the rest heading and the direction away from the player,
        // slightly nearer the latter.
        const NativeFloat away = angle16_to_radians(radians_to_angle16(bearing) ^ 0x8000);
        m.heading = turn_angle_toward(m.heading, away, 128);
        m.near = false;
        if (m.bounce_phase.bits == 0) {
            // The second draw is made only if the first succeeds, and it may itself be 0 and start
            // nothing.
            if ((mt19937_next_u32(stream) & 3u) == 0)
                collectible_start_bounce(m, mt19937_next_u32(stream) & 3u, COLLECTIBLE_FAR_AMPLITUDE, 90);
        } else {
            collectible_advance_bounce(m);
        }
    }
    collectible_sway(m, near, stream);

    // The cases test the count from before the increment, so a mode that resets the counter to 0
    // sees u = 0 on its first update. The unsigned addition wraps instead of overflowing during a
    // long idle.
    const auto u = static_cast<std::uint32_t>(m.step_counter);
    m.step_counter = static_cast<std::int32_t>(u + 1u);
    switch (m.mode) {
    case COLLECTIBLE_IDLE:
        if (m.collect_requested) {
            m.collect_requested = false;
            m.mode = COLLECTIBLE_COLLECTED;
            m.step_counter = 0;
        }
        break;
    case COLLECTIBLE_COLLECTED:
        if (u == 0) collectible_raise(events, COLLECTIBLE_WAITING);
        if (u == 20) {
            m.mode = COLLECTIBLE_VANISHING;
            m.step_counter = 0;
        }
        break;
    case COLLECTIBLE_VANISHING: {
        // The fade requested at u = 0 is first stepped at u = 1, so it has had its 30 steps when u
        // reaches 30.
        if (u == 30) {
            m.mode = COLLECTIBLE_GONE;
            break;
        }
        std::int32_t spin = COLLECTIBLE_SPIN_STEP;
        if (u == 0) {
            collectible_raise(events, COLLECTIBLE_VANISH_STARTED);
            m.fade_mode = 2;
        } else {
            spin = m.spin_phase + COLLECTIBLE_SPIN_STEP;
        }
        // Sway and bounce are stopped on each vanishing update, yet the code above starts them
        // again on the next one, so a near collectible keeps taking three draws per update while
        // it vanishes.
        m.sway_active = false;
        m.bounce_phase = NATIVE_ZERO;
        // The cast wraps the angle: the fourth update reaches 36116, stored as -29420.
        m.spin_phase = static_cast<std::int16_t>(spin);
        const NativeFloat c = native_i32_to_f32(static_cast<std::int32_t>(u + 1u));
        const NativeFloat s = angle16_sin_cos(m.spin_phase).sin;
        // The scale drops to about 0.52 at first, then grows to about 1.1 at c = 30, with a wobble
        // that widens from 0.01 to 0.3.
        m.scale = native_plus(native_plus(COLLECTIBLE_VANISH_BASE, native_mul(c, COLLECTIBLE_VANISH_GROWTH)),
                              native_mul(s, native_mul(c, COLLECTIBLE_VANISH_WOBBLE)));
        break;
    }
    default:
        break;
    }
    return events;
}

}  // namespace ostwend::data
