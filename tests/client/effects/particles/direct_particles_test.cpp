/*
 * Checks the particles that are put straight into the world's pool without an emitter: running
 * dust, one scattered particle and a ring. Each call draws from the shared random sources and
 * takes a free record if there is one. The tests pin down both the record's contents and the exact
 * number of draws, with an empty and with a full pool, because a draw more or less would shift
 * every random value that follows.
 */
#include "client/effects/particles/direct_particles.hpp"

#include "client/effects/motion/particle_placement.hpp"
#include "client/effects/particles/particle_spawn.hpp"

#include "data/native/host_single.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostwend::client {
namespace {

using support::f;

// Marks every slot live to make a full pool. The free records are counted separately from the slot
// states, so the count has to be redone after the states are set by hand.
ParticleFx direct_test_fx(bool full) {
    ParticleFx fx = support::every_sprite_particle_fx();
    if (full) {
        for (data::OnlineParticleSlot& s : fx.world.online) s.state = data::PARTICLE_SLOT_LIVE;
        data::recount_free_records(fx.world);
    }
    return fx;
}

// Counts the draws between two stream states by advancing a copy of the first until it equals the
// second. It gives up after 31 and returns 99, which no test expects.
std::size_t direct_test_draws(data::LcgStream before, const data::LcgStream& after) {
    for (std::size_t n = 0; n < 32; ++n) {
        if (before == after) return n;
        (void)data::lcg_next(before);
    }
    return 99;
}

TEST(DirectParticles, RunningDustTakesTheGroundsColourClass) {
    const struct {
        const char* name;
        // Only the high nibble of each colour byte counts: 0x4F4A4C becomes 0x404040 and is
        // treated as stone grey.
        std::uint32_t colour;
        bool full;
        std::optional<std::uint16_t> resource;
        // A placed particle costs three draws and a full pool two, so the third is made only once
        // a record is found. Ground that raises no dust costs none.
        std::size_t draws;
    } cases[] = {
        {"ice: nothing, no draw", 0x8080F0, false, std::nullopt, 0},
        {"green 0xC0D000: nothing", 0xC0D000, false, std::nullopt, 0},
        {"stone grey", 0x404040, false, 4, 3},
        {"stone grey, full pool", 0x404040, true, std::nullopt, 2},
        {"the mask keeps the high nibbles", 0x4F4A4C, false, 4, 3},
        {"white 0xE0E0E0", 0xE0E0E0, false, 4, 3},
        {"anything else: earth", 0x0020F0, false, 133, 3},
        {"the high byte is not colour", 0xFF404040, false, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleFx fx = direct_test_fx(c.full);
        data::LcgStream stream{77};
        spawn_running_dust(fx, {f(1), f(2), f(3), f(1)}, f(0), f(5), c.colour, stream);
        EXPECT_EQ(direct_test_draws({77}, stream), c.draws);
        // The pool starts empty, so the dust lands in the first slot.
        const data::OnlineParticleSlot& s = fx.world.online[0];
        if (c.resource) {
            // State 0 is neither live nor free, which marks a particle that no emitter owns.
            EXPECT_EQ(s.state, 0u) << "free-flying";
            EXPECT_EQ(s.particle.particle, 65515);
            EXPECT_EQ(s.particle.resource, *c.resource);
            EXPECT_EQ(s.particle.position, (data::NativeVec3{f(1), f(2), f(3)}));
            EXPECT_EQ(s.particle.scale[0], f(1.5f));
        } else if (!c.full) {
            EXPECT_EQ(s.state, data::PARTICLE_SLOT_FREE);
        }
    }
}

TEST(DirectParticles, ScatteredParticlesLandWithinFiftyOfThePoint) {
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full);
        ParticleFx fx = direct_test_fx(full);
        data::Mt19937 twister = fx.random;
        data::LcgStream stream{9};
        const ScatterSpec spec{.point = {f(100), f(-200), f(30)}, .motion = {f(1), f(0), f(0)}, .scale = f(2)};
        scatter_resource_particle(fx, 44, spec, stream);
        // Replays the expected draws on a copy taken before the call; equal generators then prove
        // exactly three were made, with or without a free record.
        for (int i = 0; i < 3; ++i) (void)data::mt19937_next_u32(twister);
        EXPECT_EQ(fx.random, twister) << "three draws of the twister";
        EXPECT_EQ(direct_test_draws({9}, stream), 1u);
        if (full) continue;
        const data::OnlineParticle& p = fx.world.online[0].particle;
        EXPECT_EQ(p.particle, 65535);
        EXPECT_EQ(p.resource, 44);
        for (std::size_t k = 0; k < 3; ++k) {
            // The limit holds for each axis on its own, not for the straight distance.
            const float moved = data::host_single(p.position[k]) - data::host_single(spec.point[k]);
            EXPECT_LE(std::fabs(moved), 50.0f) << k;
        }
        EXPECT_NE(p.position, spec.point);
        EXPECT_EQ(p.velocity, spec.motion);
    }
}

TEST(DirectParticles, ARingPlacesEachParticleWithTwoDrawsOfTheStream) {
    const ResourceRing ring{.speed = f(3), .radius = f(30), .count = 6, .mode = 0x23};
    const data::NativeVec4 centre{f(500), f(600), f(20), f(1)};
    const struct {
        const char* name;
        std::uint8_t count;
        bool full;
        // Each ring particle makes one draw before the search for a record and one after it: six
        // particles take 12, or 6 when the pool is full.
        std::size_t draws;
    } cases[] = {
        {"six particles", 6, false, 12},
        {"a full pool keeps the first draws", 6, true, 6},
        {"three take a heading each", 3, false, 6},
        {"none", 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleFx fx = direct_test_fx(c.full);
        // The placement the ring follows, on a copy of the twister.
        RingEmitter placement{.centre = particle_point(centre), .speed = ring.speed, .radius = ring.radius,
                              .count = c.count, .tag = ring.mode};
        // Copied before the ring is emitted, so the placement here sees the same random numbers as
        // the call under test.
        data::Mt19937 twister = fx.random;
        std::vector<RingSpawn> expected;
        while (const auto spawn = next_ring_spawn(placement, twister)) expected.push_back(*spawn);
        data::LcgStream stream{5};
        ResourceRing r = ring;
        r.count = c.count;
        emit_resource_particle(fx, r, centre, 116, stream);
        EXPECT_EQ(fx.random, twister);
        EXPECT_EQ(direct_test_draws({5}, stream), c.draws);
        if (c.full) continue;
        std::vector<data::NativeVec3> placed;
        for (const data::OnlineParticleSlot& s : fx.world.online) {
            if (s.state == data::PARTICLE_SLOT_FREE) continue;
            EXPECT_EQ(s.state, 0u) << "free-flying";
            EXPECT_EQ(s.particle.particle, 65535);
            EXPECT_EQ(s.particle.resource, 116);
            placed.push_back(s.particle.position);
        }
        ASSERT_EQ(placed.size(), expected.size());
        // Looks for each position anywhere among the placed ones, so the order in which slots are
        // filled does not matter; the equal sizes rule out extras.
        for (const RingSpawn& spawn : expected)
            EXPECT_NE(std::ranges::find(placed, particle_point(spawn.position)), placed.end());
    }
}

TEST(DirectParticlesDeathTest, OnlyTheResourceParticlesScatter) {
    ParticleFx fx = direct_test_fx(false);
    data::LcgStream stream{1};
    // Resource 4 is what the dust uses, but the scatter and ring calls refuse it. The backslashes
    // are there because the expected text is a regular expression.
    EXPECT_DEATH(scatter_resource_particle(fx, 4, {}, stream), "assertion failed: matches!\\(resource, 44");
    EXPECT_DEATH(emit_resource_particle(fx, {.count = 4}, {}, 4, stream), "assertion failed: matches!\\(resource, 44");
    // The check follows the slot search: a full pool takes nothing and checks nothing.
    ParticleFx full = direct_test_fx(true);
    // Runs in the test process itself, so reaching the check here would end the whole program.
    emit_resource_particle(full, {.count = 4}, {}, 4, stream);
}

}  // namespace
}  // namespace ostwend::client
