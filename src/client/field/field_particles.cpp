/*
 * Gives the field's steps one way into the particle state and turns the frame's actors into what
 * the particle code reads. Syncing and drawing both fetch the state first and do nothing when
 * there is none. Syncing writes the viewer and the lasting actor effects into that state, and
 * drawing only reads it.
 */
#include "client/field/field_particles.hpp"

#include "client/effects/particles/online_particles.hpp"
#include "client/effects/particles/particle_draw.hpp"
#include "client/field/field_scene.hpp"
#include "data/effect/actor_anchors.hpp"
#include "data/view/sprite_billboard.hpp"

namespace ostwend::client {

FieldParticleState* field_particle_state(FieldScene& scene) {
    if (!scene.effects || !scene.effects->particles) return nullptr;
    return scene.effects->particles->particle_state();
}

// Reuses the checks of the mutable overload; the cast holds only while that overload writes
// nothing to the scene.
const FieldParticleState* field_particle_state(const FieldScene& scene) {
    return field_particle_state(const_cast<FieldScene&>(scene));
}

data::FrameTargetKey particle_actor_key(const FrameActor& actor) {
    const bool enemy = actor.kind == ACTOR_ENEMY;
    const std::uint32_t kind = enemy ? data::ACTOR_KEY_WIDE : data::ACTOR_KEY_NARROW;
    // Starts all zero, so the bytes that no id fills, such as 4 to 7 for an enemy, are the same in
    // each key built for one actor.
    data::FrameTargetKey key{};
    // Lowest byte first whatever the host's byte order: a character id of 0x01020304 gives 04 03
    // 02 01 at bytes 4 to 7.
    for (std::size_t i = 0; i < 4; ++i) key[i] = static_cast<std::uint8_t>(kind >> (8 * i));
    // A character's 32-bit id follows the kind word; an enemy's 64-bit id takes the aligned second half.
    const std::size_t at = enemy ? 8 : 4;
    const std::size_t width = enemy ? 8 : 4;
    for (std::size_t i = 0; i < width; ++i) key[at + i] = static_cast<std::uint8_t>(actor.id >> (8 * i));
    return key;
}

void sync_field_actor_effects(FieldScene& scene, std::span<const FrameActor> actors) {
    FieldParticleState* particles = field_particle_state(scene);
    if (particles == nullptr) return;
    particles->fx.viewer = ParticleViewer{.actor = scene.player_id, .word = static_cast<std::uint16_t>(scene.option_bytes)};
    std::vector<ActorEffectRow> rows;
    rows.reserve(actors.size());
    for (const FrameActor& actor : actors) rows.push_back({.actor = particle_actor_key(actor), .type = actor.effect});
    // `scene.effects` needs no check of its own here, since a particle state was found through it.
    sync_online_effect_particles(particles->fx, scene.effects->effect_state, rows);
}

void draw_field_particles(const FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                          std::span<const world::LightEntry> lights) {
    const FieldParticleState* particles = field_particle_state(scene);
    if (particles == nullptr) return;
    const data::CameraRotation camera = data::sprite_facing_rotation(view.camera.world_to_camera);
    world::LightRig rig;
    rig.lights.assign(lights.begin(), lights.end());
    draw_particle_entries(particles->fx, layers, camera, view.camera.world_to_screen, rig, false);
}

}  // namespace ostwend::client
