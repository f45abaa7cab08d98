/*
 * Drives the emission counters of two kinds of spray and checks the values given to their
 * particles and to ground clumps. SprayRate and SpraySchedule carry their own step counts, so
 * repeated calls on one object play out a spray; with an accepted tier both run 32 steps and set
 * finished on the 33rd call. The other functions keep no state, so a caller has to feed a clump's
 * angle back in to keep it turning.
 */
#include "data/effect/pieces/spray_params.hpp"

#include "data/native/native_angle.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ostwend::data {
namespace {

using support::f;

float spray_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

TEST(SprayRate, EmitsItsTiersParticlesOver30StepsThenFinishes) {
    const struct {
        std::uint8_t tier;
        std::int32_t total;
    } cases[] = {{1, 8}, {2, 14}, {3, 20}, {4, 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.tier});
        SprayRate spray{.tier = c.tier};
        std::vector<std::int32_t> counts;
        for (int i = 0; i < 32; ++i) counts.push_back(spray_rate_step(spray));
        EXPECT_EQ(spray.finished, 0);
        std::int32_t total = 0;
        for (std::size_t i = 0; i < 30; ++i) total += counts[i];
        // One particle of slack allows for a fraction still held in the accumulator after 30
        // steps.
        EXPECT_NEAR(total, c.total, 1);
        EXPECT_EQ(spray_rate_step(spray), 0);
        EXPECT_EQ(spray.finished, 1);
        EXPECT_EQ(spray.steps, 32);
    }
    SprayRate tier1{.tier = 1};
    // Tier 1 gathers 8 / 30, about 0.267, a step: three steps make 0.8 and the fourth 1.067, which
    // emits the first particle. Braced initialisers run left to right, so the calls fill the
    // vector in step order.
    const std::vector<std::int32_t> first{spray_rate_step(tier1), spray_rate_step(tier1), spray_rate_step(tier1),
                                          spray_rate_step(tier1)};
    EXPECT_EQ(first, (std::vector<std::int32_t>{0, 0, 0, 1}));
}

TEST(SprayRate, ATierOutsideItsTableEndsTheSprayAtOnce) {
    for (const std::uint8_t tier : {0, 5, 255}) {
        SCOPED_TRACE(int{tier});
        SprayRate spray{.tier = tier};
        EXPECT_EQ(spray_rate_step(spray), 0);
        EXPECT_EQ(spray.finished, 1);
        // An unknown tier ends the spray before anything is counted, so the accumulator and the
        // steps keep their starting zeros.
        EXPECT_EQ(spray.accumulator, NativeFloat{});
        EXPECT_EQ(spray.steps, 0);
    }
}

TEST(SpraySchedule, FiresOnItsTiersSteps) {
    const struct {
        std::uint8_t tier;
        std::vector<std::uint16_t> fires;
    } cases[] = {
        {1, {0, 4, 8, 12, 16, 20, 24, 28}},
        {2, {0, 4, 8, 12, 14, 16, 18, 20, 24, 28}},
        {3, {0, 4, 8, 10, 12, 14, 15, 16, 18, 20, 24, 28}},
        {0, {0, 4, 8, 12, 16, 17, 18, 19, 20, 21, 22, 23, 24, 28}},
        {4, {0, 4, 8, 12, 16, 17, 18, 19, 20, 21, 22, 23, 24, 28}},
    };
    // Steps 0, 4, 8 and so on up to 28 fire for all five tiers. Tier 2 adds 14 and 18, tier 3 adds
    // 10, 14, 15 and 18, and tier 4 fires on each step from 16 to 24. Tier 0 shares the list of
    // tier 4 instead of ending the spray as in SprayRate.
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.tier});
        SpraySchedule spray{.tier = c.tier};
        std::vector<std::uint16_t> fires;
        for (std::uint16_t step = 0; step < 32; ++step)
            if (spray_schedule_step(spray)) fires.push_back(step);
        EXPECT_EQ(fires, c.fires);
        EXPECT_EQ(spray.fired, c.fires.size());
        EXPECT_EQ(spray.finished, 0);
        EXPECT_FALSE(spray_schedule_step(spray));
        EXPECT_EQ(spray.finished, 1);
    }
}

TEST(TieredSprayParams, GivesTheTiersValuesAndNoneOutsideThem) {
    EXPECT_EQ(tiered_spray_params(1), (std::array{angle16_to_radians(2048), f(2.5f), f(13.5f), f(150)}));
    // 2048 of the 65,536 units are a 32nd of a turn, which is pi / 16.
    EXPECT_NEAR(spray_host((*tiered_spray_params(1))[0]), std::numbers::pi / 16, 1e-6);
    EXPECT_EQ(tiered_spray_params(4), (std::array{angle16_to_radians(2432), f(5.75f), f(18.0f), f(350)}));
    EXPECT_EQ(tiered_spray_params(0), std::nullopt);
    EXPECT_EQ(tiered_spray_params(5), std::nullopt);
}

TEST(GroundParticleVelocity, ScalesBackwardByTheRandomFactorAndTurns) {
    const struct {
        std::int32_t random;
        float factor;
    } cases[] = {{7, 8}, {10, 10}, {0, 10}, {4, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.random);
        const NativeVec4 v = ground_particle_velocity(f(100), NativeFloat{}, c.random);
        // The four rows fit 10 - random mod 5, counted in tenths: 7 gives 8, so 100 x 0.0375 x 0.8
        // = 3 units backward along y.
        EXPECT_NEAR(spray_host(v[1]), -100 * 0.0375f * c.factor * 0.1f, 1e-4);
        EXPECT_EQ(v[0], NativeFloat{});
        EXPECT_EQ(v[3], support::ONE);
    }
    const NativeVec4 turned = ground_particle_velocity(f(100), angle16_to_radians(0x4000), 7);
    // A quarter turn moves the same 3 units from y to x; abs leaves the direction open.
    EXPECT_NEAR(std::abs(spray_host(turned[0])), 3.0f, 1e-4);
    EXPECT_NEAR(spray_host(turned[1]), 0.0f, 1e-4);
}

TEST(GroundClumpFrame, GrowsRisesTurnsAndFadesByTypeTierAndAge) {
    const struct {
        const char* name;
        std::uint8_t type, tier;
        std::uint16_t age;
        float scale, scale_z, rise, fade;
    } cases[] = {
        {"type 1 at 0", 1, 0, 0, 1.0f, 1.0f, 0, 0},
        {"type 1 grown", 1, 0, 30, 1.55f, 3.25f, 50, 1.0f},
        {"type 1 fading", 1, 0, 45, 1.55f + 15 * (0.55f / 30), 3.25f + 15 * (2.25f / 30), 50, 0.6f},
        {"type 1 gone", 1, 0, 61, 1.55f + 31 * (0.55f / 30), 3.25f + 31 * (2.25f / 30), 50, 0},
        {"type 2 tier 3 rising", 2, 3, 3, 1.0f + 3 * (5.1f / 30), 1.0f + 3 * (14.5f / 30), 15, 0.6f},
        {"type 6 tier 2", 6, 2, 35, 1.0f + 35 * (6.0f / 30), 1.0f + 35 * (1.8f / 30), 490, 1.0f},
        {"type 0 starts at a half and never rises", 0, 1, 0, 0.5f, 0.5f, 0, 0},
        {"type 0 grown", 0, 1, 30, 1.5f, 0.625f, 0, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ClumpFrame> frame = ground_clump_frame(c.type, c.tier, c.age, NativeFloat{});
        ASSERT_TRUE(frame);
        // Scales keep growing at the same rate after age 30, so type 1 reaches 1.55 + 15 x 0.55 /
        // 30 = 1.825 at age 45, although its rise stays at 50.
        EXPECT_NEAR(spray_host(frame->scale_x), c.scale, 1e-5);
        EXPECT_EQ(frame->scale_y, frame->scale_x);
        EXPECT_NEAR(spray_host(frame->scale_z), c.scale_z, 1e-5);
        EXPECT_NEAR(spray_host(frame->rise), c.rise, 1e-5);
        EXPECT_NEAR(spray_host(frame->fade), c.fade, 1e-6);
    }
}

TEST(GroundClumpFrame, TurnsThreeDegreesAStepWrappingAtHalfATurn) {
    // pi reads as 32,768 units, so a forward step from it passes 32,767 and wraps.
    const struct {
        std::uint8_t type;
        NativeFloat from;
        std::int32_t to;
    } cases[] = {{0, NativeFloat{}, 546},   {1, NativeFloat{}, 546},    {3, NativeFloat{}, 546},
                 {5, NativeFloat{}, 546},   {2, NativeFloat{}, -546},   {4, NativeFloat{}, -546},
                 {6, NativeFloat{}, -546},  {1, NATIVE_PI, -32768 + 546}, {2, NATIVE_PI, 32768 - 546}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int{c.type} << " to " << c.to);
        const std::optional<ClumpFrame> frame = ground_clump_frame(c.type, 0, 10, c.from);
        ASSERT_TRUE(frame);
        // Three degrees are 546.13 units, cut to 546. Types 2, 4 and 6 turn backward and the
        // others forward. 32,768 + 546 = 33,314 lies past 32,767, so 65,536 comes off and leaves
        // -32,222.
        EXPECT_EQ(frame->angle, angle16_to_radians(c.to));
    }
    // Fed back, the angle keeps turning by about 3 degrees a step.
    NativeFloat angle{};
    for (int i = 0; i < 10; ++i) angle = ground_clump_frame(1, 0, 10, angle)->angle;
    // Ten steps of 546 units fall just short of 30 degrees, and each pass converts between radians
    // and units, hence the wider tolerance.
    EXPECT_NEAR(spray_host(angle), 30 * std::numbers::pi / 180, 2e-3);
}

TEST(GroundClumpFrame, RefusesTypesAndTiersPastItsTables) {
    EXPECT_EQ(ground_clump_frame(7, 0, 0, NativeFloat{}), std::nullopt);
    EXPECT_EQ(ground_clump_frame(1, 4, 0, NativeFloat{}), std::nullopt);
    // Type 6 and tier 3 are the last ones accepted. Tiers count from 0 here, unlike the 1 to 4 of
    // tiered_spray_params.
    EXPECT_NE(ground_clump_frame(6, 3, 0, NativeFloat{}), std::nullopt);
}

}  // namespace
}  // namespace ostwend::data
