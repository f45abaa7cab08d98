/*
 * Checks how a scatter child is thrown out from a centre and then driven step by step.
 * new_scatter_child turns a centre, a coordinate space and drawn numbers into a start, a target, a
 * velocity, a facing and a delay. The step functions then change the same ScatterChild in place
 * and return whether they are done. Its flags decide what a step does, so the tests clear some of
 * them by hand between calls. Many results are compared as exact float words, so reordered
 * arithmetic can fail a test.
 */
#include "data/effect/cinematic_steps/scatter_child.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace ostwend::data {
namespace {

NativeFloat scatter_t_f(float v) { return NativeFloat{std::bit_cast<std::uint32_t>(v)}; }
float scatter_t_host(NativeFloat v) { return std::bit_cast<float>(v.bits); }
NativeVec4 scatter_t_point(float x, float y, float z) {
    return {scatter_t_f(x), scatter_t_f(y), scatter_t_f(z), NATIVE_ONE};
}

TEST(ScatterChild, IsThrownFiftyToFiveHundredFiftyAndFacesBackToTheCentre) {
    const CoordinateSpace plain{};
    // Zero draws give the shortest throw, 50 along +x: 1000 + 50 = 1050. The target lies a further
    // 300 out and 300 up, at 1350 and 400.
    const ScatterChild near = new_scatter_child(3, 9, 7, scatter_t_point(1000, 2000, 100), plain, 0, 0, 0);
    EXPECT_EQ(near.position, (NativeVec4{scatter_t_f(1050), scatter_t_f(2000), scatter_t_f(100), scatter_t_f(2)}));
    EXPECT_EQ(near.start, near.position);
    EXPECT_EQ(near.target, (NativeVec4{scatter_t_f(1350), scatter_t_f(2000), scatter_t_f(400), scatter_t_f(2)}));
    // This word is one unit below the float nearest to 0.2, so the products below can differ in
    // the last bit from 300 / 5.
    const NativeFloat fifth{0x3E4CCCCCu};
    EXPECT_EQ(near.velocity, (NativeVec4{native_mul(scatter_t_f(300), fifth), NativeFloat{0},
                                         native_mul(scatter_t_f(300), fifth), NativeFloat{0}}));
    EXPECT_EQ(near.delay, 10);  // slot 7: the third group of three
    EXPECT_EQ(near.timer, 15);
    EXPECT_EQ(near.rotation[1], NativeFloat{0});
    EXPECT_NEAR(scatter_t_host(near.rotation[2]), -1.5707964f, 1e-6f);  // from +x back towards the centre
    EXPECT_EQ(near.scale, (NativeVec4{NativeFloat{0}, NativeFloat{0}, NativeFloat{0}, NATIVE_ONE}));
    EXPECT_EQ(near.element_index, 3);
    EXPECT_EQ(near.tag, 9);
    EXPECT_TRUE(near.ramping && near.growing && near.moving && !near.accelerating && !near.done);

    const ScatterChild far = new_scatter_child(0, 0, 0, scatter_t_point(0, 0, 0), plain, 0x7FFFFFFF, 0, 0);
    // The strict bound fails if the largest draw times 500 is rounded up to 500 instead of cut
    // toward zero.
    EXPECT_LT(scatter_t_host(far.position[0]), 550.0f);
    EXPECT_GT(scatter_t_host(far.position[0]), 549.99f);

    // Near the seam the throw's ends are placed next to the origin, not folded back onto the ring.
    const CoordinateSpace ring{COORDINATE_FIELD_RING, scatter_t_point(47000, 0, 0)};
    const ScatterChild seam = new_scatter_child(0, 0, 0, scatter_t_point(47990, 0, 0), ring, 0, 0, 0);
    // 47990 + 50 is kept as 48040; folded onto the ring it would be 40.
    EXPECT_EQ(seam.position[0], scatter_t_f(48040));
}

TEST(ScatterChild, TheMoveEndsOnlyWhenAllThreeAxesArrive) {
    ScatterChild child;
    child.target = scatter_t_point(10, 10, 10);
    child.start = child.position = scatter_t_point(0, 0, 0);
    child.velocity = {scatter_t_f(10), scatter_t_f(10), scatter_t_f(5), NativeFloat{0}};
    // x and y arrive in this step while z is only at 5, so the move goes on; the next step must
    // hold x and y at 10.
    EXPECT_FALSE(scatter_move_step(child));
    EXPECT_TRUE(child.moving);
    EXPECT_EQ(child.position, scatter_t_point(10, 10, 5));
    EXPECT_TRUE(scatter_move_step(child));
    EXPECT_FALSE(child.moving);
    EXPECT_EQ(child.position, scatter_t_point(10, 10, 10));

    // A retarget over ten steps moves a tenth of the way a step; doubling the speed takes fifteen steps or,
    // with the truncated fifteenth, one more.
    scatter_retarget(child, scatter_t_point(110, 10, 10), scatter_t_f(10));
    EXPECT_TRUE(child.moving);
    EXPECT_NEAR(scatter_t_host(child.velocity[0]), 10.0f, 1e-5f);
    child.moving = false;
    scatter_double_speed(child);
    // Read after scatter_double_speed returns, so the call itself must leave the velocity alone
    // and the later steps must raise it.
    const NativeFloat doubled = native_mul(child.velocity[0], NATIVE_TWO);
    int steps = 0;
    // The cap of 40 ends the loop even if accelerating is never cleared.
    while (child.accelerating && steps < 40) {
        EXPECT_FALSE(scatter_move_step(child));
        ++steps;
    }
    EXPECT_GE(steps, 15);
    EXPECT_LE(steps, 16);
    EXPECT_EQ(child.velocity[0], doubled);
}

TEST(ScatterChild, RampAndGrowthAccelerate) {
    ScatterChild child;
    // Starts at 1 because the call that returns true skips the loop body but is still a step.
    int ramp_steps = 1;
    while (!scatter_ramp_step(child)) ++ramp_steps;
    EXPECT_EQ(ramp_steps, 12);
    EXPECT_EQ(child.ramp_value, NATIVE_ONE);
    EXPECT_TRUE(scatter_ramp_step(child));

    child.scale = {scatter_t_f(2.45f), scatter_t_f(1), scatter_t_f(1), NATIVE_ONE};
    child.growth_rates = {scatter_t_f(0.1f), scatter_t_f(0.1f), scatter_t_f(0.1f), NativeFloat{0}};
    EXPECT_FALSE(scatter_grow_step(child));
    // 2.45 plus a rate of 0.1 would pass 2.5, so the axis stops there; the others are still
    // growing.
    EXPECT_EQ(child.scale[0], scatter_t_f(2.5f));
    // The clamped axis's rate still rises.
    EXPECT_EQ(child.growth_rates[0], native_plus(scatter_t_f(0.1f), NativeFloat{0x3C23D70Au}));
    EXPECT_TRUE(child.growing);
    child.growing = false;
    EXPECT_TRUE(scatter_grow_step(child));
}

}  // namespace
}  // namespace ostwend::data
