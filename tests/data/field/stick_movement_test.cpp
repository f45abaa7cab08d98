/*
 * Checks how stick_movement_intent turns a stick reading into movement, from magnitude through
 * speed and step length to heading and velocity. Input arrives as a StickInput plus the flags and
 * states already set in the MovementIntent, and the same intent receives the results. StickLock
 * carries what must last from one step to the next, so tests of single steps start with a fresh
 * one, while the hold-off and steady-hold tests keep one lock across calls and renew only the
 * intent.
 */
#include "data/field/stick_movement.hpp"

#include <gtest/gtest.h>

#include "support/native_words.hpp"

namespace ostwend::data {
namespace {

using support::f;

// Reinterprets the stored word instead of converting it: bits 0x3F800000 come back as 1.0f.
float stick_test_value(NativeFloat x) { return std::bit_cast<float>(x.bits); }

// The step function reads flags as well as writing them, so a reused intent would feed one step's
// flags into the next.
MovementIntent stick_test_intent() {
    return MovementIntent{.step_scale = f(1.0f), .run_scale = f(27.5f)};
}

TEST(StickMovementIntent, MagnitudeToSpeedAndFlags) {
    struct Case {
        std::uint8_t magnitude;
        std::uint8_t stick_value;
        float speed;
        std::uint16_t flags;
    };
    // Walking divides by 140, so 200 would give about 1.43 and meets the cap; running divides by
    // 255, so 231 gives about 0.906, a lower speed than a fast walk.
    const Case cases[] = {
        {0, 0, 0.0f, 0},
        {63, 0, 0.0f, 0},                                     // dead zone
        {64, 32, 32.0f / 140.0f, STICK_MOVING},               // 64 maps to 32
        {127, 126, 126.0f / 140.0f, STICK_MOVING},            // 127 to 126
        {128, 128, 128.0f / 140.0f, STICK_MOVING},            // 128 stays
        {200, 200, 1.3f, STICK_MOVING},                       // walking speed capped at 1.3
        {231, 231, 231.0f / 255.0f, STICK_MOVING | STICK_RUNNING},
    };
    for (const Case& c : cases) {
        StickLock lock;
        MovementIntent intent = stick_test_intent();
        stick_movement_intent(lock, {.direction = f(0.0f), .view_angle = f(0.0f), .magnitude = c.magnitude}, intent);
        EXPECT_EQ(intent.stick_value, c.stick_value) << int{c.magnitude};
        EXPECT_NEAR(stick_test_value(intent.speed), c.speed, 1e-5f) << int{c.magnitude};
        EXPECT_EQ(intent.flags, c.flags) << int{c.magnitude};
    }
}

TEST(StickMovementIntent, WalkAndRunStepLengths) {
    StickLock lock;
    MovementIntent intent = stick_test_intent();
    // Stick straight ahead (pi) with the camera at yaw 0 heads along 0: the velocity is (0, -H).
    const NativeFloat pi{0x40490FDBu};
    // Running speed is 255 / 255 = 1.0, and run_scale turns that into a step of 27.5.
    stick_movement_intent(lock, {.direction = pi, .view_angle = f(0.0f), .magnitude = 255}, intent);
    EXPECT_NEAR(stick_test_value(intent.step_length), 27.5f, 1e-3f);
    EXPECT_NEAR(stick_test_value(intent.velocity_y), -27.5f, 1e-3f);
    EXPECT_NEAR(stick_test_value(intent.velocity_x), 0.0f, 0.01f);  // within one angle unit
    EXPECT_NEAR(stick_test_value(intent.heading), 0.0f, 1e-3f);

    lock = {};
    intent = stick_test_intent();
    stick_movement_intent(lock, {.direction = pi, .view_angle = f(0.0f), .magnitude = 200}, intent);
    // 200 walks at the capped speed of 1.3, so the step is 1.3 * 3.1 = 4.03 and run_scale plays no
    // part.
    EXPECT_NEAR(stick_test_value(intent.step_length), 1.3f * 3.1f, 1e-4f);
}

TEST(StickMovementIntent, HoldOffSwallowsTheFirstTwoSteps) {
    StickLock lock;
    std::uint8_t moved[4]{};
    for (auto& m : moved) {
        MovementIntent intent = stick_test_intent();
        stick_movement_intent(lock, {.direction = f(0.0f), .view_angle = f(0.0f), .magnitude = 200, .hold_off = 1},
                              intent);
        m = intent.stick_value;
    }
    EXPECT_EQ(moved[0], 0);
    EXPECT_EQ(moved[1], 0);
    EXPECT_EQ(moved[2], 200);
    // ramp goes on counting after the swallowed steps: four calls leave it at 4.
    EXPECT_EQ(lock.ramp, 4);
}

TEST(StickMovementIntent, BlockedStatesOnlyRequantiseTheHeading) {
    struct Case {
        std::int16_t state;
        std::uint16_t sub_state;
        std::uint16_t flags;
        bool blocked;
    };
    const Case cases[] = {{2, 0, 0, true}, {0, 0, 1, true}, {0, 0, 4, true}, {1, 2, 0, true},
                          {1, 3, 0, false}, {0, 0, 2, false}};
    for (const Case& c : cases) {
        StickLock lock;
        MovementIntent intent = stick_test_intent();
        intent.motion_state = c.state;
        intent.motion_sub_state = c.sub_state;
        intent.flags = c.flags;
        intent.heading = f(0.123456f);
        stick_movement_intent(lock, {.direction = f(0.0f), .view_angle = f(0.0f), .magnitude = 200}, intent);
        // Magnitude 200 is well outside the dead zone, so a zero stick value here can only come
        // from the block.
        EXPECT_EQ(intent.stick_value == 0, c.blocked) << c.state;
        if (c.blocked) {
            // Compared with a tolerance because rounding to angle units and back may move the
            // heading slightly.
            EXPECT_NEAR(stick_test_value(intent.heading), 0.123456f, 1e-4f);
        }
    }
}

TEST(StickMovementIntent, SteadyHoldLocksAndAWideTurnReleases) {
    StickLock lock;
    const StickInput steady{.direction = f(0.5f), .view_angle = f(0.0f), .magnitude = 200};
    // The first step only notes the direction; the lock engages on the 60th steady step after it.
    for (int step = 0; step < 60; ++step) {
        MovementIntent intent = stick_test_intent();
        stick_movement_intent(lock, steady, intent);
    }
    EXPECT_EQ(lock.locked, 0);
    MovementIntent intent = stick_test_intent();
    stick_movement_intent(lock, steady, intent);
    EXPECT_EQ(lock.locked, 1);
    EXPECT_EQ(lock.locked_value, f(200.0f));

    // Letting go keeps moving at the locked value.
    intent = stick_test_intent();
    // The direction also jumps by 0.5 radians here, but at magnitude 0 that does not count as a
    // turn that releases the lock.
    stick_movement_intent(lock, {.direction = f(0.0f), .view_angle = f(0.0f), .magnitude = 0}, intent);
    EXPECT_EQ(intent.stick_value, 200);
    EXPECT_EQ(lock.locked, 1);

    // A turn of more than 999 units at a value above 100 releases it.
    intent = stick_test_intent();
    // From 0.5 to 2.0 is 1.5 radians, about 15,600 units at 65536 to a turn.
    stick_movement_intent(lock, {.direction = f(2.0f), .view_angle = f(0.0f), .magnitude = 200}, intent);
    EXPECT_EQ(lock.locked, 0);
    EXPECT_EQ(lock.locked_value, f(0.0f));
}

}  // namespace
}  // namespace ostwend::data
