/*
 * Steps the field's combat effects by one server frame and draws what the effect states under
 * scene.effects hold. The frame function turns the input's events and anchors into the lists kept
 * in FieldCombatFrame, runs the shared effect frame over them, then stores the generator state and
 * passes the sound cues on to the scene. The draw functions read the same states, so the spell
 * draw shows the entries present in effect_state when it is called. Both state lookups yield null
 * while the effects are not loaded, and the callers test for that before doing any work.
 */
#include "client/field/field_combat_frame.hpp"

#include "client/field/area_collision.hpp"
#include "client/effects/cinematic/homing_draw.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/particles/field_effect_helpers.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "client/effects/spells/spell_draw_pass.hpp"
#include "client/field/field_frame.hpp"
#include "client/field/field_scene.hpp"
#include "data/native/host_single.hpp"
#include "data/view/sprite_billboard.hpp"
#include "platform/logging.hpp"
#include "world/effect/ground_queries.hpp"

namespace ostwend::client {

namespace {

const platform::Logger& combat_frame_log() {
    static const platform::Logger log{"ostwend::client::field_combat_frame"};
    return log;
}

// The pointer refers to state the scene's effects own, so it is fetched anew on each call instead
// of being kept across a reload.
HomingCinematicFx* combat_frame_homing(FieldScene& scene) {
    if (!scene.effects || !scene.effects->homing) return nullptr;
    return &scene.effects->homing->cinematics();
}

FieldParticleState* combat_frame_particles(FieldScene& scene) {
    if (!scene.effects || !scene.effects->particles) return nullptr;
    return scene.effects->particles->particle_state();
}


}  // namespace

// The order is fixed: inputs are rebuilt first, the effect frame then consumes them and fills the
// cues, and the generator state and cues are carried back to the scene last.
void run_field_combat_frame(FieldScene& scene, FieldCombatFrame& frame, const CombatFrameInput& input) {
    HomingCinematicFx* homing = combat_frame_homing(scene);
    FieldParticleState* particles = combat_frame_particles(scene);
    if (!homing || !particles) {
        // The exchange sets the flag and returns its old value, so the message appears once for
        // each FieldCombatFrame however often the states are absent. The early return leaves the
        // generator and the frame's lists as they were.
        if (!std::exchange(frame.noted_states, true))
            combat_frame_log().info("the field has no particle or homing state; its combat effect frames do nothing");
        return;
    }
    // The lists live in the frame object and are emptied here, because entries left from the
    // previous server frame would otherwise be processed again.
    frame.events.clear();
    for (const SharedFieldEvent& event : input.cinematic) frame.events.push_back(event.cinematic);

    frame.actors.clear();
    for (const FrameActor& actor : input.anchors) {
        // Enemies are keyed by their full id, other actors by its low 32 bits: a non-enemy id of
        // 0x100000005 is stored under 5. If two anchors produce the same key, the later one
        // replaces the earlier.
        const data::ActorKey key = actor.kind == ACTOR_ENEMY ? data::ActorKey::wide(actor.id)
                                                             : data::ActorKey::narrow(static_cast<std::uint32_t>(actor.id));
        frame.actors[key] = {{data::host_single(actor.position[0]), data::host_single(actor.position[1]),
                              data::host_single(actor.position[2])},
                             actor.height};
    }
    const bool surface = scene.area_kind == AREA_SURFACE;
    // The area kind selects the coordinate space: ring coordinates on the surface, plain ones
    // elsewhere, both referred to the local motion position. The spell draw makes the same choice,
    // and the two must agree for effects to appear where they were simulated.
    const data::ViewFrame view{{surface ? data::COORDINATE_FIELD_RING : data::COORDINATE_PLAIN, scene.motion.position},
                               input.eye,
                               world::active_camera_slot(scene.camera).b};
    const world::GroundScene ground{.meshes = field_mesh_collision(scene), .terrain = nullptr};
    // The stream works on a copy of the scene's state. Without the store after the effect frame,
    // the next frame would draw the same random numbers again.
    data::LcgStream random{scene.rng_state};
    frame.cues.clear();
    CombatEffectServices services{frame.families, frame.hits};
    combat_effect_frame(scene.effects->effect_state, *homing, *particles, frame.events,
                        {view, frame.actors, random, frame.cues, ground}, services, frame.scratch);
    scene.rng_state = random.state;
    for (const FieldSoundCue& cue : frame.cues) {
        // The end marker stops the transfer, so cues behind it are dropped. With three cues whose
        // second carries the marker, only the first reaches the scene.
        if (cue.option_tag == CUE_LIST_END) break;
        // Cues are appended, so several server frames run in one step add up in the scene's list.
        // The option tag and value travel together as the two flags.
        scene.actors.cue_list.push_back({.code = static_cast<std::uint32_t>(cue.sound),
                                         .position = {data::host_single(cue.position[0]), data::host_single(cue.position[1]),
                                                      data::host_single(cue.position[2]), data::host_single(cue.position[3])},
                                         .flags = {cue.option_tag, cue.option_value},
                                         .relative = cue.emitter_mode});
    }
}

// The homing state is passed on as mutable, so this is more than a read of the scene. The light
// rig holds its own copy of the lights for the duration of the call.
void draw_field_homing(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                       std::span<const world::LightEntry> lights) {
    HomingCinematicFx* homing = combat_frame_homing(scene);
    if (!homing) return;
    const data::CameraRotation rotation = data::sprite_facing_rotation(view.camera.world_to_camera);
    const draw::Matrix4 matrix = spell_frame_matrix(view.camera.world_to_screen);
    world::LightRig rig;
    rig.lights.assign(lights.begin(), lights.end());
    advance_homing_cinematics(*homing, {.layers = layers,
                                        .view = matrix,
                                        .origin = {.no_ring = scene.area_kind != AREA_SURFACE,
                                                   .reference = scene.motion.position},
                                        .lights = rig,
                                        .sprite_camera = rotation,
                                        .sprite_view = view.camera.world_to_screen});
}

void draw_field_cinematic_overlay(FieldScene& scene, desktop::Layers& layers) {
    if (const HomingCinematicFx* homing = combat_frame_homing(scene)) draw_screen_flashes(*homing, layers);
}

void draw_field_spell_effects(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                              std::span<const world::LightEntry> lights) {
    FieldParticleState* particles = combat_frame_particles(scene);
    if (!particles || !scene.effects) return;
    FieldEffectState& effects = scene.effects->effect_state;
    // An empty draw list ends the call before the family drawers and the light rig are built.
    if (effects.spell_draws.entries.empty()) return;
    // The drawers are built for this call only and handed on by reference, so the owning pointer
    // has to stay alive until step_spell_effects returns.
    const std::unique_ptr<SpellFamilyDrawers> families = spell_family_drawers(particles->casts, effects);
    world::LightRig rig;
    rig.lights.assign(lights.begin(), lights.end());
    const data::NativeVec4 eye = world::active_camera_slot(scene.camera).a;
    const bool surface = scene.area_kind == AREA_SURFACE;
    step_spell_effects(effects, *families,
                       {.layers = layers,
                        .camera = data::sprite_facing_rotation(view.camera.world_to_camera),
                        .screen = view.camera.world_to_screen,
                        .eye = {eye[0], eye[1], eye[2]},
                        .space = {surface ? data::COORDINATE_FIELD_RING : data::COORDINATE_PLAIN, scene.motion.position},
                        .lights = rig});
}

// The two states are reset independently, so a missing homing state does not keep the particles
// from being cleared, or the reverse.
void reset_field_cinematics(FieldScene& scene) {
    if (HomingCinematicFx* homing = combat_frame_homing(scene)) reset_homing_cinematics(*homing);
    if (FieldParticleState* particles = combat_frame_particles(scene)) reset_particle_fx(*particles);
}

}  // namespace ostwend::client
