/*
 * Steps element bursts frame by frame and checks the fade, scales and angle of the draws, then the
 * table that maps effect ids to spray tiers. A burst is a small state that step_element_burst
 * advances in place: a call returns the draw for the current frame, or nothing once the burst has
 * finished. Most burst checks collect a complete run first and index it by frame number, while the
 * angle test looks at a single step. Expected values come from native arithmetic where they must
 * match exactly.
 */
#include "client/effects/motion/element_burst.hpp"

#include "data/native/host_single.hpp"
#include "data/native/native_angle.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace ostwend::client {
namespace {

using data::native_div;
using data::native_i32_to_f32;
using support::f;

// Collects a whole burst, so that index n in the result is frame n. The loop gives up after 101
// draws, which keeps a burst that never ends from hanging the test; the checks after it then fail.
// A further step on a finished burst must stay empty.
std::vector<ElementBurstDraw> burst_run(std::uint64_t kind, std::uint16_t strength = 0) {
    ElementBurst burst{.position = {f(1.0f), f(2.0f), f(3.0f), f(1.0f)}, .tag = 0xABCD, .kind = kind,
                       .angle = f(0.0f), .strength = strength};
    std::vector<ElementBurstDraw> draws;
    while (auto d = step_element_burst(burst)) {
        draws.push_back(*d);
        if (draws.size() > 100) break;
    }
    EXPECT_TRUE(burst.finished);
    EXPECT_FALSE(step_element_burst(burst).has_value());
    return draws;
}

// Divides in native arithmetic so that quotients such as 1/3 are rounded as native_div rounds
// them, not as the host compiler would.
data::NativeFloat burst_ratio(std::int32_t a, float b) { return native_div(native_i32_to_f32(a), f(b)); }

TEST(ElementBurst, FadesByKindThroughTheCallThatFinishes) {
    // Kind 0 rises over 3 frames, holds until 35 and falls as (40 - frame) / 5: 2/5 at 38. Kinds 1
    // and 3 rise over 5 and fall as (20 - frame) / 10 from 10; kind 4 does the same with its fall
    // starting at 30. The draws run one frame past the point where the fade reaches 0, hence 42
    // and 22. The last kind is wider than 32 bits, so cutting it down would show in the kind check
    // below.
    const struct {
        std::uint64_t kind;
        std::size_t draws;
        std::vector<std::pair<std::uint16_t, data::NativeFloat>> fades;  // frame, fade
    } cases[] = {
        {0, 42, {{0, f(0.0f)}, {1, burst_ratio(1, 3.0f)}, {3, f(1.0f)}, {4, f(1.0f)}, {34, f(1.0f)},
                 {35, f(1.0f)}, {38, burst_ratio(2, 5.0f)}, {39, burst_ratio(1, 5.0f)}, {40, f(0.0f)}, {41, f(0.0f)}}},
        {1, 22, {{0, f(0.0f)}, {3, burst_ratio(3, 5.0f)}, {5, f(1.0f)}, {6, f(1.0f)}, {9, f(1.0f)}, {10, f(1.0f)},
                 {17, burst_ratio(3, 10.0f)}, {20, f(0.0f)}, {21, f(0.0f)}}},
        {3, 22, {{4, burst_ratio(4, 5.0f)}, {12, burst_ratio(8, 10.0f)}, {21, f(0.0f)}}},
        {4, 42, {{2, burst_ratio(2, 5.0f)}, {6, f(1.0f)}, {29, f(1.0f)}, {30, f(1.0f)}, {33, burst_ratio(7, 10.0f)},
                 {40, f(0.0f)}, {41, f(0.0f)}}},
        {0xFFFFFFFFFFull, 42, {{31, burst_ratio(9, 10.0f)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto draws = burst_run(c.kind, 3);
        ASSERT_EQ(draws.size(), c.draws);
        for (const auto& [frame, fade] : c.fades) {
            SCOPED_TRACE(frame);
            EXPECT_EQ(draws[frame].fade, fade);
        }
        for (const ElementBurstDraw& d : draws) {
            EXPECT_EQ(d.position, (data::NativeVec4{f(1.0f), f(2.0f), f(3.0f), f(1.0f)}));
            EXPECT_EQ(d.tag, 0xABCDu);
            EXPECT_EQ(d.kind, c.kind);
            EXPECT_EQ(d.scale_1[0], d.scale_1[1]);
        }
    }
}

TEST(ElementBurst, ScalesByKindAndStrength) {
    // Kind 0: a fixed first scale and a second one growing by 0.0425 a frame from exactly 0.5.
    const auto plain = burst_run(0);
    // Draws are indexed by frame, so frame 10 must give 10 x 0.0425 + 0.5 = 0.925 for the second
    // scale.
    EXPECT_EQ(plain[0].scale_2, f(0.5f));
    EXPECT_EQ(plain[0].scale_1[0], f(2.6f));
    EXPECT_EQ(plain[10].scale_2, data::native_plus(data::native_mul(f(10.0f), f(0.0425f)), f(0.5f)));
    // Above kind 3: 0.5 and 0.
    for (const ElementBurstDraw& d : burst_run(9)) {
        EXPECT_EQ(d.scale_1[0], f(0.5f));
        EXPECT_EQ(d.scale_2, f(0.0f));
    }
    // Strength 0 holds kind 1 at its start.
    for (const ElementBurstDraw& d : burst_run(1, 0)) {
        EXPECT_EQ(d.scale_1[0], f(2.2f));
        EXPECT_EQ(d.scale_2, f(0.6f));
    }
    // Kind 3 at strength 2: (d / 20) × F grows until it meets (2 × d) / 5 at frame 8, then holds.
    const auto held = burst_run(3, 2);
    // With d1 = 9 - 3.8 = 5.2 the cap is 3.8 + 2 x 5.2 / 5 = 5.88. Growth is 0.26 a frame: 4.84 at
    // frame 4, 5.62 at frame 7, still below the cap, and 5.88 from frame 8 on.
    const data::NativeFloat d1 = data::native_minus(f(9.0f), f(3.8f));
    const data::NativeFloat cap = data::native_plus(f(3.8f), native_div(data::native_mul(f(2.0f), d1), f(5.0f)));
    EXPECT_EQ(held[4].scale_1[0], data::native_plus(f(3.8f), data::native_mul(native_div(d1, f(20.0f)), f(4.0f))));
    EXPECT_LT(data::host_single(held[7].scale_1[0]), data::host_single(cap));
    EXPECT_EQ(held[12].scale_1[0], cap);
    EXPECT_EQ(held[21].scale_1[0], cap);
    // Large strengths never hold: kind 2 reaches its end at frame 20.
    const auto full = burst_run(2, 100);
    // Compared with a tolerance because the end values 6 and 7 are reached through rounded steps,
    // not stored as such.
    EXPECT_NEAR(data::host_single(full[20].scale_1[0]), 6.0, 1e-5);
    EXPECT_NEAR(data::host_single(full[20].scale_2), 7.0, 1e-5);
}

TEST(ElementBurst, TurnsThroughTheSixteenBitAngle) {
    // A step adds or takes 819 units, and the sum must stay within 16 bits: 32700 + 819 = 33519
    // becomes -32017, and -32500 - 819 = -33319 becomes 32217.
    const struct {
        const char* name;
        std::uint64_t kind;
        std::int32_t start;  // 16-bit units
        std::int32_t after;
    } cases[] = {
        {"kind 0 from 0", 0, 0, 819},
        {"kind 2 turns the other way", 2, 0, -819},
        {"kind 3", 3, 1000, 1819},
        {"near +pi the sum wraps to -pi", 0, 32700, 32700 + 819 - 65536},
        {"kind 2 near -pi wraps to +pi", 2, -32500, -32500 - 819 + 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ElementBurst burst{.kind = c.kind, .angle = data::angle16_to_radians(c.start)};
        const auto d = step_element_burst(burst);
        ASSERT_TRUE(d.has_value());
        // Back to units by truncation, which may land one unit short of the start.
        const std::int32_t units = data::radians_to_angle16(data::angle16_to_radians(c.start));
        EXPECT_LE(std::abs(units - c.start), 1);
        EXPECT_EQ(d->angle, data::angle16_to_radians(c.after + (units - c.start)));
        EXPECT_EQ(burst.angle, d->angle);
        EXPECT_LE(std::fabs(data::host_single(d->angle)), 3.1415927f);
        EXPECT_EQ(burst.frame, 1);
    }
    // 819 units are 819 pi / 32768 radians, the division by the exponent alone.
    ElementBurst burst{.kind = 2, .angle = f(0.0f)};
    // Taking 15 from the exponent field divides by 2^15 = 32768 without touching the mantissa, so
    // the multiplication by pi is the one place where rounding can enter.
    EXPECT_EQ(step_element_burst(burst)->angle,
              data::NativeFloat{data::native_mul(native_i32_to_f32(-819), data::NATIVE_PI).bits - (15u << 23)});
}

TEST(SprayTiers, GroupAndTierByEffectId) {
    // The entries of groups 0 to 5 fit blocks of four ids starting at 205 + 16 x group: 239 is 205
    // + 32 + 2, so group 2, tier 3. Group 6 differs: 289 to 291 share tier 1 and 292 is tier 2.
    // Ids between the blocks have no tier.
    const struct {
        std::uint16_t effect;
        std::optional<SprayTier> tier;
    } cases[] = {
        {205, SprayTier{0, 1}}, {208, SprayTier{0, 4}}, {221, SprayTier{1, 1}}, {239, SprayTier{2, 3}},
        {256, SprayTier{3, 4}}, {269, SprayTier{4, 1}}, {286, SprayTier{5, 2}}, {288, SprayTier{5, 4}},
        {289, SprayTier{6, 1}}, {290, SprayTier{6, 1}}, {291, SprayTier{6, 1}}, {292, SprayTier{6, 2}},
        {0, std::nullopt},      {204, std::nullopt},    {209, std::nullopt},    {220, std::nullopt},
        {225, std::nullopt},    {284, std::nullopt},    {293, std::nullopt},    {65535, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        EXPECT_EQ(spray_tier_of_effect(c.effect), c.tier);
    }
    std::size_t tiered = 0;
    // The counter is wider than the id type because a 16-bit one would wrap at 0xFFFF and never
    // end the loop. The expected 28 is six groups of four ids plus the four ids of group 6.
    for (std::uint32_t id = 0; id <= 0xFFFF; ++id) tiered += spray_tier_of_effect(static_cast<std::uint16_t>(id)).has_value();
    EXPECT_EQ(tiered, 28u);
}

}  // namespace
}  // namespace ostwend::client
