/*
 * Checks how one particle is created from a definition word, a pattern count, an index and a
 * random stream. Nearly all tests go through spawn, which seeds a stream, creates the particle and
 * reports how many numbers were drawn. The draw count matters as much as the values, because one
 * draw too many or too few would shift every later result from the same stream. Expected values
 * come either from a known first draw or from ranges that must hold over many seeds.
 */
#include "data/effect/particles/online_spawn.hpp"

#include "data/effect/particles/emitter_tables.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "support/counting_streams.hpp"
#include "support/native_words.hpp"
#include "support/particle_harness.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace ostwend::data {
namespace {

using support::f;
using support::host_value;

void expect_near3(const NativeVec3& got, float x, float y, float z, float tolerance = 1e-3f) {
    EXPECT_NEAR(host_value(got[0]), x, tolerance);
    EXPECT_NEAR(host_value(got[1]), y, tolerance);
    EXPECT_NEAR(host_value(got[2]), z, tolerance);
}

constexpr NativeVec3 AT_ZERO{};

struct Spawned {
    OnlineParticle p;
    std::uint64_t draws;
};

// Builds a fresh stream for each call, so equal arguments give equal particles. If the stream
// cannot tell its draw count, 999 is returned, which fails against the expected 4 to 6.
Spawned spawn(std::uint64_t word, std::uint64_t state = 1, std::uint16_t patterns = 1, std::uint16_t index = 1,
              const NativeVec3& origin = AT_ZERO) {
    support::CountedLcg stream{LcgStream{state}};
    const OnlineParticle p = spawn_online_particle(word, patterns, index, origin, stream.stream);
    return {p, stream.draws().value_or(999)};
}

// The bits are reduced modulo 101 and taken as hundredths of the variance: 73 of 100 at 0.5 gives
// 100 - 73 × 50 / 100 = 63.5, and 174 leaves the same 73. The remainder keeps its sign, so -50
// raises 24 to 24 + 6 = 30.
TEST(VaryByPercent, TakesUpToTheVarianceOffInHundredths) {
    const struct {
        float value, variance;
        std::int32_t bits;
        float out;
    } cases[] = {
        {100, 0.5f, 73, 63.5f}, {100, 0.5f, 101 + 73, 63.5f}, {100, 0.5f, 100, 50.0f},
        {100, 0.5f, 0, 100.0f}, {3, 0.0f, 55, 3.0f},          {24, 0.5f, -50, 30.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(vary_by_percent(f(c.value), f(c.variance), c.bits), f(c.out)) << c.bits;
}

TEST(OnlineSpawn, CircleAndSphereSpreadsFromAKnownStream) {
    // From state 1 the first draw gives b0 = 0x0B0A3E85: 73 by 101, heading 0x8500, elevation 16005.
    const Spawned two = spawn(support::particle_word(2));
    // The radius of 100 shrinks by 73 hundredths of its half to 63.5, which is the length of this
    // vector. Speed and life below stay at exactly 3 and 30, so this id varies its radius alone.
    expect_near3(two.p.position, -7.773f, 63.022f, 0.0f);
    expect_near3(two.p.direction, -0.122f, 0.992f, 0.0f);
    expect_near3(two.p.velocity, -0.367f, 2.977f, 0.0f, 3e-3f);
    EXPECT_EQ(two.p.speed, f(3.0f));
    EXPECT_EQ(two.p.life, 30);
    EXPECT_EQ(two.p.roll, 0);
    EXPECT_EQ(two.p.pattern_frame, 0);
    EXPECT_EQ(two.draws, 4u);
    EXPECT_EQ(two.p.state, 2);
    EXPECT_EQ(two.p.alive, 1);
    EXPECT_EQ(two.p.track_mask, 0x0F);
    EXPECT_EQ(two.p.scale, (NativeVec3{f(1), f(1), f(1)}));

    const Spawned band = spawn(support::particle_word(98));
    // The offset is 80 long. An elevation of 16005 is 379 units short of the quarter turn 16384,
    // about 2.1 degrees, so nearly all of it is height and about 2.9 remains in the plane.
    expect_near3(band.p.position, -0.356f, 2.884f, 79.947f);
}

// Successive indices of id 24 lie half a turn apart, so 1 and 3 share a point and 2 is opposite.
// With direction and velocity zero they stay where they are placed.
TEST(OnlineSpawn, CircleSpacedIdsStepByTheirRate) {
    const Spawned third = spawn(support::particle_word(24), 1, 1, 3);
    expect_near3(third.p.position, 0.0f, 80.0f, 0.0f);
    EXPECT_EQ(third.p.direction, (NativeVec3{}));
    EXPECT_EQ(third.p.velocity, (NativeVec3{}));
    const Spawned second = spawn(support::particle_word(24), 1, 1, 2);
    expect_near3(second.p.position, 0.0f, -80.0f, 0.0f);  // a whole turn ahead of 0
    const Spawned first = spawn(support::particle_word(24), 1, 1, 1);
    expect_near3(first.p.position, 0.0f, 80.0f, 0.0f);
}

TEST(OnlineSpawn, PlacementDirectionAndSpeedByIdClass) {
    const NativeVec3 origin{f(1000), f(2000), f(30)};
    const Spawned one = spawn(support::particle_word(1), 7, 4, 1, origin);
    EXPECT_EQ(one.p.position, origin);
    EXPECT_EQ(one.p.direction, (NativeVec3{f(0), f(-1), f(0)}));
    EXPECT_EQ(one.p.speed, f(0));
    EXPECT_EQ(one.p.life, 60);
    EXPECT_EQ(one.p.pattern_frame, 0) << "resource 144 takes no start pattern";

    for (const std::uint64_t state : {1ull, 99ull, 12345ull}) {
        SCOPED_TRACE(state);
        // Id 37 flies back to its emitter.
        const Spawned inward = spawn(support::particle_word(37), state);
        // The emitter is at zero here, so the position is also the offset from it; a negative dot
        // product with the direction means the particle heads back toward the centre.
        EXPECT_LT(host_value(inward.p.position[0]) * host_value(inward.p.direction[0]) + host_value(inward.p.position[1]) * host_value(inward.p.direction[1]) +
                      host_value(inward.p.position[2]) * host_value(inward.p.direction[2]),
                  0.0f);
        // The second set of hit sparks flies inward too, at about 1.0, for about 24 frames.
        const Spawned spark = spawn(support::particle_word(171), state);
        EXPECT_LT(host_value(spark.p.position[0]) * host_value(spark.p.direction[0]) + host_value(spark.p.position[1]) * host_value(spark.p.direction[1]) +
                      host_value(spark.p.position[2]) * host_value(spark.p.direction[2]),
                  0.0f);
        EXPECT_GE(host_value(spark.p.speed), 0.7f - 1e-6f);
        EXPECT_LE(host_value(spark.p.speed), 1.0f);
        // Life varies by the same 0.3 as speed: 24 × 0.7 = 16.8, which as a whole number allows 16
        // as the lowest value.
        EXPECT_GE(spark.p.life, 16);
        EXPECT_LE(spark.p.life, 24);
    }

    // Record 122: a cone of base elevation 0x4000 with no spread points straight up, placed absolutely.
    const Spawned cone = spawn(support::particle_word(122), 5, 1, 1, origin);
    expect_near3(cone.p.direction, 0.0f, 0.0f, 1.0f, 1e-6f);
    const NativeVec3 offset = native_sub_vec3(cone.p.position, origin);
    EXPECT_GT(host_value(offset[0]) * host_value(offset[0]) + host_value(offset[1]) * host_value(offset[1]), 1.0f) << "placed on its circle round the origin";
    // Id 2 is relative: placed without the origin.
    const Spawned relative = spawn(support::particle_word(2), 1, 1, 1, origin);
    // The position must equal that of a spawn at zero. The origin is kept in its own field, so
    // adding it here as well would count it twice.
    EXPECT_EQ(relative.p.position, spawn(support::particle_word(2)).p.position);
    EXPECT_EQ(relative.p.origin, origin);
}

TEST(OnlineSpawn, RecordVariantsAndRolls) {
    bool slot9_rolled = false;
    // A single seed may give a roll of zero by chance, so the flag gathers evidence over 39 seeds.
    // Rolls that do occur are multiples of 16.
    for (std::uint64_t state = 1; state < 40; ++state) {
        SCOPED_TRACE(state);
        const Spawned model = spawn(record_particle_definition(0).word, state);
        EXPECT_GE(model.p.resource, 68);
        EXPECT_LE(model.p.resource, 71);
        EXPECT_EQ(model.p.roll, 0) << "models do not roll";
        EXPECT_EQ(model.draws, 5u);
        const Spawned sprite = spawn(record_particle_definition(9).word, state, 4);
        EXPECT_GE(sprite.p.resource, 110);
        EXPECT_LE(sprite.p.resource, 115);
        slot9_rolled |= sprite.p.roll != 0;
        EXPECT_EQ(sprite.p.roll & 0xF, 0);
    }
    EXPECT_TRUE(slot9_rolled);
}

// Four draws are the base. Choosing a start pattern adds one and choosing a record variant adds
// another, so slot 9 with bit 40 set needs six.
TEST(OnlineSpawn, DrawCountsFollowTheIdClass) {
    const struct {
        const char* name;
        std::uint64_t word;
        std::uint16_t patterns;
        std::uint64_t draws;
    } cases[] = {
        {"plain", support::particle_word(93), 1, 4},
        {"sheet flag", support::particle_word(94), 3, 5},
        {"pattern resource 1", support::particle_word(87), 3, 5},
        {"record with variants", record_particle_definition(0).word, 1, 5},
        {"record with variants and sheet", record_particle_definition(9).word | (std::uint64_t{1} << 40), 4, 6},
        {"sheet record without variants", record_particle_definition(18).word, 2, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Spawned s = spawn(c.word, 77, c.patterns);
        EXPECT_EQ(s.draws, c.draws);
        EXPECT_LT(s.p.pattern_frame, c.patterns);
    }
}

TEST(OnlineSpawn, DirectionTableOfSpreadThree) {
    // Id 59 alone uses the 42 directions; its offsets are table rows of length √2 scaled by the radius.
    for (std::uint64_t state = 1; state < 60; ++state) {
        const Spawned s = spawn(59, state);
        const float r = std::sqrt(host_value(s.p.position[0]) * host_value(s.p.position[0]) + host_value(s.p.position[1]) * host_value(s.p.position[1]) +
                                  host_value(s.p.position[2]) * host_value(s.p.position[2]));
        // Repeats the first step of the stream by hand to get the same b0 as the spawn: advance
        // the state, take the high half, drop the sign bit and shift by 3. State 1 gives
        // 0x0B0A3E85, which leaves 73 by 101, so the radius is 63.5 and the expected length about
        // 89.8.
        const std::uint32_t b0 = (static_cast<std::uint32_t>((state * 0x5851F42D4C957F2Dull + 1) >> 32) & 0x7FFFFFFF) >> 3;
        const float radius = 100.0f - static_cast<float>(b0 % 101) * 50.0f / 100.0f;
        EXPECT_NEAR(r, radius * 1.4142f, 0.02f) << state;
    }
}

TEST(OnlineSpawnDeathTest, InvariantsOfTheCallers) {
    LcgStream stream{1};
    // A start pattern must be below the pattern count, which no value can satisfy when the count
    // is zero.
    EXPECT_DEATH(spawn_online_particle(support::particle_word(2), 0, 1, AT_ZERO, stream), "assertion failed: patterns > 0");
}

}  // namespace
}  // namespace ostwend::data
