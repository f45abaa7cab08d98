/*
 * Turns one step of pad input into player movement, camera targets and clip playback.
 * update_player_motion runs the whole step: it copies flags out of the clock, lets one of two
 * input functions write speed, heading and delta, moves the body through the collision world,
 * updates the camera and then advances the state machine in step_player_motion. Input therefore
 * acts on the clock as the step before left it. drive_player_motion takes the field input and
 * collision path with flags from its caller and touches neither camera nor clock.
 */
#include "world/character/player_motion.hpp"

#include <algorithm>
#include <cstdlib>

#include "data/core/invariant.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_trig.hpp"
#include "data/native/native_vec3.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/clip_event_walk.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/collision/collision_world.hpp"
#include "world/collision/dynamic_colliders.hpp"

namespace ostwend::world {
namespace {

using data::NativeFloat;
using data::NativeVec3;
using data::NativeVec4;

// The braces hold the raw bits of a single-precision float, not its value: 0x3F800000 is 1.0. A
// decimal number written here would give a quite different constant.
constexpr NativeFloat MOTION_ZERO{0};
constexpr NativeFloat MOTION_ONE{0x3F800000u};
constexpr NativeFloat MOTION_CAMERA_LIFT{0x430C0000u};  // 140
constexpr NativeFloat MOTION_RUN_FROM{0x43660000u};     // 230
constexpr NativeFloat MOTION_WALK_DIVISOR{0x430C0000u};  // 140
constexpr NativeFloat MOTION_FULL_STICK{0x437F0000u};    // 255
constexpr NativeFloat MOTION_WALK_CAP{0x3FA66666u};      // 1.3
constexpr NativeFloat MOTION_WALK_SCALE{0x40466666u};    // 3.1
constexpr NativeFloat MOTION_RUN_RATE{0x3FB00000u};      // 1.375
constexpr NativeFloat MOTION_WALK_RATE{0x3F8CCCCDu};     // 1.1
constexpr NativeFloat MOTION_FRAME_UNITS{0x43800000u};   // 256
constexpr NativeFloat MOTION_SWEEP_LIFT{0x42BE0000u};    // 95
constexpr NativeFloat MOTION_FIELD_FAR{0x45DAC000u};     // 7000
constexpr NativeFloat MOTION_FIELD_FADE{0x44160000u};    // 600
constexpr NativeFloat MOTION_TOWN_FAR{0x457A0000u};      // 4000
constexpr NativeFloat MOTION_TOWN_FADE{0x43C80000u};     // 400
constexpr NativeFloat MOTION_APPROACH_MIN{0x3D4CCCCDu};  // 0.05
constexpr NativeFloat MOTION_PITCH_UNITS{0x46000000u};   // 8192
constexpr NativeFloat MOTION_INNER_MIN{0x43340000u};     // 180
constexpr NativeFloat MOTION_OUTER{0x3FA00000u};         // 1.25
constexpr NativeFloat MOTION_LOWER{0x3F4CCCCDu};         // 0.8
constexpr NativeFloat MOTION_FADE_FIRST{0x41A00000u};    // 20
constexpr NativeFloat MOTION_FADE_HALF{0x3F000000u};     // 0.5
constexpr std::uint32_t MOTION_HAZARD_BIT = 0x80000u;
constexpr std::int16_t MOTION_IDLE_STEPS = 451;

NativeFloat motion_i(std::int32_t n) { return data::native_i32_to_f32(n); }

// Both conditions must hold: a world with changed settings uses the town input even when its
// fallback is on. update_player_motion also takes the camera lift from this choice.
bool motion_generated_field(const CollisionWorld& world) {
    return world.settings == CollisionSettings{} && world.fallback_enabled != 0;
}

std::uint16_t motion_idle_stance(const MotionContext& context) { return context.fallback_enabled == 0 ? 2 : 0; }

// Only ever raises the flag, so a second test after a position wrap adds to the first and cannot
// undo it. update_player_motion clears it at the start of each step.
void motion_hazard_test(PlayerMotion& motion, const CollisionWorld& world) {
    if (world.hit_count != 0 && motion.hazard_suppressed == 0 &&
        (world.nearest_contact.attribute & MOTION_HAZARD_BIT) != 0)
        motion.hazard_floor = 1;
}

const data::AnimationClip& motion_clip(std::span<const data::AnimationClip* const> clips, std::uint64_t index) {
    if (index >= clips.size() || clips[index] == nullptr) data::invariant_failure("motion clip outside the clip list");
    return *clips[index];
}

// The clip clock of one step; the clip's frame events become motion events.
void motion_advance_clip(MotionClock& clock, const data::AnimationClip& clip, std::vector<MotionEvent>& events) {
    // An empty clip counts as ending at frame 0; without the check the unsigned subtraction would
    // wrap to a huge frame number.
    const std::uint32_t last = clip.frame_count == 0 ? 0 : clip.frame_count - 1;
    const std::uint32_t last_units = last * 256u;
    const std::uint32_t wanted = clock.frame + clock.rate;
    const bool end_reached = wanted > last_units;
    // Stops at the start of the last frame. With 10 frames last_units is 2304, so a clock at 2200
    // with rate 256 wants 2456 and gets 2304, going from frame 8 to frame 9.
    const std::uint32_t target = std::min(wanted, last_units);
    const std::uint32_t old_frame = clock.frame / 256u;
    const std::uint32_t new_frame = target / 256u;
    // Both bounds are one above the frame index, 9 and 10 in the example above. They are equal
    // when the step stays within one frame.
    data::for_each_clip_event(clip.events, old_frame + 1, new_frame + 1, [&](std::uint32_t code, std::uint32_t payload) {
        if (code == 1 || code == 2)
            events.push_back({MOTION_EVENT_CLIP, payload});
        else if (code == 0x8005)
            events.push_back({MOTION_EVENT_CLIP_SPECIAL, payload});
    });
    const bool loops = clip.ends_with_minus_two;
    // When a whole frame was crossed, only a clip that does not loop finishes, on reaching its
    // last frame. When none was crossed, an overrun of the end finishes it, so a clip resting on
    // its last frame keeps reporting the end at any nonzero rate.
    clock.clip_finished = old_frame == new_frame ? end_reached : (new_frame >= last && !loops);
    // Takes the new target, not the position before the step. When a loop puts frame back to 0,
    // this field still holds the end of the clip.
    if (target != clock.frame) clock.previous_frame = target;
    // A loop restarts at exactly 0 and drops the overshoot; in the example the 152 units beyond
    // 2304 are lost.
    clock.frame = loops && old_frame != new_frame && new_frame >= last ? 0 : target;
}

// The transition weight of states 12 and 13; the finished flag as the transition leaves it.
void motion_transition(MotionClock& clock, std::vector<MotionEvent>& events) {
    using namespace data::native_operators;
    // The finished flag is only raised in this function. Below the thresholds the value from
    // motion_advance_clip stands, so this must run after it.
    const std::uint16_t c = clock.transition;
    const bool half = clock.half_weight != 0;
    NativeFloat weight = clock.control_weight;
    if (clock.state == 13) {
        if (c <= 50) {
            weight = MOTION_ZERO;
            if (c == 30) events.push_back({MOTION_EVENT_MARK, 0});
        } else if (c <= 70) {
            // Fades in over 20 counts: 51 gives 0.05, 60 gives 0.5 and 70 gives 1. With
            // half_weight set the same ramp ends at 0.5.
            weight = motion_i(c - 50) / MOTION_FADE_FIRST;
            if (half) weight = weight * MOTION_FADE_HALF;
        } else {
            weight = half ? MOTION_FADE_HALF : MOTION_ONE;
            clock.clip_finished = 1;
        }
    } else if (clock.state == 12) {
        // Fades out the other way: full weight up to 21, then 0.95 at 22 and 0.05 at 40, and zero
        // from 41. The state still lasts until count 141 unless its clip finishes sooner.
        if (c < 22)
            weight = MOTION_ONE;
        else if (c <= 40)
            weight = motion_i(41 - c) / MOTION_FADE_FIRST;
        else
            weight = MOTION_ZERO;
        if (c >= 141) clock.clip_finished = 1;
        if (c == 1) {
            // The leave event makes update_player_motion remove the collider within the same step,
            // long before the weight starts to fall.
            events.push_back({MOTION_EVENT_MARK, 0});
            events.push_back({MOTION_EVENT_LEAVE_WORLD, 0});
        }
    } else {
        // Other states keep the weight they inherit, so after state 13 it stays at 1, or at 0.5
        // with half_weight.
        return;
    }
    clock.control_weight = weight;
}

}  // namespace

PlayerMotion new_player_motion(const NativeVec4& position, const NativeVec4& rotation, NativeFloat run_factor,
                               NativeFloat body_radius, NativeFloat approach_reach) {
    PlayerMotion motion;
    // The collider gets its own copy of position and radius and starts unregistered; setting
    // motion.position later does not by itself change the collider's copy.
    motion.collider = DynamicCollider{.surface_found = 1,
                                      .surface_bits = 0,
                                      .position = position,
                                      .radius = body_radius,
                                      .sweep_lift = MOTION_SWEEP_LIFT,
                                      .sweep_mask = 0x40000001u,
                                      .push = {},
                                      .collide_mask = 0xFFFFFFFFu,
                                      .kind = 7,
                                      .id = 0,
                                      .registered = false};
    // The fourth component is forced to 1 whatever the caller passed; rotation is taken over
    // unchanged.
    motion.position = {position[0], position[1], position[2], MOTION_ONE};
    motion.rotation = rotation;
    motion.delta = {MOTION_ZERO, MOTION_ZERO, MOTION_ZERO, MOTION_ONE};
    motion.run_factor = run_factor;
    motion.body_radius = body_radius;
    motion.approach_reach = approach_reach;
    return motion;
}

// Expects delta to be reset by the caller: with no usable input it sets speed to zero but leaves
// delta as it was.
void apply_town_motion_input(PlayerMotion& motion, MotionInput& input) {
    using namespace data::native_operators;
    const std::uint8_t byte = input.magnitude;
    std::int32_t m = 0;
    if (byte < 64) {
        motion.stick_hold = 0;
    } else {
        // Stretches the range above the dead zone so that it meets the raw scale: 64 becomes 32,
        // 96 becomes 80, 127 becomes 126, and from 128 the byte is used as it is.
        m = byte < 128 ? (3 * (byte - 64)) / 2 + 32 : byte;
        // Counts the first four steps of a push, and start_delay suppresses input during them.
        // Letting the stick fall below 64 starts the count anew.
        if (motion.stick_hold <= 3) {
            ++motion.stick_hold;
            if (input.start_delay) m = 0;
        }
    }
    // Comes after the hold count, so a push held while input is frozen has already used up its
    // delay when the freeze ends.
    if (motion.input_frozen != 0) m = 0;
    const NativeFloat magnitude = motion_i(m);
    motion.speed_fraction = magnitude / MOTION_FULL_STICK;
    motion.speed = MOTION_ZERO;

    // Mode 0 needs both the stop and seated copies clear, mode 1 only an auxiliary other than 1,
    // and any other mode ignores the stick. When this is false, moving and running keep their
    // earlier values.
    const bool applies = (motion.control_mode == 0 && motion.stop_copy == 0 && motion.seated_copy == 0) ||
                         (motion.control_mode == 1 && motion.auxiliary_copy != 1);
    NativeFloat heading = data::angle16_to_radians(data::radians_to_angle16(motion.rotation[2]));
    if (applies) {
        if (m == 0) {
            motion.moving = 0;
        } else {
            motion.moving = 1;
            // Strictly above 230, so 230 still walks and 231 runs.
            motion.running = data::native_less(MOTION_RUN_FROM, magnitude) ? 1 : 0;
            NativeFloat stick = input.stick_angle;
            if (input.turn_flag != 0) {
                // The cast to 16 bits wraps the difference to the short way round: 32000 against
                // -32000 gives 64000, which becomes -1536 and counts as close.
                const auto gap = static_cast<std::int16_t>(data::radians_to_angle16(stick) -
                                                           data::radians_to_angle16(input.turn_angle));
                if (std::abs(std::int32_t{gap}) <= 2047)
                    stick = data::NATIVE_PI;
                else
                    input.turn_flag = 0;
            }
            const std::int32_t turned =
                data::radians_to_angle16(input.forward_yaw) - data::radians_to_angle16(data::NATIVE_PI + stick);
            heading = data::angle16_to_radians(static_cast<std::int16_t>(turned));
            if (motion.running == 0) {
                // Walking replaces the fraction of full stick with one of 140: a magnitude of 140
                // gives 1, and everything from 182 to 230 sits at the 1.3 cap. step_player_motion
                // scales the clip rate by the same fraction, which keeps the steps in time with
                // the speed.
                motion.speed_fraction = magnitude / MOTION_WALK_DIVISOR;
                if (data::native_less(MOTION_WALK_CAP, motion.speed_fraction)) motion.speed_fraction = MOTION_WALK_CAP;
                motion.speed = motion.speed_fraction * (motion.base_speed * MOTION_WALK_SCALE);
            } else {
                motion.speed = motion.speed_fraction * (motion.base_speed * motion.run_factor);
            }
            const data::NativeSinCos sc = data::native_sin_cos(heading);
            // Heading 0 points along negative y, hence the sine on x and the negated cosine on y.
            motion.delta[0] = motion.speed * sc.sin;
            motion.delta[1] = data::native_negate(motion.speed * sc.cos);
        }
    }
    // In free orbit the body does not turn with the stick, though delta still follows the computed
    // heading; update_player_motion sets the rotation from the camera there.
    if (m != 0 && motion.input_frozen == 0 && input.orbit_state != ORBIT_FREE) motion.rotation[2] = heading;
}

void apply_field_motion_input(PlayerMotion& motion, MotionInput& input) {
    // The request is not cleared here, so the stick lock is emptied on each call for as long as it
    // stays set.
    if (motion.reset_field_input != 0) {
        motion.field_input.hold = 0;
        motion.field_input.locked = 0;
        motion.field_input.locked_value = MOTION_ZERO;
    }
    const data::StickInput stick{.direction = input.stick_angle,
                                 .view_angle = input.forward_yaw,
                                 .camera_mode = input.orbit_state,
                                 .reference_angle = input.turn_angle,
                                 .magnitude = input.magnitude,
                                 .hold_off = static_cast<std::uint8_t>(input.start_delay ? 1 : 0),
                                 .still = motion.input_frozen};
    // Packs the motion state into the intent that the stick code edits in place. Both speed and
    // step_length start from motion.speed but come back with different meanings.
    data::MovementIntent intent{
        .velocity_x = motion.delta[0],
        .velocity_y = motion.delta[1],
        .heading = motion.rotation[2],
        .speed = motion.speed,
        .step_length = motion.speed,
        .step_scale = motion.base_speed,
        .run_scale = motion.run_factor,
        .flags = static_cast<std::uint16_t>((motion.stop_copy != 0 ? 1u : 0u) | (motion.seated_copy != 0 ? 4u : 0u) |
                                            (motion.moving != 0 ? 8u : 0u) | (motion.running != 0 ? 0x20u : 0u)),
        .event_word = motion.field_input_word,
        .motion_state = static_cast<std::int16_t>(motion.control_mode),
        .motion_sub_state = motion.auxiliary_copy,
        .stick_value = 0,
        .assist = static_cast<std::uint8_t>(input.turn_flag != 0 ? 1 : 0)};
    data::stick_movement_intent(motion.field_input, stick, intent);
    motion.delta[0] = intent.velocity_x;
    motion.delta[1] = intent.velocity_y;
    motion.rotation[2] = intent.heading;
    // The returned speed is the fraction that later sets the clip rate, while step_length is what
    // the collision move receives as speed.
    motion.speed_fraction = intent.speed;
    motion.speed = intent.step_length;
    motion.field_input_word = intent.event_word;
    // The turn flag can only be dropped here; an intent that comes back with assist set leaves it
    // as it was.
    if (intent.assist == 0) input.turn_flag = 0;
    motion.moving = (intent.flags & data::STICK_MOVING) != 0 ? 1 : 0;
    motion.running = (intent.flags & data::STICK_RUNNING) != 0 ? 1 : 0;
}

void move_player_with_collision(PlayerMotion& motion, CollisionWorld& world) {
    using namespace data::native_operators;
    // Runs before the move, so in state 14 or posture 4 the player's own collider is already gone
    // when move_character works.
    if (motion.clock.state == 14 || motion.posture == 4) remove_dynamic_collider(world, motion.collider);
    const MoveResult moved = move_character(world, motion.collider, motion.position, motion.delta, motion.body_radius,
                                            motion.speed, motion.running != 0);
    // Replaces the wanted delta with the one the collision move returned; the position and the
    // world origin below both use it.
    motion.delta = moved.delta;
    if ((moved.flags & MOVE_PUSHED_BY_KIND_2) != 0 && (moved.flags & MOVE_BLOCKED) != 0) {
        // Grows by 2 while the player is pushed and blocked at once and falls by 8 otherwise,
        // never below 0. A sum above 100 drops to 50, so 98 goes to 100 and the next step gives
        // 50.
        motion.stuck_counter = static_cast<std::uint16_t>(motion.stuck_counter + 2 > 100 ? 50 : motion.stuck_counter + 2);
    } else {
        motion.stuck_counter = static_cast<std::uint16_t>(motion.stuck_counter > 8 ? motion.stuck_counter - 8 : 0);
    }
    motion.position[0] = motion.position[0] + motion.delta[0];
    motion.position[1] = motion.position[1] + motion.delta[1];
    // Height comes from the ground at the new x and y; the third component of delta is not added.
    motion.position[2] = ground_height(world, motion.position, world.settings.ground_mask);
    motion_hazard_test(motion, world);
    motion.surface = contact_surface_attributes(world.contacts, world.hit_count);
    shift_world_origin(world, motion.delta[0], motion.delta[1]);
    if (const auto [wrapped, changed] = wrap_world_position(world, motion.position); changed) {
        motion.position = wrapped;
        // A wrap puts the player over other ground, so the height and the hazard have to be looked
        // up again.
        motion.position[2] = ground_height(world, motion.position, world.settings.ground_mask);
        motion_hazard_test(motion, world);
    }
}

void step_player_motion(MotionClock& clock, std::uint8_t& moving, std::uint8_t& running, NativeFloat fraction,
                        NativeFloat base_speed, const MotionContext& context,
                        std::span<const data::AnimationClip* const> clips, const MotionRandom& random,
                        std::vector<MotionEvent>& events) {
    using namespace data::native_operators;
    bool m = moving != 0;
    bool r = running != 0;
    const std::uint16_t idle_stance = motion_idle_stance(context);
    // A stop request acts only on states 5 and 6. Clearing the local moving flag as well keeps the
    // start-of-movement check further down from undoing the stop in the same step.
    if ((clock.state == 5 || clock.state == 6) && clock.stop_request != 0) {
        clock.state = idle_stance;
        clock.seated = 0;
        clock.stopped = 1;
        clock.auxiliary = 0;
        m = r = false;
    }

    // Only states 0 to 3 outside free orbit count as idling; anything else restarts the count.
    if (context.orbit_state == ORBIT_FREE || clock.state > 3) {
        clock.idle = 0;
    } else if (++clock.idle >= MOTION_IDLE_STEPS) {
        // A signed remainder lies between -59 and 59, so the next idle change comes 392 to 510
        // steps later instead of at a fixed interval.
        clock.idle = static_cast<std::int16_t>(random() % 60);
        if (clock.state == 0) clock.state = 1;
        else if (clock.state == 2) clock.state = 3;
    }

    // The flag still holds the result of the step before, because the clip advances further down.
    // State 4 has no case of its own and falls to the default, which closes the idle cycle 0, 1,
    // 2, 3, 4, 0.
    if (clock.clip_finished != 0) {
        switch (clock.state) {
            case 1: clock.state = 2; clock.seated = 0; break;
            case 3: clock.state = 4; clock.seated = 0; break;
            // Being seated blocks the town input's mode 0 from the next step on, and state 14
            // makes the next move drop the collider.
            case 12: clock.state = 14; clock.seated = 1; m = false; break;
            case 13:
                clock.state = 2;
                // Setting previous_state too hides the change from the test below, so clip and
                // frame run on from state 13 unless movement picks another state in this step.
                clock.previous_state = 2;
                clock.seated = 0;
                events.push_back({MOTION_EVENT_ENTERED, 0});
                break;
            case 24: clock.state = 23; break;
            case 15: case 16: case 17: case 18: case 19: case 20: case 21:
                if (m) clock.state = 5;
                else if (clock.stopped != 0) clock.state = 0;
                clock.seated = 0;
                clock.auxiliary = 0;
                break;
            case 0: case 2: case 5: case 9: case 10: case 11: break;
            default: clock.state = 0; clock.seated = 0; break;
        }
    }

    // Movement starts in state 6 from whatever state the clock is in; with running set, the next
    // block turns it into 5 within the same step.
    if (clock.stopped != 0 && m) {
        clock.stopped = 0;
        clock.state = 6;
    }
    if (m && clock.stopped == 0) {
        if (r && clock.state == 6) clock.state = 5;
        else if (!r && clock.state == 5) clock.state = 6;
    } else if (!m && clock.stopped == 0) {
        // The stopped flag makes this happen once, on the first step without movement; later still
        // steps leave the state to the idle cycle.
        clock.stopped = 1;
        r = false;
        if (clock.state == 5 || clock.state == 6) clock.state = idle_stance;
    }
    clock.moving_steps = m ? clock.moving_steps + 1 : 0;

    // Clip numbers equal state numbers, and a new state starts its clip at frame 0. Code that
    // wants a clip to run on has to keep the two state fields equal.
    if (clock.state != clock.previous_state) {
        clock.clip = clock.state;
        clock.frame = clock.previous_frame = 0;
    }

    const auto rate_of = [&](NativeFloat scale) {
        // Example for state 5: fraction 1 and base speed 1 give 1.375 * 256 = 352 units, a little
        // over a frame per step. The clamp keeps the narrowing to 16 bits from wrapping.
        const std::int32_t units = data::native_f32_to_i32(((fraction * scale) * base_speed) * MOTION_FRAME_UNITS);
        return static_cast<std::uint16_t>(std::clamp<std::int32_t>(units, 0, 0xFFFF));
    };
    clock.rate = clock.state == 5 ? rate_of(MOTION_RUN_RATE) : clock.state == 6 ? rate_of(MOTION_WALK_RATE) : 256;

    motion_advance_clip(clock, motion_clip(clips, clock.clip), events);
    motion_transition(clock, events);

    clock.previous_state = clock.state;
    // The transition count waits for the countdown. With the clock's defaults the first two steps
    // both see 0 and the third sees 1. No state change here resets the count, so it starts over
    // only when other code sets it.
    if (clock.countdown != 0)
        --clock.countdown;
    else
        ++clock.transition;
    moving = m ? 1 : 0;
    running = r ? 1 : 0;
}

NativeFloat approach_factor(std::uint8_t sqrt_mode, const NativeVec4& position, const NativeVec4& target,
                            std::uint16_t pitch, NativeFloat body_radius, NativeFloat reach, NativeFloat far_distance,
                            NativeFloat fade_length, bool& flag) {
    using namespace data::native_operators;
    const NativeVec3 d{target[0] - position[0], target[1] - position[1], target[2] - position[2]};
    const NativeFloat squares = data::native_dot3(d, d);
    const NativeFloat distance = sqrt_mode <= 1 ? data::native_libm_sqrt(squares) : data::native_sqrt(squares);
    // Read as signed, so a pitch above 0x7FFF is negative and pushes the blend below past 1.
    const auto t = static_cast<std::int16_t>(pitch);
    const NativeFloat o = t != 8192 ? (MOTION_PITCH_UNITS - motion_i(t)) / MOTION_PITCH_UNITS : MOTION_ZERO;
    // Blends from body radius to reach as the pitch grows: pitch 0 gives the radius alone, 4096
    // the average of the two and 8192 the reach alone.
    NativeFloat inner = body_radius * o + reach * (MOTION_ONE - o);
    if (data::native_less(inner, MOTION_INNER_MIN)) inner = MOTION_INNER_MIN;
    const NativeFloat outer = inner * MOTION_OUTER;
    const NativeFloat lower = inner * MOTION_LOWER;
    if (flag || !data::native_less(outer, distance)) {
        flag = false;
        if (!data::native_less(far_distance, distance)) return MOTION_ONE;
        // Past the far distance the share falls in a straight line: with 7000 and 600, a distance
        // of 7300 gives 0.5 and 7600 or more gives 0.
        const NativeFloat beyond = distance - far_distance;
        if (!data::native_less(beyond, fade_length)) return MOTION_ZERO;
        return (fade_length - beyond) / fade_length;
    }
    flag = true;
    return (distance - lower) / (outer - lower);
}

std::uint16_t update_player_motion(PlayerMotion& motion, const PlayerStepArgs& args) {
    using namespace data::native_operators;
    FollowCamera& camera = args.camera;
    CollisionWorld& world = args.world;
    motion.events.clear();
    motion.hazard_floor = 0;
    // Needed each step, because the town input writes delta only when the player moves; otherwise
    // the last step's movement would repeat.
    motion.delta = {MOTION_ZERO, MOTION_ZERO, MOTION_ZERO, MOTION_ONE};
    motion.auxiliary_copy = motion.clock.auxiliary;
    motion.stop_copy = motion.clock.stop_request;
    motion.seated_copy = motion.clock.seated;

    CameraSlot& slot = active_camera_slot(camera);
    const NativeVec4 forward = camera_forward(camera, camera.mode, motion.rotation);
    MotionInput input{.stick_angle = args.pad.left_angle,
                      .turn_angle = slot.turn_angle,
                      .forward_yaw = forward[2],
                      .orbit_state = slot.orbit_state,
                      .magnitude = args.pad.left_magnitude,
                      .start_delay = args.start_delay,
                      .turn_flag = slot.turn_flag};
    const bool field = motion_generated_field(world);
    if (field)
        apply_field_motion_input(motion, input);
    else
        apply_town_motion_input(motion, input);
    // The input functions work on a copy of the flag, so a turn they ended has to be written back
    // to the slot before the camera code runs.
    slot.turn_flag = input.turn_flag;

    move_player_with_collision(motion, world);

    const NativeFloat lift = field ? motion.camera_height : MOTION_CAMERA_LIFT;
    motion.camera_target = {motion.position[0], motion.position[1], motion.position[2] + lift, MOTION_ONE};
    motion.heading_target = motion.camera_target;

    // Seeds the camera heading with the body's. In free orbit the camera may change it, and in
    // mode 1 the result becomes the player's own rotation.
    motion.camera_heading[2] = motion.rotation[2];
    if (active_camera_slot(camera).orbit_state == ORBIT_FREE) {
        update_camera_heading(camera, motion.heading_target, motion.camera_heading, args.pad);
        motion.camera_heading_active = camera.mode == 1 ? 1 : 0;
        if (motion.camera_heading_active != 0) motion.rotation[2] = motion.camera_heading[2];
    } else if (camera.mode == 1 && camera.slot1.orbit_state == ORBIT_STEERED) {
        steer_orbit_camera(camera, motion.camera_target, args.pad, world.fallback_enabled != 0, world);
        motion.camera_heading_active = 0;
    }

    // Both calls use the position after collision and wrapping, so the view does not trail the
    // body by a step.
    if (world.generated_bounds)
        update_camera_view_wrapped(camera, motion.position);
    else
        update_camera_view(camera, motion.position);

    const MotionContext context{.fallback_enabled = world.fallback_enabled,
                                .orbit_state = active_camera_slot(camera).orbit_state};
    step_player_motion(motion.clock, motion.moving, motion.running, motion.speed_fraction, motion.base_speed, context,
                       args.clips, args.random, motion.events);
    // Copied a second time so that readers of the motion see the seated state this step ended
    // with, not the one its input used.
    motion.seated_copy = motion.clock.seated;

    if (std::any_of(motion.events.begin(), motion.events.end(),
                    [](const MotionEvent& e) { return e.kind == MOTION_EVENT_LEAVE_WORLD; }))
        remove_dynamic_collider(world, motion.collider);

    const CameraSlot& viewed = active_camera_slot(camera);
    motion.approach_base = motion.camera_heading_active != 0 ? MOTION_ZERO : motion.clock.control_weight;
    motion.approach_speed = motion.approach_base;
    motion.approach_ready = 0;
    if (motion.approach_enabled != 0) {
        bool g = !(motion.approach_needs_camera != 0 && viewed.orbit_state != ORBIT_FREE);
        // Unlike the choice of input function, this looks at the fallback alone, so a world with
        // changed settings can still get the longer field distances.
        const bool far_field = world.fallback_enabled != 0;
        const NativeFloat f = approach_factor(world.settings.sqrt_mode, motion.position, viewed.a, viewed.pitch,
                                              motion.body_radius, motion.approach_reach,
                                              far_field ? MOTION_FIELD_FAR : MOTION_TOWN_FAR,
                                              far_field ? MOTION_FIELD_FADE : MOTION_TOWN_FADE, g);
        motion.approach_speed = motion.approach_base * f;
        motion.approach_result = g ? motion.approach_base : motion.approach_speed;
        const NativeFloat s = motion.approach_speed;
        // The exponent test rejects zero and denormal values and the sign test rejects negative
        // ones; what remains must be at least 0.05.
        const bool ready = data::native_exponent(s) != 0 && data::native_sign(s) == 0 &&
                           !data::native_less(s, MOTION_APPROACH_MIN);
        motion.approach_ready = ready || g ? 1 : 0;
    }

    const std::uint16_t s = motion.clock.state;
    const bool transition_state = (s >= 12 && s <= 14) || s == 24;
    // Disabled approach always gives 2. Otherwise 0 needs approach_ready and a state outside 12 to
    // 14 and 24, and with a nonzero posture also half_weight and posture 4; all else gives 1.
    if (motion.approach_enabled == 0)
        motion.facing_request = 2;
    else if (motion.posture == 0)
        motion.facing_request = transition_state ? 1 : (motion.approach_ready != 0 ? 0 : 1);
    else if (motion.clock.half_weight == 0)
        motion.facing_request = 1;
    else
        motion.facing_request = transition_state ? 1 : (motion.approach_ready != 0 && motion.posture == 4 ? 0 : 1);

    // Uses the moving flag as the state machine left it, so a step ended by a stop request counts
    // as still. The count saturates at 32767 instead of wrapping back to 0.
    motion.still_counter = motion.moving != 0 ? 0 : static_cast<std::uint16_t>(std::min(motion.still_counter + 1, 32767));
    ++motion.step_counter;
    return motion.still_counter;
}

void drive_player_motion(PlayerMotion& motion, MotionInput& input, bool turn_flag, CollisionWorld& world,
                         const DriveRequest& request) {
    motion.control_mode = request.mode;
    motion.field_input_word = request.field_input_word;
    // These copies come from the request and not from the clock, with bit 0 for stop and bit 2 for
    // seated, the same places apply_field_motion_input packs them into. The clock, the event list
    // and hazard_floor are not reset on this path.
    motion.stop_copy = request.flags & 1u;
    motion.seated_copy = (request.flags >> 2) & 1u;
    motion.auxiliary_copy = request.auxiliary;
    motion.delta = {MOTION_ZERO, MOTION_ZERO, MOTION_ZERO, MOTION_ONE};
    input.turn_flag = turn_flag ? 1 : 0;
    apply_field_motion_input(motion, input);
    move_player_with_collision(motion, world);
}

std::optional<std::pair<NativeVec4, NativeVec4>> find_named_placement(const data::SceneResource& scene,
                                                                      std::string_view name) {
    if (name.empty()) return std::nullopt;
    const auto& objects = scene.index.objects;
    const auto found = std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.name == name; });
    if (found == objects.end()) return std::nullopt;
    // Placements are keyed by the object's index in the list. Only the first object with the name
    // is tried: if it has no placement the result is empty, even when a later one shares the name.
    const auto dummy = scene.metadata.dummies.find(static_cast<std::uint32_t>(found - objects.begin()));
    if (dummy == scene.metadata.dummies.end()) return std::nullopt;
    const auto& p = dummy->second.position;
    NativeVec4 rotation{};
    // The rotation is optional and stored in degrees; without one the zero vector is returned.
    if (dummy->second.second) {
        const NativeVec3 r = data::native_degrees_to_radians3(*dummy->second.second);
        rotation = {r[0], r[1], r[2], MOTION_ZERO};
    }
    return std::pair{NativeVec4{p[0], p[1], p[2], MOTION_ONE}, rotation};
}

}  // namespace ostwend::world
