/*
 * Follows breath particles step by step and checks their phase, age, speed, size, intensity,
 * position and the puffs they give off. Hand-worked cases cover falling onto a floor, hitting
 * walls, flying with no ground near and wrapping round the terrain's edge. The last test then
 * steps random particles both singly and in batches and demands equal results. Many comparisons
 * are exact to the bit, so the expected values are computed with the same native operations in the
 * same order.
 */
#include "client/effects/motion/breath_step.hpp"

#include "data/effect/velocity_angles.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_trig.hpp"
#include "world/effect/ground_queries.hpp"

#include "support/ground_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace ostwend::client {
namespace {

using data::host_single;
using support::f;

constexpr std::uint32_t BREATH_FLOOR = 0x20000002u;  // the breath's ground
constexpr std::uint32_t BREATH_WALL = 0x00000002u;   // an obstacle only
// An arbitrary resource number, passed into the step so that it can be recognised on the puffs.
constexpr std::uint16_t PUFF = 77;

// A wall across x = at from y -500..500 and z -500..500, its front facing -x.
support::HitGroup breath_wall(float at, std::uint32_t attribute) {
    // The order of the corners decides which way the wall faces. In the first triangle the edges
    // (0, 0, 1000) and (0, 1000, 0) have a cross product along -x; swapping two corners would turn
    // that triangle round.
    return support::hit_scene_group(attribute, {{{{at, -500, -500}, {at, -500, 500}, {at, 500, -500}}},
                                                {{{at, 500, -500}, {at, -500, 500}, {at, 500, 500}}}});
}

// The heading is stored as angles, and the speed goes into the first velocity component alone,
// which is the motion along that heading. A spread of 0.5 means no sideways lean on the first
// step, which keeps the expected distances simple. Phase and age keep their defaults, a flying
// particle of age 0.
BreathParticle breath_particle(float x, float y, float z, data::NativeVec3 heading, float speed) {
    return {.position = {f(x), f(y), f(z)},
            .angles = data::velocity_angles(heading),
            .velocity = {f(speed), f(0.0f), f(0.0f)},
            .size = f(1.0f),
            .intensity = f(0.0f),
            .spread = f(0.5f),
            .life = 48};
}

const data::NativeVec3 DOWN{f(0.0f), f(0.0f), f(-1.0f)};
const data::NativeVec3 FORWARD{f(1.0f), f(0.0f), f(0.0f)};

// The state expected after one step, along with whether that step gave off a puff.
struct BreathRow {
    std::uint16_t phase, age;
    std::uint8_t grounded, hit;
    bool puff;
};

void expect_breath_row(const BreathParticle& p, bool puffed, const BreathRow& row) {
    EXPECT_EQ(p.phase, row.phase);
    EXPECT_EQ(p.age, row.age);
    EXPECT_EQ(p.grounded, row.grounded);
    EXPECT_EQ(p.hit, row.hit);
    EXPECT_EQ(puffed, row.puff);
}

TEST(BreathStep, FallsOntoTheFloorAndPuffsAtOddAgesBelowSeven) {
    world::CollisionWorld world = support::ground_world({{support::ground_floor(-1000, -1000, 1000, 1000, 0, BREATH_FLOOR)}});
    const world::GroundScene ground{&world, nullptr};
    const BreathKindParams& kind = breath_kind_params(0);
    // From a height of 40 the steps lead to about 30.3, 20.9 and 11.8. The margin of 1.16 x 15 =
    // 17.4 is first passed on the third step.
    BreathParticle p = breath_particle(0, 0, 40, DOWN, 10.0f);
    std::vector<BreathPuff> puffs;
    // Down 9.7, 9.41, 9.13: the third step ends below the floor's puff margin (1.16 x 15) and settles there.
    const BreathRow rows[] = {
        {1, 1, 0, 0, false}, {1, 2, 0, 0, false}, {2, 0, 1, 0, false}, {2, 1, 1, 0, true},
        {2, 2, 1, 0, false}, {2, 3, 1, 0, true},  {2, 4, 1, 0, false}, {2, 5, 1, 0, true},
        {2, 6, 1, 0, false}, {2, 7, 1, 0, false}, {2, 8, 1, 0, false}, {2, 9, 1, 0, false},
    };
    // Settling sets the age back to 0, which is why the third row shows phase 2 with age 0. Puffs
    // then come at ages 1, 3 and 5, while age 7 is already too late.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        // Copied before the step because the puff and the resting height both use the position and
        // size from before it.
        const BreathParticle before = p;
        const std::size_t count = puffs.size();
        const bool puffed = step_breath_particle(p, kind, ground, puffs, PUFF);
        expect_breath_row(p, puffed, rows[i]);
        // The return value and the list must agree: a step that reports a puff adds exactly one,
        // and any other adds none.
        ASSERT_EQ(puffs.size(), count + (puffed ? 1 : 0));
        if (p.grounded != 0) {
            // Settled on the floor lifted by the size before this step's growth.
            EXPECT_NEAR(host_single(p.position[2]), host_single(before.size) * 15.0, 1e-3);
        }
        if (puffed) {
            const BreathPuff& puff = puffs.back();
            EXPECT_EQ(puff.resource, PUFF);
            EXPECT_EQ(puff.position, before.position);
            EXPECT_EQ(puff.size, before.size);  // spread 0.5: no lean, cos 0 = 1
        }
    }
}

TEST(BreathStep, AWallStopsTheForwardSpeedAndSettlesAFlyingParticle) {
    // Two walls, the far one first in the world: the nearer hit wins.
    world::CollisionWorld world = support::ground_world({{breath_wall(140, BREATH_WALL)}, {breath_wall(105, BREATH_WALL)}});
    const world::GroundScene ground{&world, nullptr};
    const BreathKindParams& kind = breath_kind_params(1);
    BreathParticle p = breath_particle(50, 0, 300, FORWARD, 100.0f);
    std::vector<BreathPuff> puffs;
    EXPECT_FALSE(step_breath_particle(p, kind, ground, puffs, PUFF));  // 50 -> 148 crosses both walls
    // The wall settles the particle with age 0 and sets the hit flag, while grounded stays 0
    // because there is no floor below.
    expect_breath_row(p, false, {2, 0, 0, 1, false});
    EXPECT_NEAR(host_single(p.position[0]), 105.0, 1e-3);
    EXPECT_EQ(p.position[2], f(300.0f));  // nothing underneath: the height stays
    // Phase 2 from age 0: the speed is 0 and the kind's acceleration times the age keeps it there.
    EXPECT_EQ(p.velocity[0], f(0.0f));
    // At age 1 the stopped particle puffs although it is not grounded; having hit something is
    // enough. It no longer moves, so the puff's half_move is zero.
    EXPECT_TRUE(step_breath_particle(p, kind, ground, puffs, PUFF));
    expect_breath_row(p, true, {2, 1, 0, 1, true});
    EXPECT_EQ(puffs.back().half_move, (data::NativeVec3{f(0.0f), f(0.0f), f(0.0f)}));

    // A settled particle that runs into a wall keeps its phase and age; only the speed and the flag change.
    BreathParticle settled = breath_particle(50, 0, 300, FORWARD, 100.0f);
    settled.phase = BREATH_SETTLED;
    settled.age = 4;
    step_breath_particle(settled, kind, ground, puffs, PUFF);
    expect_breath_row(settled, true, {2, 5, 0, 1, true});
    EXPECT_EQ(settled.velocity[0], f(0.0f));
}

TEST(BreathStep, GroundFarBelowNeitherGroundsNorPuffs) {
    world::CollisionWorld world = support::ground_world({{support::ground_floor(-1000, -1000, 1000, 1000, 0, BREATH_FLOOR)}});
    const world::GroundScene ground{&world, nullptr};
    BreathParticle p = breath_particle(0, 0, 200, FORWARD, 5.0f);
    std::vector<BreathPuff> puffs;
    // The floor lies 200 below a particle flying level, so ten steps pass without settling or
    // puffing.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(step_breath_particle(p, breath_kind_params(2), ground, puffs, PUFF));
    EXPECT_TRUE(puffs.empty());
    EXPECT_EQ(p.phase, BREATH_FLYING);
    EXPECT_EQ(p.position[2], f(200.0f));
    // The frame goes up by 4 a step and wraps at 16: ten steps make 40, and 40 mod 16 is 8.
    EXPECT_EQ(p.frame, 8);  // 0, 4, 8, 12, 0, ... ten times
    EXPECT_GT(host_single(p.position[0]), 40.0);
}

TEST(BreathStep, FirstStepLeansBySpreadAndLaterStepsDamp) {
    // With neither a collision world nor a terrain, only the particle's own motion and damping
    // act.
    const world::GroundScene ground{};
    const BreathKindParams& kind = breath_kind_params(0);
    const struct {
        const char* name;
        float spread;
        std::uint32_t lean;  // the first step's angle
    } cases[] = {
        {"spread 0: cos(-pi/4)", 0.0f, 0xBF490FDBu},
        {"spread 0.5: no lean", 0.5f, 0x00000000u},
        {"spread 1: cos(pi/4)", 1.0f, 0x3F490FDBu},
    };
    // The lean runs evenly from -pi/4 at spread 0 to pi/4 at spread 1. Its cosine scales the speed
    // on the first step only: spread 0 gives 10 x 0.7071 = 7.071, which damping brings to about
    // 6.859.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BreathParticle p = breath_particle(0, 0, 0, FORWARD, 10.0f);
        p.spread = f(c.spread);
        std::vector<BreathPuff> puffs;
        step_breath_particle(p, kind, ground, puffs, PUFF);
        const data::NativeFloat m = data::native_mul(f(10.0f), data::native_sin_cos(data::NativeFloat{c.lean}).cos);
        // Damping adds the speed times -0.03. Writing it as one product with 0.97 could round
        // differently and fail the exact comparison.
        const data::NativeFloat first = data::native_plus(m, data::native_mul(m, f(-0.03f)));
        EXPECT_EQ(p.velocity[0], first);
        step_breath_particle(p, kind, ground, puffs, PUFF);
        // The second step damps again but does not lean: without a lean the speed goes 10, 9.7,
        // 9.409.
        EXPECT_EQ(p.velocity[0], data::native_plus(first, data::native_mul(first, f(-0.03f))));
        EXPECT_TRUE(puffs.empty());
    }
}

TEST(BreathStep, IntensityRisesWhileFlyingThenFadesToAZeroThatStays) {
    const world::GroundScene ground{};
    BreathParticle p = breath_particle(0, 0, 0, FORWARD, 1.0f);
    std::vector<BreathPuff> puffs;
    step_breath_particle(p, breath_kind_params(3), ground, puffs, PUFF);
    // One flying step of kind 3 takes the intensity from 0 to 0.36 and the size from 1 to 1.14.
    EXPECT_EQ(p.intensity, f(0.36f));
    EXPECT_EQ(p.size, data::native_plus(f(1.0f), f(0.14f)));

    p.phase = BREATH_SETTLED;
    p.intensity = f(0.02f);
    // Starting at 30 shows that a settled particle's frame moves up to 31 and then stays there
    // instead of wrapping.
    p.frame = 30;
    int steps = 0;
    while (p.intensity != data::NATIVE_ZERO && steps < 100) {
        const data::NativeFloat before = p.intensity;
        step_breath_particle(p, breath_kind_params(3), ground, puffs, PUFF);
        // Each settled step pulls the intensity 2 percent of the way towards -0.5, and a result
        // below 0.01 becomes zero.
        const data::NativeFloat pulled =
            data::native_plus(before, data::native_mul(data::native_minus(f(-0.5f), before), f(0.02f)));
        EXPECT_EQ(p.intensity, data::native_less(pulled, f(0.01f)) ? data::NATIVE_ZERO : pulled);
        ++steps;
    }
    EXPECT_EQ(steps, 1);  // 0.02 - 0.0104 is below 0.01 at once
    EXPECT_EQ(p.frame, 31);
    // A further step must leave the zero alone; another pull towards -0.5 would make it negative.
    step_breath_particle(p, breath_kind_params(3), ground, puffs, PUFF);
    EXPECT_EQ(p.intensity, data::NATIVE_ZERO);
    EXPECT_EQ(p.frame, 31);
}

TEST(BreathStep, OtherPhasesMoveHitAndTurnWithoutUpdates) {
    world::CollisionWorld world = support::ground_world({{breath_wall(100, BREATH_WALL)}});
    const world::GroundScene ground{&world, nullptr};
    BreathParticle p = breath_particle(0, 0, 50, data::NativeVec3{f(1.0f), f(1.0f), f(0.0f)}, 20.0f);
    // Phase 3 is neither flying nor settled, so damping, growth, fading and frame changes are
    // skipped, while movement, age and wall hits still apply.
    p.phase = 3;
    p.frame = 5;
    p.intensity = f(0.5f);
    std::vector<BreathPuff> puffs;
    step_breath_particle(p, breath_kind_params(0), ground, puffs, PUFF);
    EXPECT_EQ(p.velocity[0], f(20.0f));
    EXPECT_EQ(p.size, f(1.0f));
    EXPECT_EQ(p.intensity, f(0.5f));
    EXPECT_EQ(p.frame, 5);
    // The undamped speed of 20 is the length of the move; the diagonal heading splits it into
    // about 14.14 each in x and y.
    EXPECT_NEAR(std::hypot(host_single(p.position[0]), host_single(p.position[1])), 20.0, 1e-3);
    for (int i = 1; i < 10; ++i) step_breath_particle(p, breath_kind_params(0), ground, puffs, PUFF);
    EXPECT_EQ(p.phase, 3);
    EXPECT_EQ(p.age, 10);
    // Seven steps reach x = 98.99 and the eighth would reach 113.1, so that is the one stopped at
    // 100.
    EXPECT_EQ(p.hit, BREATH_HIT);  // went through x = 100 on the eighth step
    EXPECT_EQ(p.velocity[0], f(0.0f));
    EXPECT_NEAR(host_single(p.position[0]), 100.0, 1e-3);
    EXPECT_EQ(p.size, f(1.0f));
    EXPECT_EQ(puffs.size(), 0u);  // past age 7 when it hit
}

TEST(BreathStep, ATerrainKeepsTheParticleOnTheFieldRing) {
    const data::LathrimFieldPlacement terrain = support::flat_terrain(0.0f);
    const world::GroundScene ground{nullptr, &terrain};
    BreathParticle p = breath_particle(47990, 100, 500, FORWARD, 30.0f);
    std::vector<BreathPuff> puffs;
    step_breath_particle(p, breath_kind_params(0), ground, puffs, PUFF);
    // Damping makes the step 30 x 0.97 = 29.1, which leads to 48019.1. The ring is 48000 long, so
    // the particle ends up at 19.1.
    EXPECT_NEAR(host_single(p.position[0]), 47990.0 + 29.1 - 48000.0, 1e-2);
    EXPECT_EQ(p.position[2], f(500.0f));
    // The heading is taken from the wrapped position: the move looks like a step back across the ring.
    EXPECT_EQ(p.angles, data::velocity_angles(data::native_sub_vec3(p.position, {f(47990.0f), f(100.0f), f(500.0f)})));
}

// A seeded particle at any stage: flying or settled or in another phase, grounded or hit, any age and kind,
// its angles, speeds and sizes now and then edge words (zeros of both signs, zero exponents, the turn's range
// edges, exponent 255).
struct BreathBatchDraw {
    // The seed and the order of the draws fix the whole series. Braced initialisers run from left
    // to right, so moving a field or adding a draw changes each particle made after it.
    std::mt19937 engine;
    std::uint32_t next(std::uint32_t n) { return static_cast<std::uint32_t>(engine()) % n; }
    // Three times in ten the given value is replaced by an edge word: a zero of either sign, a
    // word with a zero exponent, or one with an exponent from the short list. The random bits are
    // drawn even when they go unused.
    data::NativeFloat edge_or(float value) {
        const std::uint32_t bits = static_cast<std::uint32_t>(engine());
        switch (next(10)) {
            case 0: return data::NativeFloat{bits & data::NATIVE_SIGN_BIT};
            case 1: return data::NativeFloat{bits & 0x807FFFFFu};
            case 2: return data::NativeFloat{(bits & 0x807FFFFFu) | (std::array<std::uint32_t, 5>{1, 79, 80, 134, 255}[next(5)] << 23)};
            default: return f(value);
        }
    }
    float in(float low, float high) { return std::uniform_real_distribution<float>{low, high}(engine); }
    BreathParticle particle() {
        BreathParticle p{.position = {f(in(-400, 400)), f(in(-400, 400)), f(in(-30, 120))},
                         .angles = {edge_or(in(-3.2f, 3.2f)), edge_or(in(-3.2f, 3.2f)), edge_or(in(-3.2f, 3.2f))},
                         .velocity = {edge_or(in(-5, 60)), edge_or(in(-20, 20)), edge_or(in(-20, 20))},
                         .size = edge_or(in(0, 3)),
                         .intensity = edge_or(in(-1, 1)),
                         .spread = edge_or(in(0, 1)),
                         .life = static_cast<std::uint16_t>(next(60))};
        // Flying is listed twice, so about half the particles fly and the rest are split between
        // settled and phase 3.
        p.phase = static_cast<std::uint16_t>(std::array<std::uint16_t, 4>{BREATH_FLYING, BREATH_FLYING, BREATH_SETTLED, 3}[next(4)]);
        // A quarter are set to age 0 outright and the others range from 0 to 11, which covers the
        // first-step lean and both sides of the age limit for puffs.
        p.age = static_cast<std::uint16_t>(next(4) == 0 ? 0 : next(12));
        p.frame = static_cast<std::uint16_t>(next(32));
        p.grounded = static_cast<std::uint8_t>(next(4) == 0 ? 1 : 0);
        p.hit = static_cast<std::uint8_t>(next(4) == 0 ? BREATH_HIT : BREATH_LIVE);
        return p;
    }
};

// The batch step against one particle at a time over several frames, on a floor with a wall either side, on a
// generated terrain and with no ground: every particle word and every puff the same, in the same order.
TEST(BreathStep, ABatchStepGivesWhatOneParticleAtATimeGives) {
    world::CollisionWorld world = support::ground_world({{support::ground_floor(-1000, -1000, 1000, 1000, 0, BREATH_FLOOR)},
                                                         {breath_wall(250, BREATH_WALL)},
                                                         {breath_wall(-250, BREATH_FLOOR)}});
    const data::LathrimFieldPlacement terrain = support::flat_terrain(10.0f);
    const struct {
        const char* name;
        world::GroundScene ground;
    } scenes[] = {{"floor and walls", {&world, nullptr}}, {"terrain", {nullptr, &terrain}}, {"no ground", {}}};
    BreathBatchDraw draw{std::mt19937{9393}};
    for (const auto& scene : scenes) {
        // The sizes include a single particle and those just below, at and above 32, plus larger
        // ones with and without a remainder over 32.
        for (const std::size_t size : {1u, 7u, 31u, 32u, 33u, 64u, 97u}) {
            SCOPED_TRACE(testing::Message() << scene.name << ", " << size << " particles");
            std::vector<BreathParticle> alone(size);
            for (BreathParticle& p : alone) p = draw.particle();
            // Copied before any step, so both sides start from the same particles.
            std::vector<BreathParticle> batch = alone;
            std::vector<std::uint64_t> kinds(size);
            for (std::uint64_t& k : kinds) k = draw.next(BREATH_KINDS);
            std::vector<BreathStepSlot> slots;
            // The slots point into batch, so that vector must not grow or shrink while they are in
            // use.
            for (std::size_t i = 0; i < size; ++i) slots.push_back({&batch[i], &breath_kind_params(kinds[i])});
            // Both lists grow over all ten frames and are compared whole, so a puff that is
            // missing, extra or out of order shows up.
            std::vector<BreathPuff> alone_puffs, batch_puffs;
            for (int frame = 0; frame < 10; ++frame) {
                SCOPED_TRACE(frame);
                std::size_t puffed = 0;
                for (std::size_t i = 0; i < size; ++i)
                    puffed += step_breath_particle(alone[i], breath_kind_params(kinds[i]), scene.ground, alone_puffs, PUFF) ? 1 : 0;
                EXPECT_EQ(step_breath_particles(slots, scene.ground, batch_puffs, PUFF), puffed);
                // Stops at the first difference, because later frames would only carry the same
                // error on.
                for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(batch[i], alone[i]) << "particle " << i;
                ASSERT_EQ(batch_puffs, alone_puffs);
            }
        }
    }
}

}  // namespace
}  // namespace ostwend::client
