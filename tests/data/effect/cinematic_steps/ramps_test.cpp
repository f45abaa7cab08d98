#include "data/effect/cinematic_steps/ramps.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::data {
namespace {

constexpr NativeFloat RAMPS_T_ZERO{0};
constexpr NativeFloat RAMPS_T_ONE{0x3F800000u};

TEST(RampStep, StopsExactlyAtTheEndOncePassed) {
    // Falling 1.0 → 0.0 by −0.0666667: fifteen steps, the last one set to the end.
    Ramp falling{RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ZERO, NativeFloat{0xBD88888Du}, 1};
    int steps = 0;
    while (!ramp_step(falling)) ++steps;
    EXPECT_EQ(steps + 1, 15);
    EXPECT_EQ(falling.value, RAMPS_T_ZERO);
    EXPECT_EQ(falling.active, 0);

    // A flat ramp passes only when the value exceeds its end; reaching it is not enough.
    Ramp flat{NativeFloat{0x3F000000u}, RAMPS_T_ONE, RAMPS_T_ONE, NativeFloat{0x3E800000u}, 1};  // 0.5 by 0.25
    EXPECT_FALSE(ramp_step(flat));
    EXPECT_FALSE(ramp_step(flat));
    EXPECT_EQ(flat.value, RAMPS_T_ONE);
    EXPECT_TRUE(ramp_step(flat));
    EXPECT_EQ(flat.value, RAMPS_T_ONE);

    Ramp idle{NativeFloat{0x40000000u}, RAMPS_T_ZERO, RAMPS_T_ONE, RAMPS_T_ONE, 0};
    EXPECT_TRUE(ramp_step(idle));
    EXPECT_EQ(idle.value, NativeFloat{0x40000000u});
}

TEST(RampReached, TakesTheDirectionFromTheSpeedInclusively) {
    const struct {
        std::uint32_t value, speed, target;
        bool reached;
    } cases[] = {
        {0x40000000u, 0x3F800000u, 0x40000000u, true},   // rising, equal
        {0x3FFFFFFFu, 0x3F800000u, 0x40000000u, false},  // rising, just short
        {0x40000000u, 0xBF800000u, 0x40000000u, true},   // falling, equal
        {0x40000001u, 0xBF800000u, 0x40000000u, false},  // falling, just above
        {0x3F800000u, 0x00000000u, 0x40000000u, true},   // no speed reads as falling
        {0x00000001u, 0x00400000u, 0x80000000u, true},   // a denormal speed is no speed; denormals are zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(ramp_reached(NativeFloat{c.value}, NativeFloat{c.speed}, NativeFloat{c.target}), c.reached)
            << std::hex << c.value << " " << c.speed << " " << c.target;
}

TEST(LimitMoveStep, HoldsEachAxisAtTheLimitAndStopsWhenAllAre) {
    const NativeFloat four_and_half{0x40900000u};
    const NativeFloat five{0x40A00000u};
    LimitMove grow{{four_and_half, four_and_half, NativeFloat{0x40000000u}, RAMPS_T_ONE},
                   {RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ZERO}, five, 1};
    const NativeVec4 before = grow.position;
    EXPECT_EQ(limit_move_step(grow), before);
    EXPECT_EQ(grow.position, (NativeVec4{five, five, NativeFloat{0x40400000u}, RAMPS_T_ONE}));
    EXPECT_EQ(grow.moving, 1);  // z is still below the limit
    EXPECT_EQ(grow.velocity[3], RAMPS_T_ONE);
    limit_move_step(grow);
    limit_move_step(grow);
    // w is not held and its step grows by one each step: 1 + 0 + 1 + 2.
    EXPECT_EQ(grow.position, (NativeVec4{five, five, five, NativeFloat{0x40800000u}}));
    EXPECT_EQ(grow.moving, 0);
    const LimitMove rested = grow;
    EXPECT_EQ(limit_move_step(grow), rested.position);
    EXPECT_EQ(grow, rested);
}

TEST(ScaleAlphaStep, AnswersTheValuesOfBeforeTheStep) {
    ScaleAlpha marker;
    marker.position = {RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ONE};
    marker.scale = {NativeFloat{0x409CCCCDu}, NativeFloat{0x409CCCCDu}, NativeFloat{0x409CCCCDu}, RAMPS_T_ONE};  // 4.9
    marker.scale_speed = NativeFloat{0x3F000000u};
    marker.scale_target = NativeFloat{0x40A00000u};
    marker.alpha = RAMPS_T_ONE;
    marker.alpha_speed = NativeFloat{0xBF000000u};  // −0.5 toward 0
    marker.alpha_target = RAMPS_T_ZERO;

    const auto first = scale_alpha_step(marker);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->scale[0], NativeFloat{0x409CCCCDu});
    EXPECT_EQ(first->alpha, RAMPS_T_ONE);
    EXPECT_EQ(marker.scale, (NativeVec4{NativeFloat{0x40A00000u}, NativeFloat{0x40A00000u}, NativeFloat{0x40A00000u},
                                        RAMPS_T_ONE}));
    EXPECT_EQ(marker.scale_speed, RAMPS_T_ZERO);
    EXPECT_EQ(marker.scale_count, 1u);
    EXPECT_EQ(marker.alpha, NativeFloat{0x3F000000u});
    EXPECT_EQ(marker.alpha_count, 0u);

    const auto second = scale_alpha_step(marker);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->scale[0], NativeFloat{0x40A00000u});
    EXPECT_EQ(marker.alpha, RAMPS_T_ZERO);
    EXPECT_EQ(marker.alpha_count, 1u);
    EXPECT_EQ(marker.scale_count, 1u);  // a stopped ramp counts no more

    marker.ended = 1;
    const ScaleAlpha ended = marker;
    EXPECT_FALSE(scale_alpha_step(marker));
    EXPECT_EQ(marker, ended);
}


TEST(GrowFadeStep, GrowsOrShrinksAndAnswersRestOnlyWhenStill) {
    const NativeFloat four_half{0x40900000u};
    const NativeFloat five{0x40A00000u};
    struct Case {
        const char* name;
        GrowFade record;
        std::vector<bool> results;  // per step
        NativeVec4 scale;           // after the steps
        NativeFloat fade;
    };
    const std::vector<Case> cases{
        // Growing with rate 1.0 from 4.5 holds at 5.0 on the first step; rest follows on the next.
        {"grow to the limit",
         {{four_half, four_half, four_half, RAMPS_T_ONE}, {RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ZERO},
          RAMPS_T_ZERO, 1, 0, 0},
         {false, true},
         {five, five, five, RAMPS_T_ONE},
         RAMPS_T_ZERO},
        // Fading in by a fifteenth: 0.99999994 after fifteen steps, held at 1.0 and complete on the sixteenth.
        {"fade in", {{}, {}, RAMPS_T_ZERO, 0, 1, 0},
         {false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, true,
          true},
         {},
         RAMPS_T_ONE},
        // Shrinking: x, y and z held at 0 from above, the fade down by a tenth to below 0.
        {"shrink",
         {{NATIVE_HALF, RAMPS_T_ONE, NATIVE_HALF, RAMPS_T_ONE},
          {NativeFloat{0xBF000000u}, NativeFloat{0xBF000000u}, NativeFloat{0xBF000000u}, RAMPS_T_ZERO},
          NativeFloat{0x3E4CCCCDu}, 1, 1, 1},
         {false, false, true},
         {RAMPS_T_ZERO, RAMPS_T_ZERO, RAMPS_T_ZERO, NativeFloat{0x40000000u}},  // w gains the rate's rising w
         RAMPS_T_ZERO},
    };
    for (const Case& c : cases) {
        GrowFade record = c.record;
        std::vector<bool> results;
        for (std::size_t i = 0; i < c.results.size(); ++i) results.push_back(grow_fade_step(record));
        EXPECT_EQ(results, c.results) << c.name;
        EXPECT_EQ(record.scale, c.scale) << c.name;
        EXPECT_EQ(record.fade, c.fade) << c.name;
        EXPECT_EQ(record.growing, 0) << c.name;
        EXPECT_EQ(record.fading, 0) << c.name;
    }
}

}  // namespace
}  // namespace ostwend::data
