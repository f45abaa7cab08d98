/*
 * Turns shared field events into work for the scene's combat effects and particles. The router
 * maps one protocol event to flat records and applies them at once; the effects object takes
 * requests and queues hit events or launches, starts casts, or feeds the particle state. A request
 * is dropped when the scene lacks the state it would go into. Floats become native values by their
 * bits, with no numeric conversion.
 */
#include "client/field/field_event_effects.hpp"

#include "client/effects/combat/effect_slot_records.hpp"
#include "client/effects/combat/slot_starters.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "client/field/field_load.hpp"
#include "client/field/field_particles.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/running_dust.hpp"
#include "client/field/shared_event_mapping.hpp"
#include "client/field/shared_field_events.hpp"
#include "client/town/town_avatars.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "platform/logging.hpp"

#include <atomic>
#include <bit>

namespace ostwend::client {

namespace {

const platform::Logger& effects_log() {
    static const platform::Logger log("ostwend_client::lathrim_field");
    return log;
}

// Copies the bit patterns, so 1.0f becomes the word 0x3F800000, and negative zero or a NaN keeps
// its exact bits. A numeric cast here would store 1 instead.
data::NativeVec4 effects_point(const std::array<float, 4>& p) {
    return {data::NativeFloat{std::bit_cast<std::uint32_t>(p[0])}, data::NativeFloat{std::bit_cast<std::uint32_t>(p[1])},
            data::NativeFloat{std::bit_cast<std::uint32_t>(p[2])}, data::NativeFloat{std::bit_cast<std::uint32_t>(p[3])}};
}

// Just the character tag selects the 32-bit id; every other tag value takes the wide 64-bit id, so
// an unexpected tag still yields a key.
BindingKey effects_key(const EventTarget& target) {
    return target.tag == EVENT_TARGET_CHARACTER ? data::ActorKey::narrow(target.character)
                                                : data::ActorKey::wide(target.id);
}

// Builds the key by way of a FrameActor so that it is the one particle_actor_key gives for the
// same character elsewhere; a key made by hand could fail to match.
data::FrameTargetKey effects_character_key(std::uint32_t character) {
    return particle_actor_key(FrameActor{.kind = ACTOR_CHARACTER, .id = character});
}

// Declared ahead because start_cast_effect in the class below calls it before its definition.
const data::Catalog& router_catalog(const FieldScene& scene);

class SceneEventEffects final : public FieldEventEffects {
public:
    void queue_spell_effect(FieldScene& scene, const SpellEffectRequest& request) override {
        if (!scene.effects) return;
        // The conversion decides whether the request is taken. A converted event is appended and
        // stays in the list until the combat effects read it.
        if (auto event = spell_request_hit_event(request)) {
            scene.effects->effect_state.hit_events.push_back(std::move(*event));
            return;
        }
        // One flag for the whole process: exchange returns the earlier value, so just the first
        // caller logs, even with several threads or scenes. The kind in the message is therefore
        // that of the first dropped request.
        static std::atomic<bool> noted{false};
        if (!noted.exchange(true))
            effects_log().info("dropped a spell-effect request of kind {}: the combat effects take none from events",
                               request.kind);
    }
    void queue_element_travel(FieldScene& scene, const ElementTravelRequest& request) override {
        if (!scene.effects) return;
        const auto native3 = [](const std::array<float, 3>& p) {
            return data::NativeVec3{data::NativeFloat{std::bit_cast<std::uint32_t>(p[0])},
                                    data::NativeFloat{std::bit_cast<std::uint32_t>(p[1])},
                                    data::NativeFloat{std::bit_cast<std::uint32_t>(p[2])}};
        };
        // `extra` packs two 32-bit words. 0x0000000200000005 gives r1 = 5 from the low half and r2
        // = 2 from the high half; a low half of 0xFFFFFFFF gives r1 = -1.
        scene.effects->effect_state.launches.push_back(
            {.owner = request.source, .element = request.element, .centre = native3(request.start),
             .target = native3(request.end), .r1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(request.extra)),
             .r2 = static_cast<std::uint32_t>(request.extra >> 32), .frame = request.skill});
    }
    void spawn_spark_pair(FieldScene& scene, const data::NativeVec4& point) override {
        if (FieldParticleState* particles = field_particle_state(scene)) spawn_twin_particles(particles->fx, point);
    }
    void spawn_hit_particle(FieldScene& scene, std::uint32_t character, std::uint32_t hit_flags,
                            std::uint32_t value) override {
        // The `client::` prefix is needed: inside the class the member of the same name hides the
        // free function. `value` already holds float bits and is wrapped, not converted.
        if (FieldParticleState* particles = field_particle_state(scene))
            client::spawn_hit_particle(particles->fx, effects_character_key(character), hit_flags, false,
                                       data::NativeFloat{value});
    }
    void register_point_emitter(FieldScene& scene, std::uint64_t definition, const data::NativeVec4& point) override {
        if (FieldParticleState* particles = field_particle_state(scene))
            register_particle_emitter(particles->fx, data::ParticleDefinition{definition}, point);
    }
    // The caster is the event's origin; the handler only starts casts of skills with a "normal" row.
    void start_cast_effect(FieldScene& scene, const data::NativeVec4&, std::uint64_t origin, std::uint16_t skill) override {
        if (!scene.effects) return;
        // A skill without a "normal" row yields null and starts nothing. The row supplies the type
        // flags; the skill number itself is not passed on.
        if (const data::Skill* row = data::catalog_skill(router_catalog(scene), "normal", skill))
            client::start_cast_effect(scene.effects->effect_state, data::ActorKey::wide(origin), row->type_flags);
    }
};

// Tries the scene's own catalog, then the program's, then an empty one. The empty catalog is
// static so that the returned reference stays valid after the call.
const data::Catalog& router_catalog(const FieldScene& scene) {
    if (scene.load_services && scene.load_services->catalog) return *scene.load_services->catalog;
    if (auto program = program_catalog()) return **program;
    static const data::Catalog empty;
    return empty;
}

class SceneSharedEventRouter final : public SharedEventRouter {
public:
    void apply_shared_event(FieldScene& scene, const protocol::FieldEvent& event) override {
        // The two lists are members so that their storage is reused from event to event. They must
        // be emptied for each event, or records of the previous one would be applied a second
        // time.
        mapped_.clear();
        map_shared_events(std::span(&event, 1), mapped_);
        // An event that maps to no record ends here, before a catalog is looked up.
        if (mapped_.empty()) return;
        apply_shared_field_events(scene, router_catalog(scene), mapped_, cinematic_);
        // The bridge hands only kinds that are applied at once; cinematic kinds wait for their frame.
        cinematic_.clear();
    }

private:
    std::vector<SharedFieldEvent> mapped_;
    std::vector<SharedFieldEvent> cinematic_;
};

}  // namespace

// Kinds 3, 16, 17 and those above 18 have no case and give no event. The request's general fields
// change meaning with the kind: `value` holds float bits for kinds 4 and 5, a cue code for 10 and
// the second clump for 12, so read each field through its own case.
std::optional<HitEvent> spell_request_hit_event(const SpellEffectRequest& r) {
    const data::NativeVec4 point = effects_point(r.points[0]);
    const data::NativeVec4 second = effects_point(r.points[1]);
    const BindingKey actor = effects_key(r.target);
    switch (r.kind) {
        case 0: case 1:
            return HitEvent{r.origin, BlockBindingEvent{.source = actor, .target = effects_key(r.second_target),
                                                         .pose_rows = {point, second, effects_point(r.points[2])},
                                                         .sound_point = effects_point(r.points[3])}};
        case 2: return HitEvent{r.origin, ElementHitEvent{.point = point, .element = r.element}};
        case 4:
            return HitEvent{r.origin, PointMarkEvent{.actor = actor, .point = point, .size = data::NativeFloat{r.value},
                                                     .tier = r.byte}};
        case 5:
            return HitEvent{r.origin, ActorMarkEvent{.actor = actor, .point = point, .size = data::NativeFloat{r.value},
                                                     .mark = r.half}};
        case 6:
            return HitEvent{r.origin,
                            ActorHitEvent{.actor = actor, .point = point, .hit_flags = r.element, .single = r.byte}};
        case 7: return HitEvent{r.origin, SkillSupportEvent{.actor = actor, .point = point, .skill = r.half}};
        case 8: return HitEvent{r.origin, PlainSupportEvent{.actor = actor, .point = point}};
        case 9:
            return HitEvent{r.origin,
                            ElementMarkEvent{.actor = actor, .point = point, .elements = r.element, .skill = r.skill}};
        // `half` carries two bytes here: 0x0301 gives has_parameter = 1 from the low byte and
        // parameter = 3 from the high byte.
        case 10:
            return HitEvent{r.origin, SoundCueEvent{.code = r.value, .point = point,
                                                    .has_parameter = static_cast<std::uint8_t>(r.half),
                                                    .parameter = static_cast<std::uint8_t>(r.half >> 8)}};
        case 11: return HitEvent{r.origin, SprayImpactEvent{.point = point, .skill = r.half}};
        case 12:
            return HitEvent{r.origin, GroundBurstEvent{.point = point, .sound_point = second, .clump_a = r.element,
                                                       .clump_b = r.value, .skill = r.half}};
        case 13: return HitEvent{r.origin, BossRingEvent{.point = point, .centre = second, .selector = r.byte}};
        // The origin is stored twice, as the hit event's own and as the volley's owner.
        case 14:
            return HitEvent{r.origin, VolleyEvent{.sub_kind = r.byte, .skill = r.skill, .owner = r.origin,
                                                  .point = point, .view_point = second}};
        case 15: {
            // The burst rebuilt from what the request carries: base, offset, value and the first angle.
            const auto native3 = [](const data::NativeVec4& q) { return std::array<data::NativeFloat, 3>{q[0], q[1], q[2]}; };
            // Just the first three components of both points are used. When no burst can be built
            // the result is empty, and the caller then treats the request like an unsupported
            // kind.
            const auto burst = element_burst_request(r.skill, {}, native3(point), native3(second), r.value, r.half);
            if (!burst) return std::nullopt;
            return HitEvent{r.origin, StrikeStartEvent{.anchor = actor, .piece = element_burst_piece(*burst)}};
        }
        case 18: return HitEvent{r.origin, GroundParticleEvent{.point = point, .element = r.element}};
        default: return std::nullopt;
    }
}

// Each call makes a separate object. The router holds working lists, so one router must not apply
// two events at the same time.
std::unique_ptr<FieldEventEffects> scene_event_effects() { return std::make_unique<SceneEventEffects>(); }
std::unique_ptr<SharedEventRouter> scene_shared_event_router() { return std::make_unique<SceneSharedEventRouter>(); }

}  // namespace ostwend::client
