/*
 * Runs one pass over the effect slots: each live slot is advanced a step, lists what it shows and
 * may start further effects. pass_step visits the slot's type, moves its state on and notes
 * follow-up work in a PassChain; pass_chain then carries that work out around the freeing of the
 * slot. A slot filled at a higher index during the walk is stepped in the same pass, one at a
 * lower index waits for the next. After the slots come the lightning strikes, the clearing of the
 * launches and the new impacts. Draw entries keep the order in which they were appended.
 */
#include "client/effects/slot_pass/effect_slot_pass.hpp"

#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/shards/shard_step.hpp"
#include "client/effects/slot_pass/boss_phase.hpp"
#include "client/effects/slot_pass/chained_starts.hpp"
#include "client/effects/spells/falling.hpp"
#include "client/effects/motion/element_burst.hpp"
#include "data/effect/pieces/spray_params.hpp"
#include "data/native/native_operators.hpp"
#include "world/model/pose.hpp"

#include <bit>

namespace ostwend::client {
namespace {

/// What a slot's step hands its chained work; copies, since the slot may be freed before the work runs.
struct PassChain {
    // Makes pass_chain free the slot. The freeing sits in the middle of the chained work, not at
    // its end.
    bool finished = false;
    // Set together with launch_hits, the counter that the new shot shares with its volley.
    std::optional<HomingLaunch> launch;
    std::shared_ptr<std::uint32_t> launch_hits;
    bool landed = false;
    std::uint32_t strike_element = 0;
    NativeVec4 strike_point{};
    NativeFloat strike_floor;
    std::optional<std::pair<std::uint32_t, NativeVec4>> debris;
    std::optional<CastFlash> cast_follow;
    BossRequests boss;
    bool emitter = false;
    NativeVec4 emitter_point{};
    // The burst as it was before its step, since the chained start tests the old state.
    std::optional<ElementBurstSlot> burst_chain;
    // Pieces due this step; tiered_spray is filled only when this is above zero.
    std::int32_t tiered = 0;
    std::optional<TieredSpraySlot> tiered_spray;
    // Held back so that the entry is appended after the slot's free and the other starts, not
    // during the step.
    std::optional<GroundSprayPieceDraw> piece_draw;
    std::optional<LightningSpraySlot> ray;
};

void pass_draw(SlotPassContext& context, std::uint16_t kind, SpellDrawRecord record) {
    context.state.spell_draws.entries.push_back({kind, std::move(record)});
}

NativeVec4 pass_point(const data::NativeVec3& p) { return {p[0], p[1], p[2], data::NATIVE_ONE}; }

// Size is a separate argument because some particles are drawn at 1 whatever their size factor
// says.
GroundSprayPieceDraw pass_shard_piece(const data::ShardRecord& shard, const ShardDraw& d, NativeFloat size) {
    return {.piece = shard.particle,
            .position = {d.position[0], d.position[1], d.position[2]},
            .rotation = d.rotation,
            .scale = size,
            .roll = d.yaw,
            .alpha = d.fade,
            .sprite_frame = d.frame};
}

// The cast flash's word layout in the hit slot: age and counter in the counter word with the running and
// finished flags above them, the height as the value.
CastFlash pass_cast_flash(const HitSlot& hit) {
    return {.actor = hit.target,
            .offset = {data::NATIVE_ZERO, data::NATIVE_ZERO, NativeFloat{hit.value}, data::NATIVE_ZERO},
            .value = hit.hit_flags,
            .age = static_cast<std::uint16_t>(hit.counter & 0xFFFF),
            .counter = static_cast<std::uint16_t>((hit.counter >> 16) & 0xFFFF),
            .mode = hit.mode_one,
            .tag = hit.plain_spark,
            .running = ((hit.counter >> 32) & 1) != 0,
            .finished = ((hit.counter >> 33) & 1) != 0,
            .live = hit.live != 0};
}
// The inverse of pass_cast_flash; the two must change together. Age 3, counter 2 and running pack
// to 3 + (2 << 16) + (1 << 32) = 0x100020003. HitSlot fields not named here return to their
// defaults on each step.
HitSlot pass_hit_slot(const CastFlash& flash) {
    return {.target = flash.actor,
            .counter = std::uint64_t{flash.age} | std::uint64_t{flash.counter} << 16 |
                       std::uint64_t{flash.running} << 32 | std::uint64_t{flash.finished} << 33,
            .value = flash.offset[2].bits,
            .hit_flags = flash.value,
            .mode_one = flash.mode,
            .plain_spark = flash.tag,
            .live = static_cast<std::uint8_t>(flash.live ? 1 : 0)};
}

// Unpacks accumulator bits from 0..31, steps from 32..47, tier from 48..55 and finished from
// 56..63. The accumulator is carried as raw bits, so no rounding occurs between steps.
data::SprayRate pass_rate(std::uint64_t word) {
    return {.accumulator = NativeFloat{static_cast<std::uint32_t>(word)},
            .steps = static_cast<std::uint16_t>(word >> 32),
            .tier = static_cast<std::uint8_t>(word >> 48),
            .finished = static_cast<std::uint8_t>(word >> 56)};
}
// Must mirror pass_rate, and start_tiered_spray_pieces reads the tier byte of this word directly.
std::uint64_t pass_rate_word(const data::SprayRate& r) {
    return std::uint64_t{r.accumulator.bits} | std::uint64_t{r.steps} << 32 | std::uint64_t{r.tier} << 48 |
           std::uint64_t{r.finished} << 56;
}

// Launches at most one shot per step until the limit, then waits for hits. With limit 5 the first
// five steps launch, and later ones end the volley once the shared count reaches 6. The slot is
// freed on the step after done is set.
void pass_volley(SlotPassContext& context, HomingVolleySlot& v, PassChain& chain) {
    if (v.done) {
        chain.finished = true;
        return;
    }
    // The age before the increment is the frame that a launch has to match.
    const std::uint16_t age = v.age;
    const bool launching = v.launched < v.limit;
    // Read before the forced value below. Without a counter the hits stay 0, so such a volley ends
    // by age.
    const std::uint32_t hits = v.hits ? *v.hits : 0;
    // Counts the attempt, not the shot: launched rises even if no launch matches or the pool turns
    // out full.
    if (launching) ++v.launched;
    else v.done = hits >= v.limit + 1;
    // From age 198 on the shared count is forced to 99. The volley's own test sees that one step
    // later, and pass_shot hands homing_step a set flag because the count is no longer zero. Age
    // 201 ends the volley regardless.
    if (age >= 198 && v.hits) *v.hits = 99;
    v.done = v.done || age >= 201;
    ++v.age;
    if (!launching) return;
    for (const HomingLaunch& launch : context.state.launches) {
        // Launches last for one pass only, so a frame that finds no match here is not made up
        // later.
        if (launch.owner == v.owner && launch.element == v.element && launch.centre == v.centre && launch.frame == age) {
            chain.launch = launch;
            chain.launch_hits = v.hits;
            return;
        }
    }
}

// Moves the shot, counts its hit and draws it if in view. Done is tested on entry, so a shot that
// ends in this step is still drawn once and freed on the next.
void pass_shot(SlotPassContext& context, HomingShotSlot& shot, PassChain& chain) {
    if (shot.piece.done) {
        chain.finished = true;
        return;
    }
    // The flag tells the step whether the volley's shared counter has already left zero, through
    // this shot or another.
    const bool hit = data::homing_step(shot.piece, shot.hits && *shot.hits != 0);
    if (hit && shot.hits) ++*shot.hits;
    const auto& scene = context.state.spell_draws.assets.homing_scene;
    // The end of the clip also ends the shot. Without a loaded scene the cursor stands still and
    // only the homing step can end it.
    if (shot.clip_present && scene && world::advance_clip_cursor(shot.cursor, *scene)) shot.piece.done = true;
    const NativeVec4 at = pass_point(shot.piece.position);
    if (!slot_in_view(context.view, at)) return;
    // The sprite frame advances by two per step after the first: ages 0 and 1 show frame 0, age 2
    // shows 2 and age 5 shows 8.
    pass_draw(context, SPELL_DRAW_HOMING,
              HomingPieceDraw{.clip_present = shot.clip_present,
                              .cursor = shot.cursor,
                              .scale = shot.spawn.scale,
                              .rotation = {data::NATIVE_ZERO, data::NATIVE_ZERO, shot.spawn.yaw},
                              .position = shot.piece.position,
                              .alpha = data::homing_fade(shot.piece),
                              .group = static_cast<std::int16_t>(shot.spawn.kind),
                              .sprite_frame = static_cast<std::uint16_t>(shot.piece.age == 0 ? 0 : 2 * (shot.piece.age - 1))});
}

void pass_clip_shard(SlotPassContext& context, ClipShardSlot& slot, PassChain& chain) {
    const std::optional<ShardDraw> d = step_shard(slot.shard, context.ground);
    // Read before the clip advances. A clip that runs out sets only ended[1], so it doesn't free
    // the slot in this step.
    chain.finished = slot.shard.ended[0] != 0;
    if (!d) return;
    if (slot.clip_present) {
        const auto& scene = context.state.spell_draws.assets.homing_scene;
        if (scene && world::advance_clip_cursor(slot.cursor, *scene)) slot.shard.ended[1] = 1;
        if (!slot_in_view(context.view, d->position)) return;
        pass_draw(context, SPELL_DRAW_HOMING,
                  HomingPieceDraw{.clip_present = true,
                                  .cursor = slot.cursor,
                                  .scale = d->size_factor,
                                  .rotation = d->rotation,
                                  .position = {d->position[0], d->position[1], d->position[2]},
                                  .alpha = d->fade,
                                  .group = 128,
                                  .sprite_frame = d->frame});
        return;
    }
    const std::uint16_t p = slot.shard.particle;
    // Particles 126, 127 and 129 are drawn at size 1. Unlike the clip branch, this path makes no
    // view test.
    chain.piece_draw = pass_shard_piece(slot.shard, *d, p == 126 || p == 127 || p == 129 ? data::NATIVE_ONE : d->size_factor);
    // The serial ties the move to the attached particle. No move is sent on the step that ends the
    // shard.
    if (slot.shard.ended[0] == 0)
        context.out.emplace_back(AttachedParticleFollowUp{.sub_kind = ATTACHED_MOVE, .serial = slot.shard.serial,
                                                          .point = slot.shard.position});
}

void pass_impact_shard(SlotPassContext& context, ImpactShardSlot& slot, PassChain& chain) {
    data::ShardRecord& shard = slot.shard;
    const std::optional<ShardDraw> d = step_shard(shard, context.ground);
    chain.finished = shard.ended[0] != 0;
    // Shards of mode 3, such as the ring of element 128, are never drawn as pieces; only their
    // attached particle shows where they are.
    if (d && shard.mode != 3) {
        const std::uint16_t p = shard.particle;
        const bool unit = (p >= 159 && p <= 162) || (p >= 118 && p <= 121);
        chain.piece_draw = pass_shard_piece(shard, *d, unit ? data::NATIVE_ONE : d->size_factor);
    }
    // Modes 2 and 3 are the ones start_impact_ring gives its shards, each of which got an attached
    // particle under its serial.
    if (shard.ended[0] == 0 && (shard.mode == 2 || shard.mode == 3))
        context.out.emplace_back(AttachedParticleFollowUp{.sub_kind = ATTACHED_MOVE, .serial = shard.serial,
                                                          .point = shard.position});
}

// Steps the falling piece towards its target and reports the landing. The landing is carried out
// while this slot is still held, because the slot is freed only when a later step finds the piece
// done.
void pass_strike(SlotPassContext& context, ElementStrikeSlot& strike, PassChain& chain) {
    if (!strike.piece || strike.piece->done) {
        chain.finished = true;
        return;
    }
    data::AnchoredPiece& piece = *strike.piece;
    const std::uint32_t element = piece.kind;
    // Uses the age before the step, so the fade lags the new position by one step. Element 64 is
    // never drawn as a falling piece and needs no alpha.
    if (element != 64) strike.alpha = fade_in_hold_out_alpha(piece.age);
    // Stays at its default when the target isn't among the actors, and the piece is stepped all
    // the same. The casts copy the float bits unchanged.
    data::PieceAnchor anchor;
    if (!context.casts.actors.empty())
        if (const std::optional<data::ActorAnchor> found = data::find_actor_anchor(context.casts.actors, strike.target))
            anchor = {1, {NativeFloat{std::bit_cast<std::uint32_t>(found->position[0])},
                          NativeFloat{std::bit_cast<std::uint32_t>(found->position[1])}},
                      NativeFloat{std::bit_cast<std::uint32_t>(found->height)}};
    const bool landed = data::anchored_piece_step(piece, anchor);
    if (element != 4 && element != 16 && element != 64 && element != 128) return;  // no chained work defined
    const NativeVec4 p{piece.position[0], piece.position[1], piece.position[2],
                       element == 64 ? NativeFloat{0x40000000u} : data::NATIVE_ONE};
    // Clumps 0, 1 and 3 stand for elements 4, 16 and 128, the last drawn at four times the size.
    // The rotation is taken from the piece's phase, fall speed and first anchor value, as in
    // pass_falling.
    if (element != 64 && slot_in_view(context.view, p)) {
        const std::uint64_t clump = element == 4 ? 0 : element == 16 ? 1 : 3;
        pass_draw(context, SPELL_DRAW_FALLING,
                  FallingDraw{.position = p,
                              .clump = clump,
                              .rotation = {piece.phase, piece.fall_speed, piece.anchor[0]},
                              .scale = element == 128 ? NativeFloat{0x40800000u} : data::NATIVE_ONE,
                              .alpha = strike.alpha});
    }
    if (!landed) return;
    chain.landed = true;
    chain.strike_element = element;
    chain.strike_point = p;
    chain.strike_floor = piece.floor;
}

// Draws from a strike piece without advancing it; only the slot's own alpha and counter change.
void pass_falling(SlotPassContext& context, FallingStrikeSlot& slot, PassChain& chain) {
    if (!slot.piece) {
        chain.finished = true;
        return;
    }
    const data::AnchoredPiece& strike = *slot.piece;
    const FallingSource source{.position = strike.position,
                               .rotation = {strike.phase, strike.fall_speed, strike.anchor[0]},
                               .counter = static_cast<std::int16_t>(strike.age)};
    // The piece is rebuilt for each call and points at the local source, so it must not outlive
    // this function. Alpha and counter are written back before the result is tested.
    FallingPiece piece{.source = &source, .alpha = slot.alpha, .counter = slot.counter, .done = strike.done};
    const std::optional<FallingDraw> d = make_falling_piece_draw(piece);
    slot.alpha = piece.alpha;
    slot.counter = piece.counter;
    if (!d) {
        chain.finished = true;
        return;
    }
    if (slot_in_view(context.view, d->position)) pass_draw(context, SPELL_DRAW_FALLING, *d);
}

void pass_burst(SlotPassContext& context, PlainGroundSlot& burst, PassChain& chain) {
    using namespace data::native_operators;
    // Taken before bounce_step, so the debris below belongs to the step that began at age 14.
    const std::uint16_t age = burst.motion.age;
    data::bounce_step(burst.motion);
    const NativeVec4& p = burst.position;
    if (burst.motion.done) {
        chain.finished = true;
    } else if (slot_in_view(context.view, {p[0], p[1], p[2], data::NATIVE_ONE})) {
        // The fourth component of the position is the yaw here, which is why the view test above
        // passes 1 in its place.
        pass_draw(context, SPELL_DRAW_BURST,
                  BurstDraw{.position = {p[0], p[1], p[2]},
                            .yaw = p[3],
                            .clump = static_cast<std::uint16_t>(burst.extra),
                            .height = burst.motion.offset,
                            .unused = {},
                            .alpha = burst.motion.alpha});
    }
    // Independent of the view and of whether the burst has just finished. The debris starts at the
    // height of the bounce, not at the ground point.
    if (age == 14) chain.debris = {burst.extra, {p[0], p[1], p[2] + burst.motion.offset, data::NATIVE_ONE}};
}

void pass_element_burst(SlotPassContext& context, ElementBurstSlot& slot, PassChain& chain) {
    // Copied before the step because the step changes the state. Only a burst with phase 0 hands
    // anything on.
    if (slot.zero_a == 0 && (slot.state == 12 || slot.state == 22)) chain.burst_chain = slot;
    // The burst's word layout: the phase number, the angle and the frame.
    ElementBurst burst{.position = slot.position,
                       .tag = slot.element_index,
                       .kind = slot.zero_a,
                       .angle = NativeFloat{slot.zero_b},
                       .strength = slot.special,
                       .frame = slot.state,
                       .finished = slot.zero_c != 0};
    const std::optional<ElementBurstDraw> d = step_element_burst(burst);
    // Angle, frame and finished flag go back into the slot before the end is tested, so the slot's
    // words match the step on both paths.
    slot.zero_b = burst.angle.bits;
    slot.state = static_cast<std::uint8_t>(burst.frame);
    slot.zero_c = burst.finished ? 1 : 0;
    if (!d) {
        chain.finished = true;
        return;
    }
    pass_draw(context, SPELL_DRAW_STILL_CLUMP,
              StillClumpDraw{.position = d->position,
                             .element = d->tag,
                             .selector = d->kind,
                             .scale = {d->scale_1[0], d->scale_1[1], d->scale_2},
                             .heading = d->angle,
                             .alpha = d->fade});
}

void pass_ring(SlotPassContext& context, RingChildSlot& ring, PassChain& chain) {
    // Kind 0 is an emitter and draws nothing itself. An end found on entry frees the slot;
    // otherwise pass_step steps the emitter right after this returns.
    if (ring.child.kind == 0) {
        auto* emitter = std::get_if<data::RingEmitter>(&ring.child.state);
        if (!emitter || emitter->end != 0) {
            chain.finished = true;
            return;
        }
        chain.emitter = true;
        chain.emitter_point = ring.child.position;
        return;
    }
    // The other kinds list their draw even on the step that ends them, provided they are in view.
    const SpecialRingDraw d = make_ring_child_draw(ring.child);
    const std::uint8_t end = std::visit([](const auto& s) { return s.end; }, ring.child.state);
    if (slot_in_view(context.view, d.position)) pass_draw(context, SPELL_DRAW_SPECIAL_RING, d);
    chain.finished = end != 0;
}

// Takes the slot types that have no branch in pass_step. The returned draw is moved into the list
// without a view test here.
void pass_family(SlotPassContext& context, std::size_t index, FieldEffectSlot& slot, PassChain& chain) {
    SlotFamilyStep step = context.families.step_family_slot(context, index, slot);
    if (step.draw) context.state.spell_draws.entries.push_back(std::move(*step.draw));
    chain.finished = step.finished;
}

// Dispatches on the slot's type. The visitor holds a reference into the slot, so the starts that
// claim or free slots are only noted in the chain and run after the visit. A new slot type without
// a branch goes to pass_family.
void pass_step(SlotPassContext& context, std::size_t i, PassChain& chain, std::vector<data::EmitterEvent>& events) {
    FieldEffectSlot& slot = context.state.slots[i];
    std::visit(
        [&](auto& s) {
            using S = std::decay_t<decltype(s)>;
            // An idle slot is left alone and, as finished stays false, keeps its place.
            if constexpr (std::is_same_v<S, FreeEffectSlot> || std::is_same_v<S, IdleSlot>) {
            } else if constexpr (std::is_same_v<S, WavePieceSlot>) {
                if (const std::optional<NativeVec4> flash = data::step_physical_wave_piece(s.piece))
                    context.state.flash_notice = {0, *flash};
                if (!s.piece.active) {
                    chain.finished = true;
                } else if (slot_in_view(context.view, s.piece.position)) {
                    const data::WavePiece& w = s.piece;
                    // The id word is split in two: 0x00120034 replaces key 0x12 with key 0x34, and
                    // only counts when wave_value is not zero.
                    pass_draw(context, SPELL_DRAW_WAVE,
                              PhysicalWaveDraw{.position = w.position,
                                               .rotation = {data::NATIVE_ZERO, data::NATIVE_ZERO, w.yaw, data::NATIVE_ZERO},
                                               .scale = {w.scale[0], w.scale[1], w.scale[2], data::NATIVE_ZERO},
                                               .alpha = w.alpha,
                                               .clump = w.kind,
                                               .override_present = static_cast<std::uint8_t>(w.wave_value != 0 ? 1 : 0),
                                               .replacement_key = static_cast<std::uint16_t>(w.wave_ids & 0xFFFF),
                                               .replaced_key = static_cast<std::uint16_t>(w.wave_ids >> 16)});
                }
            } else if constexpr (std::is_same_v<S, HomingVolleySlot>) {
                pass_volley(context, s, chain);
            } else if constexpr (std::is_same_v<S, HomingShotSlot>) {
                pass_shot(context, s, chain);
            } else if constexpr (std::is_same_v<S, ClipShardSlot>) {
                pass_clip_shard(context, s, chain);
            } else if constexpr (std::is_same_v<S, ImpactShardSlot>) {
                pass_impact_shard(context, s, chain);
            } else if constexpr (std::is_same_v<S, ElementStrikeSlot>) {
                pass_strike(context, s, chain);
            } else if constexpr (std::is_same_v<S, FallingStrikeSlot>) {
                pass_falling(context, s, chain);
            } else if constexpr (std::is_same_v<S, SprayGrowthSlot>) {
                data::ground_spray_growth(s.growth);
                chain.finished = s.growth.end != 0;
                // The point's fourth component may hold a scale of 2, so the view test gets 1
                // instead while the draw keeps the original.
                if (!chain.finished && slot_in_view(context.view, {s.point[0], s.point[1], s.point[2], data::NATIVE_ONE}))
                    pass_draw(context, SPELL_DRAW_FALLING,
                              FallingDraw{.position = s.point, .clump = 4, .variant = s.variant,
                                          .scale = s.growth.size, .alpha = s.growth.alpha});
            } else if constexpr (std::is_same_v<S, PlainGroundSlot>) {
                pass_burst(context, s, chain);
            } else if constexpr (std::is_same_v<S, PointSlot>) {
                // Emits one particle per step for counters 0 to 6, seven in all, each with one
                // draw from the generator. The step that raises the counter to 7 also frees the
                // slot.
                if (s.counter < 7) {
                    ++s.counter;
                    const auto r = static_cast<std::int32_t>(data::lcg_next(context.rng));
                    context.families.emit_scatter_particle(
                        context, data::scatter_point({s.point[0], s.point[1], s.point[2]}, r), s.flag != 0 ? 155 : 10);
                }
                chain.finished = s.counter > 6;
            } else if constexpr (std::is_same_v<S, DelayedSparkSlot>) {
                if (s.counter < 7) {
                    // The test sees the counter before the increment: started at 0, the slot emits
                    // on its sixth step and is freed on its seventh.
                    if (s.counter++ == 5) context.families.emit_delayed_particle(context, s.point, s.sub_id);
                }
                chain.finished = s.counter > 6;
            } else if constexpr (std::is_same_v<S, WeaknessMarkerSlot>) {
                if (const std::optional<CastDrawRef> ref = step_weakness_marker(context.casts, s.marker))
                    pass_draw(context, SPELL_DRAW_CAST, CastDraw{ref->variant, ref->index});
                chain.finished = !s.marker.sprite.active;
            } else if constexpr (std::is_same_v<S, HitSlot>) {
                // The flash is unpacked, stepped and packed again. A follow-on is only noted here
                // and gets its own slot in pass_chain.
                CastFlash flash = pass_cast_flash(s);
                CastFlashStep step = step_cast_flash(context.casts, flash);
                if (step.draw) pass_draw(context, SPELL_DRAW_CAST, CastDraw{step.draw->variant, step.draw->index});
                chain.cast_follow = step.follow_on;
                chain.finished = !flash.live;
                s = pass_hit_slot(flash);
            } else if constexpr (std::is_same_v<S, HitPartSlot>) {
                const std::optional<std::uint64_t> index =
                    step_cast_effect(context.cast_effects, context.casts.actors, context.view, s);
                if (index) pass_draw(context, SPELL_DRAW_CAST, CastDraw{0, *index});
                // A missing index means the effect is over, so the slot needs no end flag of its
                // own.
                chain.finished = !index;
            } else if constexpr (std::is_same_v<S, BossPhaseSlot>) {
                chain.finished = step_boss_phase(context, s, chain.boss);
            } else if constexpr (std::is_same_v<S, RingChildSlot>) {
                pass_ring(context, s, chain);
                // Runs only when pass_ring has found a live emitter, which also guarantees that
                // std::get finds the right alternative.
                if (chain.emitter) data::step_ring_emitter(std::get<data::RingEmitter>(s.child.state), events);
            } else if constexpr (std::is_same_v<S, TieredSpraySlot>) {
                data::SprayRate rate = pass_rate(s.tier_word);
                chain.tiered = data::spray_rate_step(rate);
                // Stored before the copy below, so the pieces read the tier of the stepped word. A
                // spray that finishes in this step still starts its last pieces from that copy.
                s.tier_word = pass_rate_word(rate);
                if (chain.tiered > 0) chain.tiered_spray = s;
                chain.finished = rate.finished != 0;
            } else if constexpr (std::is_same_v<S, SprayPieceSlot>) {
                const data::OrbitSample sample = data::orbit_step(s.piece);
                // An invalid sample lists nothing; the slot is freed by done alone.
                if (sample.valid)
                    chain.piece_draw = GroundSprayPieceDraw{.piece = s.piece.frame_kind,
                                                            .position = {sample.position[0], sample.position[1], sample.position[2]},
                                                            .rotation = {data::NATIVE_ZERO, sample.tilt, data::NATIVE_ZERO},
                                                            .scale = data::NATIVE_ONE,
                                                            .roll = sample.yaw,
                                                            .alpha = sample.alpha,
                                                            .sprite_frame = sample.frame};
                chain.finished = s.piece.done;
            } else if constexpr (std::is_same_v<S, LightningSpraySlot>) {
                // A layout of its own, not that of pass_rate: step in bits 0..15, tier in 16..23,
                // fired in 24..31, and the finished byte in the zero field.
                data::SpraySchedule schedule{.step = static_cast<std::uint16_t>(s.tier_word & 0xFFFF),
                                             .tier = static_cast<std::uint8_t>(s.tier_word >> 16),
                                             .fired = static_cast<std::uint8_t>(s.tier_word >> 24),
                                             .finished = static_cast<std::uint8_t>(s.zero & 0xFF)};
                if (data::spray_schedule_step(schedule)) chain.ray = s;
                s.tier_word = std::uint32_t{schedule.step} | std::uint32_t{schedule.tier} << 16 |
                              std::uint32_t{schedule.fired} << 24;
                s.zero = schedule.finished;
                chain.finished = schedule.finished != 0;
            } else if constexpr (std::is_same_v<S, ElementBurstSlot>) {
                pass_element_burst(context, s, chain);
            } else if constexpr (std::is_same_v<S, DelayedClumpSlot>) {
                // Without the shared delayed state the slot is handled like the types that have no
                // branch.
                if (!context.state.delayed) return pass_family(context, i, slot, chain);
                const std::optional<DelayedClumpDraw> d = advance_delayed_clump(*context.state.delayed, s.clump);
                if (!d) chain.finished = true;
                else if (slot_in_view(context.view, d->position)) pass_draw(context, SPELL_DRAW_DELAYED_CLUMP, *d);
            } else {
                pass_family(context, i, slot, chain);
            }
        },
        slot);
}

// Carries out the noted work in a fixed order. Starts above the free cannot reuse this slot, while
// those below it can, so moving a line across the free changes which slots new effects get.
void pass_chain(SlotPassContext& context, std::size_t i, PassChain& chain, const std::vector<data::EmitterEvent>& events) {
    FieldEffectState& state = context.state;
    // The temporary volley carries only the hit counter, the one field start_homing_shot reads
    // from it.
    if (chain.launch) start_homing_shot(context, *chain.launch, HomingVolleySlot{.hits = chain.launch_hits});
    if (chain.landed) land_element_strike(context, chain.strike_element, chain.strike_point, chain.strike_floor);
    if (chain.debris) start_material_debris(context, chain.debris->first, chain.debris->second);
    if (chain.cast_follow)
        if (const std::optional<ClaimedSlot> slot = claim_free_slot(state))
            state.slots[slot->index] = pass_hit_slot(*chain.cast_follow);
    // Follows the launch, landing, debris and cast flash. Whatever is needed from the slot below
    // this line must already be copied into the chain.
    if (chain.finished) free_effect_slot(state, i);
    if (chain.boss.count != 0) run_boss_requests(context, chain.boss.view());
    // An emitter sets no finished flag in the step that fills the events, so slot i still holds it
    // here.
    if (chain.emitter && !events.empty()) run_emitter_events(context, i, chain.emitter_point, events);
    if (chain.burst_chain) start_element_burst_chain(context, *chain.burst_chain);
    if (chain.tiered_spray) start_tiered_spray_pieces(context, *chain.tiered_spray, chain.tiered);
    if (chain.piece_draw) pass_draw(context, SPELL_DRAW_SPRAY_PIECE, *chain.piece_draw);
    if (chain.ray) start_ray_strike(context, *chain.ray);
}

// Advances the bolts after the slots, so one stored during this pass is already drawn in it. An
// entry that has ended is retired first and freed a pass later: ended in pass 10, freed at the end
// of pass 11, open to slot effects in pass 12.
void pass_strikes(SlotPassContext& context, std::vector<LightningRayDraw>& segments) {
    FieldEffectState& state = context.state;
    for (LightningStrike& strike : state.strikes) {
        if (strike.marker == STRIKE_FREE) continue;
        if (strike.marker == STRIKE_RETIRED) {
            strike.marker = STRIKE_FREE;
            continue;
        }
        if (strike.ended) {
            // Changes only the kind of the notice and leaves its point as it was.
            state.flash_notice.kind = 1;
            strike = {.marker = STRIKE_RETIRED};
            continue;
        }
        // The buffer is reused between bolts, and without the clear a bolt would list the previous
        // one's segments again.
        segments.clear();
        const LightningAdvance advance = context.families.advance_lightning_strike(context, strike, segments);
        for (const LightningRayDraw& segment : segments) pass_draw(context, SPELL_DRAW_LIGHTNING_RAY, segment);
        // A flash of −1 means none. The notice holds a single value, so a later bolt overwrites an
        // earlier one's flash.
        if (advance.flash != -1) state.flash_notice = {static_cast<std::uint32_t>(advance.flash), advance.point};
    }
}

}  // namespace

// Replaces the fourth component with 1, since callers may keep a scale or another value there.
bool slot_in_view(const data::ViewFrame& view, const NativeVec4& point) {
    return data::within_view_arc(view, {point[0], point[1], point[2], data::NATIVE_ONE}, 0x3000);
}

// The entry point of the pass. It rebuilds the draw list from nothing, so the previous list has to
// be used before this is called again.
void spawn_ground_spray_effects(SlotPassContext& context) {
    FieldEffectState& state = context.state;
    state.spell_draws.entries.clear();
    const std::size_t n = state.slots.size();
    std::vector<data::EmitterEvent> events;
    for (std::size_t i = 0; i < n; ++i) {
        // A stopped slot is freed without a last step, draw or chained start. Slots beyond the end
        // of the flags count as not stopped.
        if (i < state.stop_flags.size() && state.stop_flags[i] != 0) {
            if (!std::holds_alternative<FreeEffectSlot>(state.slots[i])) free_effect_slot(state, i);
            continue;
        }
        if (std::holds_alternative<FreeEffectSlot>(state.slots[i])) continue;
        PassChain chain;
        // The list is shared by all slots for its storage; clearing it keeps one emitter's events
        // from running again for the next.
        events.clear();
        pass_step(context, i, chain, events);
        pass_chain(context, i, chain, events);
    }
    std::vector<LightningRayDraw> segments;
    pass_strikes(context, segments);
    // Cleared only after the slots, because pass_volley searches the launches during the walk.
    state.launches.clear();
    // Comes last, so effects placed in slots here get their first step in the next pass.
    spawn_impacts(state, context.rng, context.out);
}

}  // namespace ostwend::client
