/*
 * Checks how a ribbon's sample history becomes screen quads. One call to the builder both reads
 * the samples from newest to oldest and ages the history it is given, so each case needs a fresh
 * one. The result has two layers: an error for bad data, and an empty optional when there is
 * simply nothing to draw.
 */
#include "client/effects/overlays/player_ribbon.hpp"

#include <bit>
#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

constexpr data::NativeFloat ribbon_nf(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

data::NativeMat4 ribbon_identity() {
    data::NativeMat4 m{};
    for (std::size_t i = 0; i < 4; ++i) m[i][i] = data::NATIVE_ONE;
    return m;
}

// Four live samples 0..3 (newest 0) with timers 6, 5, 3, 1; endpoint e of sample f at (0x700 + f, 0x720 + e, 1 + 2e).
RibbonHistory four_samples(std::uint64_t endpoints) {
    RibbonHistory h;
    h.endpoints = endpoints;
    h.colour_kind = 2;
    h.newest = 0;
    h.oldest = 3;
    h.taken = 16;
    h.ready = 1;
    h.first = 1;
    // The timers not listed become 0. Sample 3 has one tick left, so a single build expires it and
    // moves the oldest index to 2.
    h.timers = {6, 5, 3, 1};
    for (std::size_t f = 0; f < 4; ++f) {
        h.samples[f].written = 1;
        for (std::size_t e = 0; e < 3; ++e)
            h.samples[f].ends[e] = {ribbon_nf(static_cast<float>(0x700 + f)), ribbon_nf(static_cast<float>(0x720 + e)),
                                    ribbon_nf(static_cast<float>(1 + 2 * e)), data::NATIVE_ONE};
    }
    return h;
}

// Positions are scaled by 16, so 0x700 becomes 0x7000 and a depth of 3 becomes 48. The alphas fit
// 48 * timer / 5, cut to a whole number and held at 48, with the timer taken before ageing: 3
// gives 28 and 1 gives 9.
TEST(PlayerRibbon, QuadsFadeWithAgeAndTheNewestIsHidden) {
    RibbonHistory h = four_samples(2);
    const auto drawn = build_ribbon_quads(h, ribbon_identity(), {.no_wrap = 1});
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(drawn->has_value());
    const RibbonDraw& d = **drawn;
    ASSERT_EQ(d.quads.size(), 4u);
    const std::int32_t alphas[] = {48, 48, 28, 9};
    for (std::int32_t f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        const RibbonQuad& q = d.quads[static_cast<std::size_t>(f)];
        EXPECT_EQ(q, (RibbonQuad{.x0 = 0x7000 + 16 * f, .y0 = 0x7200, .z0 = 16, .x1 = 0x7000 + 16 * f, .y1 = 0x7210,
                                 .z1 = 48, .r = 240, .g = 128, .b = 0, .alpha = alphas[f],
                                 .hidden = static_cast<std::uint8_t>(f == 0)}));
    }
    EXPECT_EQ(d.depth.bits, ribbon_nf(2.0f).bits);  // (1 + 3) x 4 over 4 quads x 2
    EXPECT_EQ(h.timers[0], 5);
    EXPECT_EQ(h.timers[3], 0);
    EXPECT_EQ(h.oldest, 2u);  // the expired sample is dropped
    EXPECT_EQ(h.first, 0);
}

// Quads are grouped by endpoint pair, not by sample: 0 to 3 join endpoints 0 and 1, and 4 to 7
// join 1 and 2. Quad 4 is therefore the newest sample again, and hidden.
TEST(PlayerRibbon, ThreeEndpointsGiveTwoQuadsASample) {
    RibbonHistory h = four_samples(3);
    const auto drawn = build_ribbon_quads(h, ribbon_identity(), {.no_wrap = 1});
    ASSERT_TRUE(drawn && drawn->has_value());
    ASSERT_EQ((*drawn)->quads.size(), 8u);
    EXPECT_EQ((*drawn)->quads[4].y0, 0x7210);
    EXPECT_EQ((*drawn)->quads[4].hidden, 1);
    EXPECT_EQ((*drawn)->depth.bits, ribbon_nf(2.25f).bits);  // (1 + 3 + 5) x 4 over 8 quads x 2
}

TEST(PlayerRibbon, EndpointsAcrossTheSeamStayNeighbours) {
    RibbonHistory h = four_samples(2);
    // Coordinates repeat every 48000. Seen from x = 5, 47990 is nearer as -10, which becomes -160
    // after scaling by 16, while 10 stays and becomes 160. Without this the quad would stretch
    // across the whole range.
    h.samples[1].ends[0][0] = ribbon_nf(47990.0f);
    h.samples[1].ends[1][0] = ribbon_nf(10.0f);
    const auto drawn = build_ribbon_quads(h, ribbon_identity(), {.no_wrap = 0, .x = ribbon_nf(5.0f), .y = ribbon_nf(0x720)});
    ASSERT_TRUE(drawn && drawn->has_value());
    EXPECT_EQ((*drawn)->quads[1].x0, -160);
    EXPECT_EQ((*drawn)->quads[1].x1, 160);
    EXPECT_EQ((*drawn)->quads[1].hidden, 1);  // off the screen
}

TEST(PlayerRibbon, DrawsNothingOrFails) {
    {
        SCOPED_TRACE("fewer than 16 samples taken");
        RibbonHistory h = four_samples(2);
        h.ready = 0;
        const auto drawn = build_ribbon_quads(h, ribbon_identity(), {.no_wrap = 1});
        ASSERT_TRUE(drawn);
        EXPECT_FALSE(drawn->has_value());
        EXPECT_EQ(h.oldest, 2u);
    }
    {
        SCOPED_TRACE("empty ring still ages");
        RibbonHistory h = four_samples(2);
        // With oldest equal to newest the ring counts as empty, yet the one running timer must
        // still go from 1 to 0.
        h.oldest = 0;
        h.timers = {1};
        const auto drawn = build_ribbon_quads(h, ribbon_identity(), {.no_wrap = 1});
        ASSERT_TRUE(drawn);
        EXPECT_FALSE(drawn->has_value());
        EXPECT_EQ(h.timers[0], 0);
        EXPECT_EQ(h.oldest, 0u);  // every timer out: oldest back on the newest
    }
    {
        SCOPED_TRACE("unwritten sample");
        RibbonHistory h = four_samples(2);
        // Sample 2 lies between newest and oldest, so the gap must be an error and not an empty
        // result.
        h.samples[2].written = 0;
        const auto drawn = build_ribbon_quads(h, ribbon_identity(), {.no_wrap = 1});
        ASSERT_FALSE(drawn);
        EXPECT_EQ(drawn.error(), "native ribbon endpoint was not written");
    }
}

}  // namespace
}  // namespace ostwend::client
