/*
 * Steps homing, bouncing, anchored and orbiting effect pieces one call at a time and pins the ages
 * at which their behaviour changes, with exact comparisons where the native arithmetic matters.
 * The step functions change the piece they are given and keep its age there, so calls must run in
 * order. A true result from homing_step means arrival, while its done field also covers a piece
 * that ran out of time. The fade, spawn point and scatter point keep no state and are checked
 * against tables and distances.
 */
#include "data/effect/pieces/homing_motion.hpp"

#include "data/native/native_angle.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ostwend::data {
namespace {

using support::f;

float homing_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

// The target lies 5000 units away along (0.6, 0.8, 0), a 3-4-5 triangle, so the expected x and y
// of a launch are simple fractions of the speed.
HomingPiece rising_piece(std::int16_t delay) {
    return HomingPiece{.position = {f(0), f(0), f(0)}, .target = {f(3000), f(4000), f(0)},
                       .velocity = {f(0), f(0), f(10)}, .speed = f(5), .delay = delay};
}

TEST(HomingStep, RisesUntilReleasedAfterItsDelayThenFlies) {
    HomingPiece p = rising_piece(0);
    EXPECT_FALSE(homing_step(p, true));  // delay 0 becomes -1: still rising
    EXPECT_FALSE(p.launched);
    EXPECT_EQ(p.delay, -1);
    EXPECT_EQ(p.position[2], f(10));
    EXPECT_FALSE(homing_step(p, true));
    // The first call found the delay at 0 and only lowered it; this one finds -1 with the release
    // flag set and launches. The speed grows from 5 to 15 before the move, so x becomes 9.
    EXPECT_TRUE(p.launched);
    // Launched towards the target at speed 15, then 25, ... per step.
    EXPECT_NEAR(homing_host(p.position[0]), 0.6f * 15, 1e-3);
    EXPECT_NEAR(homing_host(p.position[1]), 0.8f * 15, 1e-3);
    EXPECT_EQ(p.speed, f(15));
    // Starts at 2 for the two calls above, and the arriving call is not counted. Speeds of 15, 25,
    // 35 and so on cover 5 x n x n + 10 x n units in n steps, so 5000 units take about 31.
    int steps = 2;
    while (!homing_step(p, false)) ++steps;
    EXPECT_TRUE(p.done);
    EXPECT_LT(steps, 59);
    EXPECT_FALSE(homing_step(p, true));  // a done piece stays as it is
}

TEST(HomingStep, RisesSlowerFromAge7AndStopsAt20) {
    HomingPiece p = rising_piece(100);
    std::vector<float> heights;
    for (int i = 0; i < 22; ++i) {
        homing_step(p, false);
        heights.push_back(homing_host(p.position[2]));
    }
    EXPECT_FLOAT_EQ(heights[6], 70);
    // The step at age 7 still adds the full 10 and only then scales the velocity by 0.8, so the
    // slower rise of 8 first shows in the next height.
    EXPECT_FLOAT_EQ(heights[7], 80);  // the product lands after the add
    EXPECT_NEAR(heights[8], 88, 1e-4);
    EXPECT_EQ(heights[20], heights[19]);
    EXPECT_EQ(p.velocity, (NativeVec3{}));
}

TEST(HomingStep, EndsByAgeWhateverItsDistance) {
    HomingPiece rising = rising_piece(100);
    int steps = 0;
    while (!rising.done) {
        // Running out of time is not an arrival: the unlaunched piece returns false even on the
        // step that sets done.
        EXPECT_FALSE(homing_step(rising, false));
        ++steps;
    }
    EXPECT_EQ(steps, 62);  // done after the step at age 61
    HomingPiece far = rising_piece(-1);
    // Growing by 10 a step from 15, the speed covers only 18,600 units in 60 steps, so age alone
    // can end this flight.
    far.target = {f(1e7f), f(0), f(0)};
    int flown = 0;
    while (!homing_step(far, true)) ++flown;
    EXPECT_EQ(far.age, 60);  // arrives on the step at age 59
    EXPECT_EQ(flown, 59);
}

TEST(HomingFade, RisesHoldsAndFallsByAge) {
    const struct {
        std::uint16_t age;
        float fade;
    } cases[] = {{0, 0}, {1, 0}, {2, 0.05f}, {21, 1.0f}, {22, 1.0f}, {51, 1.0f}, {52, 0.9f}, {60, 0.1f}, {61, 0}, {90, 0}};
    // The rising rows fit (age - 1) / 20, so age 2 gives 1/20, and the falling ones (61 - age) /
    // 10, so age 52 gives 9/10. At 21 and 51 these reach exactly 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        EXPECT_FLOAT_EQ(homing_host(homing_fade(HomingPiece{.age = c.age})), c.fade);
    }
}

TEST(HomingSpawnPoint, ChoosesKindScaleAndYawByElement) {
    const NativeVec3 centre{f(1000), f(2000), f(300)};
    const std::int32_t r1 = (5 << 5) | (2 << 3);  // h = 0.1 x 8, m & 3 = 2
    const struct {
        std::uint32_t element;
        std::uint16_t kind;
        float scale;
    } cases[] = {{8, 104, 0.4f}, {16, 106, 3.2f}, {32, 109, 1.0f}, {64, 111, 0.4f}, {128, 112, 1.6f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const HomingSpawn s = homing_spawn_point(c.element, 9, centre, r1, 0x3F << 11);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_NEAR(homing_host(s.scale), c.scale, 1e-5);
        EXPECT_EQ(s.half_level, 4);
        // Radius 9 x 15 + 100 - 10 + (m & 0xFF0) mod 20 (16) round the centre, 50 up.
        const float dx = homing_host(s.position[0]) - 1000, dy = homing_host(s.position[1]) - 2000;
        const float dz = homing_host(s.position[2]) - 350;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 241, 1e-2);
        // 0x3800 is 7 x 2048 of the 65,536 units in a turn, or 78.75 degrees. For element 128
        // neither branch runs, so its yaw is left open.
        if (c.element == 32) EXPECT_EQ(s.yaw, angle16_to_radians(0x3800));
        else if (c.element != 128) {
            EXPECT_EQ(s.yaw, NativeFloat{});
        }
    }
    EXPECT_EQ(homing_spawn_point(32, 0, centre, 0x7FFFFFFF, 0).scale, support::ONE);
    EXPECT_DEATH(homing_spawn_point(4, 0, centre, 0, 0), "homing spawn element must be one of 8, 16, 32, 64 and 128");
}

TEST(BounceStep, DropsBouncesAndFades) {
    BounceMotion m;
    std::vector<float> alphas;
    std::vector<bool> done;
    // alphas[i] is the alpha after the step at age i. From 25 on the checked values follow (80 -
    // age) / 55, and done comes one step after the alpha reaches 0.
    for (int age = 0; age <= 82; ++age) {
        bounce_step(m);
        alphas.push_back(homing_host(m.alpha));
        done.push_back(m.done);
    }
    EXPECT_FLOAT_EQ(alphas[0], 0);
    EXPECT_FLOAT_EQ(alphas[3], 0.5f);
    EXPECT_FLOAT_EQ(alphas[7], 1.0f);
    EXPECT_FLOAT_EQ(alphas[24], 1.0f);
    EXPECT_FLOAT_EQ(alphas[25], 55.0f / 55);
    EXPECT_FLOAT_EQ(alphas[26], 54.0f / 55);
    EXPECT_FLOAT_EQ(alphas[79], 1.0f / 55);
    EXPECT_FLOAT_EQ(alphas[80], 0);
    EXPECT_FALSE(done[80]);
    EXPECT_TRUE(done[81]);
    EXPECT_EQ(m.velocity, f(-10));
}

TEST(AnchoredPieceStep, FollowsTurnsFallsAndLands) {
    const PieceAnchor anchor{1, {f(100), f(200)}, f(30)};
    AnchoredPiece plain{.kind = 8, .offset_x = f(5), .offset_y = f(-5), .height = f(2), .floor = f(0),
                        .phase = angle16_to_radians(-1024), .falling = true};
    EXPECT_FALSE(anchored_piece_step(plain, anchor));
    EXPECT_EQ(plain.phase, NativeFloat{});  // -1024 + 1024 is exactly 0
    // The position takes the height from before this step's fall of 3.2, so it still shows 2 while
    // the height field has already dropped to about -1.2.
    EXPECT_EQ(plain.position, (NativeVec3{f(105), f(195), f(2)}));
    EXPECT_EQ(plain.height, native_plus(f(2), f(-3.2f)));
    EXPECT_EQ(plain.actor_height, f(30));
    EXPECT_TRUE(anchored_piece_step(plain, {}));  // height below the floor: landed
    EXPECT_EQ(plain.age, 298);
    EXPECT_FALSE(plain.falling);
    EXPECT_EQ(plain.position[0], f(105));  // the anchor is kept when absent

    AnchoredPiece still{.kind = 128, .phase = f(1.0f)};
    anchored_piece_step(still, anchor);
    EXPECT_EQ(still.phase, f(1.0f));

    AnchoredPiece strike{.kind = 64, .floor = f(-7), .age = 20};
    // Kind 64 returns true once, at age 20, and is done one step later.
    EXPECT_TRUE(anchored_piece_step(strike, anchor));
    EXPECT_EQ(strike.position, (NativeVec3{NativeFloat{}, NativeFloat{}, f(-7)}));  // never follows its anchor
    EXPECT_FALSE(strike.done);
    EXPECT_FALSE(anchored_piece_step(strike, anchor));
    EXPECT_TRUE(strike.done);
    EXPECT_FALSE(anchored_piece_step(strike, anchor));
}

TEST(OrbitStep, CirclesTheCentreAndFadesOut) {
    OrbitPiece p{.carried_wide = 0x1122334455667788u, .carried = 99, .radius = f(100), .centre = {f(10), f(20), f(30), f(1)},
                 .fourth_step = f(0.5f), .angular_a = f(0.5f), .radius_step = f(0), .height_step = f(2),
                 .angular_b = f(0.2f), .frame_kind = 100, .tilt = 0x2000, .frame = 27};
    std::vector<OrbitSample> samples;
    for (int i = 0; i < 38; ++i) samples.push_back(orbit_step(p));
    EXPECT_TRUE(samples[36].valid);
    EXPECT_FALSE(samples[37].valid);
    EXPECT_TRUE(p.done);
    EXPECT_EQ(samples[0].alpha, NativeFloat{});
    EXPECT_FLOAT_EQ(homing_host(samples[3].alpha), 0.6f);
    // The fall fits (35 - i) / 10, which is 0.5 at sample 30 and would turn negative at 36 without
    // the limit at 0.
    EXPECT_FLOAT_EQ(homing_host(samples[30].alpha), 0.5f);
    EXPECT_EQ(samples[35].alpha, NativeFloat{});
    EXPECT_EQ(samples[36].alpha, NativeFloat{});  // not -0.1
    // A sample holds the frame from before the advance: 27 comes out first, then the wrap to 0 and
    // a step of 2.
    EXPECT_EQ((std::array{samples[0].frame, samples[1].frame, samples[2].frame}), (std::array<std::uint16_t, 3>{27, 0, 2}));
    EXPECT_EQ(samples[0].carried_wide, 0x1122334455667788u);
    EXPECT_EQ(samples[0].carried, 99u);
    EXPECT_EQ(samples[0].tilt, angle16_to_radians(0x2000));
    // 0.001 radians a step: about 6.5 units of angle.
    EXPECT_EQ(samples[0].yaw, native_negate(angle16_to_radians(p.total / 37)));
    const float x = homing_host(samples[10].position[0]) - 10, y = homing_host(samples[10].position[1]) - 20;
    EXPECT_NEAR(std::sqrt(x * x + y * y), 100, 1e-2);
    // Sample 10 has already had eleven height steps of 2, as a call moves the piece before
    // sampling it. The 1.5 below shows the same for the fourth component.
    EXPECT_EQ(samples[10].position[2], f(30 + 22));
    EXPECT_EQ(samples[0].position[3], f(1.5f));
}

TEST(ScatterPoint, LiesUpTo75UnitsFromTheCentre) {
    const NativeVec3 centre{f(100), f(-100), f(40)};
    for (const std::int32_t r : {0, 19 << 19, 0x12345678, 0x7FFFFFFF, 0x00FEDCBA}) {
        SCOPED_TRACE(r);
        const NativeVec4 p = scatter_point(centre, r);
        const float dx = homing_host(p[0]) - 100, dy = homing_host(p[1]) + 100, dz = homing_host(p[2]) - 40;
        // r >> 19 taken mod 20 shortens the radius by up to 19 percent: 19 << 19 gives 75 x 0.81 =
        // 60.75, while 0 gives the full 75.
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 75 * (100 - (r >> 19) % 20) / 100.0f, 1e-3);
        EXPECT_EQ(p[3], support::ONE);
    }
}

}  // namespace
}  // namespace ostwend::data
