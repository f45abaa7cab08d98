/*
 * Runs a boss effect through its phases and carries out the requests that it and the ring emitters
 * raise. step_boss_phase moves one slot and queues requests, then works through the queue:
 * bindings and the draw are handled on the spot, the rest go to kept in the form run_boss_requests
 * takes. run_emitter_events handles an emitter's events and passes its records to
 * run_emitter_request. Both routes share the shake and ring helpers, and their sounds, follow-ups
 * and new slots leave through the SlotPassContext.
 */
#include "client/effects/slot_pass/boss_phase.hpp"

#include "client/effects/slot_pass/chained_starts.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/camera_shake.hpp"
#include "data/effect/pieces/spray_params.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_operators.hpp"
#include "platform/logging.hpp"
#include "world/effect/ground_queries.hpp"

namespace ostwend::client {
namespace {

constexpr NativeFloat BOSS_150{0x43160000u};     // 150.0
constexpr NativeFloat BOSS_40{0x42200000u};      // 40.0
constexpr NativeFloat BOSS_30{0x41F00000u};      // 30.0
constexpr NativeFloat BOSS_3_5{0x40600000u};     // 3.5
constexpr NativeFloat BOSS_53_5{0x42560000u};    // 53.5
constexpr NativeFloat BOSS_100{0x42C80000u};     // 100.0
constexpr NativeFloat BOSS_25{0x41C80000u};      // 25.0
constexpr NativeFloat BOSS_TWO{0x40000000u};     // 2.0
constexpr NativeFloat BOSS_20{0x41A00000u};      // 20.0
constexpr NativeFloat BOSS_50{0x42480000u};      // 50.0
constexpr NativeFloat BOSS_LOW{0xC3FA0000u};     // −500.0
constexpr NativeVec4 BOSS_R{CHAINED_RING_PITCH, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};
// Target sizes from 1.0 to 4.5 in steps of 0.5, indexed by level less one.
constexpr std::array<NativeFloat, 8> BOSS_RING_SIZES{
    NativeFloat{0x3F800000u}, NativeFloat{0x3FC00000u}, NativeFloat{0x40000000u}, NativeFloat{0x40200000u},
    NativeFloat{0x40400000u}, NativeFloat{0x40600000u}, NativeFloat{0x40800000u}, NativeFloat{0x40900000u}};

const platform::Logger& boss_log() {
    static const platform::Logger log{"ostwend::client::boss_phase"};
    return log;
}

BossRequest boss_sound(std::uint16_t code, const NativeVec4& at) {
    return {.kind = BOSS_SOUND, .word = code, .point = at};
}
// Packs two bytes into the word, frequency low and length high: 2 and 8 give 0x0802.
// boss_shake_now takes them apart again.
BossRequest boss_shake(std::uint8_t priority, std::uint8_t frequency, std::uint8_t length, std::uint8_t mode) {
    return {.kind = BOSS_SHAKE, .word = static_cast<std::uint16_t>(frequency | (length << 8)), .priority = priority,
            .mode = mode};
}
BossRequest boss_particle(std::uint16_t particle, const NativeVec4& at) {
    return {.kind = BOSS_RECORD_PARTICLE, .word = particle, .point = at};
}

// The cursor counts in 256ths of a frame. With 10 frames the last is 9 and the cursor stops at
// 2304; a looping clip that steps from 2048 by 256 gets there and goes back to 0, while one that
// does not loop stays.
void boss_advance_binding(const FieldEffectState& state, BossBinding& binding) {
    if (!binding.live) data::invariant_failure("live x703 animation");
    // A clip the list lacks (the assets not loaded) holds at its first frame.
    const BossClip clip = binding.cursor.clip < state.boss_clips.size() ? state.boss_clips[binding.cursor.clip] : BossClip{};
    const std::uint32_t last = clip.frames == 0 ? 0 : clip.frames - 1;
    const std::uint32_t old = binding.cursor.frame;
    // Added in 64 bits, so a large step cannot wrap round before the limit is applied.
    const std::uint32_t t = std::min<std::uint64_t>(std::uint64_t{old} + binding.cursor.step, std::uint64_t{last} * 256);
    // Takes the value from before the wrap, so after a loop previous holds the end of the clip
    // while the cursor is 0.
    if (t != old) binding.previous = t;
    const bool wrapped = clip.loops && (t >> 8) >= last && (t >> 8) != (old >> 8);
    binding.cursor.frame = wrapped ? 0 : t;
}

SpellDrawEntry boss_draw(const BossPhaseSlot& boss, const world::ClipCursor& cursor, bool in_view) {
    return {SPELL_DRAW_VIEWED_CLUMP,
            ViewedClumpDraw{.position = {boss.position[0], boss.position[1], boss.position[2]},
                            .rotation = {boss.pitch, boss.spare, boss.yaw},
                            .scale = boss.scale,
                            .cursor = cursor,
                            .in_view = in_view}};
}

// Reads the word low byte first, whatever the byte order of the machine; at + 3 must lie within
// the body.
std::uint32_t boss_body_u32(const data::EmitterRequest& r, std::size_t at) {
    return std::uint32_t{r.body[at]} | std::uint32_t{r.body[at + 1]} << 8 | std::uint32_t{r.body[at + 2]} << 16 |
           std::uint32_t{r.body[at + 3]} << 24;
}
NativeVec4 boss_body_point(const data::EmitterRequest& r, std::size_t at) {
    return {NativeFloat{boss_body_u32(r, at)}, NativeFloat{boss_body_u32(r, at + 4)},
            NativeFloat{boss_body_u32(r, at + 8)}, NativeFloat{boss_body_u32(r, at + 12)}};
}

// Starts the shake on the camera state here and also sends it on as a follow-up with the shape
// still packed, so both carry the same values.
void boss_shake_now(SlotPassContext& context, std::uint8_t priority, std::uint16_t shape, std::uint8_t mode) {
    data::start_camera_shake(context.state.camera_shake, priority, static_cast<std::uint8_t>(shape & 0xFF),
                             static_cast<std::int16_t>(shape >> 8), mode, context.rng);
    context.out.emplace_back(ShakeNoticeFollowUp{priority, shape, mode});
}

RingChild boss_spray_ring(const NativeVec4& at, bool slow) {
    return {.kind = 3, .position = at,
            .state = data::SprayGrowth{.size = data::NATIVE_ONE, .alpha = data::NATIVE_ONE, .step_count = 1,
                                       .marker = static_cast<std::uint8_t>(slow ? 1 : 0)}};
}

void run_emitter_request(SlotPassContext& context, const data::EmitterRequest& r) {
    switch (r.kind) {
    case 0: context.sounds.push_back({.sound = r.b, .position = boss_body_point(r, 0)}); break;
    case 1: context.out.emplace_back(TintFollowUp{r.b}); break;
    case 2: boss_shake_now(context, r.a, r.b, r.body[0]); break;
    // The body holds the value at byte 0, the point at 8 and the orientation at 24, so 40 bytes
    // are needed. The count is the low byte of b alone.
    case 3:
        start_plain_shards(context, r.b & 0xFF, NativeFloat{boss_body_u32(r, 0)}, boss_body_point(r, 8),
                           boss_body_point(r, 24));
        break;
    case 4:
        if (r.a != 1) data::invariant_failure("ring request of a byte other than 1");
        start_ring_child(context.state, boss_spray_ring(boss_body_point(r, 0), false));
        break;
    case 5: context.out.emplace_back(RecordParticleFollowUp{r.b, boss_body_point(r, 0)}); break;
    default: break;
    }
}

}  // namespace

// With no free slot the child is dropped and the result is empty; a caller that wants to link to
// the child has to check it.
std::optional<ClaimedSlot> start_ring_child(FieldEffectState& state, const RingChild& child) {
    const std::optional<ClaimedSlot> slot = claim_free_slot(state);
    if (slot) state.slots[slot->index] = RingChildSlot{.child = child};
    return slot;
}

// Returns true once the slot is finished. BOSS_ENDED set in one step is acted on in the next, so
// the step that sets it still runs to its end.
bool step_boss_phase(SlotPassContext& context, BossPhaseSlot& b, BossRequests& kept) {
    using namespace data::native_operators;
    if (!b.active) return true;
    if ((b.flags & BOSS_ENDED) != 0) {
        b.active = false;
        return true;
    }
    std::array<BossRequest, 16> own{};
    std::size_t own_count = 0;
    const auto request = [&](const BossRequest& r) {
        // The fullest step is the landing, with seven requests of its own and four common ones, so
        // sixteen places are enough. A request past the sixteenth would be dropped without notice.
        if (own_count < own.size()) own[own_count++] = r;
    };
    // The count from before this step's increment. A phase that sets phase_frames to 0 therefore
    // hands the next phase a first n of 1.
    const std::uint16_t n = b.phase_frames;
    NativeVec4& p = b.position;
    bool ended_phase = false;
    switch (b.phase) {
    case 0:
        if (n >= b.wait) {
            // phase_frames is not reset here or on entering phase 2, so the 40 tested there counts
            // from the start of the wait, with the rise included.
            b.phase = 1;
            b.target_height = p[2] + BOSS_150;
            b.rise = BOSS_40;
            b.anim = 1;
            // The debris starts 66.5 above the present height: the target 150 up, less 53.5 and
            // 30.
            request({.kind = BOSS_ELEMENT_DEBRIS, .count = 3, .value = BOSS_40, .element = 4,
                     .point = {p[0], p[1], (b.target_height - BOSS_53_5) - BOSS_30, p[3]}, .orientation = BOSS_R});
            const NativeVec4 top{p[0], p[1], b.target_height, p[3]};
            request(boss_sound(39, top));
            if (data::within_arc_and_reach(context.view, top)) request(boss_shake(0, 2, 8, 0));
            request(boss_particle(241, top));
        }
        break;
    case 1:
        p[2] = p[2] + b.rise;
        b.rise = b.rise - BOSS_3_5;
        // Needing a negative rise keeps the phase from ending on the way up. From 40, less 3.5 a
        // step, the height peaks 249 above the start at step 12 and falls to 135 at step 20, where
        // it is set to the target of 150.
        if (data::native_le(p[2], b.target_height) && data::native_less(b.rise, data::NATIVE_ZERO)) {
            b.phase = 2;
            b.anim = 0;
            p[2] = b.target_height;
        }
        break;
    case 2:
        if (n >= 40) {
            b.phase = 3;
            b.phase_frames = 0;
        }
        break;
    case 3:
        if (n >= 5) {
            b.phase = 4;
            b.phase_frames = 0;
        } else {
            // Runs for n 1 to 4, turning back by 13104 of the 65536 units in a full turn; phase 4
            // then sets the yaw outright.
            b.yaw = data::angle16_to_radians(data::radians_to_angle16(b.yaw) - 3276);
        }
        break;
    case 4:
        if (n >= 40) {
            b.phase = 5;
            b.phase_frames = 0;
        } else {
            // Runs for n 1 to 39, so the boss covers 9984 units of its circle, about 55 degrees.
            b.angle += 256;
            const data::NativeSinCos sc = data::angle16_sin_cos(b.angle);
            // Kept before the position is rebuilt from the centre, since the ground test below
            // compares with the last height.
            const NativeFloat before = p[2];
            p = b.centre;
            p[0] = p[0] + b.radius * sc.cos;
            p[1] = p[1] + b.radius * sc.sin;
            // Lifts the point to one radius above the centre so that the ground probe starts from
            // there.
            p[2] = b.centre[2] + b.radius;
            p[3] = data::NATIVE_ONE;
            const NativeFloat g = world::ground_hit_below(context.ground, {p[0], p[1], p[2]}, world::GROUND_MASK_HITS);
            NativeFloat base;
            // A result equal to the start height counts as no hit. Ground more than 100 above the
            // last height is refused, and both cases fall back to the centre's height. With the
            // centre at 0 and a last height of 53.5, ground at 40 gives 93.5, while ground at 200
            // gives 53.5.
            if (g != p[2]) base = data::native_less(BOSS_100, g - before) ? p[2] - b.radius : g;
            else base = g - b.radius;
            p[2] = base + BOSS_53_5;
            b.yaw = data::angle16_to_radians(b.angle + 0x8000);
            // Sounds at n 1 and 26 of the circling.
            if (!b.quiet && n % 25 == 1) request(boss_sound(100, p));
        }
        break;
    case 5:
        if (n >= 5) {
            b.phase = 6;
            b.phase_frames = 0;
            // Four turns of 3276 make 13104; setting the yaw from the angle adds the remaining
            // 3280 of an exact quarter turn and leaves no rounding behind.
            b.yaw = data::angle16_to_radians(b.angle - 0x4000);
            // Gives a pause of 3, 13, 23, 33 or 43: a seed of 7 leaves 2 and waits until 23.
            b.wait = (b.seed % 5) * 10 + 3;
        } else {
            b.yaw = data::angle16_to_radians(data::radians_to_angle16(b.yaw) + 3276);
        }
        break;
    case 6:
        if (n >= b.wait) {
            b.phase = 7;
            b.phase_frames = 0;
            b.anim = 1;
            b.rise = BOSS_30;
            // Half a turn from the orbit angle points from the circle back to its centre.
            const data::NativeSinCos sc = data::angle16_sin_cos(b.angle + 0x8000);
            // Rising at 30 and losing 3.5 a step, a level jump lasts about 17.14 steps. Dividing
            // by that spreads the way over the flight and aims 25 short of the centre: a radius of
            // 325 gives 17.5 a step.
            b.hop = (b.radius - BOSS_25) / ((BOSS_30 / BOSS_3_5) * BOSS_TWO);
            b.jump_x = b.hop * sc.cos;
            b.jump_y = b.hop * sc.sin;
            b.spin = data::NATIVE_ZERO;
            // Lands on the ground under the centre, not under the point where the jump starts.
            b.target_height = world::ground_hit_below(context.ground, {b.centre[0], b.centre[1], b.centre[2]},
                                                      world::GROUND_MASK_HITS);
            request(boss_sound(101, p));
        }
        break;
    case 7: {
        const NativeVec4 old = p;
        p[0] = p[0] + b.jump_x;
        p[1] = p[1] + b.jump_y;
        p[2] = p[2] + b.rise;
        const NativeFloat dx = p[0] - old[0], dy = p[1] - old[1], dz = p[2] - old[2];
        const NativeFloat length = data::native_sqrt((dx * dx + dy * dy) + dz * dz);
        // Pitch follows the path just flown: 0 straight up, a quarter turn when level and half a
        // turn straight down.
        b.pitch = data::angle16_to_radians(0x4000 - data::radians_to_angle16(data::native_asin(dz / length)));
        b.rise = b.rise - BOSS_3_5;
        // The rise must have turned negative, or a jump from below the landing height would end at
        // its first step. The limit of -500 ends a fall that misses that height; either way the
        // height is then set to the target.
        if ((data::native_le(p[2], b.target_height) || data::native_le(p[2], BOSS_LOW)) &&
            data::native_less(b.rise, data::NATIVE_ZERO)) {
            b.phase = 8;
            b.anim = 0;
            p[2] = b.target_height;
            b.phase_frames = 0;
            request(boss_sound(35, p));
            request({.kind = BOSS_TINT, .word = 30});
            if (data::within_arc_and_reach(context.view, p)) request(boss_shake(2, 1, 10, 2));
            request({.kind = BOSS_SHARDS, .count = 3, .a = 2, .value = BOSS_50, .element = 0, .point = p,
                     .orientation = BOSS_R});
            const NativeVec4 raised{p[0], p[1], p[2] + BOSS_20, p[3]};
            request({.kind = BOSS_RING_CHILD, .a = 1, .point = raised});
            request(boss_particle(239, raised));
            request(boss_particle(240, raised));
        }
        break;
    }
    default:
        // Phase 8 comes here on the step after the landing: both bindings are let go, nothing is
        // drawn, and the slot finishes on the following step.
        ++b.phase;
        b.flags |= BOSS_ENDED;
        request({.kind = BOSS_CLEAR_BINDING, .a = 0});
        request({.kind = BOSS_CLEAR_BINDING, .a = 1});
        ++b.phase_frames;
        ++b.total_frames;
        ended_phase = true;
        break;
    }
    if (!ended_phase) {
        request({.kind = BOSS_SHADOW_NEAR});
        request({.kind = BOSS_SHADOW_FAR});
        // anim picks the binding to advance, 0 or 1; that one must be live, or
        // boss_advance_binding fails.
        request({.kind = BOSS_ADVANCE_BINDING, .a = static_cast<std::uint8_t>(b.anim)});
        request({.kind = BOSS_SHADOW_NEAR});
        b.flags |= BOSS_IN_VIEW;
        ++b.phase_frames;
        // A limit on the whole run, whatever the phase: the step that begins with 601 frames
        // counted is the last one drawn.
        if (b.total_frames >= 601) b.flags |= BOSS_ENDED;
        ++b.total_frames;
    }
    // Runs after the phase code, so the view test and the draw use the position this step ended
    // on.
    for (std::size_t i = 0; i < own_count; ++i) {
        const BossRequest& r = own[i];
        switch (r.kind) {
        case BOSS_SHADOW_NEAR:
        case BOSS_SHADOW_FAR: break;
        case BOSS_CLEAR_BINDING: b.bindings[r.a & 1].live = false; break;
        case BOSS_ADVANCE_BINDING: {
            BossBinding& binding = b.bindings[r.a & 1];
            boss_advance_binding(context.state, binding);
            const bool in_view = slot_in_view(context.view, {p[0], p[1], p[2], data::NATIVE_ONE});
            // Replaces the BOSS_IN_VIEW bit set above with the real result of the view test.
            if (in_view) b.flags |= BOSS_IN_VIEW;
            else b.flags &= static_cast<std::uint8_t>(~BOSS_IN_VIEW);
            context.state.spell_draws.entries.push_back(boss_draw(b, binding.cursor, in_view));
            break;
        }
        default: kept.push(r); break;
        }
    }
    return !b.active;
}

void run_boss_requests(SlotPassContext& context, std::span<const BossRequest> requests) {
    for (const BossRequest& r : requests) {
        switch (r.kind) {
        case BOSS_SOUND: context.sounds.push_back({.sound = r.word, .position = r.point}); break;
        case BOSS_SHAKE: boss_shake_now(context, r.priority, r.word, r.mode); break;
        case BOSS_TINT: context.out.emplace_back(TintFollowUp{r.word}); break;
        case BOSS_ELEMENT_DEBRIS:
            // The value is not passed on to start_element_debris, so any other value is refused
            // instead of being lost unnoticed.
            if (r.value != BOSS_40) data::invariant_failure("x703 debris value other than 40.0");
            start_element_debris(context, r.element, r.point, r.count);
            break;
        case BOSS_SHARDS:
            if (r.a != 2 || r.element != 0) data::invariant_failure("x703 shards of a fixed byte other than 2");
            start_plain_shards(context, r.count, r.value, r.point, r.orientation);
            break;
        case BOSS_RING_CHILD:
            if (r.a != 1) data::invariant_failure("x703 ring child of a byte other than 1");
            start_ring_child(context.state, boss_spray_ring(r.point, true));
            break;
        case BOSS_RECORD_PARTICLE: context.out.emplace_back(RecordParticleFollowUp{r.word, r.point}); break;
        // step_boss_phase uses up the animation, binding and shadow requests itself, so one that
        // arrives here is a programming error.
        default:
            data::invariant_failure(
                "internal error: entered unreachable code: x703 adapter consumes animation and shadow requests");
        }
    }
}

// emitter must be a valid slot index, as the slot is looked up without a range check. Skipped
// events do not stop the ones after them, but an unknown kind ends the whole list.
void run_emitter_events(SlotPassContext& context, std::size_t emitter, const NativeVec4& point,
                        std::span<const data::EmitterEvent> events) {
    FieldEffectState& state = context.state;
    // Gives null when the slot holds something else or a ring child whose kind is not 0; callers
    // test it before use.
    const auto own = [&]() -> RingChildSlot* {
        auto* ring = std::get_if<RingChildSlot>(&state.slots[emitter]);
        return ring && ring->child.kind == 0 ? ring : nullptr;
    };
    for (const data::EmitterEvent& event : events) {
        switch (event.kind) {
        case 0: {
            if ((event.effect != 166 && event.effect != 167) || !own()) {
                boss_log().warn("ring emitter in slot {}: delayed ring {} skipped", emitter, event.effect);
                break;
            }
            const std::optional<ClaimedSlot> ring = start_ring_child(
                state, {.kind = 1, .position = point,
                        .state = data::RingSpriteChild{.size = data::NATIVE_ONE, .alpha = data::NATIVE_ONE,
                                                       .piece = event.effect}});
            // Only effect 167 is remembered as the ring that later charge events feed. When no
            // slot was free, charge_slot is set one past the last slot, which no lookup accepts.
            if (event.effect == 167) {
                RingChildSlot* self = own();
                self->charge_present = ring.has_value();
                self->charge_slot = ring ? ring->index : state.slots.size();
            }
            break;
        }
        case 1: context.sounds.push_back({.sound = event.effect, .position = point}); break;
        case 2:
            // The level less one indexes BOSS_RING_SIZES, so 0 or 9 would read outside it. Level 1
            // grows towards 1.0 over 9, level 8 towards 4.5 over 20.
            if (event.level < 1 || event.level > 8) {
                boss_log().warn("ring emitter in slot {}: lightning ring of level {} skipped", emitter, event.level);
                break;
            }
            start_ring_child(state, {.kind = 2, .position = point,
                                     .state = data::RingClumpChild{.size = data::NATIVE_ZERO,
                                                                   .target = BOSS_RING_SIZES[event.level - 1],
                                                                   .alpha = data::NATIVE_ONE,
                                                                   .duration = static_cast<std::uint16_t>(event.level == 8 ? 20 : 9)}});
            break;
        case 3: {
            RingChildSlot* self = own();
            if (!self || !self->charge_present) {
                // What the frame does with this is not settled; it logs it and goes on.
                boss_log().warn("ring emitter in slot {}: charge without its ring", emitter);
                context.out.emplace_back(AbortFollowUp{emitter});
                break;
            }
            // The slot may have been given to something else since the ring began, so its range,
            // kind and state type are all tested before the charge is raised.
            auto* linked = self->charge_slot < state.slots.size() ? std::get_if<RingChildSlot>(&state.slots[self->charge_slot]) : nullptr;
            auto* sprite = linked && linked->child.kind == 1 ? std::get_if<data::RingSpriteChild>(&linked->child.state) : nullptr;
            if (!sprite) {
                boss_log().warn("ring emitter in slot {}: charge ring no longer held", emitter);
                break;
            }
            ++sprite->charge;
            break;
        }
        case 4: {
            slot_in_view(context.view, point);
            const bool reach = data::within_arc_and_reach(context.view, point);
            for (const data::EmitterRequest& r : data::emit_record_requests(point, reach)) run_emitter_request(context, r);
            break;
        }
        default: return;
        }
    }
}

}  // namespace ostwend::client
