#pragma once

// The effects the field's actors start: a breathing foe's breath state built on its body, and one-shot particles
// into the place's particle state. Foe trails, food pickups and prop breaks are not built yet and log once.

#include "client/effects/breath/breath.hpp"
#include "client/field/field_actors.hpp"

#include <memory>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

class FieldParticleFx;
struct FieldFrameView;

/// The breath state of an enemy, kept in its `breath`.
class FieldEnemyBreath final : public EnemyBreath {
public:
    explicit FieldEnemyBreath(BreathState state) : state(std::move(state)) {}
    BreathState state;
};

/// The breath of an enemy, none when it has none.
BreathState* enemy_breath_state(FieldEnemy& enemy);
const BreathState* enemy_breath_state(const FieldEnemy& enemy);

/// Every enemy's breath sprites, drawn with the frame's camera.
void draw_field_enemy_breath(const FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view);

}  // namespace ostwend::client
