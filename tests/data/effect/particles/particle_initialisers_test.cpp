/*
 * Checks the functions that build an OnlineParticle from a seed and random numbers passed in as
 * plain arguments, which lets each expected value be worked out by hand. The general initialiser
 * is run over a table of definition words, lives and random values, and the resource-specific ones
 * are called once each. No world or emitter is involved.
 */
#include "data/effect/particles/particle_initialisers.hpp"

#include "data/effect/particles/particle_definitions.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::f;

constexpr std::uint64_t word(std::uint16_t id, std::uint16_t resource, std::uint16_t flags = 0) {
    return definition_word(id, resource, flags);
}

TEST(ParticleInitialisers, StartPatternLifeAndRoll) {
    const ParticleSeed seed{.position = {f(1), f(2), f(3)}, .velocity = {f(4), f(5), f(6)}, .scale = f(2), .life = 30};
    const struct {
        const char* name;
        std::uint64_t word;
        // The second random value picks the pattern as a remainder that keeps its sign: 7 over 4
        // patterns gives 3 and −7 gives −3. The first random value sets life and roll; 800 halves
        // a life of 30 to 15, and 255 to 127 with the half dropped.
        std::uint16_t patterns;
        std::uint8_t life;
        std::int32_t r1, r2;
        std::int16_t pattern, expected_life;
        std::uint16_t roll;
    } cases[] = {
        {"flags ignored on 109..117", word(65535, 110, 0x0001), 4, 30, 0, 7, 3, 30, 0},
        {"flags stop resource 1", word(65535, 1, 0x0100), 4, 30, 0, 7, 0, 30, 0},
        {"negative remainder", word(65535, 4), 4, 30, 0, -7, -3, 30, 0},
        {"no pattern resource", word(65535, 44), 4, 30, 0, 7, 0, 30, 0},
        {"halved life", word(65535, 4), 4, 30, 800, 0, 0, 15, (800u >> 6) & 0xFFF0},
        {"whole again", word(65535, 4), 4, 30, 808, 0, 0, 30, (808u >> 6) & 0xFFF0},
        {"negative r1 lengthens", word(65535, 4), 4, 30, -(1 << 30), 0, 0, 36, 0xFFF0 & ((0xC0000000u) >> 6)},
        {"seed life 255", word(65535, 4), 4, 255, 800, 0, 0, 127, (800u >> 6) & 0xFFF0},
        {"seed life 0", word(65535, 4), 4, 0, 800, 0, 0, 0, (800u >> 6) & 0xFFF0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSeed s = seed;
        s.life = c.life;
        const OnlineParticle p = particle_pattern_frame(c.word, c.patterns, s, c.r1, c.r2);
        EXPECT_EQ(p.pattern_frame, c.pattern);
        EXPECT_EQ(p.life, c.expected_life);
        // The roll loses its low four bits: 800 >> 6 is 12, which the mask turns into 0.
        EXPECT_EQ(p.roll, c.roll);
        EXPECT_EQ(p.position, seed.position);
        EXPECT_EQ(p.velocity, seed.velocity);
        // The seed's scale goes to the first two axes and the third stays 1.
        EXPECT_EQ(p.scale, (NativeVec3{f(2), f(2), f(1)}));
        EXPECT_EQ(p.base_scale, f(2));
        EXPECT_EQ(p.flags, 0);
        EXPECT_EQ(p.speed, f(0));
        EXPECT_EQ(p.alive, 1);
        EXPECT_EQ(p.track_mask, 0x0F);
    }
    // For resource 86 the flag is on by default, and the lowest bit of the word's flags turns it
    // off.
    EXPECT_EQ(particle_pattern_frame(word(240, 86), 1, seed, 0, 0).animation_flag, 1u);
    EXPECT_EQ(particle_pattern_frame(word(240, 86, 1), 1, seed, 0, 0).animation_flag, 0u);
}

TEST(ParticleInitialisers, ResourceParticles) {
    const NativeVec3 at{f(10), f(20), f(30)};
    // The length is √(9 + 16 + 144) = 13, the speed expected of all three particles.
    const NativeVec3 velocity{f(3), f(4), f(12)};
    const OnlineParticle r132 = new_resource132_particle(at, velocity, 4, 800, 6);
    EXPECT_EQ(r132.speed, f(13.0f));
    EXPECT_EQ(r132.life, 15);
    // 6 over 4 patterns leaves 2.
    EXPECT_EQ(r132.pattern_frame, 2);
    EXPECT_EQ(r132.scale, (NativeVec3{f(4), f(4), f(1)}));
    EXPECT_EQ(r132.particle, 65535);
    EXPECT_EQ(r132.resource, 132);

    const OnlineParticle r204 = new_resource204_particle(at, velocity, 4, 800);
    EXPECT_EQ(r204.life, 4);
    EXPECT_EQ(r204.pattern_frame, 0);
    EXPECT_EQ(r204.speed, f(13.0f));
    EXPECT_EQ(r204.base_scale, f(1));

    const OnlineParticle r155 = new_resource155_particle(at, velocity, 3);
    EXPECT_EQ(r155.particle, 65513);
    EXPECT_EQ(r155.resource, 155);
    // Unlike the two above, this particle takes no random value; its life is −1 and its track mask
    // is empty.
    EXPECT_EQ(r155.life, -1);
    EXPECT_EQ(r155.track_mask, 0);
    EXPECT_EQ(r155.pattern_count, 3);
    EXPECT_EQ(r155.scale, (NativeVec3{f(1.5f), f(1.5f), f(1)}));
    EXPECT_EQ(r155.speed, f(13.0f));
    EXPECT_EQ(r155.position, at);
}

TEST(ParticleInitialisersDeathTest, APatternResourceNeedsPatterns) {
    // The pattern is a remainder by the count, so zero must stop with a message before the
    // division.
    EXPECT_DEATH(particle_pattern_frame(word(65535, 4), 0, {}, 0, 1), "pattern count of zero");
}

}  // namespace
}  // namespace ostwend::data
