#include "client/field/field_actor_effects.hpp"

#include "client/effects/particles/particle_fx.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_services.hpp"

#include "data/effect/particles/particle_definitions.hpp"
#include "data/effect/particles/particle_world.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/view/sprite_billboard.hpp"
#include "platform/logging.hpp"
#include "world/character/foe.hpp"

#include <atomic>

namespace ostwend::client {
namespace {

void actor_effects_note(std::atomic<bool>& noted, std::string_view what) {
    if (noted.exchange(true)) return;
    static const platform::Logger log("ostwend_client::lathrim_field");
    log.info("the {} are not built yet; they do nothing", what);
}

class FieldActorEffects final : public ActorEffects {
public:
    explicit FieldActorEffects(FieldParticleFx* particles) : particles_(particles) {}

    std::expected<std::unique_ptr<EnemyTrails>, std::string> build_enemy_trails(std::string_view,
                                                                                const FieldEnemyModel&) override {
        // No table gives a foe kind its trail definitions, so no foe has trails.
        static std::atomic<bool> noted{false};
        actor_effects_note(noted, "foes' weapon trails");
        return std::unique_ptr<EnemyTrails>{};
    }
    std::expected<std::unique_ptr<EnemyBreath>, std::string> build_enemy_breath(const FieldEnemyRow&,
                                                                                const FieldEnemyModel& model) override {
        if (!model.model || !model.model->instance.body.scene) return std::unique_ptr<EnemyBreath>{};
        const world::Body& body = model.model->instance.body;
        auto state = build_breath_state(model.model->row_index, body.objects, body.scene->index);
        if (!state) return std::unexpected(std::move(state.error()));
        if (!*state) return std::unique_ptr<EnemyBreath>{};
        return std::make_unique<FieldEnemyBreath>(std::move(**state));
    }
    std::expected<FoodPickup, std::string> build_food_pickup(const PickupUpdate& entry) override {
        static std::atomic<bool> noted{false};
        actor_effects_note(noted, "food pickups' models");
        FoodPickup food;
        food.update = entry;
        food.motion.start = entry.position;
        return food;
    }
    void start_prop_break(std::uint8_t, const data::NativeVec4&) override {
        static std::atomic<bool> noted{false};
        actor_effects_note(noted, "prop break sprays");
    }
    void spawn_particle(std::uint32_t particle, const data::NativeVec4& point) override {
        ParticleFx* fx = particles_ != nullptr ? particles_->particle_fx() : nullptr;
        if (fx == nullptr) return;
        const data::ParticleDefinition definition =
            particle <= 0xFFFFu ? data::particle_resource_for(static_cast<std::uint16_t>(particle))
                                : data::NO_PARTICLE_DEFINITION;
        if (definition.none()) {
            static std::atomic<bool> noted{false};
            if (!noted.exchange(true))
                platform::Logger("ostwend_client::lathrim_field").warn("particle {} has no definition; not spawned",
                                                                       particle);
            return;
        }
        client::spawn_particle(*fx, definition, data::point_anchor(data::ANCHOR_POINT, particle_point(point)), false);
    }

private:
    FieldParticleFx* particles_;
};

}  // namespace

std::unique_ptr<ActorEffects> field_actor_effects(FieldParticleFx* particles) {
    return std::make_unique<FieldActorEffects>(particles);
}

BreathState* enemy_breath_state(FieldEnemy& enemy) {
    auto* held = dynamic_cast<FieldEnemyBreath*>(enemy.breath.get());
    return held != nullptr ? &held->state : nullptr;
}

const BreathState* enemy_breath_state(const FieldEnemy& enemy) {
    const auto* held = dynamic_cast<const FieldEnemyBreath*>(enemy.breath.get());
    return held != nullptr ? &held->state : nullptr;
}

void draw_field_enemy_breath(const FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view) {
    const data::CameraRotation camera = data::sprite_facing_rotation(view.camera.world_to_camera);
    for (const FieldEnemy& enemy : scene.actors.enemies)
        if (const BreathState* breath = enemy_breath_state(enemy))
            draw_breath_sprites(*breath, layers, camera, view.camera.world_to_screen);
}

}  // namespace ostwend::client
