/*
 * Checks three records that move a value toward a goal one step at a time: a moving position with
 * an optional ramp, a scale that shrinks to nothing, and a model that moves and fades in. Each
 * step function changes its record in place and answers whether the work is done. Movement reports
 * done on the step after it comes to rest, so callers see one more false answer than they might
 * expect. While a record moves, the w of its velocity or rate grows by one per step.
 */
#include "data/effect/cinematic_steps/motion_ramps.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace ostwend::data {
namespace {

using support::f;
using support::w;

TEST(MotionRamps, MotionRampHoldsRisingAxesAtTheTarget) {
    MotionRamp m;
    m.position = {f(0), f(0), f(0), f(0)};
    m.target = {f(10), f(10), f(10), f(1)};
    // The axes arrive at different times: z on step 1, x on step 2 and y on step 4, where 12 is
    // cut back to 10. Only then does the movement stop.
    m.velocity = {f(5), f(3), f(10), f(0)};
    m.moving = 1;
    std::vector<bool> results;
    std::vector<float> ys;
    for (int i = 0; i < 5; ++i) {
        results.push_back(motion_ramp_step(m));
        ys.push_back(std::bit_cast<float>(m.position[1].bits));
    }
    EXPECT_EQ(results, (std::vector<bool>{false, false, false, false, true})) << "true only once at rest";
    EXPECT_EQ(ys, (std::vector<float>{3, 6, 9, 10, 10}));
    // The old velocity w is added before it grows, so four moves give 0 + 0 + 1 + 2 + 3 = 6.
    EXPECT_EQ(m.position, (NativeVec4{f(10), f(10), f(10), f(6)})) << "w gathers the rising velocity w";
    EXPECT_EQ(m.velocity[3], f(4));

    // A move away below its target is never held: only reaching from below counts.
    MotionRamp away;
    away.target = {f(10), f(10), f(10), f(1)};
    away.velocity = {f(-3), f(-3), f(-3), f(0)};
    away.moving = 1;
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(motion_ramp_step(away));
    EXPECT_EQ(away.position[0], f(-30));
    EXPECT_EQ(away.moving, 1);

    // A running ramp keeps the answer false until it stops.
    MotionRamp ramped;
    ramped.ramp = Ramp{f(0), f(0), f(1), f(0.5f), 1};
    EXPECT_FALSE(motion_ramp_step(ramped));
    EXPECT_FALSE(motion_ramp_step(ramped)) << "1.0 has not passed 1.0";
    // The third step would reach 1.5, so the value is set to 1.0. Unlike a movement, a ramp lets
    // the answer be true on the very step that stops it.
    EXPECT_TRUE(motion_ramp_step(ramped));
    EXPECT_EQ(ramped.ramp.value, f(1));
    Ramp burst{f(1), f(1), f(0), f(-0.5f), 1};
    EXPECT_FALSE(ramp_step_burst(burst));
}

TEST(MotionRamps, PulseShrinksToNothingThenIsDone) {
    PulseScale p;
    p.scale = {f(2), f(7), f(7), f(1)};
    EXPECT_FALSE(pulse_scale_step(p));
    // The first step only sets up: the rate becomes minus an eighth of the x scale, −2 / 8 =
    // −0.25, and nothing shrinks yet.
    EXPECT_EQ(p.rate[0], f(-0.25f));
    // The x scale is copied over y and z, which replaces their 7.
    EXPECT_EQ(p.scale, (NativeVec4{f(2), f(2), f(2), f(1)}));
    EXPECT_EQ(p.ramp_value, f(1));
    EXPECT_EQ(p.ramp_speed, f(-0.125f));
    std::vector<float> xs;
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(pulse_scale_step(p)) << i;
        xs.push_back(std::bit_cast<float>(p.scale[0].bits));
    }
    EXPECT_EQ(xs, (std::vector<float>{1.75f, 1.5f, 1.25f, 1, 0.75f, 0.5f, 0.25f, 0}));
    EXPECT_EQ(p.moving, 0);
    EXPECT_EQ(p.ramp_value, f(0)) << "the ramp fell with the scale";
    EXPECT_TRUE(pulse_scale_step(p)) << "done on the step after the scale arrived";
    EXPECT_EQ(p.rate[3], f(8));

    // The counter reaches 60 before it starts over: 59, 60, 0.
    PulseScale counter;
    counter.counter = 59;
    counter.started = 1;
    (void)pulse_scale_step(counter);
    EXPECT_EQ(counter.counter, 60u);
    (void)pulse_scale_step(counter);
    EXPECT_EQ(counter.counter, 0u);

    PulseScale tiny;
    tiny.scale = {w(0x01800000u), f(0), f(0), f(1)};  // exponent 3: an eighth of it is nothing
    (void)pulse_scale_step(tiny);
    // The zero carries a sign because the quotient is negated.
    EXPECT_EQ(tiny.rate[0], w(0x80000000u));
}

TEST(MotionRamps, MoveFadeMovesAndFadesIn) {
    MoveFade m = move_fade_new(77, "CMP_x203a", {f(0), f(0), f(0), f(1)}, {f(15), f(30), f(-15), f(1)}, f(15), f(4));
    EXPECT_EQ(m.head, 77u);
    EXPECT_EQ(m.model_name, "CMP_x203a");
    // The velocity is the distance divided by the number of steps: 15 / 15, 30 / 15 and −15 / 15.
    EXPECT_EQ(m.velocity, (NativeVec4{f(1), f(2), f(-1), f(0)}));
    EXPECT_EQ(m.fade_speed, f(0.25f));
    int moves = 0;
    while (!move_fade_move_step(m) && moves < 40) ++moves;
    // The loop counts false answers, so the position arrives on the fifteenth call and the
    // sixteenth reports it.
    EXPECT_EQ(moves, 15);
    EXPECT_EQ((NativeVec3{m.position[0], m.position[1], m.position[2]}), (NativeVec3{f(15), f(30), f(-15)}));
    EXPECT_EQ(m.velocity[3], f(15)) << "the acceleration's w adds up";
    std::vector<bool> fades;
    for (int i = 0; i < 6; ++i) fades.push_back(move_fade_fade_step(m));
    // The fourth step reaches 4 × 0.25 = 1.0 and still answers false.
    EXPECT_EQ(fades, (std::vector<bool>{false, false, false, false, true, true}));
    EXPECT_EQ(m.fade, f(1));

    // The step count is a denormal, which counts as zero, so the speed is a division by zero and
    // gives a finite-looking limit word.
    const MoveFade stuck = move_fade_new(0, "", {}, {f(1), f(0), f(0), f(1)}, w(0x00000001u), f(8));
    EXPECT_EQ(stuck.velocity[0], w(0x7FFFFFFFu)) << "no steps: the signed largest speed";
}

}  // namespace
}  // namespace ostwend::data
