#pragma once

// The effects the field's actors start: a foe's weapon trails and breath state built on its body, food models,
// a broken prop's shards and one-shot particles into the place's particle state; the foes' trails and breath
// drawn; food pickups stepped by the breakable-object step, their events turned into food commands, and drawn.

#include "client/effects/breath/breath.hpp"
#include "client/effects/trails/trail_fx.hpp"
#include "client/field/field_actors.hpp"
#include "world/model/model_types.hpp"

#include <memory>
#include <span>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

class FieldParticleFx;
struct FieldFrameView;
struct FoodCommand;

/// The breath state of an enemy, kept in its `breath`.
class FieldEnemyBreath final : public EnemyBreath {
public:
    explicit FieldEnemyBreath(BreathState state) : state(std::move(state)) {}
    BreathState state;
};

/// The weapon trails of an enemy, kept in its `trails`.
class FieldEnemyTrails final : public EnemyTrails {
public:
    explicit FieldEnemyTrails(TrailSet set) : set(std::move(set)) {}
    TrailSet set;
};

/// The trail set of an enemy, none when it has none.
TrailSet* enemy_trail_set(FieldEnemy& enemy);
const TrailSet* enemy_trail_set(const FieldEnemy& enemy);

/// The breath of an enemy, none when it has none.
BreathState* enemy_breath_state(FieldEnemy& enemy);
const BreathState* enemy_breath_state(const FieldEnemy& enemy);

/// Every enemy's trails and then its breath sprites, drawn with the frame's camera.
void draw_field_enemy_trails(const FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view);

/// One step of the pickup's food object over the actor points, with the particle state's twister: a vanishing
/// pickup asks its motion to be collected once, each motion event becomes the command of its code (0 the food
/// voice with the event's byte, 1 and 2 the two cues, 3 the burst), the object is shown while the step draws it,
/// and the pickup is finished once the object has ended. Nothing without an object or a particle state.
void step_field_food_pickup(FieldScene& scene, FoodPickup& pickup, std::span<const data::NativeVec4> points,
                            std::vector<FoodCommand>& commands);

/// Particle `particle` at a fixed point, its instance's flag byte cleared; nothing without a particle state.
void spawn_field_food_particle(FieldScene& scene, std::uint32_t particle, const data::NativeVec4& at);

/// Every shown food object's model, next to the local character on a surface field, lit by the step's lights.
void draw_field_food_pickups(const FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                             std::span<const world::LightEntry> lights);

}  // namespace ostwend::client
