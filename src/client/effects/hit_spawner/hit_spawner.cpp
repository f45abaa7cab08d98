/*
 * Turns the hit events queued on the field effect state into effect slots, sounds, camera shakes
 * and follow-up calls. Once per call the queue is taken over whole, sorted by order value and sent
 * event by event to a handler for its type. Handlers write slots straight into the state and
 * append sounds and calls to the context for the caller. Events queued by a handler wait for the
 * next call. The services bind block animations and start delayed clumps, which may be
 * unavailable; they then warn once and start nothing.
 */
#include "client/effects/hit_spawner/hit_spawner.hpp"

#include "client/effects/combat/slot_starters.hpp"
#include "client/effects/motion/element_burst.hpp"
#include "data/effect/particles/spawn_lists.hpp"
#include "platform/logging.hpp"

#include <algorithm>
#include <bit>
#include <utility>

namespace ostwend::client {
namespace {

const platform::Logger& hit_spawner_log() {
    static const platform::Logger log{"ostwend::client::hit_spawner"};
    return log;
}

std::optional<data::ActorAnchor> hit_actor(const HitSpawnContext& context, const BindingKey& key) {
    if (context.actors.empty()) return std::nullopt;
    return data::find_actor_anchor(context.actors, key);
}

NativeFloat hit_word(float v) { return NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

// Each check and the binding come before the claim, because a claimed slot that is never written
// would be marked active while its content is still free.
void hit_block_binding(HitSpawnContext& context, const BlockBindingEvent& event) {
    FieldEffectState& state = context.state;
    // The source only has to be present; position and binding come from the target.
    if (!hit_actor(context, event.source)) return;
    const std::optional<data::ActorAnchor> target = hit_actor(context, event.target);
    if (!target) return;
    // A target holds one block binding at a time, so a repeated event for it is dropped.
    if (std::ranges::find(state.binding_keys.entries, event.target) != state.binding_keys.entries.end()) return;
    const std::optional<std::size_t> free = first_free_slot(state);
    if (!free) return;
    // The binding needs its number before the slot is claimed, so the index is looked up first.
    // The number is the index plus one: slot 0 gives 1.
    BlockPhaseRequest request{.pose_rows = event.pose_rows,
                              .point = {hit_word(target->position[0]), hit_word(target->position[1]),
                                        hit_word(target->position[2]), data::NATIVE_ONE},
                              .bind = static_cast<std::uint32_t>(*free + 1)};
    std::optional<FieldEffectSlot> bound = context.services.bind_block_phase(state, request, event.target);
    if (!bound) return;  // the slot is still unwritten, so dropping the event leaves the state whole
    // Finds the index looked up above, since the service receives the state as const and both
    // scans take the first free slot.
    const std::optional<ClaimedSlot> slot = claim_free_slot(state);
    if (!slot) return;
    state.slots[slot->index] = std::move(*bound);
    add_binding_key(state.binding_keys, event.target);
    hit_sound(context, 99, event.sound_point);
}

void hit_actor_hit(HitSpawnContext& context, const ActorHitEvent& event) {
    const std::optional<data::ActorAnchor> actor = hit_actor(context, event.actor);
    if (!actor) return;
    const NativeFloat height = hit_word(actor->height);
    context.calls.emplace_back(HitSparkCall{event.actor, event.hit_flags, height});
    start_hit_effects(context.state, event.actor, 1, event.hit_flags, height.bits, (event.single & 1) != 0);
    hit_sound(context, event.actor.tag == data::ACTOR_KEY_NARROW ? 104 : 159, event.point);
}

// Serves skill events and plain ones, which pass no skill. Plain events, skills 150 to 155 and 295
// count as healing; 178 to 180 are listed without it; any other skill does nothing.
void hit_support(HitSpawnContext& context, const BindingKey& actor_key, const NativeVec4& point,
                 std::optional<std::uint16_t> skill) {
    FieldEffectState& state = context.state;
    const std::optional<data::ActorAnchor> actor = hit_actor(context, actor_key);
    if (!actor) return;
    const NativeFloat h = hit_word(actor->height);
    const std::uint16_t s = skill.value_or(0);
    const bool healing = !skill || (s >= 150 && s <= 155) || s == 295;
    const bool listed = skill && s >= 178 && s <= 180;
    if (!healing && !listed) return;
    if (healing) {
        // Healing asks for two slots. This first one is optional: when it finds none, the code
        // still goes on to try the second.
        if (const std::optional<ClaimedSlot> slot = claim_free_slot(state))
            state.slots[slot->index] = HitPartSlot{.target = actor_key, .part = 3, .value = h.bits, .mode = 2};
    }
    SupportRecord record{.value = h};
    if (!skill) {
        record.level = 1;
    } else if (listed) {
        record.kind = 1;
        record.support = s;
    } else {
        record.support = s;
        // Skills 150 to 155 become levels 1 to 6: 150 + 11 = 161, and 161 & 15 = 1. Skill 295 is
        // set to level 2 directly.
        record.level = s == 295 ? 2 : (s + 11u) & 15u;
    }
    std::vector<data::ParticleSpec> specs =
        data::support_effect_spawn({.kind = record.kind, .support = record.support, .value = record.value});
    const std::optional<ClaimedSlot> slot = claim_free_slot(state);
    // Without a slot there are no particles and no sound either.
    if (!slot) return;
    state.slots[slot->index] = SupportSlot{actor_key, record};
    context.calls.emplace_back(SupportParticlesCall{std::move(specs), actor_key});
    if (healing) hit_sound(context, 75, point);
}

// The particles need only the actor. The sound is added for skills that have a spray tier, and the
// pair particles for 225 to 228.
void hit_element_mark(HitSpawnContext& context, const ElementMarkEvent& event) {
    if (!hit_actor(context, event.actor)) return;
    if (spray_tier_of_effect(event.skill)) hit_sound(context, 62, event.point);
    context.calls.emplace_back(ElementParticlesCall{event.actor, event.elements});
    if (event.skill >= 225 && event.skill <= 228) context.calls.emplace_back(PairParticlesCall{event.actor, event.elements});
}

void hit_sound_cue(HitSpawnContext& context, const SoundCueEvent& event) {
    // Only the lowest bit of has_parameter becomes the tag; the parameter itself is passed on even
    // when that bit is 0.
    context.sounds.push_back({.sound = event.code,
                              .position = event.point,
                              .option_tag = static_cast<std::uint8_t>(event.has_parameter & 1),
                              .option_value = event.parameter});
}

void hit_event(HitSpawnContext& context, const HitEvent& event) {
    // The final else takes whatever type is left, so a new event type needs its own branch before
    // it. The two sequence handlers also receive the order value, which they need to queue
    // themselves again.
    std::visit(
        [&](const auto& body) {
            using Body = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<Body, BlockBindingEvent>) hit_block_binding(context, body);
            else if constexpr (std::is_same_v<Body, ElementHitEvent>) handle_element_hit(context, body);
            else if constexpr (std::is_same_v<Body, PointMarkEvent>) handle_point_mark(context, body);
            else if constexpr (std::is_same_v<Body, ActorMarkEvent>) handle_actor_mark(context, body);
            else if constexpr (std::is_same_v<Body, ActorHitEvent>) hit_actor_hit(context, body);
            else if constexpr (std::is_same_v<Body, SkillSupportEvent>) hit_support(context, body.actor, body.point, body.skill);
            else if constexpr (std::is_same_v<Body, PlainSupportEvent>) hit_support(context, body.actor, body.point, std::nullopt);
            else if constexpr (std::is_same_v<Body, ElementMarkEvent>) hit_element_mark(context, body);
            else if constexpr (std::is_same_v<Body, SoundCueEvent>) hit_sound_cue(context, body);
            else if constexpr (std::is_same_v<Body, SprayImpactEvent>) handle_spray_impact(context, body);
            else if constexpr (std::is_same_v<Body, GroundBurstEvent>) handle_ground_burst(context, body);
            else if constexpr (std::is_same_v<Body, BossRingEvent>) handle_boss_ring(context, body);
            else if constexpr (std::is_same_v<Body, VolleyEvent>) handle_volley(context, body);
            else if constexpr (std::is_same_v<Body, StrikeStartEvent>) handle_strike_start(context, body);
            else if constexpr (std::is_same_v<Body, SpraySequenceEvent>) handle_spray_sequence(context, event.order, body);
            else if constexpr (std::is_same_v<Body, BurstSequenceEvent>) handle_burst_sequence(context, event.order, body);
            else handle_ground_particle(context, body);
        },
        event.body);
}

}  // namespace

// The three pose rows are rotation, scale and position, in that order. The request's point is not
// used here, and its bind number becomes the instance.
PhaseEffect block_phase_effect(const BlockPhaseRequest& request) {
    return {.rotation = request.pose_rows[0],
            .scale = request.pose_rows[1],
            .position = request.pose_rows[2],
            .actor_id = 0,
            .instance = request.bind,
            .alpha = data::NATIVE_ONE,
            .kind = request.kind,
            .duration = -1,
            .flags = PHASE_FADES | PHASE_VISIBLE | PHASE_TURN_ZYX,
            .alive = 1};
}

std::optional<FieldEffectSlot> FieldHitSpawnServices::bind_block_phase(const FieldEffectState& state,
                                                                       const BlockPhaseRequest& request,
                                                                       const BindingKey& target) {
    if (!state.block_phase || !state.block_phase->scene) {
        // Both warnings share one flag, so after either has been logged the other stays silent for
        // this object.
        if (!std::exchange(logged_binding_, true))
            hit_spawner_log().warn("block animation not loaded: blocks start nothing");
        return std::nullopt;
    }
    std::expected<PhaseAnimation, std::string> bound =
        bind_phase_animation(state.block_phase->scene, block_phase_effect(request), nullptr, 0);
    if (!bound) {
        if (!std::exchange(logged_binding_, true)) hit_spawner_log().warn("block animation binding refused: {}", bound.error());
        return std::nullopt;
    }
    return FieldEffectSlot{BlockPhaseSlot{std::move(*bound), target}};
}

void FieldHitSpawnServices::start_delayed_ground_clump(FieldEffectState& state, std::uint64_t group,
                                                      std::uint32_t selector, const NativeVec4& point, std::uint32_t a,
                                                      std::uint32_t b) {
    if (state.delayed) {
        // The qualifier reaches the free function, since the bare name would find this member. The
        // two words are float bit patterns and are wrapped here unchanged.
        client::start_delayed_ground_clump(state, group, selector, point, NativeFloat{a}, NativeFloat{b});
        return;
    }
    if (!logged_clump_) hit_spawner_log().warn("delayed ground clumps not available: none started");
    logged_clump_ = true;
}

void hit_sound(HitSpawnContext& context, std::uint64_t code, const NativeVec4& point) {
    context.sounds.push_back({.sound = code, .position = point});
}

// Starts the shake at once and reports it separately: into the given list, so that the notice
// keeps its place among a handler's notes, or straight into the calls.
void hit_shake(HitSpawnContext& context, std::uint8_t priority, std::uint8_t frequency, std::uint8_t length,
               std::uint8_t mode, std::vector<EffectFollowUp>* notices) {
    data::start_camera_shake(context.state.camera_shake, priority, frequency, length, mode, context.rng);
    // Frequency sits in the low byte and length in the high byte: 2 and 10 give 0x0A02.
    const ShakeNoticeFollowUp notice{priority, static_cast<std::uint16_t>(frequency | (length << 8)), mode};
    if (notices) notices->emplace_back(notice);
    else context.calls.emplace_back(FollowUpCall{notice});
}

// Halves by lowering the exponent by one: 80.0 is 0x42A00000 and becomes 0x42200000, which is
// 40.0. An exponent below 2 would drop into the denormal range or borrow from the sign bit, so the
// result is then a zero of the same sign.
NativeFloat halve_size(NativeFloat size) {
    if (data::native_exponent(size) < 2) return NativeFloat{size.bits & data::NATIVE_SIGN_BIT};
    return NativeFloat{size.bits - (1u << 23)};
}

// Makes the same scan as claim_free_slot but changes nothing, so the slot stays free for a later
// claim.
std::optional<std::size_t> first_free_slot(const FieldEffectState& state) {
    for (std::size_t i = 0; i < state.slots.size(); ++i)
        if (std::holds_alternative<FreeEffectSlot>(state.slots[i])) return i;
    return std::nullopt;
}

void log_dropped_hit_event(std::string_view what, std::uint32_t value) {
    hit_spawner_log().warn("hit event dropped: {} {}", what, value);
}

void spawn_hit_effects(HitSpawnContext& context, std::vector<HitEvent>& scratch) {
    scratch.clear();
    // Handlers may queue new events while the loop below runs. The swap sends those into the
    // state's now empty vector, so they neither disturb the iteration nor run in this call.
    std::swap(scratch, context.state.hit_events);
    // Stable in place: a frame holds a few dozen events, and the library's stable sort takes a buffer.
    for (auto it = scratch.begin(); it != scratch.end(); ++it) {
        // Searching for the first larger order places an event behind its equals: orders 3, 1, 3,
        // 1 end as both 1s and then both 3s, each pair in queue order.
        const auto at = std::upper_bound(scratch.begin(), it, it->order,
                                         [](std::uint64_t key, const HitEvent& e) { return key < e.order; });
        // Moves the event into its place by shifting the larger ones up by one, with no extra
        // buffer.
        std::rotate(at, it, it + 1);
    }
    for (const HitEvent& event : scratch) hit_event(context, event);
    scratch.clear();
}

}  // namespace ostwend::client
