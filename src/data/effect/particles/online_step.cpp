/*
 * Advances an online particle by one frame and returns what to draw for it. The step first retires
 * finished particles, then moves the particle by its record's tracks or, without a record, by a
 * rule chosen by id, and adds the velocity. From the result it works out the drawn position,
 * animation, visibility and alpha, and only afterwards moves the age, pattern and fade on for the
 * next frame. The public variants share this path: one culls against a view, one does not, and the
 * pose query runs it on a copy. A particle marked dead during a step can still be drawn by that
 * step and is retired by the next.
 */
#include "data/effect/particles/online_step.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/particles/particle_words.hpp"
#include "data/effect/particles/emitter_tables.hpp"
#include "data/effect/particles/online_spawn.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_vec3.hpp"

#include <algorithm>
#include <bit>

namespace ostwend::data {
namespace {

using namespace particle_words;

using namespace native_operators;


constexpr NativeFloat FIFTEEN{0x41700000u};
// Maps the fade counter to a factor, so the full value 2048 gives exactly 1.0.
constexpr NativeFloat BY_2048{0x3A000000u};  // 2^-11
// At this distance from the listener the alpha reaches 0; the fall begins FADE_SPAN nearer, at
// 3000.
constexpr NativeFloat FADE_REACH{0x459C4000u};  // 5000.0
constexpr NativeFloat FADE_SPAN{0x44FA0000u};   // 2000.0

// The id rules read the mask that also gates record tracks; a cleared bit switches off one part of
// a rule.
constexpr bool bit(const OnlineParticle& p, int n) { return ((p.track_mask >> n) & 1) != 0; }

void set_scale(OnlineParticle& p, NativeFloat v) { p.scale = {v, v, v}; }

// Computes the scale afresh from the frame count rather than building on the last one, so it
// replaces whatever scale was there.
void ramp(OnlineParticle& p, float from, float to, std::int16_t steps) {
    set_scale(p, online_particle_progress(p, nf(from), nf(to), steps));
}
void ramp(OnlineParticle& p, NativeFloat from, NativeFloat to, std::int16_t steps) {
    set_scale(p, online_particle_progress(p, from, to, steps));
}

// Changes the speed and the velocity along the direction together, so stop_at_zero can judge the
// motion from the speed alone. A negative k brakes; a zero direction changes only the speed.
void accelerate(OnlineParticle& p, NativeFloat k) {
    p.speed = p.speed + k;
    for (std::size_t i = 0; i < 3; ++i) p.velocity[i] = p.velocity[i] + (k * p.direction[i]);
}

// Belongs after a braking accelerate, before the velocity can reverse. Life −1 makes the age test
// in step hold, so the particle is retired as soon as its fade-out ends.
void stop_at_zero(OnlineParticle& p) {
    if (native_less(NATIVE_ZERO, p.speed)) return;
    p.velocity = {};
    p.speed = NATIVE_ZERO;
    p.life = -1;
    p.fade_state = FADE_OUT;
}

// Moves the position directly, so the rise per frame stays constant instead of building up as it
// would in the velocity.
void climb(OnlineParticle& p, NativeFloat dz) { p.position[2] = p.position[2] + dz; }

/// velocity.z += dz, the other two components + 0.0.
void lift(OnlineParticle& p, NativeFloat dz) {
    // Adding +0.0 changes a component only when it is −0.0, which becomes +0.0.
    p.velocity[0] = p.velocity[0] + NATIVE_ZERO;
    p.velocity[1] = p.velocity[1] + NATIVE_ZERO;
    p.velocity[2] = p.velocity[2] + dz;
}

// The cast wraps the roll modulo 65536, so turning past zero carries on from the top.
void turn_roll(OnlineParticle& p, std::uint16_t by) { p.roll = static_cast<std::uint16_t>(p.roll - by); }

// Circles (0, 0) of the position's own frame, which is the emitter for particles with a relative
// position.
void orbit_own(OnlineParticle& p, std::int16_t step) { online_particle_orientation(p, step, NATIVE_ZERO, NATIVE_ZERO); }
void orbit_origin(OnlineParticle& p, std::int16_t step) {
    // Circles the emitter position stored at spawn, so a later move of the emitter has no effect
    // on the centre.
    online_particle_orientation(p, step, p.origin[0], p.origin[1]);
}

/// Sets dead once the particle is within two steps of its emitter.
void reach_emitter(OnlineParticle& p, const NativeVec3& follow) {
    const NativeFloat gap = native_sqrt(native_length_squared3(native_sub_vec3(follow, p.position)));
    const NativeFloat step = NATIVE_TWO * native_sqrt(native_length_squared3(p.velocity));
    // Equality counts as reached: with a velocity of length 3, the particle is marked at a gap of
    // 6 or less. The two-step margin keeps a fast particle from jumping past the centre.
    if (!native_less(step, gap)) p.dead = 1;
}

/// t = count rem period, mirrored on odd periods.
std::int32_t triangle(std::int16_t count, std::int32_t period) {
    // With period 10, count 7 gives 7, count 10 gives the peak 10, count 13 gives 7 and count 20
    // gives 0 again.
    const std::int32_t t = count % period;
    return ((count / period) & 1) != 0 ? period - t : t;
}

// Motion of particles without a record. The state comes first, then id ranges, then single ids; an
// id that breaks out of the switch reaches the general acceleration at the end.
void apply_rule(OnlineParticle& p, const NativeVec3& follow) {
    const std::uint16_t id = p.particle;
    // Outside state 2 the id plays no part: bit 0 of the state brakes the particle and
    // second_state shrinks it.
    if (p.state != 2) {
        if ((p.state & 1) != 0) accelerate(p, native_negate(F0_2));
        if (p.second_state != 0) ramp(p, 4.0f, 1.0f, 30);
        return;
    }
    if (id_in(id, 24, 26) || id_in(id, 28, 30)) {
        orbit_own(p, 1024);
        // A 60-frame pulse: alpha climbs from 0 to 14/15 over frames 0–14, holds 1.0 through frame
        // 45 and falls to 1/15 at frame 59.
        const std::int32_t c = p.count % 60;
        if (c < 15) p.alpha_factor = native_i32_to_f32(c) / FIFTEEN;
        else if (c < 45) p.alpha_factor = NATIVE_ONE;
        else p.alpha_factor = native_i32_to_f32(60 - c) / FIFTEEN;
        return;
    }
    if (id_in(id, 15, 22)) {
        p.scale = {NATIVE_ONE, ONE_SIXTH, NATIVE_ONE};
        // Gives four fixed rolls an eighth of a turn apart: ids 15 to 18 get 0, 0x2000, 0x4000 and
        // 0x6000, and id 19 starts again at 0.
        p.roll = static_cast<std::uint16_t>(((id * 8192) + 8192) & 0x6000);
        // A 30-frame pulse that peaks at 1.0 in frame 15.
        const std::int32_t c = p.count % 30;
        p.alpha_factor = native_i32_to_f32(c < 15 ? c : 30 - c) / FIFTEEN;
        return;
    }
    if (id_in(id, 130, 134) || id == 136) return ramp(p, 1.0f, 20.0f, 40);
    if (id_in(id, 137, 141)) {
        ramp(p, 3.0f, 1.0f, 25);
        return accelerate(p, native_negate(F0_2));
    }
    if (id_in(id, 144, 146)) return ramp(p, 2.0f, 5.0f, 60);
    if (id_in(id, 150, 156)) return climb(p, nf(12.5f));
    switch (id) {
    case 110: case 113: case 114:
        if (bit(p, 0)) {
            // The brake must precede the stop test so that the frame in which the speed runs out
            // also ends the motion.
            accelerate(p, native_negate(F0_4));
            stop_at_zero(p);
        }
        if (bit(p, 1)) ramp(p, 2.0f, 8.0f, 60);
        if (bit(p, 2)) turn_roll(p, 48);
        return;
    case 118:
        // Orbits the emitter's current position, so the circle moves along with the emitter.
        if (bit(p, 0)) online_particle_orientation(p, 1024, follow[0], follow[1]);
        if (bit(p, 1)) climb(p, nf(6.0f));
        if (bit(p, 2)) ramp(p, 8.0f, 1.0f, 30);
        return;
    case 119:
        if (bit(p, 0)) climb(p, nf(6.0f));
        return;
    case 23: case 27: return set_scale(p, nf(2.0f));
    case 2: return climb(p, F6_66);
    case 31:
        accelerate(p, native_negate(F0_2));
        stop_at_zero(p);
        return ramp(p, 4.0f, 0.0f, 35);
    case 37:
        accelerate(p, F0_2);
        reach_emitter(p, follow);
        return ramp(p, 4.0f, 0.0f, 35);
    case 66:
        if (bit(p, 0)) accelerate(p, F0_2);
        return;
    case 85: return ramp(p, 0.75f, 2.5f, 20);
    case 87: return ramp(p, 2.0f, 8.0f, 30);
    case 185: case 188:
        ramp(p, 2.0f, 8.0f, 30);
        return turn_roll(p, 48);
    case 91: return set_scale(p, nf(3.0f));
    case 96: case 100: case 104: return ramp(p, 1.0f, 4.0f, 15);
    case 97: case 101: case 105: return ramp(p, 16.0f, 1.0f, 80);
    case 98: case 102: case 106:
        // The direction is added to the position on top of the velocity that step adds later, so
        // the growing z velocity bends a constant drift.
        p.position[0] = p.position[0] + (p.direction[0] * NATIVE_ONE);
        p.position[1] = p.position[1] + (p.direction[1] * NATIVE_ONE);
        p.velocity[2] = p.velocity[2] + F0_1;
        p.position[2] = p.position[2] + (p.direction[2] * NATIVE_ONE);
        p.velocity[0] = p.velocity[0] + NATIVE_ZERO;
        p.velocity[1] = p.velocity[1] + NATIVE_ZERO;
        return;
    case 189:
        ramp(p, 0.75f, 2.5f, 20);
        return turn_roll(p, 48);
    case 190:
        ramp(p, 8.0f, 1.0f, 15);
        accelerate(p, nf(-2.0f));
        return stop_at_zero(p);
    case 193: case 194: case 195: {
        // The three ids are one motion in three sizes: k = 0, 1, 2 climbs by 20, 22, 24, turns by
        // 1088, 1152, 1216 and starts the scale at 1.5, 2.0, 2.5.
        const std::int32_t k = id - 193;
        climb(p, native_i32_to_f32(20 + 2 * k));
        orbit_origin(p, static_cast<std::int16_t>(1088 + 64 * k));
        const NativeFloat half_k = native_i32_to_f32(k) * NATIVE_HALF;
        return ramp(p, nf(1.5f) + half_k, nf(6.5f) + half_k, 20);
    }
    case 196:
        ramp(p, 1.0f, 8.0f, 30);
        return turn_roll(p, 48);
    case 197: case 199: {
        climb(p, F3_33);
        orbit_own(p, 2048);
        // Id 197 pulses between 0.5 and 0.75, as the triangle peaks at 10 and adds 10 × 0.5 / 20.
        // Id 199 grows once from 0.5 to 1.0 over 31 frames and stays there.
        const NativeFloat s =
            id == 197
                ? NATIVE_HALF + (native_i32_to_f32(triangle(p.count, 10)) * NATIVE_HALF) / nf(20.0f)
                : NATIVE_HALF + (native_i32_to_f32(std::min<std::int32_t>(p.count, 31)) * NATIVE_HALF) / nf(31.0f);
        return set_scale(p, s);
    }
    case 201: case 202: return set_scale(p, nf(0.75f));
    case 203: return ramp(p, 2.0f, 0.0f, 20);
    case 204: return ramp(p, 0.0f, 2.0f, 20);
    case 211:
        ramp(p, 0.0f, 2.0f, 30);
        p.speed = p.speed + NATIVE_ZERO;
        for (NativeFloat& v : p.velocity) v = v + NATIVE_ZERO;
        return;
    case 212:
        climb(p, nf(10.0f));
        orbit_own(p, 1092);
        return ramp(p, 8.0f, 1.0f, 30);
    case 214:
        climb(p, nf(10.0f));
        orbit_own(p, 1092);
        return ramp(p, 1.0f, 2.5f, 20);
    case 213: case 219: return ramp(p, 1.0f, 12.0f, 60);
    case 215:
        // Width and height shrink over the same 25 frames but from different sizes, so one shared
        // ramp would not do.
        p.scale = {online_particle_progress(p, nf(2.0f), F0_2, 25), online_particle_progress(p, nf(8.0f), NATIVE_ONE, 25),
                   NATIVE_ONE};
        return;
    case 217: case 220:
        // Pulses between 1.0 and 2.0 in a ten-frame cycle: the triangle peaks at 5, which adds 5 ×
        // 2 / 10.
        return set_scale(p, NATIVE_ONE + (native_i32_to_f32(triangle(p.count, 5)) * NATIVE_TWO) / nf(10.0f));
    case 218: case 221:
        ramp(p, 1.0f, 3.0f, 60);
        // orbit_own adds its own 256 to the same angle, so the orbit turns by 512 per frame.
        p.angle = static_cast<std::int16_t>(p.angle + 256);
        orbit_own(p, 256);
        return turn_roll(p, 48);
    case 239: return set_scale(p, nf(4.0f));
    case 240: return ramp(p, 0.5f, 2.5f, 4);
    case 241:
        ramp(p, 2.0f, 5.0f, 60);
        return turn_roll(p, 48);
    case 242: return set_scale(p, nf(5.0f));
    case 243: return ramp(p, 0.5f, 4.0f, 4);
    case 65515: case 65535:
        // The ramp takes 900 frames and is multiplied by base_scale, so particles of different
        // base size keep their proportion.
        set_scale(p, online_particle_progress(p, NATIVE_HALF, nf(20.0f), 900) * p.base_scale);
        lift(p, native_negate(F0_02));
        return turn_roll(p, id == 65515 ? 128 : 48);
    case 65516: case 65517:
        if (bit(p, 0)) ramp(p, id == 65516 ? 5.0f : 30.0f, 10.0f, 30);
        if (bit(p, 1)) lift(p, F0_9);
        if (id == 65516 && bit(p, 2)) orbit_own(p, 160);
        return;
    case 65518:
        if (bit(p, 0)) ramp(p, 10.0f, 30.0f, 40);
        return;
    case 65519:
        // A step of 0 leaves the angle alone but still recomputes the offset from the new
        // position.
        if (bit(p, 0)) orbit_own(p, 0);
        if (bit(p, 1)) ramp(p, 20.0f, 2.0f, 45);
        return;
    case 65521:
        if (bit(p, 0)) ramp(p, 1.0f, 6.0f, 25);
        if (bit(p, 1)) p.velocity[2] = p.velocity[2] + F0_1;
        return;
    case 65522:
        if (bit(p, 0)) p.velocity[2] = p.velocity[2] + NATIVE_HALF;
        if (bit(p, 1)) ramp(p, F1_4, nf(15.0f), 5);
        return;
    case 65523:
        if (bit(p, 0)) {
            p.position[1] = p.position[1] + F0_1;
            p.position[2] = p.position[2] + nf(40.0f);
        }
        return;
    case 65524:
        if (bit(p, 0)) ramp(p, F0_2, NATIVE_TWO, 50);
        if (bit(p, 1)) p.velocity[2] = p.velocity[2] + native_negate(F0_05);
        if (bit(p, 2)) turn_roll(p, 256);
        return;
    case 65525: case 65526:
        if (bit(p, 0)) p.velocity[2] = p.velocity[2] + (id == 65525 ? native_negate(NATIVE_HALF) : NATIVE_HALF);
        if (bit(p, 1)) ramp(p, nf(10.0f), F0_1, 50);
        return;
    case 65527:
        if (bit(p, 0)) ramp(p, nf(10.0f), F0_1, 50);
        return;
    case 65528:
        if (bit(p, 0)) p.velocity[2] = p.velocity[2] + native_negate(F0_6);
        if (bit(p, 1)) ramp(p, nf(10.0f), F0_1, 50);
        return;
    case 65529: return ramp(p, 8.0f, 1.5f, 15);
    case 65531:
        // Accelerates twice per frame and tests the distance after each, while the position itself
        // moves only once, in step.
        for (int i = 0; i < 2; ++i) {
            accelerate(p, F0_2);
            reach_emitter(p, follow);
        }
        return;
    case 65532: return ramp(p, F1_4, nf(15.0f), 60);
    case 65533: return orbit_origin(p, 1024);
    case 65534:
        orbit_origin(p, 0);
        return ramp(p, 7.5f, 3.0f, 6);
    // These ids move by their velocity alone. Without this case they would fall through to the
    // acceleration below.
    case 1: case 59: case 61: case 65: case 86: case 88: case 89: case 93: case 94: case 95: case 99: case 103:
    case 107: case 108: case 186: case 187: case 191: case 65530:
        return;
    default: break;
    }
    // A particle with a variant byte speeds up along its own direction and skips the z
    // acceleration of the next line.
    if ((p.flags & 0xFF) != 0) return accelerate(p, F0_4);
    if ((id < 15 || id > 31) && id != 37 && !id_in(id, 197, 205)) p.velocity[2] = p.velocity[2] + NATIVE_HALF;
}

// Particles drawn where they are, without their emitter's follow position.
bool fixed_in_place(const OnlineParticle& p, const EmitterRecord* rec) {
    if (rec != nullptr) return (rec->record_flags & RECORD_RELATIVE) == 0;
    const std::uint16_t id = p.particle;
    return id == 1 || id == 94 || id == 110 || id == 113 || id == 114 || id == 118 || id == 119 || id_in(id, 239, 243) ||
           id == 65514 || id == 65520 || id_in(id, 65524, 65531);
}

// For these ids the distance to the listener does not dim the particle.
bool distance_exempt(std::uint16_t id) { return id_in(id, 65516, 65519) || id_in(id, 65521, 65523) || id_in(id, 65529, 65531); }

// Listed ids play their cells every frame; the others do so only when the high byte of their flags
// is 1.
bool pattern_advances(const OnlineParticle& p) {
    const std::uint16_t id = p.particle;
    switch (id) {
    case 1: case 59: case 91: case 191: case 198: case 239: case 242: case 65513: case 65514: case 65528: case 65534:
        return true;
    case 196: return p.resource == 11;
    case 65535: return p.resource != 116 && p.resource != 117 && p.resource != 132;
    default: return (p.flags >> 8) == 1;
    }
}

// Decides what happens after the last cell: true ends the particle, false starts the cells over.
// It has an effect only where pattern_advances holds.
bool pattern_ends(const OnlineParticle& p) {
    switch (p.particle) {
    case 1: case 59: case 91: case 191: case 198: case 239: case 242: case 65513: case 65514: case 65528: case 65534:
    case 65535:
        return true;
    case 196: return p.resource == 11;
    default: return false;
    }
}

std::int16_t fade_in_step(const OnlineParticle& p) {
    // These two ids have no descriptor to ask. A step of 1024 takes the fade from 0 to 2048 in two
    // frames.
    if (p.particle == DIRECT_DUST_ID || p.particle == DIRECT_SPARK_ID) return 1024;
    return particle_emitter_descriptor(definition_word(p.particle, p.resource, p.flags)).fade_in;
}

// The shared frame step; a null view means no culling. The order matters, because the drawn alpha
// and pattern are taken before the counters behind them advance.
OnlineParticleDraw step(OnlineParticle& p, const OnlineParticleStepInput& in_, const ViewFrame* view) {
    // Checked in both directions, since the animation block below dereferences the pointer without
    // another test.
    if ((p.resource == 86) != (in_.animation != nullptr))
        invariant_failure("model particle animation given exactly for resource 86");
    if (emitter_bound_particle(p.particle)) {
        // State 2 lets a bound particle fade out first, while state 3 retires it in this same
        // call. Raising the age to the life makes the retirement test below hold even when life
        // was left.
        if (in_.emitter_state == 2) {
            if (p.fade_state == FADED_OUT) p.age = p.life;
            else p.fade_state = FADE_OUT;
        } else if (in_.emitter_state == 3) {
            p.age = p.life;
            p.fade_state = FADED_OUT;
        }
    }
    // Both conditions are needed: an expired particle stays until its fade-out has finished.
    if (p.age >= p.life && p.fade_state == FADED_OUT) {
        p.dead = 1;
        p.alive = 0;
        return {};
    }
    // Picks up particles that a rule, the animation or the pattern marked dead during an earlier
    // step.
    if (p.alive != 1 || p.dead != 0) {
        p.alive = 0;
        return {};
    }

    const EmitterRecord* rec = emitter_record_for(p.particle);
    // A record takes precedence over the id rules; 65513 and 65514 have neither applied when they
    // lack a record.
    if (rec != nullptr) advance_online_particle_track(p, in_.follow);
    else if (p.particle != 65513 && p.particle != 65514) apply_rule(p, in_.follow);

    // Comes after the rules, so an acceleration already acts in the frame that applies it. The
    // offset goes only into the drawn position and is not accumulated.
    p.position = native_add_vec3(p.position, p.velocity);
    NativeVec3 d = native_add_vec3(p.position, p.offset);
    if (!fixed_in_place(p, rec)) d = native_add_vec3(d, in_.follow);

    // On a ring field the drawn x and y are rebuilt as the space's origin plus the ring delta; z
    // stays as it was.
    if (in_.space.kind == COORDINATE_FIELD_RING && (!in_.anchor_kind || *in_.anchor_kind >= 3)) {
        const NativeVec4& o = in_.space.origin;
        const NativeVec4 e = field_ring_delta(o, {d[0], d[1], d[2], NATIVE_ONE});
        d[0] = o[0] + e[0];
        d[1] = o[1] + e[1];
    }

    if (p.animation_flag == 1) {
        const ParticleAnimation& a = *in_.animation;
        // Guards an empty animation, for which the unsigned subtraction would wrap to a huge frame
        // number.
        const std::uint32_t last = a.frame_count == 0 ? 0 : a.frame_count - 1;
        const std::uint32_t old = p.animation_frame;
        // Animation time counts 256 units per frame and is capped at the last frame: with 10
        // frames the cap is 9 × 256 = 2304.
        const std::uint32_t next = std::min(last * 256, old + 256);
        // A step of 256 changes the whole frame number unless the cap stops it, so this branch
        // means the animation was already at its end.
        if (next / 256 == old / 256) {
            p.animation_frame = next;
            if (next != old + 256) p.dead = 1;
        } else {
            const bool at_end = next / 256 >= last;
            p.animation_frame = at_end && a.loops ? 0 : next;
            if (at_end && !a.loops) p.dead = 1;
        }
        // Keeps the value from before a loop's reset to 0, so the last frame reached stays known.
        if (next != old) p.unwrapped_animation_frame = next;
    }

    const NativeVec4 drawn{d[0], d[1], d[2], NATIVE_ONE};
    // An arc supplied with the input takes precedence over the view. The result only suppresses
    // drawing; the counters below advance for a hidden particle too.
    const bool visible = view == nullptr || (in_.view_arc != nullptr ? within_view_arc(*in_.view_arc, drawn, 0x3000)
                                                                     : within_view_arc(*view, drawn, 0x3000));

    NativeFloat f = NATIVE_ONE;
    if (!distance_exempt(p.particle)) {
        const NativeFloat r = native_sqrt(native_length_squared3(native_sub_vec3(in_.listener, d)));
        // At distance 4000 this gives (5000 − 4000) / 2000 = 0.5; the clamps make it 1 up to 3000
        // and 0 from 5000 on.
        f = (FADE_REACH - r) / FADE_SPAN;
        if (native_less(f, NATIVE_ZERO)) f = NATIVE_ZERO;
        else if (native_less(NATIVE_ONE, f)) f = NATIVE_ONE;
    }
    const NativeFloat alpha = (f * p.alpha_factor) * (native_i32_to_f32(p.fade) * BY_2048);

    // Life −1 skips the ageing. Setting it on expiry also keeps this block from starting the
    // fade-out a second time.
    if (p.life != -1) {
        ++p.age;
        if (p.age >= p.life) {
            p.life = -1;
            p.fade_state = FADE_OUT;
        }
    }

    // The cell drawn this frame is remembered before the counter moves on.
    const std::int16_t pattern = p.pattern_frame;
    if (pattern_advances(p)) {
        p.pattern_frame = static_cast<std::int16_t>(pattern + 1);
        if (p.pattern_frame >= static_cast<std::int32_t>(p.pattern_count)) {
            if (pattern_ends(p)) p.dead = 1;
            else p.pattern_frame = 0;
        }
    }

    if (p.fade_state == FADE_IN) {
        // Summed in 32 bits, so a large step cannot overflow the 16-bit counter before the clamp
        // to 2048.
        const std::int32_t fade = p.fade + fade_in_step(p);
        if (fade > 2047) {
            p.fade = 2048;
            p.fade_state = FADE_STEADY;
        } else {
            p.fade = static_cast<std::int16_t>(fade);
        }
    } else if (p.fade_state == FADE_OUT) {
        const std::int32_t fade = p.fade - online_particle_fade_step(p.particle);
        if (fade < 1) {
            // The floor is 1, not 0; the end of the fade is told by the state, not by the counter.
            p.fade = 1;
            p.fade_state = FADED_OUT;
        } else {
            p.fade = static_cast<std::int16_t>(fade);
        }
    }
    // Raised last, so ramps see count 0 in the first frame and start exactly at their first value.
    ++p.count;

    // A zero exponent means the distance factor is zero or too small to be a normal float, so
    // nothing is drawn although the state has advanced.
    if (!visible || native_exponent(f) == 0) return {};
    return {.kind = static_cast<std::uint8_t>(p.animation_flag),
            .animation_frame = p.animation_frame,
            .unwrapped_animation_frame = p.unwrapped_animation_frame,
            .rotation = p.rotation,
            .position = d,
            .alpha = alpha,
            .scale = p.scale,
            .pattern_frame = pattern,
            .roll = p.roll};
}

}  // namespace

NativeFloat online_particle_progress(const OnlineParticle& particle, NativeFloat from, NativeFloat to,
                                     std::int16_t steps) {
    // Holds the end value once count passes steps. From 2 to 8 in 30 steps, count 10 gives 2 + 10
    // × 6 / 30 = 4. steps must not be 0, as it is the divisor.
    const std::int16_t m = std::min(steps, particle.count);
    return from + (native_i32_to_f32(m) * (to - from)) / native_i32_to_f32(steps);
}

// Sets the offset so that position + offset lies on a circle round the centre, at the particle's
// own distance, turned by the accumulated angle. The position itself is left alone.
void online_particle_orientation(OnlineParticle& p, std::int16_t step, NativeFloat centre_x, NativeFloat centre_y) {
    // One scope of the host unit serves the arctangent and the angle conversion inside.
    const NativeHostUnit u;
    const NativeFloat dx = u.minus(centre_x, p.position[0]);
    const NativeFloat dy = u.minus(centre_y, p.position[1]);
    p.angle = static_cast<std::int16_t>(p.angle + step);
    // The base direction runs from the particle to the centre, so angle 0 draws it on the opposite
    // side: with centre (0, 0) and position (3, 4), r is 5, the offset about (−6, −8) and the
    // drawn point about (−3, −4).
    const auto theta = static_cast<std::int16_t>(p.angle + radians_to_angle16(native_atan2(dy, dx)));
    const NativeSinCos t = angle16_sin_cos(theta);
    const NativeFloat r = u.sqrt(u.plus(u.plus(u.mul(dx, dx), u.mul(dy, dy)), NATIVE_ZERO));
    p.offset[0] = u.plus(dx, u.mul(r, t.cos));
    p.offset[1] = u.plus(dy, u.mul(r, t.sin));
}

// Applies a record's tracks in array order, so a later track that sets the same scale or offset
// replaces the earlier result.
void advance_online_particle_track(OnlineParticle& p, const NativeVec3& follow) {
    const EmitterRecord* rec = emitter_record_for(p.particle);
    if (rec == nullptr) return;
    for (std::size_t n = 0; n < rec->tracks.size(); ++n) {
        const EmitterTrack& t = rec->tracks[n];
        // A track runs only when the record enables it and the particle's own mask still has its
        // bit.
        if (t.enabled != 1 || ((p.track_mask >> n) & 1) == 0) continue;
        switch (t.kind()) {
        case 0: p.position = native_add_vec3(p.position, {t.r, t.s, t.u}); break;
        case 1:
            // Sub-kind 1 changes the speed along the flight direction and can end the particle;
            // the others add a fixed vector to the velocity and leave the speed field alone.
            if (t.sub_kind() == 1) {
                accelerate(p, t.r);
                stop_at_zero(p);
            } else {
                p.velocity = native_add_vec3(p.velocity, {t.r, t.s, t.u});
            }
            break;
        case 2:
            if ((t.sub_kind() & 1) != 0) {
                // Odd sub-kinds circle the particle's own position at a fixed radius; the others
                // orbit a centre at whatever distance the particle has.
                p.angle = static_cast<std::int16_t>(p.angle + t.angle_step);
                const NativeSinCos a = angle16_sin_cos(p.angle);
                p.offset[0] = t.radius * a.cos;
                p.offset[1] = t.radius * a.sin;
            } else if ((rec->record_flags & RECORD_RELATIVE) != 0) {
                // A relative position has the emitter at (0, 0); otherwise the centre has to be
                // the emitter's follow position.
                online_particle_orientation(p, t.angle_step, NATIVE_ZERO, NATIVE_ZERO);
            } else {
                online_particle_orientation(p, t.angle_step, follow[0], follow[1]);
            }
            break;
        case 3:
            // The rotation is added in 16-bit angle units and converted back to radians, for model
            // resources only.
            if (model_resource(p.resource)) {
                const NativeVec3 by{t.r, t.s, t.u};
                const NativeHostUnit unit;  // for the six conversions
                for (std::size_t i = 0; i < 3; ++i)
                    p.rotation[i] = angle16_to_radians(radians_to_angle16(p.rotation[i]) + radians_to_angle16(by[i]));
            }
            break;
        case 6: case 7: case 8: {
            // Here u is the number of frames, r the start and s the end value, so u must not
            // truncate to 0. Kind 6 scales all axes, kind 7 only x and kind 8 only y.
            const auto steps = static_cast<std::int16_t>(native_f32_to_i32(t.u));
            const std::int16_t m = std::min(steps, p.count);
            const NativeFloat v = t.r + ((t.s - t.r) * native_i32_to_f32(m)) / native_i32_to_f32(steps);
            const NativeFloat scaled = v * p.base_scale;
            if (t.kind() == 6) set_scale(p, scaled);
            else p.scale[t.kind() == 7 ? 0 : 1] = scaled;
            break;
        }
        case 9: {
            // Applies g as a width-to-height ratio without enlarging either side: 0.5 halves x, 2
            // halves y.
            NativeFloat gx = NATIVE_ONE;
            NativeFloat gy = NATIVE_ONE;
            if (native_less(t.g, NATIVE_ONE)) gx = t.g;
            else gy = NATIVE_ONE / t.g;
            p.scale = {t.r * gx, t.s * gy, t.u * NATIVE_ONE};
            break;
        }
        default: invariant_failure("internal error: entered unreachable code: validated online particle track");
        }
    }
}

OnlineParticleDraw step_online_particle(OnlineParticle& particle, const OnlineParticleStepInput& input,
                                        const ViewFrame& view) {
    return step(particle, input, &view);
}

OnlineParticleDraw step_online_particle_unculled(OnlineParticle& particle, const OnlineParticleStepInput& input) {
    // Only the view test is dropped; the distance to the listener still dims the particle.
    return step(particle, input, nullptr);
}

std::optional<OnlineParticleDraw> online_particle_pose(const OnlineParticle& particle, const ViewFrame& camera,
                                                       const NativeVec3& follow, std::uint8_t emitter_state,
                                                       std::optional<std::uint8_t> anchor_kind) {
    // Works on a copy, so the caller's particle does not advance and repeated queries give the
    // same pose, one step ahead of the stored state.
    OnlineParticle next = particle;
    OnlineParticleStepInput in;
    in.follow = follow;
    // The camera's eye stands in for the listener, so the distance fade is measured from the
    // camera.
    in.listener = {camera.eye[0], camera.eye[1], camera.eye[2]};
    in.emitter_state = emitter_state;
    in.space = camera.space;
    in.anchor_kind = anchor_kind;
    const OnlineParticleDraw d = step_online_particle(next, in, camera);
    if (d.kind == PARTICLE_DRAW_NOTHING) return std::nullopt;
    return d;
}

}  // namespace ostwend::data
