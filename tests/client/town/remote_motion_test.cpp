#include "client/town/remote_motion.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ostwend::client {
namespace {

constexpr double START_DELAY = 0.08 + 1.0 / 30.0;

/// Pushes a sample at each time, moving x by one unit per sample.
void push_at(RemoteMotion& motion, std::initializer_list<double> times) {
    for (const double now : times) {
        const float x = motion.samples.newest().x + 1.0f;
        push_remote_motion_sample(motion, now, x, 0.0f, 0.0f, 0.0f);
    }
}

TEST(RemoteMotion, DelayFollowsTheWidestRecentSpacing) {
    RemoteMotion even = new_remote_motion(100.0, 0, 0, 0, 0, false);
    push_at(even, {100.05, 100.10, 100.15, 100.20});
    for (const double interval : even.intervals) EXPECT_DOUBLE_EQ(interval, 0.08);
    EXPECT_DOUBLE_EQ(even.playback_delay, START_DELAY);

    // Slow samples raise the delay at once; faster ones lower it by a twentieth of the gap per sample, and the
    // slow spacing stays in the eight-interval window until it is overwritten.
    RemoteMotion slow = new_remote_motion(0.0, 0, 0, 0, 0, false);
    push_at(slow, {0.3});
    EXPECT_NEAR(slow.playback_delay, 0.3 + 1.0 / 30.0, 1e-12);
    double expected = slow.playback_delay;
    double now = 0.3;
    for (int i = 0; i < 7; ++i) {
        push_at(slow, {now += 0.05});
        expected = 0.95 * expected + 0.05 * (0.3 + 1.0 / 30.0);
        EXPECT_NEAR(slow.playback_delay, expected, 1e-12) << i;
    }
    for (int i = 0; i < 200; ++i) push_at(slow, {now += 0.05});
    EXPECT_GE(slow.playback_delay, START_DELAY);
    EXPECT_NEAR(slow.playback_delay, START_DELAY, 1e-4);
}

TEST(RemoteMotion, SpacingsAreClampedAndStaleOrLateSamplesHandled) {
    RemoteMotion motion = new_remote_motion(0.0, 0, 0, 0, 0, false);
    EXPECT_FLOAT_EQ(push_remote_motion_sample(motion, 0.7, 1, 0, 0, 0), 0.7f);
    EXPECT_DOUBLE_EQ(motion.intervals[0], 0.5);
    EXPECT_EQ(motion.samples.size(), 2u);

    // The same instant again, and an instant before the base, are ignored.
    EXPECT_EQ(push_remote_motion_sample(motion, 0.7, 9, 9, 9, 0), 0.0f);
    RemoteMotion early = new_remote_motion(10.0, 0, 0, 0, 0, false);
    EXPECT_EQ(push_remote_motion_sample(early, 5.0, 9, 9, 9, 0), 0.0f);
    EXPECT_EQ(motion.samples.size(), 2u);
    EXPECT_EQ(motion.interval_index, 1);

    // A gap over a second restarts from where the player is drawn, one delay back.
    sample_remote_motion(motion, 0.75);
    const RemoteMotionState drawn = motion.shown;
    EXPECT_FLOAT_EQ(push_remote_motion_sample(motion, 2.0, 50, 0, 0, 0), 1.3f);
    ASSERT_EQ(motion.samples.size(), 2u);
    EXPECT_DOUBLE_EQ(motion.samples[0].time, 2.0 - motion.playback_delay);
    EXPECT_EQ(motion.samples[0].x, drawn.x);
    EXPECT_DOUBLE_EQ(motion.playback_clock, 2.0 - motion.playback_delay);
    EXPECT_DOUBLE_EQ(motion.last_sample_time, 2.0);
    EXPECT_EQ(motion.samples[1], (RemoteMotionSample{.x = 50, .time = 2.0}));
}

TEST(RemoteMotion, QueueKeepsTheNewestSixteen) {
    RemoteMotion motion = new_remote_motion(0.0, 0, 0, 0, 0, false);
    for (int i = 1; i <= 16; ++i) push_remote_motion_sample(motion, 0.1 * i, static_cast<float>(i), 0, 0, 0);
    ASSERT_EQ(motion.samples.size(), 16u);
    EXPECT_EQ(motion.samples[0].x, 1.0f);
    EXPECT_EQ(motion.samples.newest().x, 16.0f);
}

TEST(RemoteMotion, PlaybackCatchesUpWithoutPassingTheDelayedTarget) {
    RemoteMotion motion = new_remote_motion(0.0, 0, 0, 0, 0, false);
    push_remote_motion_sample(motion, 0.1, 100, 0, 0, 0);
    const double delay = motion.playback_delay;

    // The clock runs at 1.1 times real time while behind the bound.
    sample_remote_motion(motion, 0.05);
    EXPECT_DOUBLE_EQ(motion.playback_clock, 0.0);  // the bound is still below zero
    sample_remote_motion(motion, 0.5);
    EXPECT_DOUBLE_EQ(motion.playback_clock, 0.5 - delay);
    // Frames stop for a while: the clock stops at now - delay and the newest sample is held, not extrapolated.
    const RemoteMotionState held = sample_remote_motion(motion, 10.0);
    EXPECT_DOUBLE_EQ(motion.playback_clock, 10.0 - delay);
    EXPECT_EQ(held, (RemoteMotionState{.x = 100.0f}));
    EXPECT_EQ(motion.shown, held);

    // Half-way between two samples.
    RemoteMotion half = new_remote_motion(0.0, 0, 0, 0, 0, false);
    push_remote_motion_sample(half, 1.0, 100, 50, 10, 0);
    half.playback_clock = 0.5 - 1.1 * 0.5;
    half.playback_delay = 0.0;
    half.last_sample_time = 0.0;
    const RemoteMotionState mid = sample_remote_motion(half, 0.5);
    EXPECT_DOUBLE_EQ(half.playback_clock, 0.5);
    EXPECT_EQ(mid, (RemoteMotionState{.x = 50.0f, .y = 25.0f, .z = 5.0f}));

    // Passed samples are dropped, but two always remain.
    RemoteMotion many = new_remote_motion(0.0, 0, 0, 0, 0, false);
    for (int i = 1; i <= 5; ++i) push_remote_motion_sample(many, 0.1 * i, static_cast<float>(i), 0, 0, 0);
    sample_remote_motion(many, 100.0);
    EXPECT_EQ(many.samples.size(), 2u);
    EXPECT_EQ(many.samples[1].x, 5.0f);
}

TEST(RemoteMotion, WrapsTakeTheShortWay) {
    struct Case {
        const char* label;
        bool wrap;
        float ax, bx, a_facing, b_facing;
        float alpha;
        float x, facing;
    };
    const Case cases[] = {
        {"plane edge crossed forward", true, 47990.0f, 10.0f, 0, 0, 0.5f, 0.0f, 0},
        {"plane edge a quarter in", true, 47990.0f, 10.0f, 0, 0, 0.25f, 47995.0f, 0},
        {"plane edge crossed backward", true, 10.0f, 47990.0f, 0, 0, 0.25f, 5.0f, 0},
        {"no wrap goes straight", false, 47990.0f, 10.0f, 0, 0, 0.5f, 24000.0f, 0},
        {"facing across pi meets it from below", false, 0, 0, 3.1f, -3.1f, 0.5f, 0, -3.1415927f},
        {"facing across pi, a quarter", false, 0, 0, 3.1f, -3.1f, 0.25f, 0, 3.1f + 0.0207963f},
        {"facing past pi lands below it", false, 0, 0, 3.1f, -3.1f, 0.75f, 0, -3.1f - 0.0207963f},
    };
    for (const Case& c : cases) {
        RemoteMotion motion = new_remote_motion(0.0, c.ax, 0, 0, c.a_facing, c.wrap);
        push_remote_motion_sample(motion, 1.0, c.bx, 0, 0, c.b_facing);
        motion.playback_delay = 0.0;
        motion.playback_clock = c.alpha;
        motion.last_sample_time = c.alpha;
        const RemoteMotionState s = sample_remote_motion(motion, c.alpha);
        EXPECT_NEAR(s.x, c.x, 1e-3) << c.label;
        EXPECT_NEAR(s.facing, c.facing, 1e-5) << c.label;
        EXPECT_GE(s.facing, -3.1415927f) << c.label;
        EXPECT_LE(s.facing, 3.1415927f) << c.label;
    }
}

}  // namespace
}  // namespace ostwend::client
