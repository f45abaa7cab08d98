/*
 * Turns one stick reading into a movement step. The magnitude passes a dead zone and a start-up
 * ramp, then a lock that forms after sixty steady steps and goes on supplying its own value and
 * direction when the stick is let go. The result sets the speed and flags unless the motion state
 * blocks it, and the camera's yaw turns the chosen direction into heading and velocity. The ramp,
 * hold count and lock live in StickLock, which must persist from step to step.
 */
#include "data/field/stick_movement.hpp"

#include <cstdlib>

#include "data/native/native_angle.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_trig.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat STICK_ZERO{0};
constexpr NativeFloat STICK_20{0x41A00000u};
constexpr NativeFloat STICK_50{0x42480000u};
constexpr NativeFloat STICK_100{0x42C80000u};
constexpr NativeFloat STICK_140{0x430C0000u};
constexpr NativeFloat STICK_230{0x43660000u};
constexpr NativeFloat STICK_255{0x437F0000u};
constexpr NativeFloat STICK_WALK_CAP{0x3FA66666u};  // 1.3
constexpr NativeFloat STICK_WALK_SCALE{0x40466666u};  // 3.1
constexpr std::int32_t STICK_TURN_LIMIT = 999;

bool stick_is_zero(NativeFloat x) { return native_exponent(x) == 0; }

// The cast wraps the angle into one signed turn: a direction of 3π/2 makes about 81920 units with
// π added, 49152 after the subtraction and −16384 after the cast.
std::int16_t stick_angle16(NativeFloat radians) {
    return static_cast<std::int16_t>(radians_to_angle16(native_plus(NATIVE_PI, radians)) - 32768);
}

std::int32_t stick_gap(std::int16_t p, std::int16_t q) {
    const std::int32_t r = std::abs(std::int32_t{p} - std::int32_t{q});
    // Differences past a half turn fold back: 32000 against −32000 is 64000 apart and gives 65534
    // − 64000 = 1534.
    return r < 0x7FFF ? r : 0xFFFE - r;
}

// One read of the magnitude through the dead zone and the ramp.
NativeFloat stick_read(std::uint8_t c, std::uint8_t hold_off, std::int16_t& ramp) {
    if (c < 64) {
        ramp = 0;
        return STICK_ZERO;
    }
    // From 64 to 127 the value climbs by one and a half per unit, 64 giving 32 and 127 giving 126,
    // and meets the plain magnitude at 128.
    const std::int32_t d = c >= 128 ? c : ((3 * c - 192) >> 1) + 32;
    // With hold_off set, the first four reads past the dead zone give zero and the fifth gives the
    // value; a read inside the dead zone restarts the count.
    if (ramp < 4) {
        ++ramp;
        if (hold_off != 0) return STICK_ZERO;
    }
    return native_i32_to_f32(d);
}

void stick_release(StickLock& lock) {
    lock.hold = 0;
    lock.locked = 0;
    lock.locked_value = STICK_ZERO;
}

}  // namespace

void stick_movement_intent(StickLock& lock, const StickInput& input, MovementIntent& intent) {
    using namespace native_operators;
    intent.stick_value = 0;
    const std::int16_t h = stick_angle16(input.direction);
    const NativeFloat f = stick_read(input.magnitude, input.hold_off, lock.ramp);

    NativeFloat v = STICK_ZERO;
    bool use_locked = false;
    bool decided = false;
    bool keep = false;
    std::int32_t b = 0;
    if (lock.locked != 0) {
        b = stick_gap(h, stick_angle16(lock.locked_direction));
        // Letting go does not end the lock: its value and direction carry the movement on, and
        // only the hold count restarts.
        if (stick_is_zero(f)) {
            lock.hold = 0;
            lock.last_direction = h;
            v = lock.locked_value;
            use_locked = true;
            decided = true;
        } else {
            keep = true;
            // Only a push above 100 can break the lock, by turning more than 999 units (about 5.5
            // degrees) away or by exceeding the locked value by more than 50: against 120, 171
            // breaks it and 170 does not.
            if (native_less(STICK_100, f)) {
                if (b > STICK_TURN_LIMIT) {
                    stick_release(lock);
                    keep = false;
                } else if (native_less(lock.locked_value, f)) {
                    const NativeFloat r = lock.locked_value - f;
                    if (!stick_is_zero(r) && native_less(STICK_50, native_abs(r))) {
                        stick_release(lock);
                        keep = false;
                    }
                }
            }
        }
    } else if (stick_is_zero(f)) {
        lock.hold = 0;
        lock.last_direction = h;
        // A second read in the same step moves the ramp on again, so one step can use up two of
        // the four reads that hold_off silences.
        v = stick_read(input.magnitude, input.hold_off, lock.ramp);
        decided = true;
    } else {
        b = stick_gap(h, lock.last_direction);
    }

    if (!decided) {
        bool engaged = false;
        if (native_less(f, STICK_50) || b > STICK_TURN_LIMIT) {
            lock.hold = 0;
        } else {
            if (lock.hold <= 59) ++lock.hold;
            // The sixtieth steady step locks, and later ones refresh the locked direction, so a
            // slow turn drags the lock along.
            if (lock.hold == 60) {
                const NativeFloat r = lock.locked_value - f;
                // A kept lock follows the stick's value only within 20: locked at 200, a push of
                // 215 is adopted while 170 leaves 200.
                if (stick_is_zero(lock.locked_value) ||
                    (keep && (stick_is_zero(r) || native_less(native_abs(r), STICK_20))))
                    lock.locked_value = f;
                lock.locked = 1;
                lock.locked_direction = input.direction;
                lock.last_direction = h;
                v = lock.locked_value;
                use_locked = true;
                engaged = true;
            }
        }
        if (!engaged) {
            lock.last_direction = h;
            if (keep) {
                v = lock.locked_value;
                use_locked = true;
            } else {
                v = stick_read(input.magnitude, input.hold_off, lock.ramp);
            }
        }
    }

    const NativeFloat moved = input.still != 0 ? STICK_ZERO : v;
    intent.speed = moved / STICK_255;
    intent.step_length = STICK_ZERO;

    const std::int16_t state = intent.motion_state;
    const bool blocked = state > 1 || (state == 0 && (intent.flags & 5u) != 0) ||
                         (state == 1 && intent.motion_sub_state < 3);
    if (blocked) {
        if (!stick_is_zero(moved) && input.camera_mode != 1)
            intent.heading = angle16_to_radians(stick_angle16(intent.heading));
        return;
    }
    if (stick_is_zero(moved)) {
        intent.flags = static_cast<std::uint16_t>(intent.flags & ~STICK_MOVING);
        return;
    }
    intent.stick_value = static_cast<std::uint8_t>(native_f32_to_i32(moved));
    if ((intent.event_word & 2u) != 0) intent.event_word = 0;
    const bool running = native_less(STICK_230, moved);
    if (running)
        intent.flags = static_cast<std::uint16_t>(intent.flags | STICK_MOVING | STICK_RUNNING);
    else
        intent.flags = static_cast<std::uint16_t>((intent.flags & ~(STICK_MOVING | STICK_RUNNING)) | STICK_MOVING);

    NativeFloat direction = use_locked ? lock.locked_direction : input.direction;
    if (intent.assist != 0) {
        // Adding 0x7FF before the mask maps differences of −2047 to 2047 units onto 0 to 4094, so
        // one comparison covers both sides, even across the wrap.
        const std::uint32_t off = static_cast<std::uint32_t>(radians_to_angle16(input.reference_angle) -
                                                             radians_to_angle16(direction) + 0x7FF) &
                                  0xFFFFu;
        if (off < 0xFFF)
            direction = NATIVE_PI;
        else
            intent.assist = 0;
    }
    // The 16-bit cast below wraps this difference into one turn. An assisted direction of π makes
    // about a full turn with the added π, which leaves the camera's own yaw.
    const std::int32_t k = radians_to_angle16(input.view_angle) - radians_to_angle16(NATIVE_PI + direction);
    const NativeFloat turned = angle16_to_radians(static_cast<std::int16_t>(k));
    NativeFloat length;
    if (running) {
        length = (intent.speed * intent.step_scale) * intent.run_scale;
    } else {
        // Walking divides by 140, not 255, and reaches the cap at about 182: a value of 200 gives
        // 1.43 and is cut to 1.3.
        intent.speed = moved / STICK_140;
        if (native_less(STICK_WALK_CAP, intent.speed)) intent.speed = STICK_WALK_CAP;
        length = (intent.speed * intent.step_scale) * STICK_WALK_SCALE;
    }
    intent.step_length = length;
    const NativeSinCos sc = native_sin_cos(turned);
    intent.velocity_x = length * sc.sin;
    intent.velocity_y = native_negate(length * sc.cos);
    if (input.camera_mode != 1) intent.heading = turned;
}

}  // namespace ostwend::data
