/*
 * Steps three short effects tied to an actor: a flash at an offset from it, a floating marker and
 * a level-up sprite. Each step looks the actor up in the context's map, derives the alpha from the
 * record's age, and appends an entry to one of the context's lists. The returned CastDrawRef names
 * that list (1, 2 or 3) and the entry's index. The two floating sprites share place_floating,
 * which also advances their bob. Ages count calls, not time, so stepping a record twice in a frame
 * doubles its speed.
 */
#include "client/effects/actors/cast_flash.hpp"

#include "client/effects/actors/actor_map.hpp"
#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_trig.hpp"

namespace ostwend::client {

namespace {

constexpr std::int16_t CAST_VIEW_HALF_ARC = 0x3000;
constexpr std::uint32_t CAST_BOB_PHASE_STEP = 13107;  // a fifth of a turn
constexpr NativeFloat CAST_EYE_DISTANCE{0x447A0000u};  // 1000.0
constexpr NativeFloat CAST_BOB_DAMPING{0x3F333333u};   // 0.7

NativeFloat cast_n(std::int32_t v) { return data::native_i32_to_f32(v); }

NativeFloat cast_ramp(std::int32_t numerator, std::int32_t denominator) {
    using namespace data::native_operators;
    return cast_n(numerator) / cast_n(denominator);
}

NativeFloat cast_non_negative(NativeFloat x) { return data::native_sign(x) != 0 ? data::NATIVE_ZERO : x; }

// Mode 0 is full from age 2 to 10 and then fades over 15 steps; other modes are full from 12 to 23
// and fade over 2. Both reach 0 at age 25 and turn negative at 26 (-1/15 or -1/2), so the caller
// has to clamp the result.
NativeFloat cast_flash_alpha(std::uint8_t mode, std::int32_t age) {
    if (mode == 0) {
        if (age <= 2) return cast_ramp(age, 2);
        if (age <= 9) return data::NATIVE_ONE;
        return cast_ramp(25 - age, 15);
    }
    if (age <= 12) return cast_ramp(age, 12);
    if (age <= 22) return data::NATIVE_ONE;
    return cast_ramp(25 - age, 2);
}

// Gives 1/3, 2/3 and 1 at ages 4 to 6; the fade-out still yields 5/5 at 45 and falls to 1/5 at 49.
NativeFloat weakness_alpha(std::int32_t age) {
    if (age <= 3) return data::NATIVE_ZERO;
    if (age <= 6) return cast_ramp(age - 3, 3);
    if (age <= 44) return data::NATIVE_ONE;
    if (age <= 49) return cast_ramp(50 - age, 5);
    return data::NATIVE_ZERO;
}

// The same ramps with a later start: 1/3 at age 51, full from 53 to 75, 1/5 at 79 and 0 from 80.
NativeFloat level_up_alpha(std::int32_t age) {
    if (age <= 50) return data::NATIVE_ZERO;
    if (age <= 53) return cast_ramp(age - 50, 3);
    if (age <= 74) return data::NATIVE_ONE;
    if (age <= 79) return cast_ramp(80 - age, 5);
    return data::NATIVE_ZERO;
}

bool cast_in_view(const CastContext& context, const NativeVec4& point) {
    return data::within_view_arc(context.view, {point[0], point[1], point[2], data::NATIVE_ONE}, CAST_VIEW_HALF_ARC);
}

// Constant size on screen: the sprite sits 1000 units out on the line from the eye to `height` above its
// target, bobbing by a wave whose amplitude decays at each sign change.
NativeVec4 place_floating(FloatingSprite& sprite, const std::optional<NativeVec4>& target, const NativeVec4& eye) {
    using namespace data::native_operators;
    // Without a target the last known position is kept, so the sprite stays in place.
    if (target) sprite.position = *target;
    const NativeVec4& p = sprite.position;
    const NativeVec4 u = data::native_normalize3({p[0] - eye[0], p[1] - eye[1], (p[2] + sprite.height) - eye[2]});
    const std::uint32_t phase = sprite.phase + CAST_BOB_PHASE_STEP;
    const NativeFloat s = data::native_sin_cos(data::angle16_to_radians(static_cast<std::int32_t>(phase & 0xFFFFu))).sin;
    const NativeVec4 drawn{eye[0] + CAST_EYE_DISTANCE * u[0], eye[1] + CAST_EYE_DISTANCE * u[1],
                           (eye[2] + CAST_EYE_DISTANCE * u[2]) - sprite.amplitude * s, data::NATIVE_ONE};
    // Bit 15 marks the half turn and flips when the sine changes sign. From phase 0 the steps give
    // 13107, 26214 and 39321, so the third one flips it and an amplitude of 10 becomes 7. `drawn`
    // is already computed, so the smaller bob shows from the next step.
    if (((sprite.phase ^ phase) & 0x8000u) != 0) sprite.amplitude = sprite.amplitude * CAST_BOB_DAMPING;
    // Cuts a bob below 0.5 to exactly zero; the damping alone would leave a tiny motion for many
    // more steps.
    if (data::native_exponent(sprite.amplitude) == 0 || data::native_less(sprite.amplitude, data::NATIVE_HALF))
        sprite.amplitude = data::NATIVE_ZERO;
    sprite.phase = phase;
    return drawn;
}

}  // namespace

// A record has one of two roles. While not running it draws nothing and waits to hand back a
// running copy in `follow_on`; a running one draws. `live` drops on the step after `finished`, or
// at once when a running record's actor is gone.
CastFlashStep step_cast_flash(CastContext& context, CastFlash& record) {
    using namespace data::native_operators;
    CastFlashStep result;
    if (record.finished) {
        record.live = false;
        return result;
    }
    const std::optional<NativeVec4> actor = find_actor_point(context.actors, record.actor);
    if (record.running) {
        if (!actor) {
            record.live = false;
            return result;
        }
        if (record.age <= 26) {
            // Mode 0 grows from 0 to 2 at age 25; other modes shrink from 2 to 0 and reach -0.08
            // at 26, where the clamped alpha is already 0.
            const NativeFloat base = record.mode == 0 ? data::NATIVE_ZERO : data::NATIVE_TWO;
            const NativeFloat slope = record.mode == 0 ? data::NATIVE_TWO : data::native_negate(data::NATIVE_TWO);
            const NativeFloat scale = base + cast_n(record.age) * (slope / cast_n(25));
            const NativeFloat alpha = cast_non_negative(cast_flash_alpha(record.mode, record.age));
            const data::NativeVec3 point{(*actor)[0] + record.offset[0], (*actor)[1] + record.offset[1],
                                         (*actor)[2] + record.offset[2]};
            const bool in_view = cast_in_view(context, {point[0], point[1], point[2], data::NATIVE_ONE});
            // Points out of view are appended too, marked by `in_view`. The reference is an index,
            // so it relies on the list keeping its order.
            context.lists.cast_flash.push_back({record.value, point, scale, alpha, record.tag, in_view});
            result.draw = CastDrawRef{1, static_cast<std::uint32_t>(context.lists.cast_flash.size() - 1)};
        }
    } else if (!actor) {
        // The actor vanished during the wait, so the record ends without a follow-on.
        record.finished = true;
    } else if (record.counter == 7) {
        // The copy keeps the actor, offset, mode, value and tag and restarts the timing. The
        // caller must take it over, as this record never starts running itself.
        CastFlash follow = record;
        follow.age = 0;
        follow.counter = 0;
        follow.running = true;
        follow.finished = false;
        follow.live = true;
        result.follow_on = follow;
    }
    const std::uint16_t counter = record.counter;
    ++record.age;
    ++record.counter;
    // Tests the counter from before the increment: a running record finishes on count 26, a
    // waiting one on count 8, one step after it produced the copy.
    if (counter > (record.running ? 25 : 7)) record.finished = true;
    return result;
}

// Losing the target does not end this sprite; its own counter does, at 51, and `active` is cleared
// on the next call. The bob stands still until age 3, when place_floating is first called.
std::optional<FloatingDraw> weakness_sprite_step(FloatingSprite& sprite, const std::optional<NativeVec4>& target,
                                                 const NativeVec4& eye) {
    if (!sprite.active || sprite.done) {
        sprite.active = false;
        return std::nullopt;
    }
    std::optional<FloatingDraw> drawn;
    if (sprite.age > 2) {
        sprite.alpha = weakness_alpha(sprite.age);
        drawn = FloatingDraw{place_floating(sprite, target, eye), sprite.alpha};
    }
    const std::int16_t counter = sprite.counter;
    ++sprite.age;
    ++sprite.counter;
    if (counter > 50) sprite.done = true;
    return drawn;
}

std::optional<FloatingDraw> level_up_sprite_step(FloatingSprite& sprite, const std::optional<NativeVec4>& target,
                                                 const NativeVec4& eye) {
    if (!sprite.active || sprite.done) {
        sprite.active = false;
        return std::nullopt;
    }
    std::optional<FloatingDraw> drawn;
    if (sprite.age > 49) {
        sprite.alpha = level_up_alpha(sprite.age);
        drawn = FloatingDraw{place_floating(sprite, target, eye), sprite.alpha};
    }
    // Here a missing target ends the sprite, after one last draw at the old position; with a
    // target it ends at age 81.
    sprite.done = sprite.age < 81 ? !target.has_value() : true;
    ++sprite.age;
    return drawn;
}

std::optional<CastDrawRef> step_weakness_marker(CastContext& context, WeaknessMarker& record) {
    const std::optional<NativeVec4> actor = find_actor_point(context.actors, record.actor);
    // A marker that does not follow gets no target and stays at the position already in its
    // sprite.
    const std::optional<NativeVec4> target = record.follow ? actor : std::nullopt;
    const std::optional<FloatingDraw> drawn = weakness_sprite_step(record.sprite, target, context.eye);
    // Written even on steps that draw nothing, so the pointer must stay valid for as long as the
    // record is stepped.
    if (record.shared_point) *record.shared_point = record.sprite.position;
    if (!drawn) return std::nullopt;
    context.lists.weakness.push_back(
        {drawn->point, WEAKNESS_MARKER_SCALE, drawn->alpha, record.sprite_id, cast_in_view(context, drawn->point)});
    return CastDrawRef{2, static_cast<std::uint32_t>(context.lists.weakness.size() - 1)};
}

std::optional<CastDrawRef> step_level_up(CastContext& context, LevelUp& record, std::vector<FieldSoundCue>& sounds) {
    const std::optional<NativeVec4> actor = find_actor_point(context.actors, record.actor);
    FloatingSprite& sprite = record.sprite;
    if (actor && sprite.active && !sprite.done) {
        const auto attach = [&](std::uint16_t particle, NativeFloat offset) {
            if (!context.particles.attach_entity_particle(record.actor, particle, offset))
                data::invariant_failure("recovered level-up descriptor");
        };
        // The particles start on exact ages, so this has to run before the sprite step increments
        // the age.
        const std::int16_t age = sprite.age;
        if (age == 0) attach(222, sprite.height);
        if (age == 15) attach(223, sprite.height);
        if (age == 25) attach(224, sprite.height);
        if (age == 40) {
            attach(225, data::NATIVE_ZERO);
            attach(226, data::NATIVE_ZERO);
        }
    }
    // Saved first because the sprite step changes the age and may change `active` and `done`.
    const std::int16_t age_before = sprite.age;
    const bool was_running = sprite.active && !sprite.done;
    const std::optional<FloatingDraw> drawn = level_up_sprite_step(sprite, actor, context.eye);
    // Age 50 is the first drawn step, and place_floating has only now set `sprite.position`;
    // queued any earlier, the sound would carry an outdated position.
    if (actor && was_running && age_before == 50)
        sounds.push_back({.sound = LEVEL_UP_SOUND, .position = sprite.position, .option_tag = CUE_NO_OPTION, .emitter_mode = 1});
    if (!drawn) return std::nullopt;
    context.lists.level_up.push_back({drawn->point, drawn->alpha, cast_in_view(context, drawn->point)});
    return CastDrawRef{3, static_cast<std::uint32_t>(context.lists.level_up.size() - 1)};
}

}  // namespace ostwend::client
