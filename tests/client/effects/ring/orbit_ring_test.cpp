/*
 * Follows an orbit ring through its whole life: 52 running steps, one final step, and then calls
 * that return nothing. Each step changes the ring in place, may draw from the random stream and
 * returns the quads to render. The tests check the ring's state, the geometry of the quads and the
 * exact number of random values used, because a changed number of draws would shift what later
 * users of the stream receive. For that count a standard generator is set to the same state and
 * moved on by the expected amount.
 */
#include "client/effects/ring/orbit_ring.hpp"

#include "data/effect/random_streams.hpp"
#include "data/effect/trails/trail_colours.hpp"
#include "data/native/host_single.hpp"

#include "support/native_words.hpp"
#include "support/standard_mt19937.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace ostwend::client {
namespace {

using support::f;

data::NativeVec4 orbit_at(float x, float y, float z) { return {f(x), f(y), f(z), f(1.0f)}; }
constexpr data::CoordinateSpace ORBIT_PLAIN{};
// Takes just the x and y of the viewer; the origin's height is fixed at 0.
data::CoordinateSpace orbit_ring_space(float x, float y) { return {data::COORDINATE_FIELD_RING, orbit_at(x, y, 0.0f)}; }

float orbit_host(data::NativeFloat v) { return data::host_single(v); }

// Measures in all three dimensions, so the result holds however a segment is turned about the
// axis.
double orbit_distance(const data::NativeVec4& a, const data::NativeVec4& b) {
    return std::hypot(orbit_host(a[0]) - orbit_host(b[0]), orbit_host(a[1]) - orbit_host(b[1]), orbit_host(a[2]) - orbit_host(b[2]));
}

std::uint8_t orbit_alpha(std::uint32_t colour) { return static_cast<std::uint8_t>(colour >> 24); }

TEST(OrbitRing, FirstStepIsFlatTransparentAndDrawsNothingFromTheStream) {
    OrbitRing ring = start_orbit_ring(orbit_at(100.0f, 200.0f, 40.0f));
    data::Mt19937 random = support::advanced_mt19937();
    // A copy of the stream; comparing it after the step proves that no value was drawn.
    const data::Mt19937 before = random;
    const auto quads = step_idol_orbit(ring, random, ORBIT_PLAIN);
    ASSERT_TRUE(quads.has_value());
    EXPECT_EQ(random, before);
    EXPECT_EQ(ring.stage, ORBIT_RUNNING);
    EXPECT_EQ(ring.frame_count, 1);
    EXPECT_EQ(ring.base_height, f(40.0f));
    EXPECT_EQ(ring.position[2], f(90.0f));  // (40 - 10) + cos 0 x 60
    EXPECT_EQ(ring.outer_offset, f(30.0f));
    EXPECT_EQ(ring.width, f(30.0f));
    EXPECT_EQ(ring.outer_scale, f(1.0f));
    EXPECT_EQ(ring.spin, f(0.18f));
    const std::uint32_t inner = data::trail_segment_colour(f(1.0f), f(0.4f), 0x802AFFFFu);
    const std::uint32_t outer = data::trail_segment_colour(f(0.0f), f(0.0f), 0x802AFFFFu);
    EXPECT_EQ(ring.inner_colour, inner);
    EXPECT_EQ(ring.outer_colour, outer);
    for (const RingQuad& q : *quads) {
        // Corners 0 and 2 take the inner colour, 1 and 3 the outer. The mask clears the top byte,
        // the alpha, which is 0 on this step.
        EXPECT_EQ(q.colours, (std::array<std::uint32_t, 4>{inner & 0xFFFFFF, outer & 0xFFFFFF, inner & 0xFFFFFF,
                                                           outer & 0xFFFFFF}));
        // A diameter of 2h = 30 through the ring's centre and outer edges 30 out, untilted.
        EXPECT_NEAR(orbit_distance(q.corners[0], q.corners[2]), 30.0, 1e-3);
        EXPECT_NEAR(orbit_distance(q.corners[0], q.corners[1]), 30.0, 1e-3);
        EXPECT_NEAR(orbit_distance(q.corners[2], q.corners[3]), 30.0, 1e-3);
        // Corners 0 and 2 lie on opposite sides of the centre, so their midpoint must be the
        // ring's position, here x 100 and height 90.
        EXPECT_NEAR((orbit_host(q.corners[0][0]) + orbit_host(q.corners[2][0])) / 2, 100.0, 1e-3);
        EXPECT_NEAR((orbit_host(q.corners[0][2]) + orbit_host(q.corners[2][2])) / 2, 90.0, 1e-3);
    }
    // The sixteen segments turn by pi/8 about the ring's axis: opposite segments point opposite ways.
    const auto outward = [&](std::size_t i) {
        const RingQuad& q = (*quads)[i];
        return std::array<double, 3>{orbit_host(q.corners[1][0]) - orbit_host(q.corners[0][0]), orbit_host(q.corners[1][1]) - orbit_host(q.corners[0][1]),
                                     orbit_host(q.corners[1][2]) - orbit_host(q.corners[0][2])};
    };
    // Segments 1 and 9 are eight apart, and 8 x pi/8 is half a turn, so each component must change
    // its sign.
    const auto a = outward(1), b = outward(9);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(a[k], -b[k], 1e-3);
}

TEST(OrbitRing, RunsFiftyTwoStepsThenAFinalOneThenNothing) {
    OrbitRing ring = start_orbit_ring(orbit_at(0.0f, 0.0f, 0.0f));
    data::Mt19937 random = support::advanced_mt19937();
    int produced = 0;
    for (int step = 0; step < 52; ++step) {
        ASSERT_TRUE(step_idol_orbit(ring, random, ORBIT_PLAIN).has_value());
        ++produced;
    }
    // The 52nd step already moves on to the final stage and sets the counter back to 0, but the
    // ring is still active until the next call.
    EXPECT_EQ(ring.stage, ORBIT_FINAL);
    EXPECT_EQ(ring.frame_count, 0);
    EXPECT_LE(orbit_host(ring.outer_scale), 1.0f);  // sin(phase_a) is no longer positive
    ASSERT_LT(orbit_host(ring.offset_jitter), 0.0f);  // negative jitter factors still draw

    const OrbitRing before_final = ring;
    std::mt19937 oracle = support::standard_mt19937(random);
    // The view's origin differs from that of the earlier steps. The comparison below then also
    // shows that the final step does not shift the position to follow it.
    const auto last = step_idol_orbit(ring, random, orbit_ring_space(500.0f, 500.0f));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(ring.active, 0);
    OrbitRing expected = before_final;
    expected.active = 0;
    EXPECT_EQ(ring, expected);  // angles, phases and the position stand still
    oracle.discard(32);         // height and tilt jitter for every quad
    // Equal next values mean that both generators stand at the same place, so exactly 32 values
    // were drawn: two for each of the sixteen quads.
    EXPECT_EQ(data::mt19937_next_u32(random), oracle());
    for (const RingQuad& q : *last)
        for (const std::uint32_t c : q.colours) EXPECT_EQ(orbit_alpha(c), 0);  // faded out when sin(phase_a) <= 0

    const OrbitRing idle = ring;
    const data::Mt19937 stream = random;
    // A finished ring can be stepped again without harm: it returns nothing and leaves both itself
    // and the stream unchanged.
    EXPECT_FALSE(step_idol_orbit(ring, random, ORBIT_PLAIN).has_value());
    EXPECT_EQ(ring, idle);
    EXPECT_EQ(random, stream);
    EXPECT_EQ(produced + 1, 53);
}

TEST(OrbitRing, MidLifeStepDrawsHeightThenTiltJitterForEachQuad) {
    OrbitRing ring = start_orbit_ring(orbit_at(0.0f, 0.0f, 0.0f));
    data::Mt19937 random = support::advanced_mt19937();
    // Brings the ring to where the jitter and alpha factors are above 0, which the checks below
    // need.
    for (int step = 0; step < 20; ++step) step_idol_orbit(ring, random, ORBIT_PLAIN);
    // Kept because the alpha check below starts from the inner colour as it was before this step.
    const OrbitRing before = ring;
    std::mt19937 oracle = support::standard_mt19937(random);
    const auto quads = step_idol_orbit(ring, random, ORBIT_PLAIN);
    ASSERT_TRUE(quads.has_value());
    oracle.discard(32);
    EXPECT_EQ(data::mt19937_next_u32(random), oracle());

    // The first draw moves quad 0's outer edge: o = outer_offset + trunc(s x outer_offset x offset_jitter / 2^31).
    const float offset = orbit_host(ring.outer_offset);
    const float amplitude = offset * orbit_host(ring.offset_jitter);
    EXPECT_GT(amplitude, 0.0f);
    const double spread = std::abs(orbit_distance((*quads)[0].corners[0], (*quads)[0].corners[1]) - offset);
    // The outer edge may be off by the jitter amplitude plus what the outer scale adds to or takes
    // from the width. The last term allows for rounding.
    EXPECT_LE(spread, amplitude + orbit_host(ring.width) * std::abs(orbit_host(ring.outer_scale) - 1.0f) + 1e-3);

    // Alpha follows 0.5 x sin(phase_a) of this step.
    const auto factor = orbit_host(ring.alpha_factor);
    EXPECT_GT(factor, 0.0f);
    // The product is cut toward zero, not rounded: 22.95 would give 22.
    EXPECT_EQ(orbit_alpha((*quads)[0].colours[0]), static_cast<std::uint8_t>(std::trunc(orbit_alpha(before.inner_colour) * factor)));
}

TEST(OrbitRing, FollowsTheViewAcrossTheFieldRing) {
    // The field ring is 48000 long. Seen from 100, a start of 48090 lies 47990 ahead, more than
    // half way round, so one length is taken off and the ring appears at 90.
    const struct {
        const char* name;
        data::CoordinateSpace origin;
        float start, x;
    } cases[] = {
        {"plain coordinates stay", ORBIT_PLAIN, 48000.0f, 48000.0f},
        {"brought next to the origin", orbit_ring_space(10.0f, 0.0f), 48000.0f, 0.0f},
        {"47990 beyond the origin is 10 before it", orbit_ring_space(100.0f, 0.0f), 48090.0f, 90.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrbitRing ring = start_orbit_ring(orbit_at(c.start, 5.0f, 0.0f));
        data::Mt19937 random = support::advanced_mt19937();
        // Several steps show that the shift settles: a position already next to the origin must
        // not be moved by another 48000.
        for (int step = 0; step < 3; ++step) step_idol_orbit(ring, random, c.origin);
        EXPECT_EQ(ring.position[0], f(c.x));
        EXPECT_EQ(ring.position[1], f(5.0f));
    }
}

}  // namespace
}  // namespace ostwend::client
