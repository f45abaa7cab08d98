/*
 * Builds the effect objects that enemies and food pickups carry, then steps and draws them. The
 * builder class turns table records and a foe's model into a trail set or breath state, stored on
 * the enemy behind a base pointer, and an update row into a food object. The accessors cast those
 * pointers back to the concrete state, which is how the enemy pass and the draw here reach it.
 * Food is stepped with the random stream of the scene's particles and reports its events as
 * commands for the caller to carry out. Drawing takes the scene as const and advances nothing.
 */
#include "client/field/field_actor_effects.hpp"

#include "client/effects/combat/field_props.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/particles/particle_fx.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "client/effects/shards/breakables.hpp"
#include "client/effects/shards/shard_step.hpp"
#include "client/effects/trails/trail_fx.hpp"
#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_frame.hpp"
#include "client/field/field_particles.hpp"
#include "client/field/field_services.hpp"
#include "client/field/field_symbols.hpp"

#include "data/effect/particles/particle_definitions.hpp"
#include "data/effect/particles/particle_world.hpp"
#include "data/field/field_collectibles.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/tables/offline_tables.hpp"
#include "data/view/sprite_billboard.hpp"
#include "platform/logging.hpp"
#include "world/character/foe.hpp"
#include "world/character/foe_model_tables.hpp"

#include <fmt/format.h>

#include <atomic>

namespace ostwend::client {
namespace {

// One flag serves all callers, so the first problem met is logged and later ones, even for other
// foes or other reasons, are dropped.
void actor_effects_warn_trails(const std::string& text) {
    static std::atomic<bool> noted{false};
    if (noted.exchange(true)) return;
    static const platform::Logger log("ostwend_client::lathrim_field");
    log.warn("{}; the foe has no weapon trails", text);
}

// A missing source makes an effect do nothing instead of failing: the methods test the sources
// they use before touching them.
class FieldActorEffects final : public ActorEffects {
public:
    explicit FieldActorEffects(ActorEffectSources sources) : sources_(std::move(sources)) {}

    // The foe kind's trail records (by its row) read as definitions and bound to the foe's own model, which
    // carries its weapon's dummies and bones. The reading of the records is ours, so a set that does not bind
    // leaves the foe without trails (logged once) instead of failing the foe.
    std::expected<std::unique_ptr<EnemyTrails>, std::string> build_enemy_trails(std::string_view,
                                                                                const FieldEnemyModel& model) override {
        // A null pointer inside a successful result means the foe has no trails. Every way out of
        // this method is a success, so the caller gets no error from it.
        if (!sources_.tables || !model.model || !model.model->instance.body.scene) return std::unique_ptr<EnemyTrails>{};
        // The model's row picks the records; a row past the table or without records gives no
        // trails.
        const std::uint32_t kind = model.model->row_index;
        if (kind >= sources_.tables->enemy_trails.size() || sources_.tables->enemy_trails[kind].empty())
            return std::unique_ptr<EnemyTrails>{};
        std::vector<FoeTrailDefinition> definitions;
        for (const data::TrailRecord& record : sources_.tables->enemy_trails[kind]) {
            FoeTrailDefinition d = foe_trail_definition(record);
            // Widened to 64 bits before multiplying, so a huge product cannot wrap to a small one
            // and pass the limit. A life of 30 with 3 subdivisions needs 30 * 4 = 120 segments;
            // 1000 with 4 needs 5000 and is refused. One refused record drops the whole set,
            // including the definitions already read.
            const std::uint64_t pool = std::uint64_t{d.trail.life} * (std::uint64_t{d.trail.subdivisions} + 1);
            if (pool > MAX_TRAIL_POOL) {
                actor_effects_warn_trails(fmt::format("Lathrim weapon {:08x}: trail pool of {} segments", d.weapon_id, pool));
                return std::unique_ptr<EnemyTrails>{};
            }
            definitions.push_back(std::move(d));
        }
        auto set = build_trail_set(definitions, world::foe_model_tables(*model.model->instance.body.scene));
        if (!set) {
            actor_effects_warn_trails(set.error());
            return std::unique_ptr<EnemyTrails>{};
        }
        return std::make_unique<FieldEnemyTrails>(std::move(*set));
    }
    std::expected<std::unique_ptr<EnemyBreath>, std::string> build_enemy_breath(const FieldEnemyRow&,
                                                                                const FieldEnemyModel& model) override {
        if (!model.model || !model.model->instance.body.scene) return std::unique_ptr<EnemyBreath>{};
        const world::Body& body = model.model->instance.body;
        // Three outcomes: an error is passed on to the caller, unlike a trail set that does not
        // bind; an empty result means this foe has no breath; otherwise the state is moved into
        // its holder.
        auto state = build_breath_state(model.model->row_index, body.objects, body.scene->index);
        if (!state) return std::unexpected(std::move(state.error()));
        if (!*state) return std::unique_ptr<EnemyBreath>{};
        return std::make_unique<FieldEnemyBreath>(std::move(**state));
    }
    std::expected<FoodPickup, std::string> build_food_pickup(const PickupUpdate& entry) override {
        FoodPickup food;
        food.update = entry;
        food.motion.start = entry.position;
        // Without scenes the pickup comes back with its update and start position but no object,
        // and the step and the draw below pass over such a pickup.
        if (!sources_.scenes) return food;
        // The row's position, identity and kind; its rotation words and the rest of its bytes carry nothing the
        // food reads.
        const FoodRow row{.position = {data::native_word(entry.position[0]), data::native_word(entry.position[1]),
                                       data::native_word(entry.position[2]), data::native_word(entry.position[3])},
                          .identity = static_cast<std::uint32_t>(entry.id),
                          .kind = entry.kind};
        auto built = build_food_object(*sources_.scenes, row);
        if (!built) return std::unexpected(std::move(built.error()));
        food.object = std::make_shared<BreakableObject>(std::move(*built));
        return food;
    }
    // Needs the particles as well as the effect state, because the shards draw from the particles'
    // random stream.
    void start_prop_break(std::uint8_t kind, const data::NativeVec4& point) override {
        ParticleFx* fx = sources_.particles != nullptr ? sources_.particles->particle_fx() : nullptr;
        if (fx == nullptr || sources_.effect_state == nullptr) return;
        spawn_breakable_shards(*sources_.effect_state, kind, point, fx->random);
    }
    void spawn_particle(std::uint32_t particle, const data::NativeVec4& point) override {
        ParticleFx* fx = sources_.particles != nullptr ? sources_.particles->particle_fx() : nullptr;
        if (fx == nullptr) return;
        // The range is tested before the cast: cut to 16 bits, 0x10001 would turn into particle 1
        // and spawn the wrong one.
        const data::ParticleDefinition definition =
            particle <= 0xFFFFu ? data::particle_resource_for(static_cast<std::uint16_t>(particle))
                                : data::NO_PARTICLE_DEFINITION;
        // The flag is shared by all particle ids, so the log names the first one without a
        // definition and stays quiet about the rest.
        if (definition.none()) {
            static std::atomic<bool> noted{false};
            if (!noted.exchange(true))
                platform::Logger("ostwend_client::lathrim_field").warn("particle {} has no definition; not spawned",
                                                                       particle);
            return;
        }
        // The qualifier reaches the free function, which this method's own name hides.
        client::spawn_particle(*fx, definition, data::point_anchor(data::ANCHOR_POINT, particle_point(point)), false);
    }

private:
    // A pool past this many segments is no foe's trail: a damaged table would otherwise size billions.
    static constexpr std::uint64_t MAX_TRAIL_POOL = 4096;
    ActorEffectSources sources_;
};

}  // namespace

std::unique_ptr<ActorEffects> field_actor_effects(ActorEffectSources sources) {
    return std::make_unique<FieldActorEffects>(std::move(sources));
}

// Null when the foe has no breath or when the pointer holds another kind of breath. The result
// points into the object owned by the enemy, so it must not be kept after `enemy.breath` is
// replaced.
BreathState* enemy_breath_state(FieldEnemy& enemy) {
    auto* held = dynamic_cast<FieldEnemyBreath*>(enemy.breath.get());
    return held != nullptr ? &held->state : nullptr;
}

// The read-only form, used by the draw, which sees the scene as const.
const BreathState* enemy_breath_state(const FieldEnemy& enemy) {
    const auto* held = dynamic_cast<const FieldEnemyBreath*>(enemy.breath.get());
    return held != nullptr ? &held->state : nullptr;
}

// Follows the same rules as the breath accessor: null for no trails or another kind, and valid
// while `enemy.trails` holds the object.
TrailSet* enemy_trail_set(FieldEnemy& enemy) {
    auto* held = dynamic_cast<FieldEnemyTrails*>(enemy.trails.get());
    return held != nullptr ? &held->set : nullptr;
}

const TrailSet* enemy_trail_set(const FieldEnemy& enemy) {
    const auto* held = dynamic_cast<const FieldEnemyTrails*>(enemy.trails.get());
    return held != nullptr ? &held->set : nullptr;
}

void draw_field_enemy_trails(const FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view) {
    // Worked out once for the frame, since the camera is the same for every foe; the breath
    // sprites use it to face the viewer.
    const data::CameraRotation camera = data::sprite_facing_rotation(view.camera.world_to_camera);
    for (const FieldEnemy& enemy : scene.actors.enemies) {
        if (const TrailSet* trails = enemy_trail_set(enemy)) draw_trail_set(*trails, layers, view.camera.world_to_screen);
        if (const BreathState* breath = enemy_breath_state(enemy))
            draw_breath_sprites(*breath, layers, camera, view.camera.world_to_screen);
    }
}

// Advances one pickup by a step. It needs both the object and the scene's particles, whose random
// stream the object draws from; without either the pickup is left as it is.
void step_field_food_pickup(FieldScene& scene, FoodPickup& pickup, std::span<const data::NativeVec4> points,
                            std::vector<FoodCommand>& commands) {
    FieldParticleState* particles = field_particle_state(scene);
    if (!pickup.object || particles == nullptr) return;
    BreakableObject& object = *pickup.object;
    // The server's unlisting starts the motion's exit once; the motion takes the request and clears it.
    if (pickup.vanishing != 0 && object.state.mode == data::COLLECTIBLE_IDLE && !object.state.collect_requested)
        object.state.collect_requested = true;
    const data::CollectibleEvents events =
        step_breakable_object(object, field_reference_view(scene), points, particles->fx.random);
    // Commands are added behind those already in the list, so one list can gather several pickups
    // and clearing it is up to the caller.
    for (const data::CollectibleEvent& event : events.view())
        commands.push_back({.op = event.code, .value = event.payload});
    // Copied after the step, so the object is enabled or not according to the visibility this step
    // produced.
    object.enabled = object.visible;
    // The flag is raised here and not lowered, so it stays set for whoever removes the pickup.
    if (object.ended) pickup.finished = 1;
}

// Uses a fixed anchor at the given point, where the builder class uses a point anchor. An id above
// 0xFFFF or without a definition is dropped with no log entry.
void spawn_field_food_particle(FieldScene& scene, std::uint32_t particle, const data::NativeVec4& at) {
    FieldParticleState* particles = field_particle_state(scene);
    if (particles == nullptr || particle > 0xFFFFu) return;
    const data::ParticleDefinition definition = data::particle_resource_for(static_cast<std::uint16_t>(particle));
    if (definition.none()) return;
    spawn_particle(particles->fx, definition, data::fixed_anchor(particle_point(at)), false);
}

void draw_field_food_pickups(const FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                             std::span<const world::LightEntry> lights) {
    // One light rig and one reference space serve all the pickups, so they are set up once before
    // the loop.
    world::LightRig rig;
    rig.lights.assign(lights.begin(), lights.end());
    const data::CoordinateSpace reference = field_reference_view(scene).space;
    for (const FoodPickup& pickup : scene.actors.food_pickups)
        if (pickup.object) draw_breakable_object(*pickup.object, layers, view.view, reference, rig);
}

}  // namespace ostwend::client
