// The ground-spray events of the hit spawner: spray landings, element bursts, the boss ring, element strikes
// and the two timed sequences.

#include "client/effects/hit_spawner/hit_spawner.hpp"

#include "client/effects/combat/slot_starters.hpp"
#include "client/effects/motion/element_burst.hpp"
#include "data/effect/pieces/effect_records.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_operators.hpp"
#include "world/effect/ground_queries.hpp"

namespace ostwend::client {
namespace {

constexpr NativeFloat GROUND_EVENT_300{0x43960000u};       // 300.0
constexpr NativeFloat GROUND_EVENT_SINK{0xC2C10000u};      // −96.5
constexpr std::array<NativeFloat, 3> GROUND_EVENT_RADII{NativeFloat{0x43960000u}, NativeFloat{0x43C80000u},
                                                        NativeFloat{0x43FA0000u}};  // 300, 400, 500

/// The element of a burst skill, none for any other skill.
std::optional<std::uint32_t> burst_skill_element(std::uint16_t skill) {
    // Skills come in pairs that share an element; handle_burst_sequence tells the two apart by the
    // lowest bit.
    switch (skill) {
    case 201: case 202: return 4;
    case 217: case 218: return 8;
    case 249: case 250: return 32;
    case 281: case 282: return 128;
    default: return std::nullopt;
    }
}

}  // namespace

void handle_spray_impact(HitSpawnContext& context, const SprayImpactEvent& event) {
    const auto skill = static_cast<std::uint16_t>(event.skill & 0xFFFF);
    // These two skills make no landing sound or shake, though handle_ground_burst gives them
    // selectors 1 and 2.
    if (skill == 289 || skill == 290) return;
    const std::optional<SprayTier> tier = spray_tier_of_effect(skill);
    if (!tier) return;
    const NativeVec4& p = event.point;
    hit_sound(context, 35, p);
    // A second sound for groups 0, 1 and 5, on top of sound 35; other groups have only the first.
    if (tier->group == 0) hit_sound(context, 56, p);
    else if (tier->group == 1)
        context.sounds.push_back({.sound = 66, .position = p, .option_tag = CUE_WITH_OPTION, .option_value = 0x30});
    else if (tier->group == 5) hit_sound(context, 69, p);
    if ((tier->tier == 1 || tier->tier == 2) && data::within_arc_and_reach(context.view, p)) {
        // One number serves as both shake priority and mode: tier 1 shakes with 0 for length 20,
        // tier 2 with 2 for length 30.
        const std::uint8_t m = tier->tier == 1 ? 0 : 2;
        hit_shake(context, m, 2, tier->tier == 1 ? 20 : 30, m);
        context.calls.emplace_back(FollowUpCall{TintFollowUp{20}});
    }
}

// The sound comes before the tier lookup, so a skill without a tier is still heard but starts
// nothing else.
void handle_ground_burst(HitSpawnContext& context, const GroundBurstEvent& event) {
    hit_sound(context, 62, event.sound_point);
    const std::optional<SprayTier> tier = spray_tier_of_effect(event.skill);
    if (!tier) return;
    const std::uint32_t selector = event.skill == 289 ? 1 : event.skill == 290 ? 2 : 0;
    const std::optional<std::uint32_t> bit =
        start_ground_element_burst(context.state, tier->group, tier->tier, selector, event.point);
    // Requested whether or not the burst above started; only the particle call below depends on
    // the returned bit.
    context.services.start_delayed_ground_clump(context.state, tier->group, selector, event.point, event.clump_a,
                                                event.clump_b);
    if (bit) context.calls.emplace_back(BurstParticleCall{event.point, *bit});
}

// Sets up to five slots evenly around a circle about the centre, each at its own ground height.
// When no slot is free a place is skipped and the others keep their angles.
void handle_boss_ring(HitSpawnContext& context, const BossRingEvent& event) {
    using namespace data::native_operators;
    FieldEffectState& state = context.state;
    const NativeVec4& p = event.point;
    const NativeVec4& c = event.centre;
    // The low byte modulo 3 picks the radius: selector 5 gives index 2, so 500.
    const NativeFloat radius = GROUND_EVENT_RADII[(event.selector & 0xFF) % 3];
    const std::int32_t a0 = data::radians_to_angle16(data::native_atan2(c[1] - p[1], c[0] - p[0]));
    for (std::int32_t i = 0; i < 5; ++i) {
        const std::optional<ClaimedSlot> slot = claim_free_slot(state);
        if (!slot) continue;
        // The steps are fifths of a 65536-unit turn in whole numbers; i = 2 adds 131072 / 5 =
        // 26214.
        const std::int32_t a = a0 + (i * 65536) / 5;
        // Flipping 0x8000 adds half a turn. As a0 points from the event's point to the centre, the
        // first place lies on the side of the centre that faces the point.
        const NativeFloat theta = data::angle16_to_radians(a ^ 0x8000);
        const data::NativeSinCos sc = data::native_sin_cos(theta);
        const NativeFloat x = c[0] + radius * sc.cos;
        const NativeFloat y = c[1] + radius * sc.sin;
        const NativeFloat z0 = c[2] + GROUND_EVENT_300;
        NativeFloat h = world::ground_hit_below(context.ground, {x, y, z0}, world::GROUND_MASK_HITS);
        // A result equal to the start height is replaced by a height 300 lower, which is the
        // centre's own height apart from rounding. The sink of 96.5 is then applied in either
        // case.
        if (h == z0) h = z0 - GROUND_EVENT_300;
        // The wait comes from the serial, so the places do not all start together: serial 7 gives
        // (7 % 5) * 5 + 1 = 11. The yaw is a quarter turn on from a, and only the first place is
        // not quiet.
        BossPhaseSlot boss{.position = {x, y, h + GROUND_EVENT_SINK, data::NATIVE_ONE},
                           .yaw = data::angle16_to_radians(a + 0x4000),
                           .radius = radius,
                           .centre = c,
                           .angle = static_cast<std::int16_t>(data::radians_to_angle16(theta)),
                           .wait = static_cast<std::uint32_t>((static_cast<std::int32_t>(slot->serial) % 5) * 5 + 1),
                           .seed = slot->serial,
                           .flags = 3,
                           .quiet = i != 0,
                           .active = true};
        boss.bindings[0] = {.live = true, .cursor = state.boss_clip_templates[0]};
        boss.bindings[1] = {.live = true, .cursor = state.boss_clip_templates[1]};
        state.slots[slot->index] = boss;
    }
}

// The strike slot, the optional falling slot and the particle call share one piece, so a change
// made through one is seen by the others.
void handle_strike_start(HitSpawnContext& context, const StrikeStartEvent& event) {
    FieldEffectState& state = context.state;
    const std::optional<ClaimedSlot> slot = claim_free_slot(state);
    if (!slot) return;
    auto piece = std::make_shared<data::AnchoredPiece>(event.piece);
    state.slots[slot->index] = ElementStrikeSlot{.target = event.anchor, .piece = piece};
    // Kind 16 wants a second slot; if none is free the strike goes on without the falling part.
    if (event.piece.kind == 16)
        if (const std::optional<ClaimedSlot> second = claim_free_slot(state))
            state.slots[second->index] = FallingStrikeSlot{.piece = piece};
    context.calls.emplace_back(StrikeParticlesCall{std::move(piece)});
}

// Runs one count per call and queues itself again, acting at counts 20, 30 and 40. A sequence that
// starts at 0 ends after count 76.
void handle_spray_sequence(HitSpawnContext& context, std::uint64_t order, const SpraySequenceEvent& event) {
    const NativeVec4& p = event.point;
    const std::uint16_t c = event.counter;
    const std::uint8_t t = event.tier;
    if (c == 20) context.calls.emplace_back(HitFlashCall{p, event.element});
    if (c == 30) {
        hit_sound(context, 59, p);
        if (t >= 2) context.calls.emplace_back(GroundElementCall{p, event.element});
        start_ground_spray(context.state, t, event.element, p, {});
        if (t >= 2) {
            // A tier above 4 ends the sequence here: the plain spray has already started, but the
            // shake at count 40 and the requeue are not reached.
            if (t > 4) {
                log_dropped_hit_event("spray sequence of tier", t);
                return;
            }
            start_tiered_ground_spray(context.state, t, event.element, p, {}, context.rng, context.sounds);
        }
    }
    if (c == 40 && data::within_arc_and_reach(context.view, p)) {
        context.calls.emplace_back(FollowUpCall{TintFollowUp{20}});
        hit_shake(context, 0, 2, 20, 2);
    }
    if (c + 1 < 77) {
        SpraySequenceEvent next = event;
        next.counter = static_cast<std::uint16_t>(c + 1);
        // Goes into the state's queue, which spawn_hit_effects has already emptied into its own
        // list, so the next count runs on the next call. Keeping the order value keeps the event's
        // place among the others.
        context.state.hit_events.push_back({order, next});
    }
}

void handle_burst_sequence(HitSpawnContext& context, std::uint64_t order, const BurstSequenceEvent& event) {
    const NativeVec4& p = event.point;
    const std::uint16_t c = event.counter;
    const std::optional<std::uint32_t> element = burst_skill_element(event.skill);
    // A skill without an element is logged and ends here, because the return skips the requeue.
    if (c == 20) {
        if (!element) {
            log_dropped_hit_event("burst sequence of skill", event.skill);
            return;
        }
        context.calls.emplace_back(ElementSparkCall{p, *element});
    }
    // Asked at each count; the result's valid flag decides whether a piece starts at this one.
    const data::BurstPiece piece = data::burst_piece(event.skill, c, {p[0], p[1], p[2]});
    if (piece.valid)
        start_ground_slot_effect(context.state, {piece.position[0], piece.position[1], piece.position[2], piece.yaw},
                                 piece.kind);
    const bool even = (event.skill & 1) == 0;
    // Odd skills sound once, at count 49; even ones sound again at count 69.
    if (element && (c == 49 || (c == 69 && even))) {
        context.sounds.push_back({.sound = 56, .position = p, .option_tag = CUE_WITH_OPTION, .option_value = 0x43});
        if (data::within_arc_and_reach(context.view, p)) hit_shake(context, 0, 2, 10, 0);
    }
    // The last count is 91 for an even skill and 71 for an odd one, so skill 202 runs twenty
    // counts longer than 201.
    if (c + 1 <= (even ? 91 : 71)) {
        BurstSequenceEvent next = event;
        next.counter = static_cast<std::uint16_t>(c + 1);
        context.state.hit_events.push_back({order, next});
    }
}

void handle_ground_particle(HitSpawnContext& context, const GroundParticleEvent& event) {
    context.calls.emplace_back(ElementSparkCall{event.point, event.element});
}

}  // namespace ostwend::client
