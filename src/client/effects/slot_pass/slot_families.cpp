/*
 * Steps the effect slots whose families live in other subsystems, and emits particles and advances
 * lightning for the slot pass. Most slot families follow one pattern: the slot's generic fields
 * are unpacked into the structure a stepping function expects, the function runs for one frame,
 * and the changed fields are packed back so the next frame resumes from them. The result tells the
 * caller whether the slot is finished and what to draw, if anything. Slots that cannot be stepped
 * are reported as finished, with warnings limited by flags kept in the object.
 */
#include "client/effects/slot_pass/slot_families.hpp"

#include "client/effects/actors/cast_flash.hpp"
#include "client/effects/actors/ring_puff.hpp"
#include "client/effects/clumps/ground_clump_fx.hpp"
#include "client/effects/combat/combat_effect_frame.hpp"
#include "client/effects/combat/spell_sprite.hpp"
#include "client/effects/common/binding_keys.hpp"
#include "client/effects/motion/lightning_segments.hpp"
#include "client/effects/particles/particle_fx.hpp"
#include "client/effects/particles/support_particles.hpp"
#include "data/effect/fades.hpp"
#include "data/effect/particles/particle_types.hpp"
#include "platform/logging.hpp"

#include <atomic>

namespace ostwend::client {
namespace {

const platform::Logger& families_log() {
    static const platform::Logger log{"ostwend::client::slot_families"};
    return log;
}

// The particle pool as the ring puff's burst reserves it: a record is free in state 2, the search side is
// the world's own alternating one, and a reserved record is filled as the burst's one-shot spark.
class FxPuffPool final : public PuffParticlePool {
public:
    // Keeps a reference only, so the particle state must outlive the pool; the ring puff step
    // builds a new pool for each call.
    explicit FxPuffPool(ParticleFx& fx) : fx_(fx) {}
    std::size_t particle_slot_count() const override { return fx_.world.online.size(); }
    bool particle_slot_free(std::size_t slot) const override {
        return fx_.world.online[slot].state == data::PARTICLE_SLOT_FREE;
    }
    // Returned by reference, so a flip made during the search stays in the particle world and
    // carries over to the next puff.
    bool& search_toggle() override { return fx_.world.search_from_front; }
    void fill_reserved_particle(std::size_t slot, const data::NativeVec3& position,
                                const PuffParticle& particle) override {
        // The spark is a local request already marked pending and aimed at the reserved slot. The
        // puff particle's flags become its parameters; direction, velocity and speed follow as the
        // two vectors and the word of the fill.
        PendingSpark pending{.pending = 1, .slot = slot, .point = position, .fx = &fx_, .parameters = particle.flags};
        fill_pending_spark(pending, slot, {.first = particle.direction, .second = particle.velocity, .word = particle.speed});
    }

private:
    ParticleFx& fx_;
};

// Result for a step with nothing to draw; the slot may still be running.
SlotFamilyStep families_plain(bool finished) { return {finished, std::nullopt}; }

// Result with a draw entry. Finished and drawn are independent, so a slot can queue a last entry
// in the frame it ends.
SlotFamilyStep families_drawn(bool finished, std::uint16_t kind, SpellDrawRecord record) {
    return {finished, SpellDrawEntry{kind, std::move(record)}};
}

// The level-up's record: the character key (kind is its tag), the point, the height, the bob's phase and
// amplitude, the alpha, and the active flag.
SlotFamilyStep families_level_up(SlotPassContext& c, SlotRecord& r) {
    LevelUp up{.actor = data::ActorKey{r.kind, r.character},
               .sprite = {.position = r.point,
                          .height = r.height,
                          .phase = r.word,
                          .amplitude = r.value,
                          .alpha = r.scale,
                          .age = r.age,
                          .counter = r.counter,
                          .done = r.done,
                          .active = r.flag != 0}};
    // Works on the unpacked copy, so nothing reaches the slot until the fields are written back
    // below. That happens before either return, whether or not there is something to draw.
    const std::optional<CastDrawRef> ref = step_level_up(c.casts, up, c.sounds);
    const FloatingSprite& s = up.sprite;
    r.point = s.position;
    r.height = s.height;
    r.word = s.phase;
    r.value = s.amplitude;
    r.scale = s.alpha;
    r.age = s.age;
    r.counter = s.counter;
    r.done = s.done;
    r.flag = s.active ? 1 : 0;
    // The sprite's active flag alone decides whether the slot is finished; a missing draw
    // reference only means no entry this frame.
    if (!ref) return families_plain(!s.active);
    return families_drawn(!s.active, SPELL_DRAW_CAST, CastDraw{ref->variant, ref->index});
}

// The ring puff's layout in its slot: the position, the rotation, the scale and alpha, the duration in the
// counter, the end counter and age in the low and high halves of the zero word, the flags as the code and
// the burst flag as the side.
SlotFamilyStep families_ring_puff(SlotPassContext& c, TwinPointSlot& s) {
    // The zero word packs two counters: 0x00030005 is an end counter of 5 and an age of 3. The
    // burst flag is any nonzero side.
    RingPuff puff{.position = s.a,
                  .rotation = s.b,
                  .scale = s.scale,
                  .alpha = s.alpha,
                  .duration = static_cast<std::int16_t>(s.counter),
                  .end_counter = static_cast<std::uint16_t>(s.zero & 0xFFFF),
                  .age = static_cast<std::uint16_t>(s.zero >> 16),
                  .flags = s.code,
                  .burst = s.side != 0,
                  .live = s.live};
    // A puff already flagged finished skips the view test and counts as not visible.
    const bool seen = (puff.flags & PUFF_FINISHED) == 0 && slot_in_view(c.view, puff.position);
    // The fade compares the eye with the unwrapped position, while the view test above takes the
    // stored one.
    const NativeVec4 near = data::unwrap_near_origin(c.space, puff.position);
    const data::DistanceFadeRecord fade{.p = {c.casts.eye[0], c.casts.eye[1], c.casts.eye[2]},
                                        .q = {near[0], near[1], near[2]},
                                        .visible = static_cast<std::uint8_t>(seen ? 1 : 0)};
    FxPuffPool pool(c.particles);
    // Starts with no pending particle on every step and draws from the field's random stream, so a
    // burst shifts the draws of whatever is stepped after it. It refers to the local pool, which
    // has to live until the step returns.
    ParticleReservation reservation{.pending = std::nullopt, .pending_position = {}, .pool = pool, .random = c.rng};
    const std::optional<PuffDraw> d = step_ring_puff(puff, fade, reservation);
    // Only these fields persist. Position, rotation, duration and the burst flag are read from the
    // slot again next frame, so a change the step made to them would be lost.
    s.scale = puff.scale;
    s.alpha = puff.alpha;
    // Must mirror the unpacking above: end counter in the low half, age in the high half. Both are
    // 16 bits wide, so neither can spill into the other.
    s.zero = std::uint32_t{puff.end_counter} | std::uint32_t{puff.age} << 16;
    s.code = puff.flags;
    s.live = puff.live;
    const bool finished = puff.live == 0;
    if (!d) return families_plain(finished);
    return families_drawn(finished, SPELL_DRAW_RING_MODEL,
                          RingModelDraw{.position = d->position, .rotation = d->rotation, .scale = d->scale, .alpha = d->alpha});
}

// The actor, form, listed skill, limit and value are derived from the slot again on each step;
// only the four progress fields are carried from frame to frame.
SlotFamilyStep families_support(SlotPassContext& c, SupportSlot& s) {
    const ActorMapTargets targets(c.casts.actors);
    SupportContext support{c.particles, targets};
    // Kind 1 plays the listed skill's particles; kind 0 counts up to the level.
    SupportEffect effect{.actor = actor_target_key(s.actor),
                         .form = static_cast<std::int16_t>(s.record.kind == 1 ? SUPPORT_LISTED : 0),
                         .listed = s.record.support,
                         .limit = static_cast<std::int32_t>(s.record.level),
                         .value = s.record.value,
                         .spawned = s.spawned,
                         .step = s.step,
                         .age = s.age,
                         .done = s.done};
    // The step returns true while the effect should go on, the opposite of the finished flag
    // reported to the pass.
    const bool keep = start_support_effect(support, effect);
    s.spawned = effect.spawned;
    s.step = effect.step;
    s.age = effect.age;
    s.done = effect.done;
    return families_plain(!keep);
}

// The online track's step count is kept in its first zero half, its done flag in its zero byte.
SlotFamilyStep families_track(SlotPassContext& c, OnlineTrackSlot& s) {
    const ActorMapTargets targets(c.casts.actors);
    SupportContext support{c.particles, targets};
    // The slot's particle field holds the track number and its type the kind; neither is written
    // back, only the step count and the done flag.
    TrackEffect effect{.actor = s.actor,
                       .track = static_cast<std::int16_t>(s.particle),
                       .step = s.zero_a,
                       .kind = s.type,
                       .done = s.zero_b != 0};
    const bool keep = step_track_effect(support, effect);
    s.zero_a = effect.step;
    s.zero_b = effect.done ? 1 : 0;
    return families_plain(!keep);
}

// Shared by the block and drain phases, which differ only in the draw kind passed in. The
// animation is stepped in place, so there is nothing to copy back.
SlotFamilyStep families_phase(SlotPassContext& c, PhaseAnimation& animation, std::uint16_t kind) {
    // The callbacks capture the context by reference, so the frame must not be kept beyond this
    // call.
    const PhaseFrame frame{.ring_nearest_position = [&c](const NativeVec4& p) { return ring_nearest_position(c.view, p); },
                           .stored_position = [&c] { return c.casts.eye; },
                           .arc_test = [&c](const NativeVec4& p) { return arc_test(c.view, p); }};
    const PhaseDraw d = step_phase_animation(animation, frame, c.sounds);
    // Read after the step, so an animation that ends in this frame is reported at once, together
    // with its last draw if it made one.
    const bool finished = animation.effect.alive == 0;
    if (!d.drawn) return families_plain(finished);
    return families_drawn(finished, kind, d);
}

SlotFamilyStep families_block_phase(SlotPassContext& c, BlockPhaseSlot& s) {
    // Sampled before the step so that the key is removed only in the frame where the flag turns
    // on. The slot can stay alive after that, and removing the key again each frame could drop one
    // that a newer block on the same target has added.
    const bool was_finished = (s.animation.effect.flags & PHASE_FINISHED) != 0;
    SlotFamilyStep step = families_phase(c, s.animation, SPELL_DRAW_BLOCK_PHASE);
    // The target may be blocked again once its block has finished.
    if (!was_finished && (s.animation.effect.flags & PHASE_FINISHED) != 0) remove_binding_key(c.state.binding_keys, s.key);
    return step;
}

}  // namespace

// The slot's variant type selects the family at compile time, and the slot index is not used. The
// slot itself is not freed here; the caller learns from the result that it is finished.
SlotFamilyStep FieldSlotFamilies::step_family_slot(SlotPassContext& context, std::size_t, FieldEffectSlot& slot) {
    return std::visit(
        [&](auto& s) -> SlotFamilyStep {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, RecordSlot>) {
                return families_level_up(context, s.record);
            } else if constexpr (std::is_same_v<S, TwinPointSlot>) {
                return families_ring_puff(context, s);
            } else if constexpr (std::is_same_v<S, GroundSpraySlot>) {
                // Checked before stepping, because the type, tier and element have to lie inside
                // the clump's tables.
                if (!ground_clump_steppable(s)) {
                    // One warning for the lifetime of this object, whatever the later values are;
                    // each such clump is still ended.
                    if (!logged_bad_ground_clump_)
                        families_log().warn("ground clump of type {}, tier {}, element {} outside its tables: ended",
                                            s.piece, s.tier, s.value);
                    logged_bad_ground_clump_ = true;
                    return families_plain(true);
                }
                // An empty result is how a clump signals its end, so unlike the other families it
                // never finishes and draws in the same frame.
                std::optional<GroundClumpDraw> d = step_ground_clump(s);
                if (!d) return families_plain(true);
                return families_drawn(false, SPELL_DRAW_GROUND_CLUMP, *d);
            } else if constexpr (std::is_same_v<S, SupportSlot>) {
                return families_support(context, s);
            } else if constexpr (std::is_same_v<S, OnlineTrackSlot>) {
                return families_track(context, s);
            } else if constexpr (std::is_same_v<S, BlockPhaseSlot>) {
                return families_block_phase(context, s);
            } else if constexpr (std::is_same_v<S, DrainPhaseSlot>) {
                return families_phase(context, s.animation, SPELL_DRAW_DRAIN_PHASE);
            } else {
                // A delayed clump whose assets were not loaded can never advance, and no family reads a raw
                // block: both end at once rather than hold their slot for the visit.
                const std::uint64_t bit = std::uint64_t{1} << (slot.index() % 64);
                // One warning per variant index: index 3 tests bit 8 of the mask. The remainder by
                // 64 keeps the shift within the width of the word.
                if ((logged_variants_ & bit) == 0)
                    families_log().warn("effect slot variant {} has no family to step it: ended", slot.index());
                logged_variants_ |= bit;
                return families_plain(true);
            }
        },
        slot);
}

void FieldSlotFamilies::emit_scatter_particle(SlotPassContext& context, const NativeVec4& point, std::uint16_t particle) {
    const ActorMapTargets targets(context.casts.actors);
    SupportContext support{context.particles, targets};
    // Particle 155 is the only value told apart; all others pass false and are treated alike.
    spawn_flash_particle(support, point, particle == 155);
}

void FieldSlotFamilies::emit_delayed_particle(SlotPassContext& context, const NativeVec4& point, std::uint16_t sub_id) {
    // The sub-id names the emitter's resource; one the particle state holds no sprite for is not registered.
    if (!data::model_resource(sub_id) && !context.particles.sprites.contains(sub_id)) {
        static std::atomic<bool> logged{false};
        // The exchange lets only the first caller log, even across threads. The flag is shared by
        // all ids, so a second missing resource is skipped silently.
        if (!logged.exchange(true))
            families_log().warn("delayed spark of resource {} without its sprite: not registered", sub_id);
        return;
    }
    const ActorMapTargets targets(context.casts.actors);
    SupportContext support{context.particles, targets};
    (void)register_replaced_emitter(support, point, sub_id);
}

LightningAdvance FieldSlotFamilies::advance_lightning_strike(SlotPassContext& context, LightningStrike& strike,
                                                             std::vector<LightningRayDraw>& segments) {
    // A strike without rays ends at once, adding no segments and raising no flash.
    if (!strike.rays) {
        strike.ended = true;
        return {};
    }
    const LightningSegments placed = place_lightning_segments(*strike.rays, context.mt);
    // Appends without clearing, so segments already in the caller's list are kept.
    for (const data::NativeMat4& world : placed.transforms) segments.push_back({world});
    // Tested after the segments are placed, so the frame in which the bolt ends still contributes
    // them.
    if (lightning_finished(*strike.rays)) strike.ended = true;
    // The default result carries flash -1, which the pass reads as no flash.
    if (!placed.follow_up) return {};
    return {.flash = placed.follow_up->kind, .point = placed.follow_up->values};
}

}  // namespace ostwend::client
