// The element hit, the two weakness marks and the volley events of the hit spawner.

#include "client/effects/hit_spawner/hit_spawner.hpp"

#include "client/effects/common/effect_helpers.hpp"
#include "data/effect/pieces/effect_records.hpp"
#include "data/effect/pieces/shards.hpp"
#include "data/native/native_angle.hpp"

#include <bit>

namespace ostwend::client {
namespace {

constexpr NativeFloat ELEMENT_HIT_SPEED{0x41F00000u};      // 30.0
constexpr NativeFloat ELEMENT_HIT_HALF{0x3F000000u};       // 0.5
constexpr NativeFloat ELEMENT_HIT_TWO{0x40000000u};        // 2.0
constexpr NativeFloat ELEMENT_HIT_AMPLITUDE{0x41200000u};  // 10.0
constexpr NativeFloat ELEMENT_HIT_RAISE{0x42A00000u};      // 80.0
// The first component is −π/2, the other two are zero.
constexpr data::NativeVec3 ELEMENT_HIT_ORIENTATION{NativeFloat{0xBFC90FDBu}, data::NATIVE_ZERO, data::NATIVE_ZERO};

// Accepts exactly one bit from 4 to 128. A mixed value such as 12 fails, as do 0, 1 and 2;
// handle_element_hit then starts no shards but still plays its sound and starts the wave.
bool element_hit_one_hot(std::uint32_t e) {
    return e == 4 || e == 8 || e == 16 || e == 32 || e == 64 || e == 128;
}

/// Table A: the impact pieces (mode 1) of an element.
data::ShardParams element_hit_table_a(std::uint32_t e, std::uint32_t r) {
    // Elements 4 and 8 vary the second field and the rest vary the third. With r = 6, element 4
    // gives 134 + 2 = 136 and element 16 gives 118 with 6.
    switch (e) {
    case 4: return {ELEMENT_HIT_HALF, static_cast<std::uint16_t>(134 + (r & 3)), 0, 1};
    case 8: return {ELEMENT_HIT_HALF, static_cast<std::uint16_t>(114 + (r & 3)), 0, 1};
    case 16: return {data::NATIVE_ONE, 118, static_cast<std::uint16_t>(r & 7), 1};
    case 32: return {data::NATIVE_ONE, 119, static_cast<std::uint16_t>(r & 3), 1};
    case 64: return {data::NATIVE_ONE, 120, static_cast<std::uint16_t>(r & 7), 1};
    default: return {data::NATIVE_ONE, 121, static_cast<std::uint16_t>(r & 3), 1};
    }
}

/// Table B: the clip pieces (mode 4, variant 0) of an element other than 4.
data::ShardParams element_hit_table_b(std::uint32_t e, std::uint32_t r) {
    switch (e) {
    // The remainder picks 122, 123 or 124: r = 14 gives 14 % 3 = 2, so 124. Of the 16 masked
    // values six lead to 122 and five to each of the others.
    case 8: return {ELEMENT_HIT_HALF, static_cast<std::uint16_t>(122 + ((r & 15) % 3)), 0, 4};
    case 16: return {ELEMENT_HIT_TWO, 126, 0, 4};
    case 32: return {data::NATIVE_ONE, 127, 0, 4};
    case 64: return {data::NATIVE_ONE, 128, 0, 4};
    default: return {ELEMENT_HIT_TWO, 129, 0, 4};
    }
}

// The table row is chosen once from r, so all n pieces share it and differ through their own draw
// u and their serial.
void element_hit_impact_pieces(HitSpawnContext& context, std::uint32_t e, std::uint32_t r, std::size_t n,
                               const NativeVec4& point) {
    const data::ShardParams params = element_hit_table_a(e, r);
    for (std::size_t k = 0; k < n; ++k) {
        // Drawn before the claim, so a full pool still uses n random numbers and later draws do
        // not shift with the number of free slots.
        const std::uint32_t u = data::lcg_next(context.rng);
        const std::optional<ClaimedSlot> slot = claim_free_slot(context.state);
        if (!slot) continue;
        context.state.slots[slot->index] = ImpactShardSlot{data::impact_shard_transform(
            params, point, ELEMENT_HIT_ORIENTATION, ELEMENT_HIT_SPEED, static_cast<std::int32_t>(u), slot->serial)};
    }
}

void element_hit_clip_piece(HitSpawnContext& context, std::uint32_t e, const NativeVec4& point,
                            std::vector<EffectFollowUp>& notes) {
    // One draw serves twice: shifted by 3 it picks the table row, and whole it feeds the shard
    // transform.
    const std::uint32_t u = data::lcg_next(context.rng);
    const std::optional<ClaimedSlot> slot = claim_free_slot(context.state);
    if (!slot) return;
    data::ShardRecord shard = data::impact_shard_transform(element_hit_table_b(e, u >> 3), point,
                                                           ELEMENT_HIT_ORIENTATION, ELEMENT_HIT_SPEED,
                                                           static_cast<std::int32_t>(u), slot->serial);
    // Replaces the lifetime that the transform gave the shard.
    shard.lifetime = 60;
    // Element 32 pieces do not spin and take a yaw from a second draw, which happens only once a
    // slot is claimed. The mask 0xF100 keeps sixteen steps of 22.5 degrees plus an optional 0x100,
    // about 1.4 degrees. For example u2 = 0x12345678 shifts to 0x02468ACF and masks to 0x8000,
    // half a turn.
    if (e == 32) {
        shard.spin_a = 0;
        shard.spin_b = 0;
        const std::uint32_t u2 = data::lcg_next(context.rng);
        shard.yaw = data::angle16_to_radians(static_cast<std::int32_t>((u2 >> 3) & 0xF100));
    }
    ClipShardSlot content{.shard = shard};
    // Element 64 plays a copy of the homing clip template and gets no attached particles; the
    // other elements get a particle note carrying the slot's serial.
    if (e == 64) {
        content.clip_present = true;
        content.cursor = context.state.homing_clip_template;
    }
    context.state.slots[slot->index] = content;
    if (e != 64)
        notes.emplace_back(AttachedParticleFollowUp{.sub_kind = ATTACHED_ELEMENT, .serial = slot->serial,
                                                    .element = e, .point = point});
}

// Notes reach the calls only here, so a handler that filled the list must flush it before it ends;
// the next handler's element_hit_notes clears whatever is left.
void element_hit_flush(HitSpawnContext& context, std::vector<EffectFollowUp>& notes) {
    for (EffectFollowUp& note : notes) context.calls.emplace_back(FollowUpCall{note});
}

// The notes of one handler, kept from call to call (main thread only) so that a warm frame allocates none.
std::vector<EffectFollowUp>& element_hit_notes() {
    thread_local std::vector<EffectFollowUp> notes;
    // There is one list per thread, so taking it again while a handler is still filling it would
    // wipe that handler's notes.
    notes.clear();
    return notes;
}

// The position is stored twice: by value in the sprite, and behind a shared pointer that a
// particle call can hold as well. The sprite's height is half the given size.
WeaknessMarker element_hit_marker(const BindingKey& actor, const NativeVec4& at, NativeFloat size,
                                  std::uint16_t sprite, bool follow) {
    return WeaknessMarker{.actor = actor,
                          .sprite = {.position = at, .height = halve_size(size), .phase = 0,
                                     .amplitude = ELEMENT_HIT_AMPLITUDE, .alpha = data::NATIVE_ONE},
                          .shared_point = std::make_shared<NativeVec4>(at),
                          .sprite_id = sprite,
                          .follow = follow};
}

}  // namespace

// For a recognised element this starts the main shards first, then eight impact pieces. Shake,
// sound and wave follow for any element value, and the collected notes are queued last.
void handle_element_hit(HitSpawnContext& context, const ElementHitEvent& event) {
    const std::uint32_t e = event.element;
    const NativeVec4& p = event.point;
    std::vector<EffectFollowUp>& notes = element_hit_notes();
    if (element_hit_one_hot(e)) {
        // Elements 32 and 64 start 16 main shards, the others 8. With the eight impact pieces an
        // element 64 hit asks for 24 slots before its wave pieces.
        const std::size_t n = (e == 32 || e == 64) ? 16 : 8;
        for (std::size_t k = 0; k < n; ++k) {
            if (e != 4) {
                element_hit_clip_piece(context, e, p, notes);
                continue;
            }
            const std::uint32_t u = data::lcg_next(context.rng);
            const std::optional<ClaimedSlot> slot = claim_free_slot(context.state);
            if (!slot) continue;
            // Picks 9, 10 or 11: u = 0x58 shifts to 11, and 11 % 3 = 2 gives 11.
            const data::ShardParams params{data::NATIVE_ONE, static_cast<std::uint16_t>(9 + (((u >> 3) & 15) % 3)),
                                           0, 2};
            data::ShardRecord shard = data::impact_shard_transform(params, p, ELEMENT_HIT_ORIENTATION,
                                                                   ELEMENT_HIT_SPEED,
                                                                   static_cast<std::int32_t>(u), slot->serial);
            // Size factor and lifetime from the transform are overridden after the call, so these
            // shards last 90 where the clip pieces last 60.
            shard.size_factor = data::NATIVE_ONE;
            shard.lifetime = 90;
            context.state.slots[slot->index] = ImpactShardSlot{shard};
            notes.emplace_back(AttachedParticleFollowUp{.sub_kind = ATTACHED_SINGLE, .serial = slot->serial,
                                                        .point = p});
        }
        const std::uint32_t r = data::lcg_next(context.rng) >> 3;
        element_hit_impact_pieces(context, e, r, 8, p);
    }
    // The notes list is passed along so that the shake notice is queued behind the particle notes
    // instead of ahead of them.
    if (data::within_arc_and_reach(context.view, p)) hit_shake(context, 0, 2, 10, 0, &notes);
    hit_sound(context, 35, p);
    const data::PhysicalWave wave = data::new_physical_wave(p, e);
    // Each wave piece claims its own slot; pieces that find the pool full are left out.
    for (const data::WavePiece& piece : wave.pieces)
        if (const std::optional<ClaimedSlot> slot = claim_free_slot(context.state))
            context.state.slots[slot->index] = WavePieceSlot{piece};
    element_hit_flush(context, notes);
}

// Tiers 0 to 4 index the sprite table, so tier 1 shows sprite 150. Tier 0 alone adds a spark and a
// shake, and neither depends on a free slot.
void handle_point_mark(HitSpawnContext& context, const PointMarkEvent& event) {
    static constexpr std::array<std::uint16_t, 5> POINT_MARK_SPRITES{151, 150, 152, 154, 153};
    if (event.tier == 0) context.calls.emplace_back(MarkSparkCall{event.actor, event.size});
    // Guards the table index below; tier 5 and above are logged and dropped.
    if (event.tier >= POINT_MARK_SPRITES.size()) {
        log_dropped_hit_event("point mark of tier", event.tier);
        return;
    }
    if (const std::optional<ClaimedSlot> slot = claim_free_slot(context.state))
        context.state.slots[slot->index] = WeaknessMarkerSlot{
            element_hit_marker(event.actor, event.point, event.size, POINT_MARK_SPRITES[event.tier], false)};
    if (event.tier == 0 && data::within_arc_and_reach(context.view, event.point)) hit_shake(context, 0, 2, 2, 0);
}

// The marker stands at the actor's anchor position, not at the event's point, which serves only
// the view test for the shake. The actor is looked up before the claim, so a missing actor takes
// no slot.
void handle_actor_mark(HitSpawnContext& context, const ActorMarkEvent& event) {
    if (context.actors.empty()) return;
    const std::optional<data::ActorAnchor> actor = data::find_actor_anchor(context.actors, event.actor);
    if (!actor) return;
    const std::optional<ClaimedSlot> slot = claim_free_slot(context.state);
    if (!slot) return;
    const NativeVec4 at{NativeFloat{std::bit_cast<std::uint32_t>(actor->position[0])},
                        NativeFloat{std::bit_cast<std::uint32_t>(actor->position[1])},
                        NativeFloat{std::bit_cast<std::uint32_t>(actor->position[2])}, data::NATIVE_ONE};
    // Marks 3 to 7 map to sprites 238 to 242, so mark 5 gives 240; any other mark shows 237.
    const std::uint16_t sprite = event.mark >= 3 && event.mark <= 7 ? static_cast<std::uint16_t>(event.mark + 235) : 237;
    WeaknessMarker marker = element_hit_marker(event.actor, at, event.size, sprite, true);
    // Must come before the marker is moved into its slot, since the move would leave shared_point
    // empty. Call and slot then share one point.
    context.calls.emplace_back(MarkParticleCall{marker.shared_point, event.size, event.mark});
    context.state.slots[slot->index] = WeaknessMarkerSlot{std::move(marker)};
    if (data::within_arc_and_reach(context.view, event.point)) hit_shake(context, 0, 2, 2, 0);
}

// Sub-kind 0 starts a homing volley, 1 signals the running volleys of the same owner, and any
// other value bursts at once.
void handle_volley(HitSpawnContext& context, const VolleyEvent& event) {
    FieldEffectState& state = context.state;
    const NativeVec4& p = event.point;
    if (event.sub_kind == 0) {
        const std::uint32_t e = weakness_skill_element(event.skill);
        if (e == 0) {
            // A volley without an element would reach the spawn points with element 0: start none.
            log_dropped_hit_event("volley of skill", event.skill);
        } else if (const std::optional<ClaimedSlot> slot = claim_free_slot(state)) {
            // An even skill gets a limit of 16, an odd one 8. The volley's centre lies 80 above
            // the event's point, and its hit counter is shared and starts at 0.
            state.slots[slot->index] = HomingVolleySlot{.hits = std::make_shared<std::uint32_t>(0),
                                                        .owner = event.owner,
                                                        .element = e,
                                                        .centre = {p[0], p[1], data::native_plus(p[2], ELEMENT_HIT_RAISE)},
                                                        .limit = (event.skill & 1) == 0 ? 16u : 8u};
        }
        // Plays even when the volley was dropped or found no slot.
        hit_sound(context, 63, p);
        return;
    }
    if (event.sub_kind == 1) {
        // Writes 1 through the shared counter, so whatever else holds that counter sees it too.
        // The slots themselves stay in place.
        for (FieldEffectSlot& slot : state.slots)
            if (auto* volley = std::get_if<HomingVolleySlot>(&slot); volley && volley->owner == event.owner && volley->hits)
                *volley->hits = 1;
        return;
    }
    std::vector<EffectFollowUp>& notes = element_hit_notes();
    // Drawn before the element check, so a dropped burst still uses one random number.
    const std::uint32_t r = data::lcg_next(context.rng) >> 3;
    const std::uint32_t e = weakness_skill_element(event.skill);
    if (e == 0) {
        log_dropped_hit_event("weakness burst of skill", event.skill);
        return;
    }
    // An even skill starts 8 impact and 8 clip pieces, an odd one 6 of each.
    const std::size_t n = (event.skill & 1) == 0 ? 8 : 6;
    element_hit_impact_pieces(context, e, r, n, p);
    for (std::size_t k = 0; k < n; ++k) element_hit_clip_piece(context, e, p, notes);
    // The view test uses view_point while the pieces start at point. The tint note goes in ahead
    // of the shake notice.
    if (data::within_arc_and_reach(context.view, event.view_point)) {
        notes.emplace_back(TintFollowUp{10});
        hit_shake(context, 0, 2, 10, 0, &notes);
    }
    switch (e) {
    // This cue carries an option and sounds at view_point; the cues of the other elements sound at
    // the burst point.
    case 8: context.sounds.push_back({.sound = 66, .position = event.view_point, .option_tag = CUE_WITH_OPTION,
                                      .option_value = 0x34}); break;
    case 16: hit_sound(context, 35, p); break;
    case 32: hit_sound(context, 67, p); break;
    case 64: hit_sound(context, 68, p); break;
    default: hit_sound(context, 69, p); break;
    }
    element_hit_flush(context, notes);
}

}  // namespace ostwend::client
