/*
 * Checks how the spawn functions change a ParticleFx. A case builds a state from a list of sprite
 * resources, calls a spawner and reads the outcome back from the world. Anchored spawners append a
 * ParticleInstance to world.instances and advance the shared generation counter; direct particles
 * fill a slot of the world.online pool instead and leave that counter alone. The marker also keeps
 * a record in fx.marker, so its result depends on the calls before it.
 */
#include "client/effects/particles/particle_spawn.hpp"

#include "data/effect/particles/particle_definitions.hpp"
#include "data/effect/particles/particle_initialisers.hpp"
#include "data/native/host_single.hpp"
#include "support/particle_fx_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ostwend::client {
namespace {

using data::native_word;

// The sprite resources the spawners below reach.
ParticleFx spawn_test_fx() { return support::sprite_particle_fx({0, 2, 103, 104, 105, 106, 107, 121, 123, 155, 204, 205, 209, 44}); }

// The fourth word is fixed at 1. Emitters and direct particles keep three words, so their tests
// build the expected vector separately.
data::NativeVec4 spawn_test_point(float x, float y, float z) {
    return {native_word(x), native_word(y), native_word(z), native_word(1)};
}

// Keys differ just in byte 4, so ids 1, 3 and 7 name distinct targets.
data::FrameTargetKey spawn_test_actor(std::uint8_t id) {
    data::FrameTargetKey key{};
    key[0] = 1;
    key[4] = id;
    return key;
}

TEST(ParticleSpawn, EveryInstanceTakesTheNextGeneration) {
    const data::NativeVec4 at = spawn_test_point(1, 2, 3);
    const struct {
        const char* name;
        std::function<void(ParticleFx&)> spawn;
        std::vector<std::uint64_t> generations;  // of the instances, in order
    } cases[] = {
        {"one shot", [](ParticleFx& fx) { spawn_particle(fx, data::particle_resource_for(2), data::fixed_anchor({}), false); },
         {1}},
        {"twins", [&](ParticleFx& fx) { spawn_twin_particles(fx, at); }, {1, 2}},
        {"emitter", [&](ParticleFx& fx) { EXPECT_EQ(register_particle_emitter(fx, data::particle_resource_for(2), at), 1u); },
         {1}},
        {"from a list entry",
         [](ParticleFx& fx) {
             EXPECT_EQ(spawn_particle_from_spec(fx, data::fixed_anchor({}), {.definition = data::particle_resource_for(2)}),
                       1u);
         },
         {1}},
        {"hit spark", [](ParticleFx& fx) { spawn_hit_particle(fx, spawn_test_actor(1), 1, false, {}); }, {1}},
        {"follow", [](ParticleFx& fx) { spawn_follow_particle(fx, std::make_shared<data::AnchorRecord>(), 3, {}); }, {1}},
        {"refused cast, then one shot",
         [](ParticleFx& fx) {
             // A refused cast must not use up a number, so the one shot after it still gets
             // generation 1 rather than 2.
             EXPECT_FALSE(spawn_cast_particle(fx, spawn_test_actor(1), 0, {}).has_value());
             spawn_particle(fx, data::particle_resource_for(2), data::fixed_anchor({}), false);
         },
         {1}},
        {"direct particles name no instance",
         [&](ParticleFx& fx) {
             spawn_direct_particle(fx, at, at, true);
             spawn_direct_particle(fx, at, at, false);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleFx fx = spawn_test_fx();
        c.spawn(fx);
        std::vector<std::uint64_t> generations;
        for (const data::ParticleInstance& i : fx.world.instances) generations.push_back(i.generation);
        EXPECT_EQ(generations, c.generations);
        EXPECT_EQ(fx.generation, c.generations.empty() ? 0u : c.generations.back());
    }
}

// Models spawn with one pattern and need no sprite: the state lists resource 0 alone, yet
// resources 42, 86 and 191 still spawn. A pattern count of 0 in the table marks the sprite case,
// where the count comes from the sheet and is expected to be 3.
TEST(ParticleSpawn, OneShotInstancesCarryTheirDefinitionAndPatterns) {
    const struct {
        std::uint16_t particle;
        std::uint16_t resource;
        std::uint16_t patterns;
    } cases[] = {
        {2, 0, 0},      // sprite: its sheet's three patterns
        {130, 42, 1},   // model
        {243, 86, 1},   // the animated particle
        {131, 191, 1},  // palette-swapped model
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.particle);
        ParticleFx fx = support::sprite_particle_fx({0});
        const data::ParticleDefinition d = data::particle_resource_for(c.particle);
        ASSERT_EQ(d.resource(), c.resource);
        spawn_particle(fx, d, data::point_anchor(data::ANCHOR_POINT, {native_word(5)}), true);
        ASSERT_EQ(fx.world.instances.size(), 1u);
        const data::ParticleInstance& i = fx.world.instances[0];
        EXPECT_EQ(i.patterns, c.patterns == 0 ? 3 : c.patterns);
        EXPECT_EQ(i.definition, d);
        EXPECT_EQ(i.mask, 15);
        EXPECT_EQ(i.live, 0u);
        // A one shot leaves its input at the default, whereas an emitter stores its point there.
        EXPECT_EQ(i.input, data::ParticleInput{});
        EXPECT_TRUE(i.attachment.delay);
        EXPECT_EQ(i.attachment.target.tag, data::ANCHOR_POINT);
        EXPECT_EQ(i.emitter.accumulator, data::particle_spawn_params(d).factor);
        EXPECT_EQ(i.emitter.particle, c.particle);
    }
}

// The point reaches an emitter's instance twice: as both vectors of its input and as the point of
// a fixed anchor. The returned ids, 1 and 2, follow the generation counter.
TEST(ParticleSpawn, EmittersAreFixedAtTheirPoint) {
    ParticleFx fx = spawn_test_fx();
    const data::NativeVec4 at = spawn_test_point(10, 20, 30);
    const data::NativeVec3 xyz{native_word(10), native_word(20), native_word(30)};
    EXPECT_EQ(register_particle_emitter(fx, data::particle_resource_for(2), at), 1u);
    EXPECT_EQ(register_particle_emitter(fx, data::particle_resource_for(130), at), 2u);
    ASSERT_EQ(fx.world.instances.size(), 2u);
    EXPECT_EQ(fx.world.instances[0].input, (data::ParticleInput{xyz, xyz}));
    EXPECT_EQ(fx.world.instances[0].attachment.target.tag, data::ANCHOR_FIXED);
    EXPECT_EQ(fx.world.instances[0].attachment.target.point, xyz);
    EXPECT_EQ(fx.world.instances[0].patterns, 3);
    EXPECT_EQ(fx.world.instances[1].patterns, 1);  // a model
}

// Flag bits override one another rather than each naming a particle. With second false, 0x04 gives
// 164 but 0x0C, which adds 0x08, gives 170; 0x01 gives 170 but 0x401, which adds 0x400, gives 163.
// No bits at all is valid input too: 0x00 with second true gives 184.
TEST(ParticleSpawn, HitSparksFollowTheirFlags) {
    const struct {
        std::uint32_t flags;
        bool second;
        std::uint16_t particle;
    } cases[] = {
        {0x01, false, 170}, {0x401, false, 163}, {0x10, false, 166}, {0x0C, false, 170},
        {0x80, true, 183},  {0x1001, true, 177}, {0x04, false, 164}, {0x00, true, 184},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(hit_particle_id(c.flags, c.second), c.particle);
        ParticleFx fx = support::sprite_particle_fx({102, 103, 104, 105, 106, 107, 119, 120, 121, 122, 123, 0, 2});
        spawn_hit_particle(fx, spawn_test_actor(7), c.flags, c.second, native_word(12.5f));
        ASSERT_EQ(fx.world.instances.size(), 1u);
        const data::ParticleInstance& i = fx.world.instances[0];
        // The definition follows the flags but the emitter does not, so one instance names two
        // particles: for flags 0x01, 170 here and 157 below.
        EXPECT_EQ(i.definition, data::particle_resource_for(c.particle));
        // Every hit spark spawns with particle 157's emitter.
        EXPECT_EQ(i.emitter.particle, 157);
        EXPECT_EQ(i.emitter.resource, 107);
        EXPECT_EQ(i.emitter.state, 0);
        EXPECT_EQ(i.attachment.target.tag, data::ANCHOR_TARGET);
        EXPECT_EQ(i.attachment.target.target, spawn_test_actor(7));
        // The height argument counts only when second is true; 12.5 is passed either way, and
        // otherwise the offset stays zero.
        EXPECT_EQ(i.attachment.height_offset, c.second ? native_word(12.5f) : data::NATIVE_ZERO);
    }
}

// The calls form one sequence, each relying on the marker left by the one before. Switching off an
// absent marker does nothing, a new place finishes the old instance and spawns another, and
// switching off finishes the current one without using a new generation.
TEST(ParticleSpawn, TheMarkerMovesOrFinishes) {
    ParticleFx fx = spawn_test_fx();
    const data::NativeVec4 a = spawn_test_point(1, 1, 0);
    const data::NativeVec4 b = spawn_test_point(2, 1, 0);
    place_marker_particle(fx, {.on = false, .position = a});
    EXPECT_TRUE(fx.world.instances.empty());

    place_marker_particle(fx, {.on = true, .position = a});
    // Repeating the same position spawns nothing, so the marker can be placed again and again
    // without stacking instances.
    place_marker_particle(fx, {.on = true, .position = a});
    ASSERT_EQ(fx.world.instances.size(), 1u);
    EXPECT_EQ(fx.world.instances[0].definition, data::particle_resource_for(122));
    EXPECT_EQ(fx.marker.generation, 1u);
    EXPECT_EQ(fx.generation, 1u);

    place_marker_particle(fx, {.on = true, .position = b});
    ASSERT_EQ(fx.world.instances.size(), 2u);
    // The old instance is not erased at once: it stays at index 0 with emitter state 2, and its
    // replacement is appended behind it.
    EXPECT_EQ(fx.world.instances[0].emitter.state, 2);
    EXPECT_NE(fx.world.instances[1].emitter.state, 2);
    EXPECT_TRUE(fx.marker.active);
    EXPECT_EQ(fx.marker.generation, 2u);
    EXPECT_EQ(fx.marker.position, b);

    place_marker_particle(fx, {.on = false, .position = b});
    EXPECT_FALSE(fx.marker.active);
    EXPECT_EQ(fx.world.instances[1].emitter.state, 2);
    EXPECT_EQ(fx.generation, 2u);
}

// Kinds 3 to 7 each have their own resource, not in numeric order: 5 gives 207 and 6 gives 206.
// Kinds 2 and 8 lie just outside that range and both give 209. The particle number stays 59, so
// the definition varies in its resource alone.
TEST(ParticleSpawn, FollowParticlesPickTheirResourceByKind) {
    const struct {
        std::uint16_t kind;
        std::uint16_t resource;
    } cases[] = {{3, 205}, {4, 44}, {5, 207}, {6, 206}, {7, 208}, {2, 209}, {8, 209}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ParticleFx fx = support::sprite_particle_fx({c.resource});
        const auto record = std::make_shared<data::AnchorRecord>();
        spawn_follow_particle(fx, record, c.kind, native_word(3.0f));
        ASSERT_EQ(fx.world.instances.size(), 1u);
        const data::ParticleInstance& i = fx.world.instances[0];
        EXPECT_EQ(i.definition, data::make_particle_definition(59, c.resource, false, false));
        EXPECT_EQ(i.attachment.target.tag, data::ANCHOR_RECORD);
        // Shared pointers compare by address, so the instance must hold this very record and not
        // an equal copy.
        EXPECT_EQ(i.attachment.target.record, record);
        // The offset is half the height passed in: 3.0 gives 1.5.
        EXPECT_EQ(i.attachment.height_offset, native_word(1.5f));
    }
}

// Successive direct spawns search the pool from opposite ends, the first from the front. One
// earlier spawn therefore sends the watched one to slot 1999 at the back; two send it to the front
// again, where slot 0 is taken and slot 1 is free.
TEST(ParticleSpawn, DirectParticlesAlternateThroughThePool) {
    const data::NativeVec4 at = spawn_test_point(4, 5, 6);
    const data::NativeVec4 motion = spawn_test_point(0, 0, 1);
    const data::NativeVec3 at3{native_word(4), native_word(5), native_word(6)};
    const data::NativeVec3 motion3{native_word(0), native_word(0), native_word(1)};
    const struct {
        const char* name;
        bool full;
        bool spark;
        std::vector<bool> earlier;       // direct spawns before the one watched (true: spark)
        std::optional<std::size_t> slot;  // where the watched one lands
        // A spark draws once and dust not at all. Earlier spawns count too: in the
        // third-from-front case the one draw belongs to the earlier spark, as the watched particle
        // is dust.
        int draws;                        // stream draws of the whole run
    } cases[] = {
        {"spark, front first", false, true, {}, 0, 1},
        {"dust, front first", false, false, {}, 0, 0},
        {"second from the back", false, true, {false}, 1999, 1},
        {"third from the front", false, false, {true, false}, 1, 1},
        {"spark into a full pool", true, true, {}, std::nullopt, 1},
        {"dust into a full pool", true, false, {}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleFx fx = spawn_test_fx();
        // With every slot live the particle is dropped, but a spark still takes its draw, so the
        // random stream advances the same whether or not there was room.
        if (c.full)
            for (data::OnlineParticleSlot& s : fx.world.online) s.state = data::PARTICLE_SLOT_LIVE;
        const std::vector<data::OnlineParticleSlot> before = fx.world.online;
        for (const bool spark : c.earlier) spawn_direct_particle(fx, at, motion, spark);
        // Copied after the earlier spawns and before the watched one, so the copy's next draw is
        // the number the watched spark receives.
        data::Mt19937 expected_stream = fx.random;
        spawn_direct_particle(fx, at, motion, c.spark);

        data::Mt19937 counted = data::mt19937_seed(PARTICLE_FX_SEED);
        for (int i = 0; i < c.draws; ++i) (void)data::mt19937_next_u32(counted);
        // Compares the whole generator state with one replayed from the seed, so an extra or
        // missing draw shows up even when the particle itself looks right.
        EXPECT_EQ(fx.random, counted);
        // The flag tells the direction of the spawn just made: true after the first, false after
        // the second, true after the third.
        EXPECT_EQ(fx.world.search_from_front, (c.earlier.size() + 1) % 2 == 1);
        if (!c.slot) {
            EXPECT_EQ(fx.world.online, before);
            continue;
        }
        const data::OnlineParticleSlot& s = fx.world.online[*c.slot];
        EXPECT_EQ(s.state, 0u);
        const data::OnlineParticle expected =
            c.spark ? data::new_resource204_particle(at3, motion3, 3,
                                                     static_cast<std::int32_t>(data::mt19937_next_u32(expected_stream)))
                    : data::new_resource155_particle(at3, motion3, 3);
        EXPECT_EQ(s.particle, expected);
    }
}

// Of the four attachment words only the third may be non-zero; it carries the height offset as raw
// float bits. Three refused cases set one other word to 1 with a valid particle, and the last
// pairs an all-zero attachment with particle 3, so each error has a single cause.
TEST(ParticleSpawn, CastParticlesNeedAPlainAttachment) {
    const struct {
        const char* name;
        std::uint16_t particle;
        std::array<std::uint32_t, 4> attachment;
        std::optional<std::string> error;
    } cases[] = {
        {"plain", 2, {0, 0, native_word(30.0f).bits, 0}, std::nullopt},
        {"first word", 2, {1, 0, 0, 0}, "cast particle requires recovered vertical attachment"},
        {"second word", 2, {0, 1, 0, 0}, "cast particle requires recovered vertical attachment"},
        {"fourth word", 2, {0, 0, 0, 1}, "cast particle requires recovered vertical attachment"},
        {"no definition", 3, {}, "unrecovered cast particle descriptor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleFx fx = spawn_test_fx();
        const auto result = spawn_cast_particle(fx, spawn_test_actor(3), c.particle, c.attachment);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *c.error);
            EXPECT_TRUE(fx.world.instances.empty());
            // A refusal is returned as an error value and leaves neither an instance nor a used
            // generation behind.
            EXPECT_EQ(fx.generation, 0u);
            continue;
        }
        ASSERT_TRUE(result.has_value());
        ASSERT_EQ(fx.world.instances.size(), 1u);
        const data::ParticleInstance& i = fx.world.instances[0];
        EXPECT_EQ(i.attachment.target.tag, data::ANCHOR_TARGET);
        EXPECT_EQ(i.attachment.target.target, spawn_test_actor(3));
        EXPECT_EQ(i.attachment.height_offset, native_word(30.0f));
        EXPECT_EQ(i.attachment.height_factor, data::NATIVE_ZERO);
    }
}

// Unlike a refused cast, a missing sprite is not a recoverable error: the lookup ends the process.
// EXPECT_DEATH runs its statement in a child process, so fx is untouched here and can serve both
// checks.
TEST(ParticleSpawnDeath, MissingSpritesAndDefinitionsAreInvariants) {
    ParticleFx fx = support::sprite_particle_fx({});
    EXPECT_DEATH(spawn_particle(fx, data::particle_resource_for(2), data::fixed_anchor({}), false), "no entry found for key");
    EXPECT_DEATH(spawn_twin_particles(fx, {}), "no entry found for key");
}

}  // namespace
}  // namespace ostwend::client
