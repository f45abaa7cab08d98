#pragma once

// The field's side of the combat effects: the combat effect frame run once for each due server frame over the
// three effect states the field loaded, its cues turned into the field's cue list, and the homing cinematics
// and screen flashes drawn every step.

#include "client/effects/combat/combat_effect_frame.hpp"
#include "client/effects/combat/field_sound_cue.hpp"
#include "client/effects/hit_spawner/hit_spawner.hpp"
#include "client/effects/slot_pass/effect_slot_pass.hpp"
#include "client/effects/slot_pass/slot_families.hpp"
#include "data/effect/actor_anchors.hpp"

#include <span>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct CombatFrameInput;
struct FieldFrameView;
struct FieldScene;

/// What the field keeps for its combat effect frames: the frame's lists and the services of the families.
struct FieldCombatFrame {
    CombatEffectScratch scratch;
    FieldSlotFamilies families;
    FieldHitSpawnServices hits;
    std::vector<FieldSoundCue> cues;
    data::ActorMap actors;
    std::vector<data::ServerCinematicEvent> events;
    bool noted_states = false;
};

/// One due server frame: the combat effect frame over the scene's effect states, with the frame's anchors as the
/// actor table and the scene's generator; the cues go onto the scene's cue list. A scene without its effect
/// states runs nothing (logged once).
void run_field_combat_frame(FieldScene& scene, FieldCombatFrame& frame, const CombatFrameInput& input);

/// The homing cinematics' visuals into the step's layers.
void draw_field_homing(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                       std::span<const world::LightEntry> lights);

/// The cinematic screen overlay: the homing state's full-screen flashes and its tint.
void draw_field_cinematic_overlay(FieldScene& scene, desktop::Layers& layers);

/// The spell draw list the last combat effect frame's slot pass filled, into the step's layers; nothing before the
/// scene's effect states are loaded.
void draw_field_spell_effects(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                              std::span<const world::LightEntry> lights);

/// Back to an empty frame at a field or room entrance: the homing state and the particle state.
void reset_field_cinematics(FieldScene& scene);

}  // namespace ostwend::client
