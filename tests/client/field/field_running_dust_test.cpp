// The field's running dust end to end over a scene: the local character's and the other players' bodies posed
// in the running motion, the area's ground under the lower foot, and the dust pool of the place's particles.

#include "client/field/field_running_dust.hpp"

#include "client/effects/particles/cast_fx.hpp"
#include "client/field/field_assets.hpp"
#include "client/field/field_frame.hpp"
#include "client/field/field_particles.hpp"
#include "client/field/field_scene.hpp"

#include "data/scene/scene_resource.hpp"
#include "world/character/avatar.hpp"
#include "world/effect/ground_queries.hpp"

#include "support/ground_scene.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ostwend::client {
namespace {

using support::f;

constexpr std::uint32_t DUST_STONE = 0x20404040u;  // resource 4
constexpr std::uint32_t DUST_EARTH = 0x20B06010u;  // resource 133
constexpr std::uint32_t DUST_WATER = 0x208080F0u;  // no dust

// A body whose two feet rest at the placement (its one clip animates nothing), or one without a right foot.
world::Avatar dust_avatar(bool feet) {
    auto scene = std::make_shared<data::SceneResource>();
    scene->index.objects = {{.name = "OBJ_t0 body"}, {.name = "OBJ_t0 l foot"},
                            {.name = feet ? "OBJ_t0 r foot" : "OBJ_t0 hand"}};
    scene->clips.push_back(data::AnimationClip{.frame_count = 1});
    world::Avatar avatar;
    avatar.object_ids = {0, 1, 2};
    avatar.clip_bindings.assign(world::AVATAR_MOTION_STATES, 0);
    avatar.scene = scene;
    return avatar;
}

// A Doze Rivero section whose floor covers 0..1000 on both axes under one material, with the place's particles.
std::unique_ptr<FieldScene> dust_scene(std::uint32_t floor, bool particles = true) {
    auto scene = std::make_unique<FieldScene>();
    FieldEffects effects;
    if (particles)
        effects.assets.particles =
            std::make_unique<FieldParticles>(FieldParticleState{.fx = support::every_sprite_particle_fx()});
    install_field_effects(*scene, std::move(effects));
    scene->area_kind = AREA_DOZE_RIVERO;
    scene->holy_ground = std::make_unique<world::HolyGroundSection>();
    scene->holy_ground->collision = support::ground_world({{support::ground_floor(0, 0, 1000, 1000, 0, floor)}});
    scene->avatar = dust_avatar(true);
    scene->motion.position = {f(500), f(500), f(20), f(1)};
    scene->rng_state = 0x5EED;
    return scene;
}

std::size_t dust_taken(const FieldScene& scene) {
    const FieldParticleState* particles = field_particle_state(scene);
    return particles == nullptr ? 0 : data::PARTICLE_POOL_SIZE - particles->fx.world.free_records;
}

// How many draws of the field's stream lie between two states.
int dust_draws(std::uint64_t from, std::uint64_t to) {
    data::LcgStream stream{from};
    for (int n = 0; n < 64; ++n, data::lcg_next(stream))
        if (stream.state == to) return n;
    return -1;
}

TEST(FieldRunningDust, TheLocalCharacterRaisesDustByTheGroundUnderItsFoot) {
    const struct {
        const char* name;
        std::uint32_t floor;
        std::uint16_t state;
        std::uint32_t contacts;
        std::array<float, 2> at;
        std::size_t particles;
        int draws;
    } cases[] = {
        {"running on stone: three draws a particle", DUST_STONE, 5, 2, {500, 500}, 2, 6},
        {"running on earth", DUST_EARTH, 5, 1, {500, 500}, 1, 3},
        {"water raises nothing and draws nothing", DUST_WATER, 5, 3, {500, 500}, 0, 0},
        {"walking raises nothing", DUST_STONE, 6, 2, {500, 500}, 0, 0},
        {"no ground contact", DUST_STONE, 5, 0, {500, 500}, 0, 0},
        {"off the floor there is no ground", DUST_STONE, 5, 2, {5000, 5000}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = dust_scene(c.floor);
        scene->motion.clock.state = c.state;
        scene->motion.position[0] = f(c.at[0]);
        scene->motion.position[1] = f(c.at[1]);
        const std::uint64_t before = scene->rng_state;
        RunningDustLatch latch;
        step_local_running_dust(*scene, c.contacts, latch);
        EXPECT_EQ(dust_taken(*scene), c.particles);
        EXPECT_EQ(dust_draws(before, scene->rng_state), c.draws);
    }
}

TEST(FieldRunningDust, APlaceWithoutParticlesRaisesNoDustAndLeavesTheStream) {
    auto scene = dust_scene(DUST_STONE, false);
    scene->motion.clock.state = 5;
    const std::uint64_t before = scene->rng_state;
    RunningDustLatch latch;
    step_local_running_dust(*scene, 2, latch);
    EXPECT_EQ(scene->rng_state, before);
}

TEST(FieldRunningDust, TheFramesHooksRunTheLocalDustAndReportMissingFeetOncePerBody) {
    auto scene = dust_scene(DUST_STONE);
    scene->motion.clock.state = 5;
    const auto hooks = field_frame_hooks();
    hooks->local_running_dust(*scene, 1);
    EXPECT_EQ(dust_taken(*scene), 1u);

    // A body without its feet: one line for the local character across steps, one for each other player.
    scene->avatar = dust_avatar(false);
    FieldRemotePlayer broken;
    broken.body.avatar = dust_avatar(false);
    FieldRemotePlayer runner;
    runner.body.avatar = dust_avatar(true);
    FieldRemoteRunningDust dust(*scene);
    testing::internal::CaptureStderr();
    for (int step = 0; step < 3; ++step) {
        hooks->local_running_dust(*scene, 1);
        dust.running_dust(broken, 5, 0, {500, 500, 0}, REMOTE_DUST_HEIGHT, 1);
        dust.running_dust(runner, 5, 0, {400, 400, 0}, REMOTE_DUST_HEIGHT, 1);
    }
    const std::string line = "Lathrim player running dust: unresolved foot objects\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);
    EXPECT_EQ(dust_taken(*scene), 4u);  // the one of before and the runner's three
}

TEST(FieldRunningDust, OtherPlayersRaiseDustOnlyWhileRunningWithContacts) {
    const struct {
        const char* name;
        std::uint32_t act;
        std::uint32_t contacts;
        std::size_t particles;
    } cases[] = {
        {"running with two contacts", 5, 2, 2},
        {"act 6 does not raise dust", 6, 2, 0},
        {"running without contacts", 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = dust_scene(DUST_EARTH);
        FieldRemotePlayer player;
        player.body.avatar = dust_avatar(true);
        FieldRemoteRunningDust dust(*scene);
        dust.running_dust(player, c.act, 0, {300, 300, 0}, REMOTE_DUST_HEIGHT, c.contacts);
        EXPECT_EQ(dust_taken(*scene), c.particles);
    }
}

TEST(FieldRunningDust, TheGroundIsTheAreasCollisionWorld) {
    auto scene = dust_scene(DUST_STONE);
    EXPECT_EQ(field_ground_scene(*scene).meshes, &scene->holy_ground->collision);
    EXPECT_EQ(field_ground_scene(*scene).terrain, nullptr);
    scene->area_kind = AREA_DUNGEON_ROOM;  // no room admitted
    EXPECT_EQ(field_ground_scene(*scene).meshes, nullptr);
    scene->area_kind = AREA_SURFACE;  // no generated surface
    EXPECT_EQ(field_ground_scene(*scene).meshes, nullptr);
}

}  // namespace
}  // namespace ostwend::client
