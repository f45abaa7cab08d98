/*
 * Steps effect trails through their whole life and checks the colours, swing, envelope and blades
 * that come out. A record built by trail_test_new is changed in place by step_trail_record, which
 * returns a set of blades, or nothing once the trail has ended. Its state carries over between
 * calls, so what a test expects depends on how many steps came before. The colour ramp and the
 * blade shapes are also checked alone, and a step's segments must then equal trail_blades applied
 * to trail_frame of the same record.
 */
#include "data/effect/trails/effect_trail.hpp"

#include "data/effect/trails/trail_colours.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace ostwend::data {
namespace {

using support::f;
using support::w;

struct TrailTestRgba {
    std::uint32_t r, g, b, a;
};

// Red sits in the lowest byte and opacity in the highest, so 0x80'80'FF'FF splits into r 255, g
// 255, b 128, a 128.
TrailTestRgba trail_test_bytes(std::uint32_t c) { return {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24}; }

// Reinterprets the bits without converting them. A word of exponent 255 becomes a host infinity or
// NaN here, so such words are compared as native words instead.
float trail_test_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

TEST(TrailColours, RampAndBaseColours) {
    const std::uint32_t base0 = trail_base_colour(0);
    EXPECT_EQ(base0, 0x80'80'FF'FFu);
    const TrailTestRgba index3 = trail_test_bytes(trail_base_colour(3));
    EXPECT_EQ(index3.r, 255u);
    EXPECT_EQ(index3.g, 255u);
    EXPECT_EQ(index3.b, 152u);
    EXPECT_EQ(index3.a, 128u);

    struct Case {
        float t, c;
        std::uint32_t base;
        std::uint32_t expected;  // R | G << 8 | B << 16 | opacity << 24
    };
    const Case cases[] = {
        {0.0f, 0.0f, base0, 0x00'FF'FB'00u},
        {1.0f, 0.7f, base0, 0x59'FF'FD'99u},
        // Past 1.4 the saturation falls below zero and is held there: the grey of the value byte.
        {2.0f, 1.0f, base0, 0x80'FF'FF'FFu},
        // Opacity past 255 is held at 255.
        {0.0f, 3.0f, base0, 0xFF'FF'FB'00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // At t = 1 and c = 0.7 the base opacity 128 gives 89.6, cut to 89 (0x59). Red is 153,
        // which is 0.6 of the full 255, so the saturation there is 0.4.
        EXPECT_EQ(trail_segment_colour(f(c.t), f(c.c), c.base), c.expected);
    }
}

TEST(TrailColoursDeathTest, IndexPastTheTable) {
    // The base colours have indices 0 to 7, so 8 is the first one refused, and it ends the process
    // instead of returning a colour.
    EXPECT_DEATH((void)trail_base_colour(8), "trail colour index out of range");
}

// The start position is close to zero in x, so an anchor just below 48000 lies across the ring's
// seam from it. The tests that pass such an anchor rely on this.
EffectTrail trail_test_new(std::int16_t duration, std::uint64_t colour_index = 0) {
    EffectTrail t;
    t.position = {f(100), f(200), f(30), f(1)};
    t.colour_index = colour_index;
    t.duration = duration;
    t.active = true;
    return t;
}

const NativeVec4 TRAIL_TEST_ATTACHMENT{f(0), f(0), f(0), f(1)};
// With this mode the position is not moved towards the anchor, so tests that use it see x stay at
// 100.
const TrailAnchor TRAIL_TEST_KEEP{.mode = TRAIL_ANCHOR_KEEP};

TEST(EffectTrail, StepsThroughItsPhases) {
    // Duration 2: four running steps, the last set drawn in phase 2, then silence.
    struct Expected {
        bool drawn;
        std::uint16_t phase;
        std::int16_t count;
        bool active;
    };
    // The count climbs to duration + 1, here 3. The next step sets it back to 0 and enters the
    // ending phase, and the step after that draws the last set and clears active.
    const Expected steps[] = {
        {true, TRAIL_RUNNING, 1, true}, {true, TRAIL_RUNNING, 2, true}, {true, TRAIL_RUNNING, 3, true},
        {true, TRAIL_ENDING, 0, true},  {true, TRAIL_ENDING, 0, false}, {false, TRAIL_ENDING, 0, false},
        {false, TRAIL_ENDING, 0, false},
    };
    EffectTrail t = trail_test_new(2);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        // The copy is taken before the step so that a silent step can be compared over the whole
        // record.
        const EffectTrail before = t;
        const TrailSegments s = step_trail_record(t, TRAIL_TEST_ATTACHMENT, TRAIL_TEST_KEEP);
        EXPECT_EQ(s.has_value(), steps[i].drawn);
        EXPECT_EQ(t.phase, steps[i].phase);
        EXPECT_EQ(t.count, steps[i].count);
        EXPECT_EQ(t.active, steps[i].active);
        if (!steps[i].drawn) {
            EXPECT_EQ(t, before) << "a silent trail changes nothing";
        }
        // The phase before the step decides, not the one after it: the fourth step enters
        // TRAIL_ENDING but began as a running step, so its swing is left unchecked.
        if (before.phase == TRAIL_ENDING) {
            EXPECT_EQ(t.swing, before.swing) << "the ending set is not swung";
        }
    }

    // Duration 0: two running steps, its angle step the signed maximum quotient.
    EffectTrail zero = trail_test_new(0);
    std::vector<std::uint16_t> phases;
    int drawn = 0;
    // Three sets are drawn, and the two further steps show that the trail stays silent in phase 2.
    for (int i = 0; i < 5; ++i) {
        drawn += step_trail_record(zero, TRAIL_TEST_ATTACHMENT, TRAIL_TEST_KEEP).has_value() ? 1 : 0;
        phases.push_back(zero.phase);
        if (i == 0) {
            // The angle steps by pi over the duration, so duration 0 divides by zero. The result
            // is the word 0x7FFFFFFF, which a host float would read as a NaN, hence the comparison
            // of words.
            EXPECT_EQ(zero.envelope_angle, w(0x7FFFFFFFu));
        }
    }
    EXPECT_EQ(drawn, 3);
    EXPECT_EQ(phases, (std::vector<std::uint16_t>{1, 2, 2, 2, 2}));
}

TEST(EffectTrail, ColoursOnItsFirstStep) {
    EffectTrail t = trail_test_new(10, 3);
    (void)step_trail_record(t, TRAIL_TEST_ATTACHMENT, TRAIL_TEST_KEEP);
    const std::uint32_t base = trail_base_colour(3);
    EXPECT_EQ(t.head_colour, trail_segment_colour(f(1.0f), f(0.7f), base));
    // The tail takes the ramp at opacity factor 0, so it is fully transparent whatever the base
    // colour, while the head has 0.7 of the base opacity.
    EXPECT_EQ(t.tail_colour, trail_segment_colour(f(0.0f), f(0.0f), base));
    EXPECT_EQ(trail_test_bytes(t.tail_colour).a, 0u);
    // Each channel byte by 1/255 with a truncated product: index 0's head is (153, 253, 255), and 253 / 255
    // rounded to nearest would end in ...FF.
    EffectTrail first = trail_test_new(10, 0);
    (void)step_trail_record(first, TRAIL_TEST_ATTACHMENT, TRAIL_TEST_KEEP);
    EXPECT_EQ(first.head_colour & 0xFFFFFFu, 0xFFFD99u);
    // The words are in r, g, b order with a fourth of zero: 153 / 255 is 0.6 and 255 / 255 comes
    // out as exactly 1.
    EXPECT_EQ(first.head_rgb, (NativeVec4{w(0x3F19999Au), w(0x3F7DFDFEu), w(0x3F800000u), w(0)}));
    const std::uint32_t head_colour = t.head_colour;
    // The index is changed after the first step, so a step that looked the colour up again would
    // be working from another base.
    t.colour_index = 5;
    (void)step_trail_record(t, TRAIL_TEST_ATTACHMENT, TRAIL_TEST_KEEP);
    EXPECT_EQ(t.head_colour, head_colour) << "coloured once";
}

TEST(EffectTrail, SwingWrapsAndEnvelopeSwells) {
    EffectTrail t = trail_test_new(4);
    // Setting the phase by hand makes this step a later one, not the first, with the swing
    // starting from the 3.0 given below.
    t.phase = TRAIL_RUNNING;
    t.swing = f(3.0f);
    (void)step_trail_record(t, TRAIL_TEST_ATTACHMENT, TRAIL_TEST_KEEP);
    // 3.0 + 0.24 passes pi and comes back just above -pi.
    EXPECT_NEAR(trail_test_host(t.swing), 3.24 - 2 * M_PI, 1e-6);
    // The sum is formed first and the full turn taken off afterwards. Another order could round
    // differently and miss the exact word.
    EXPECT_EQ(t.swing, native_minus(native_plus(f(3.0f), f(0.24f)), NATIVE_TWO_PI));
    // The envelope read before the angle steps by pi / 4: sin 0, then sin(pi / 4).
    EXPECT_EQ(t.envelope[0], f(0.0f));
    (void)step_trail_record(t, TRAIL_TEST_ATTACHMENT, TRAIL_TEST_KEEP);
    EXPECT_NEAR(trail_test_host(t.envelope[0]), std::sqrt(0.5), 1e-6);
    // The entries scale one sine: after a quarter of pi, 0.7071 gives 28.28 in entry 1, which
    // trail_frame uses as the blade length, and 1.06 in entry 4.
    EXPECT_NEAR(trail_test_host(t.envelope[1]), 40 * std::sqrt(0.5), 1e-4);
    EXPECT_NEAR(trail_test_host(t.envelope[4]), 1.5 * std::sqrt(0.5), 1e-6);
}

TEST(EffectTrail, StaysInTheAnchorsPeriodOfTheRing) {
    struct Case {
        const char* name;
        TrailAnchor anchor;
        float x, y;
    };
    // The ring is 48000 round. From the anchor at 47900, x = 100 is 47800 behind, more than half a
    // turn, so one period is added and it becomes 48100. The result may lie past 48000, because
    // being near the anchor matters and not being within one period.
    const Case cases[] = {
        {"across the seam", {.mode = 0, .point = {f(47900), f(150), f(0), f(1)}}, 48100, 200},
        {"same period", {.mode = 0, .point = {f(120), f(150), f(0), f(1)}}, 100, 200},
        {"kept", {.mode = TRAIL_ANCHOR_KEEP, .point = {f(47900), f(150), f(0), f(1)}}, 100, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectTrail t = trail_test_new(4);
        (void)step_trail_record(t, TRAIL_TEST_ATTACHMENT, c.anchor);
        EXPECT_EQ(t.position[0], f(c.x));
        EXPECT_EQ(t.position[1], f(c.y));
        EXPECT_EQ(t.position[2], f(30));
        EXPECT_EQ(t.position[3], f(1));
    }
}

TEST(EffectTrail, SegmentsAreTheBladesOfItsFrame) {
    EffectTrail t = trail_test_new(4);
    const NativeVec4 attachment{f(0.5f), f(9.0f), f(-0.25f), f(1.0f)};
    (void)step_trail_record(t, attachment, TRAIL_TEST_KEEP);
    // The second step is the one compared, since the envelope starts at sin 0 and the first set
    // would have no length.
    const TrailSegments s = step_trail_record(t, attachment, TRAIL_TEST_KEEP);
    ASSERT_TRUE(s.has_value());
    // The frame is rebuilt from the record after the step, so the record must still hold the
    // values the segments were drawn with.
    const TrailFrame frame = trail_frame(t, attachment);
    EXPECT_EQ(*s, trail_blades(frame.point, frame.angles));
    EXPECT_EQ(frame.point.length, t.envelope[1]);
    EXPECT_EQ(frame.point.tilt, t.swing);
    EXPECT_EQ(frame.point.colour_a, t.head_colour);
    // The attachment's first three components are taken as angles and the fourth is dropped. 9.0
    // is beyond pi and still arrives unwrapped.
    EXPECT_EQ(frame.angles, (NativeVec3{f(0.5f), f(9.0f), f(-0.25f)}));
}

// Length 8 gives a foot 8 wide (width factor 1) and a height of 16 (height factor 2), and taper
// 0.5 makes the top 4 wide.
TrailPoint trail_test_point() {
    return {.position = {f(1000), f(2000), f(50), f(1)},
            .colour_a = 0x80'112233u,
            .colour_b = 0x40'445566u,
            .length = f(8),
            .tilt = f(0),
            .alpha_scale = f(1),
            .height_factor = f(2),
            .width_factor = f(1),
            .taper = f(0.5f)};
}

// No tilt, no turn about y, and the quarter turn about z taken back: the blades' base frame is the identity.
const NativeVec3 TRAIL_TEST_SQUARE{f(0), f(0), f(-1.5707964f)};

TEST(TrailBlades, ShapesColoursAndSpokes) {
    const TrailBlades blades = trail_blades(trail_test_point(), TRAIL_TEST_SQUARE);
    // Blade 0 stands in the y-z plane: half width 4, height 16, top half width 2.
    const std::array<NativeVec4, 4> expected{{{f(1000), f(1996), f(50), f(1)},
                                              {f(1000), f(1998), f(66), f(1)},
                                              {f(1000), f(2004), f(50), f(1)},
                                              {f(1000), f(2002), f(66), f(1)}}};
    EXPECT_EQ(blades[0].corners, expected);
    // Corners alternate foot and top, so colour_a lands on the two foot corners and colour_b on
    // the two top ones.
    EXPECT_EQ(blades[0].colours, (std::array<std::uint32_t, 4>{0x80'112233u, 0x40'445566u, 0x80'112233u, 0x40'445566u}));
    // Blade 2 turns a quarter about x: its foot lies along z.
    EXPECT_NEAR(trail_test_host(blades[2].corners[0][1]), 2000, 1e-3);
    // The half width of 4 has moved from y to z. The absolute value leaves open which way the
    // quarter turn goes.
    EXPECT_NEAR(std::abs(trail_test_host(blades[2].corners[0][2]) - 50), 4, 1e-3);
    // Blades 4 and 5..7 mirror 0 and 1..3 (pi itself, then the wrapped -3pi/4 .. -pi/4).
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Opposite blades are half a turn apart about x, so their y and z offsets from the centre
        // (2000, 50) change sign. x lies along the axis of the turn and is not compared.
        for (std::size_t c = 0; c < 4; ++c)
            for (std::size_t k = 1; k < 3; ++k) {
                const float a = trail_test_host(blades[i].corners[c][k]) - (k == 1 ? 2000 : 50);
                const float b = trail_test_host(blades[i + 4].corners[c][k]) - (k == 1 ? 2000 : 50);
                EXPECT_NEAR(a, -b, 1e-3);
            }
    }

    struct Case {
        const char* name;
        float taper, width, alpha_scale;
    };
    const Case cases[] = {{"rectangle", 1.0f, 1.0f, 1.0f},
                          {"triangle", 0.0f, 1.0f, 0.5f},
                          {"no width below the exponent floor", 1.0f, std::bit_cast<float>(0x00FFFFFFu), 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrailPoint p = trail_test_point();
        p.taper = f(c.taper);
        p.width_factor = f(c.width);
        p.alpha_scale = f(c.alpha_scale);
        const TrailBlade b = trail_blades(p, TRAIL_TEST_SQUARE)[0];
        const float foot = trail_test_host(b.corners[2][1]) - trail_test_host(b.corners[0][1]);
        const float top = trail_test_host(b.corners[3][1]) - trail_test_host(b.corners[1][1]);
        EXPECT_EQ(top, foot * c.taper);
        if (c.width < 1e-30f) {
            EXPECT_EQ(foot, 0.0f);
        }
        const std::uint32_t alpha = b.colours[0] >> 24;
        // The base opacity 128 is scaled and held at 255: 0.5 gives 64, and 3.0 would give 384.
        // The colour bytes below it must come through unscaled.
        EXPECT_EQ(alpha, std::min(255u, static_cast<std::uint32_t>(128 * c.alpha_scale)));
        EXPECT_EQ(b.colours[0] & 0xFFFFFFu, 0x112233u);
    }
}


TEST(EffectTrailRun, DrawsDurationPlusThreeSetsOverItsLife) {
    for (const std::int16_t duration : {std::int16_t{0}, std::int16_t{1}, std::int16_t{7}, std::int16_t{30}}) {
        SCOPED_TRACE(duration);
        EffectTrail t = trail_test_new(duration, static_cast<std::uint64_t>(duration % 8));
        // The trail starts at x = 100, so this anchor pulls it to 48100, and it must still be
        // there after the last step.
        const TrailAnchor anchor{.mode = 0, .point = {f(47990), f(0), f(0), f(1)}};
        int sets = 0;
        int silent_after = -1;
        // The loop runs seven steps past the expected end so that a trail starting to draw again
        // would be caught.
        for (int step = 0; step < duration + 10; ++step) {
            const TrailSegments s = step_trail_record(t, TRAIL_TEST_ATTACHMENT, anchor);
            if (s) {
                EXPECT_EQ(silent_after, -1) << "drawn again after it ended";
                ++sets;
            } else if (silent_after == -1) {
                silent_after = step;
            }
        }
        EXPECT_EQ(sets, duration + 3);
        // Steps count from 0, so with duration 30 the sets come from steps 0 to 32 and step 33 is
        // the first silent one.
        EXPECT_EQ(silent_after, duration + 3);
        EXPECT_EQ(t.position[0], f(48100)) << "kept next to the anchor across the seam";
    }
}

}  // namespace
}  // namespace ostwend::data
