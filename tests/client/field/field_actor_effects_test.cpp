#include "client/field/field_actor_effects.hpp"

#include "client/effects/breath/breath.hpp"
#include "client/field/enemy_presentation.hpp"
#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"

#include "desktop/layers.hpp"
#include "support/effect_scene.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"
#include "world/character/foe.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace ostwend::client {
namespace {

using support::f;

// An enemy body of the row: the breath sprites, then the named bones, and one clip that animates nothing, so
// every object stands at the placement.
std::shared_ptr<const FieldEnemyModel> breathing_model(std::uint32_t row, const std::vector<std::string>& bones) {
    support::EffScene sprites;
    sprites.sprites = {support::EffSceneSprite{.name = "EFF_ehk1fire"}, support::EffSceneSprite{.name = "EFF_plane01"}};
    auto scene = std::make_shared<data::SceneResource>();
    scene->index = support::effect_scene_index(sprites);
    for (const std::string& bone : bones) scene->index.objects.push_back({.name = bone});
    scene->clips.resize(1);
    scene->clips[0].frame_count = 200;
    auto enemy = std::make_shared<world::EnemyModel>();
    enemy->row_index = row;
    enemy->instance.body.scene = scene;
    enemy->instance.body.objects.resize(scene->index.objects.size());
    std::iota(enemy->instance.body.objects.begin(), enemy->instance.body.objects.end(), 0u);
    auto model = std::make_shared<FieldEnemyModel>();
    model->scene = scene;
    model->model = enemy;
    return model;
}

TEST(FieldActorEffects, BreathIsBuiltByTheEnemysRowOnItsBody) {
    const auto effects = field_actor_effects();
    const FieldEnemyRow row{};
    auto breath = effects->build_enemy_breath(row, *breathing_model(211, {"OBJ_t0 head"}));
    ASSERT_TRUE(breath.has_value()) << breath.error();
    ASSERT_NE(*breath, nullptr);
    FieldEnemy enemy;
    enemy.breath = std::move(*breath);
    const BreathState* state = enemy_breath_state(enemy);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->kind, 211u);
    ASSERT_EQ(state->emitters.size(), 1u);
    EXPECT_EQ(state->emitters[0].definition.bone, "OBJ_t0 head");

    // A row without breath, a model without a body and foes' trails build nothing.
    const auto calm = effects->build_enemy_breath(row, *breathing_model(200, {"OBJ_t0 head"}));
    ASSERT_TRUE(calm.has_value());
    EXPECT_EQ(*calm, nullptr);
    const auto bare = effects->build_enemy_breath(row, FieldEnemyModel{});
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(*bare, nullptr);
    const auto trails = effects->build_enemy_trails("ehk1", FieldEnemyModel{});
    ASSERT_TRUE(trails.has_value());
    EXPECT_EQ(*trails, nullptr);

    const auto headless = effects->build_enemy_breath(row, *breathing_model(201, {"OBJ_t0 tail"}));
    ASSERT_FALSE(headless.has_value());
    EXPECT_EQ(headless.error(), "Lathrim enemy 201: missing breath bone OBJ_t0 head");
}

TEST(FieldActorEffects, AnAttackingEnemyBreathesFromItsPosedBoneInsideTheWindow) {
    // Row 211 launches program 1 in its animation 4 on even frames 122..168.
    const struct {
        const char* name;
        std::uint8_t state;
        std::uint8_t slot;
        std::uint32_t frame;
        float fade;
        std::size_t launched;
    } cases[] = {
        {"attacking in the window", ENEMY_STATE_ATTACKING, 4, 122, 1.0f, 1},
        {"an odd frame", ENEMY_STATE_ATTACKING, 4, 123, 1.0f, 0},
        {"before the window", ENEMY_STATE_ATTACKING, 4, 120, 1.0f, 0},
        {"another animation", ENEMY_STATE_ATTACKING, 3, 122, 1.0f, 0},
        {"not attacking", ENEMY_STATE_PLAIN, 4, 122, 1.0f, 0},
        {"faded out", ENEMY_STATE_ATTACKING, 4, 122, 0.04f, 0},
        {"frozen", ENEMY_STATE_POSED, 4, 122, 1.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldScene scene;
        scene.area_kind = 1;
        FieldEnemy enemy;
        enemy.model = breathing_model(211, {"OBJ_t0 head"});
        auto breath = field_actor_effects()->build_enemy_breath({}, *enemy.model);
        ASSERT_TRUE(breath.has_value() && *breath != nullptr);
        enemy.breath = std::move(*breath);
        enemy.state = c.state;
        enemy.slot = c.slot;
        enemy.clip_time = c.frame << 8;
        enemy.fade_level = c.fade;
        data::NativeMat4 transform = data::native_identity_matrix();
        transform[3] = {f(1200), f(800), f(40), f(1)};
        FieldEnemyEffects effects(scene);
        effects.update_breath(enemy, transform);
        const BreathEmitter& emitter = enemy_breath_state(enemy)->emitters[0];
        std::size_t live = 0;
        for (const BreathSlot& slot : emitter.slots)
            if (slot.particle.hit != BREATH_FREE) {
                ++live;
                EXPECT_EQ(slot.program, 1u);
                EXPECT_EQ(slot.particle.position, (data::NativeVec3{f(1200), f(800), f(40)})) << "at the bone";
            }
        EXPECT_EQ(live, c.launched);
        if (c.launched == 0) continue;

        // The next step flies and snapshots it; the enemy pass draws it.
        enemy.clip_time = 121u << 8;
        effects.update_breath(enemy, transform);
        EXPECT_EQ(enemy_breath_state(enemy)->emitters[0].snapshots.size(), 1u);
        scene.actors.enemies.push_back(std::move(enemy));
        desktop::Layers layers;
        FieldFrameView view;
        view.camera.world_to_screen = data::native_identity_matrix();
        view.camera.world_to_camera = data::native_identity_matrix();
        draw_field_enemy_breath(scene, layers, view);
    }
}

TEST(FieldActorEffects, ABreathPuffScattersItsHitParticle) {
    ParticleFx fx = support::every_sprite_particle_fx();
    data::LcgStream stream{3};
    const BreathPuff puff{.resource = 204, .position = {f(10), f(20), f(30)}, .half_move = {f(1), f(2), f(0)},
                          .size = f(2.5f)};
    emit_breath_particle(fx, puff, stream);
    std::size_t placed = 0;
    for (const data::OnlineParticleSlot& s : fx.world.online) {
        if (s.state == data::PARTICLE_SLOT_FREE) continue;
        ++placed;
        EXPECT_EQ(s.particle.particle, 65535);
        EXPECT_EQ(s.particle.resource, 204);
        EXPECT_EQ(s.particle.velocity, puff.half_move);
    }
    EXPECT_EQ(placed, 1u);
    EXPECT_NE(stream, data::LcgStream{3});
}

}  // namespace
}  // namespace ostwend::client
