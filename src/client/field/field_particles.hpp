#pragma once

// The field's particle state behind its effect seam: the particle effects with the cast effects, loaded from the
// place's "particle" member, and the way the field's steps reach them.

#include "client/effects/particles/cast_fx.hpp"
#include "client/field/field_frame.hpp"
#include "client/field/field_services.hpp"

#include <memory>
#include <span>

namespace ostwend::client {

struct FieldScene;

class FieldParticles final : public FieldParticleFx {
public:
    explicit FieldParticles(FieldParticleState state) : state(std::move(state)) {}
    FieldParticleState* particle_state() override { return &state; }
    FieldParticleState state;
};

/// The scene's particle state; none before a place is installed or when its effects were not loaded.
FieldParticleState* field_particle_state(FieldScene& scene);
const FieldParticleState* field_particle_state(const FieldScene& scene);

/// The 16-byte key the particles name an actor by: its kind word, then a character's 32-bit id at byte 4 (kind 1)
/// or an enemy's 64-bit id at byte 8 (kind 0).
data::FrameTargetKey particle_actor_key(const FrameActor& actor);

/// Sets the particles' viewer to the local player with the low half of the option bytes, then brings the lasting
/// per-actor effects in line with the actors' effect bytes.
void sync_field_actor_effects(FieldScene& scene, std::span<const FrameActor> actors);

/// The particle world's draw entries of its last step.
void draw_field_particles(const FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                          std::span<const world::LightEntry> lights);

}  // namespace ostwend::client
