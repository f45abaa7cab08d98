#pragma once

// The combat effect frame, once per closed server frame: the camera shake steps, the effect slots and their
// spawners run, the cinematic queue driver runs and the commands it hands on start impacts, ground effects,
// particles and shakes; then the queued particle requests, the pending impacts, the hit effects, the online
// particles, the screen flashes and the tint. Tints, flashes and impacts count these frames, not field steps.

#include "client/effects/actors/cast_flash.hpp"
#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/combat/field_sound_cue.hpp"
#include "client/effects/hit_spawner/hit_spawner.hpp"
#include "client/effects/particles/particle_requests.hpp"
#include "client/effects/slot_pass/effect_slot_pass.hpp"
#include "client/effects/slot_pass/impact_spawner.hpp"
#include "data/effect/actor_anchors.hpp"
#include "data/effect/cinematic_commands.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/effect/particles/particle_world.hpp"
#include "data/effect/random_streams.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace ostwend::world {
struct GroundScene;
}

namespace ostwend::client {

struct FieldParticleState;
struct HomingCinematicFx;

/// What one frame reads besides the three states: the view (its space, the view point as eye, the look point),
/// the step's actor anchors, the field's stream, the cue list and the ground the shards and boss stand on.
struct CombatEffectInput {
    const data::ViewFrame& view;
    const data::ActorMap& actors;
    data::LcgStream& random;
    std::vector<FieldSoundCue>& cues;
    const world::GroundScene& ground;
};

/// The families stepped outside the slot pass and the cinematic spell effects the hit spawner starts.
struct CombatEffectServices {
    SlotPassFamilies& families;
    HitSpawnServices& hits;
};

/// The frame's lists, cleared by every call and kept only for their storage.
struct CombatEffectScratch {
    std::vector<EffectFollowUp> follow_ups;
    std::vector<data::CombatEffectCommand> commands;
    std::vector<HitEffectCall> calls;
    std::vector<HitEvent> hit_events;
    std::vector<ParticleRequest> requests;
};

/// The tint quad's two words while a tint shows.
inline constexpr std::uint32_t COMBAT_TINT_QUAD_FIRST = 5;
inline constexpr std::uint32_t COMBAT_TINT_QUAD_PARAMETER = 0x3F839581u;  // 1.028

/// Runs the frame's ten steps.
void combat_effect_frame(FieldEffectState& effects, HomingCinematicFx& homing, FieldParticleState& particles,
                         std::span<const data::ServerCinematicEvent> events, const CombatEffectInput& input,
                         CombatEffectServices& services, CombatEffectScratch& scratch);

// The frame's rules, each over one record.
struct CombatRuleContext {
    FieldEffectState& effects;
    HomingCinematicFx& homing;
    ParticleFx& particles;
    const data::CoordinateSpace& space;
    data::LcgStream& random;
    std::vector<FieldSoundCue>& cues;
    std::vector<EffectFollowUp>& follow_ups;  // spawn_impacts' scratch
};
/// Rule F: the follow-ups in order.
void run_follow_ups(CombatRuleContext& context, std::span<const EffectFollowUp> follow_ups);
/// Rule C: one command handed on by the driver.
void run_combat_command(CombatRuleContext& context, const data::CombatEffectCommand& command);
/// Rule P: one call of the hit spawner.
void run_hit_call(CombatRuleContext& context, const HitEffectCall& call);
/// Rule T: the tint's count-down and the quad it shows.
void step_combat_tint(HomingCinematicFx& homing);

/// The 16-byte actor key of the particle state: the tag word, then the value at byte 8.
data::FrameTargetKey actor_target_key(const data::ActorKey& key);

/// The frame's targets over the actor anchor table.
class ActorMapTargets final : public data::FrameTargetLookup {
public:
    explicit ActorMapTargets(const data::ActorMap& actors) : actors_(actors) {}
    std::optional<data::FrameTarget> lookup_frame_target(const data::FrameTargetKey& key) const override;

private:
    const data::ActorMap& actors_;
};

/// The particles the cast families attach to an actor: one-shot particles on the actor by the table's definition.
class ParticleActorSink final : public ActorParticleSink {
public:
    explicit ParticleActorSink(ParticleFx& fx) : fx_(fx) {}
    std::expected<void, std::string> attach_entity_particle(const data::ActorKey& actor, std::uint16_t particle,
                                                            NativeFloat vertical_offset) override;

private:
    ParticleFx& fx_;
};

}  // namespace ostwend::client
