/*
 * Checks how place_lightning_segments turns a bolt's rays into chains of segment matrices, and how
 * many random words it uses on the way. The tests copy the stream before the call and replay the
 * same draws on the copy: a width per ray, then a heading and a tilt per segment. From these they
 * rebuild the matrices, first in host doubles with tolerances, later in exact native words.
 * Comparing the two streams afterwards shows that no word was drawn too many or too few. A bolt
 * also counts its calls, and after two sets it yields nothing and leaves the stream alone.
 */
#include "client/effects/motion/lightning_segments.hpp"

#include "data/effect/stream_draws.hpp"
#include "data/native/host_single.hpp"

#include "support/native_words.hpp"
#include "support/standard_mt19937.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace ostwend::client {
namespace {

using data::host_single;
using support::f;

// Spaces the ray ends 300 apart in x, so ray 0 ends at 1000 and ray 2 at 1600 and a mix-up between
// rays shows in the feet. The index is read before ray_count is raised.
data::LightningRays lightning_bolt(std::initializer_list<std::uint8_t> segments) {
    data::LightningRays bolt;
    for (const std::uint8_t n : segments) {
        const float i = static_cast<float>(bolt.ray_count);
        bolt.ray_slots[bolt.ray_count++] = {.end = {f(1000.0f + 300.0f * i), f(-500.0f), f(20.0f), f(1.0f)},
                                            .segments = n};
    }
    return bolt;
}

// Gives the first three components of a matrix row; rows 0 to 2 are the scaled axes and row 3 is
// the place.
std::array<double, 3> lightning_row(const data::NativeMat4& m, std::size_t r) {
    return {host_single(m[r][0]), host_single(m[r][1]), host_single(m[r][2])};
}

double lightning_length(const std::array<double, 3>& v) { return std::hypot(v[0], v[1], v[2]); }

TEST(LightningSegments, EachRayClimbsInStepsOfTwoHundredDrawnWidthHeadingThenTilt) {
    data::LightningRays bolt = lightning_bolt({3, 0, 5});
    data::Mt19937 stream = support::advanced_mt19937();
    // Must be taken before the placing call, which advances the stream; afterwards the oracle
    // would start 19 words too late.
    std::mt19937 oracle = support::standard_mt19937(stream);
    const LightningSegments out = place_lightning_segments(bolt, stream);
    ASSERT_EQ(out.transforms.size(), 8u);
    ASSERT_TRUE(out.follow_up.has_value());
    EXPECT_EQ(*out.follow_up, (LightningFollowUp{0, {f(0.0f), f(200.0f), f(0.0f), f(1.0f)}}));

    // Runs on across the rays, because the transforms lie in one flat list: ray 0 owns 0 to 2, the
    // empty ray none, and the last ray 3 to 7.
    std::size_t k = 0;
    for (const data::LightningRay& ray : bolt.rays()) {
        SCOPED_TRACE(ray.segments);
        // Drawn once per ray and ahead of its segments, also for the ray with none; leaving it out
        // there would shift all draws of the next ray by one word.
        const double width = host_single(data::stream_magnitude_value(oracle(), 2.0, 2.0));
        EXPECT_GE(width, 2.0);
        EXPECT_LE(width, 4.0);
        std::array<double, 3> foot{host_single(ray.end[0]), host_single(ray.end[1]), host_single(ray.end[2])};
        for (std::uint8_t i = 0; i < ray.segments; ++i, ++k) {
            SCOPED_TRACE(i);
            // Heading and tilt are separate statements because their order decides which word each
            // one gets.
            const double heading = host_single(data::stream_scaled_value(oracle(), data::STREAM_PI));
            // The tilt runs from pi/2 to pi/2 + pi/8, so a segment leans at most 22.5 degrees from
            // upright and a step of 200 climbs at least 200 x cos(22.5 degrees), about 184.8, in
            // z.
            const double tilt = host_single(data::stream_magnitude_value(oracle(), 0.39269909262657166, 1.5707963705062866));
            EXPECT_GE(tilt, 1.5707963);
            EXPECT_LE(tilt, 1.9634955);
            const data::NativeMat4& m = out.transforms[k];
            // The foot is the last row; the long axis is y (2/9 of the model) tilted about x, then turned about z.
            const auto at = lightning_row(m, 3);
            for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(at[c], foot[c], 1e-2);
            EXPECT_EQ(m[3][3], f(1.0f));
            // The y axis (0, 1, 0) turned about x by the tilt is (0, cos, sin); turning that about
            // z by the heading spreads the cosine over x and y. A tilt of exactly pi/2 gives (0,
            // 0, 1), straight up.
            const std::array<double, 3> up{-std::cos(tilt) * std::sin(heading), std::cos(tilt) * std::cos(heading),
                                           std::sin(tilt)};
            const auto axis = lightning_row(m, 1);
            for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(axis[c], up[c] * 2.0 / 9.0, 1e-5);
            // Turning keeps lengths, so the two cross axes must still be as long as the drawn
            // width.
            EXPECT_NEAR(lightning_length(lightning_row(m, 0)), width, 1e-5);
            EXPECT_NEAR(lightning_length(lightning_row(m, 2)), width, 1e-5);
            // The next foot is this segment's upper end: the step is 200 along the unscaled
            // direction, not along the axis shortened to 2/9.
            for (std::size_t c = 0; c < 3; ++c) foot[c] += 200.0 * up[c];
        }
    }
    // 1 + 2n words per ray: 7 + 1 + 11.
    std::mt19937 counted = support::standard_mt19937(support::advanced_mt19937());
    // Comparing engine states also catches a surplus word that was drawn but not used, which the
    // matrices could not show.
    counted.discard(19);
    EXPECT_EQ(support::standard_mt19937(stream), counted);
}

TEST(LightningSegments, TwoFreshSetsThenNothing) {
    data::LightningRays bolt = lightning_bolt({4, 6});
    data::Mt19937 stream = support::advanced_mt19937();
    const LightningSegments first = place_lightning_segments(bolt, stream);
    EXPECT_FALSE(lightning_finished(bolt));
    const LightningSegments second = place_lightning_segments(bolt, stream);
    EXPECT_TRUE(lightning_finished(bolt));
    ASSERT_EQ(first.transforms.size(), 10u);
    ASSERT_EQ(second.transforms.size(), 10u);
    EXPECT_TRUE(second.follow_up.has_value());
    // Same feet, new random turns.
    EXPECT_EQ(first.transforms[0][3], second.transforms[0][3]);
    // The first segment's foot is the ray's end itself, with nothing random in it, so it repeats
    // between the sets while the axis row does not.
    EXPECT_NE(first.transforms[0][1], second.transforms[0][1]);

    // Calls on a finished bolt must not draw, or whatever shares the stream afterwards would get
    // different numbers. The call count has to stay at 2 as well instead of running on.
    const data::Mt19937 before = stream;
    for (int i = 0; i < 2; ++i) {
        const LightningSegments later = place_lightning_segments(bolt, stream);
        EXPECT_TRUE(later.transforms.empty());
        EXPECT_FALSE(later.follow_up.has_value());
    }
    EXPECT_EQ(stream, before);
    EXPECT_EQ(bolt.step_bytes[LIGHTNING_CALLS_BYTE], 2);
}

TEST(LightningSegments, ARayWithoutSegmentsDrawsItsWidthAlone) {
    data::LightningRays bolt = lightning_bolt({0});
    data::Mt19937 stream = support::advanced_mt19937();
    const LightningSegments out = place_lightning_segments(bolt, stream);
    EXPECT_TRUE(out.transforms.empty());
    EXPECT_TRUE(out.follow_up.has_value());
    // One word from the same starting state is the whole cost of an empty ray. The follow-up does
    // not depend on there being any segments.
    data::Mt19937 once = support::advanced_mt19937();
    data::mt19937_next_u32(once);
    EXPECT_EQ(stream, once);
}

// The segments against the turns and sums made word by word, over bolts of many rays from many stream states:
// each segment's scale turned about x, then z, and each step's turned identity taken apart.
TEST(LightningSegments, SegmentsMatchTheWordRules) {
    // The fixed seed makes the 300 bolts the same on each run, so a reported bolt number can be
    // found again.
    std::mt19937 engine{9318};
    int failures = 0;
    for (int t = 0; t < 300; ++t) {
        data::LightningRays bolt;
        const std::uint32_t rays = 1 + engine() % 8;
        for (std::uint32_t r = 0; r < rays; ++r)
            bolt.ray_slots[bolt.ray_count++] = {
                .end = {f(static_cast<float>(engine() % 4000) - 2000.0f), f(static_cast<float>(engine() % 300)),
                        f(static_cast<float>(engine() % 100)), f(1.0f)},
                .segments = static_cast<std::uint8_t>(engine() % 24)};
        data::Mt19937 stream = support::advanced_mt19937(static_cast<std::uint32_t>(engine()), 1 + t);
        // Copied before the call, so the rules below read the same words the placing reads.
        data::Mt19937 words = stream;
        const LightningSegments out = place_lightning_segments(bolt, stream);

        std::size_t k = 0;
        for (const data::LightningRay& ray : bolt.rays()) {
            const data::NativeFloat width = data::stream_magnitude_draw(words, 2.0, 2.0);
            data::NativeVec3 p{ray.end[0], ray.end[1], ray.end[2]};
            for (std::uint8_t i = 0; i < ray.segments; ++i, ++k) {
                const data::NativeFloat heading = data::stream_heading_draw(words);
                const data::NativeFloat tilt = data::stream_magnitude_draw(words, 0.39269909262657166, 1.5707963705062866);
                // Axis 0 is turned first by the tilt, then axis 2 by the heading. The other order
                // would leave the segments leaning in a different direction.
                const auto turn = [&](const data::NativeMat4& m) {
                    return data::vu_rotate_matrix_exact(data::vu_rotate_matrix_exact(m, 0, tilt), 2, heading);
                };
                data::NativeMat4 scale{};
                scale[0][0] = width;
                // This word is 2/9 rounded to single precision, written as bits so that no host
                // division decides its last digit.
                scale[1][1] = data::NativeFloat{0x3E638E39u};
                scale[2][2] = width;
                scale[3][3] = f(1.0f);
                data::NativeMat4 expected = turn(scale);
                // The place is written after the turns; put into the matrix earlier, it would be
                // turned along with the axes.
                expected[3] = {p[0], p[1], p[2], f(1.0f)};
                // The bound is tested first so that a short result is not read past its end, and
                // the counter rises on mismatches alone, which limits the output to four reports.
                if ((k >= out.transforms.size() || out.transforms[k] != expected) && ++failures <= 4)
                    ADD_FAILURE() << "bolt " << t << " segment " << k;
                // The step comes from a turned identity, not from the segment's own matrix, whose
                // y scale would shrink 200 to about 44.4.
                const data::NativeVec4 step =
                    data::native_vec4_mul_mat4_exact(turn(data::native_identity_matrix()), {f(0.0f), f(200.0f), f(0.0f), f(1.0f)});
                // The place is summed step by step, since the rounding of each addition carries
                // into the next; a sum worked out another way could differ in the last bits.
                for (std::size_t c = 0; c < 3; ++c) p[c] = data::native_add_exact(p[c], step[c], false);
            }
        }
        // The loop finds missing or wrong segments, and this count also finds surplus ones at the
        // end.
        EXPECT_EQ(out.transforms.size(), k);
        EXPECT_EQ(stream, words);
    }
}


// Feet at the edges of the words (the largest finite words, exponent 255, both signs) beside ordinary ones: every
// segment's place is the word rules' sum of the steps, also where a sum leaves the ordinary words.
TEST(LightningSegments, PlacesAtTheEdgesOfTheWordsFollowTheWordRules) {
    // The ordinary one is 0x44FA0000, which is 2000; 0x80000000 is negative zero. Under IEEE rules
    // exponent 255 would mean infinity or NaN, and a NaN differs even from itself, so the places
    // are kept and compared as native words.
    const std::array<std::uint32_t, 8> edges{0x7F7FFFFFu, 0xFF7FFFFFu, 0x7F800000u, 0xFF800001u,
                                             0x7F7FFF00u, 0x7FFFFFFFu, 0x44FA0000u, 0x80000000u};
    std::mt19937 engine{5203};
    int failures = 0;
    for (int t = 0; t < 200; ++t) {
        data::LightningRays bolt;
        const std::uint32_t rays = 1 + engine() % 8;
        // Rays here have 1 to 40 segments, never none, so each one contributes at least its own
        // end as a place.
        for (std::uint32_t r = 0; r < rays; ++r)
            bolt.ray_slots[bolt.ray_count++] = {.end = {data::NativeFloat{edges[engine() % edges.size()]},
                                                        data::NativeFloat{edges[engine() % edges.size()]},
                                                        data::NativeFloat{edges[engine() % edges.size()]}, f(1.0f)},
                                                .segments = static_cast<std::uint8_t>(1 + engine() % 40)};
        data::Mt19937 stream = support::advanced_mt19937(static_cast<std::uint32_t>(engine()), 1 + t);
        data::Mt19937 words = stream;
        const LightningSegments out = place_lightning_segments(bolt, stream);
        std::size_t k = 0;
        for (const data::LightningRay& ray : bolt.rays()) {
            // The width has no influence on the place and is thrown away, but its word must still
            // be taken or the headings and tilts would be read one word off.
            data::stream_magnitude_draw(words, 2.0, 2.0);
            data::NativeVec3 p{ray.end[0], ray.end[1], ray.end[2]};
            for (std::uint8_t i = 0; i < ray.segments; ++i, ++k) {
                const data::NativeFloat heading = data::stream_heading_draw(words);
                const data::NativeFloat tilt = data::stream_magnitude_draw(words, 0.39269909262657166, 1.5707963705062866);
                const data::NativeVec4 at{p[0], p[1], p[2], f(1.0f)};
                // Just the place row is compared here; the axes do not depend on the feet and are
                // covered by the test above. The message switches to hexadecimal after the segment
                // number, so the three words can be set beside the edge list.
                if ((k >= out.transforms.size() || out.transforms[k][3] != at) && ++failures <= 4)
                    ADD_FAILURE() << "bolt " << t << " segment " << k << std::hex << " at " << p[0].bits << " " << p[1].bits
                                  << " " << p[2].bits;
                const data::NativeMat4 turn =
                    data::vu_rotate_matrix_exact(data::vu_rotate_matrix_exact(data::native_identity_matrix(), 0, tilt), 2, heading);
                const data::NativeVec4 step = data::native_vec4_mul_mat4_exact(turn, {f(0.0f), f(200.0f), f(0.0f), f(1.0f)});
                // An edge value stays in the running sum, so a wrong result at one segment also
                // shifts the places that follow it in the same ray.
                for (std::size_t c = 0; c < 3; ++c) p[c] = data::native_add_exact(p[c], step[c], false);
            }
        }
        EXPECT_EQ(out.transforms.size(), k);
    }
}

}  // namespace
}  // namespace ostwend::client
