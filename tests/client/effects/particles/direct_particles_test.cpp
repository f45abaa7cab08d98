#include "client/effects/particles/direct_particles.hpp"

#include "data/native/host_single.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ostwend::client {
namespace {

using support::f;

ParticleFx direct_test_fx(bool full) {
    ParticleFx fx = support::every_sprite_particle_fx();
    if (full) {
        for (data::OnlineParticleSlot& s : fx.world.online) s.state = data::PARTICLE_SLOT_LIVE;
        data::recount_free_records(fx.world);
    }
    return fx;
}

std::size_t direct_test_draws(data::LcgStream before, const data::LcgStream& after) {
    for (std::size_t n = 0; n < 10; ++n) {
        if (before == after) return n;
        (void)data::lcg_next(before);
    }
    return 99;
}

TEST(DirectParticles, RunningDustTakesTheGroundsColourClass) {
    const struct {
        const char* name;
        std::uint32_t colour;
        bool full;
        std::optional<std::uint16_t> resource;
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
        const data::OnlineParticleSlot& s = fx.world.online[0];
        if (c.resource) {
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
        for (int i = 0; i < 3; ++i) (void)data::mt19937_next_u32(twister);
        EXPECT_EQ(fx.random, twister) << "three draws of the twister";
        EXPECT_EQ(direct_test_draws({9}, stream), 1u);
        if (full) continue;
        const data::OnlineParticle& p = fx.world.online[0].particle;
        EXPECT_EQ(p.particle, 65535);
        EXPECT_EQ(p.resource, 44);
        for (std::size_t k = 0; k < 3; ++k) {
            const float moved = data::host_single(p.position[k]) - data::host_single(spec.point[k]);
            EXPECT_LE(std::fabs(moved), 50.0f) << k;
        }
        EXPECT_NE(p.position, spec.point);
        EXPECT_EQ(p.velocity, spec.motion);
    }
}

TEST(DirectParticlesDeathTest, OnlyTheResourceParticlesScatter) {
    ParticleFx fx = direct_test_fx(false);
    data::LcgStream stream{1};
    EXPECT_DEATH(scatter_resource_particle(fx, 4, {}, stream), "assertion failed: matches!\\(resource, 44");
}

}  // namespace
}  // namespace ostwend::client
