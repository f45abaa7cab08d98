// The place's particle state as the field reaches it: the actors' keys, the lasting effects brought in line with
// the actors' effect bytes each step, and the room marker placed by the load.

#include "client/field/field_particles.hpp"

#include "client/field/field_assets.hpp"
#include "client/field/field_load.hpp"
#include "client/field/field_scene.hpp"

#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

std::unique_ptr<FieldScene> fpart_scene(bool particles = true) {
    auto scene = std::make_unique<FieldScene>();
    FieldEffects effects;
    if (particles)
        effects.assets.particles =
            std::make_unique<FieldParticles>(FieldParticleState{.fx = support::every_sprite_particle_fx()});
    install_field_effects(*scene, std::move(effects));
    return scene;
}

TEST(FieldParticles, ActorKeysCarryTheKindWordAndTheIdAtItsWidth) {
    const struct {
        const char* name;
        FrameActor actor;
        data::FrameTargetKey key;
    } cases[] = {
        {"character", {.kind = ACTOR_CHARACTER, .id = 0x1'0403'0201ull},
         {1, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"enemy", {.kind = ACTOR_ENEMY, .id = 0x0807'0605'0403'0201ull},
         {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(particle_actor_key(c.actor), c.key);
    }
}

TEST(FieldParticles, LastingEffectsFollowTheActorsEffectBytes) {
    auto scene = fpart_scene();
    scene->player_id = 7;
    scene->option_bytes = 0x0404'0102u;
    const FrameActor me{.kind = ACTOR_CHARACTER, .id = 7, .effect = 0};
    const FrameActor foe{.kind = ACTOR_ENEMY, .id = 9, .effect = 255};
    sync_field_actor_effects(*scene, std::vector{me, foe});
    const FieldParticleState* particles = field_particle_state(*scene);
    ASSERT_NE(particles, nullptr);
    ASSERT_TRUE(particles->fx.viewer.has_value());
    EXPECT_EQ(particles->fx.viewer->actor, 7u);
    EXPECT_EQ(particles->fx.viewer->word, 0x0102u);
    ASSERT_EQ(particles->fx.online_effects.size(), 1u);
    EXPECT_TRUE(particles->fx.online_effects.contains(particle_actor_key(me)));

    // The effect byte cleared ends the effect.
    sync_field_actor_effects(*scene, std::vector{FrameActor{.kind = ACTOR_CHARACTER, .id = 7, .effect = 255}, foe});
    EXPECT_TRUE(particles->fx.online_effects.empty());

    // A place whose loader built no particle state has nothing to bring in line.
    auto bare = fpart_scene(false);
    sync_field_actor_effects(*bare, std::vector{me});
    EXPECT_EQ(field_particle_state(*bare), nullptr);
}

TEST(FieldParticles, TheLoadPlacesAndMovesTheRoomMarker) {
    auto scene = fpart_scene();
    const auto effects = field_load_effects();
    effects->place_marker_particle(*scene->effects, {.x = 10.0f, .y = 20.0f, .z = 30.0f, .w = 1.0f});
    const ParticleMarker first = field_particle_state(*scene)->fx.marker;
    EXPECT_TRUE(first.active);
    EXPECT_EQ(first.position, (data::NativeVec4{f(10), f(20), f(30), f(1)}));

    // The same spot keeps the emitter; another moves it under a new generation.
    effects->place_marker_particle(*scene->effects, {.x = 10.0f, .y = 20.0f, .z = 30.0f, .w = 1.0f});
    EXPECT_EQ(field_particle_state(*scene)->fx.marker.generation, first.generation);
    effects->place_marker_particle(*scene->effects, {.x = 40.0f, .y = 20.0f, .z = 30.0f, .w = 1.0f});
    const ParticleMarker moved = field_particle_state(*scene)->fx.marker;
    EXPECT_TRUE(moved.active);
    EXPECT_NE(moved.generation, first.generation);
    EXPECT_EQ(moved.position[0], f(40));
}

}  // namespace
}  // namespace ostwend::client
