/*
 * Checks how lightning ray fans are drawn from a Mersenne Twister stream: which words are
 * consumed, in what order, and how they become segment counts and end points. Some tests plant
 * chosen draws in the generator state by undoing its output tempering; others replay a copy of a
 * seeded stream beside the real one. A fan of n rays takes n segment words first, then an angle
 * word and a jitter word per ray. The draw order is part of the contract, since a changed order
 * gives different fans from the same seed.
 */
#include "data/effect/lightning_rays.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include "support/native_words.hpp"

namespace ostwend::data {
namespace {

using support::f;
using support::w;

// The word whose tempered form is y, so that a stream can be made to draw chosen values.
std::uint32_t lightning_test_untemper(std::uint32_t y) {
    // The tempering steps are undone last to first. A shift of 18 is more than half the word, so
    // applying the same step again restores it; the masked shift by 15 also undoes itself in one
    // pass.
    y ^= y >> 18;
    y ^= (y << 15) & 0xEFC60000u;
    std::uint32_t x = y;
    // A shift of 7 leaves the low 7 bits correct, and each round makes 7 more correct, so five
    // rounds cover all 32 bits.
    for (int i = 0; i < 5; ++i) x = y ^ ((x << 7) & 0x9D2C5680u);
    std::uint32_t z = x;
    // The same works from the top, 11 bits at a time: 11 are right at first, 22 after one round
    // and all 32 after two.
    for (int i = 0; i < 3; ++i) z = x ^ (z >> 11);
    return z;
}

// Only the front words are replaced, and index 0 makes the next draws read them in order. The list
// must not be longer than the state's word array.
Mt19937 lightning_test_stream(const std::vector<std::uint32_t>& draws) {
    Mt19937 stream = mt19937_seed(7);
    for (std::size_t i = 0; i < draws.size(); ++i) stream.words[i] = lightning_test_untemper(draws[i]);
    stream.index = 0;
    return stream;
}

double lightning_test_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

// The fourth component is 1 and comes out as 2 in each ray end, so the tests below expect f(2.0f)
// there.
const NativeVec4 LIGHTNING_TEST_ORIGIN{f(1000.0f), f(-2000.0f), f(30.0f), f(1.0f)};

// Guards the helper itself: if the untempering were wrong, the tests with chosen draws would fail
// for reasons unrelated to the rays.
TEST(LightningRays, ChosenStreamDrawsTheFixture) {
    Mt19937 stream = lightning_test_stream({0, 1, 0x80000000u, 0xDEADBEEFu});
    for (std::uint32_t v : {0u, 1u, 0x80000000u, 0xDEADBEEFu}) EXPECT_EQ(mt19937_next_u32(stream), v);
}

// The count is 5 plus the low three bits of the draw: 8 has low bits 0 and gives 5, and 0x12345673
// has low bits 3 and gives 8. A second call appends behind the first, and the ends stay at their
// default.
TEST(LightningRays, RayLengthsAppendFiveToTwelveOneWordEach) {
    Mt19937 stream = lightning_test_stream({0, 7, 8, 0xFFFFFFFFu, 0x12345673u});
    LightningRays fan;
    lightning_ray_lengths(stream, 2, fan);
    lightning_ray_lengths(stream, 3, fan);
    ASSERT_EQ(fan.ray_count, 5);
    const std::uint8_t expected[] = {5, 12, 5, 12, 8};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(fan.ray_slots[i].segments, expected[i]);
        EXPECT_EQ(fan.ray_slots[i].end, (NativeVec4{}));
    }
    Mt19937 seeded = mt19937_seed(4352);
    for (int round = 0; round < 200; ++round) {
        // A new fan is needed each round, because eight rays already fill it.
        LightningRays many;
        lightning_ray_lengths(seeded, 8, many);
        for (const LightningRay& r : many.rays()) {
            EXPECT_GE(r.segments, 5);
            EXPECT_LE(r.segments, 12);
        }
    }
    EXPECT_DEATH(lightning_ray_lengths(stream, 4, fan), "lightning fan past its eight rays");
}

TEST(LightningRays, SegmentCountsAreDrawnBeforeAnyDirection) {
    for (std::uint8_t count : {1, 3, 8}) {
        SCOPED_TRACE(int{count});
        // Segment words first (low bits 0..7), then angle/jitter pairs that are all zero.
        std::vector<std::uint32_t> draws;
        // The low bits run 0, 3, 6, 1, 4, 7, 2, 5, different for all eight rays, so counts in the
        // wrong order are noticed. The set high bits show that they do not matter.
        for (std::uint32_t i = 0; i < count; ++i) draws.push_back(0xFFFFFFF8u | ((i * 3u) & 7u));
        draws.resize(3u * count, 0u);
        // This marker follows the 3 × count words the call should use, so drawing one word too
        // many or too few makes the last check miss it.
        draws.push_back(0x12345678u);
        Mt19937 stream = lightning_test_stream(draws);
        const LightningRays fan = decode_lightning_rays(LIGHTNING_TEST_ORIGIN, count, f(250.0f), stream);
        ASSERT_EQ(fan.rays().size(), count);
        for (std::uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(fan.rays()[i].segments, 5u + ((i * 3u) & 7u));
            // Zero angle and jitter: straight along +y at the full length.
            EXPECT_EQ(fan.rays()[i].end, (NativeVec4{f(1000.0f), f(-1750.0f), f(30.0f), f(2.0f)}));
        }
        EXPECT_EQ(fan.step_bytes, (std::array<std::uint8_t, 2>{0, 0}));
        EXPECT_EQ(mt19937_next_u32(stream), 0x12345678u) << "the call drew other than three words per ray";
    }
}

// The jitter word is signed and subtracted: 0x80000000 is the most negative value and adds the
// full tenth of the length. For 0x7FFFFFFF, about 24.9999985 is taken from 250, and the result,
// just above 225, truncates to 225.0.
TEST(LightningRays, JitterAndSpreadAreNarrowedTowardZero) {
    struct Case {
        NativeFloat length;
        std::uint32_t jitter_draw;
        NativeFloat reach;
    };
    const Case cases[] = {
        {f(250.0f), 0x80000000u, f(275.0f)},    // the whole spread of 25.0 added
        {f(250.0f), 0x80000001u, w(0x43897FFFu)},  // 24.999998 by the narrowed jitter, 274.99998 by the sum
        {f(250.0f), 0x7FFFFFFFu, f(225.0f)},
        {f(1.0f), 0x80000000u, w(0x3F8CCCCCu)},  // a tenth of 0.099999994, the sum truncated
        {w(0x00400000u), 0x80000000u, f(0.0f)},  // a zero-exponent length has no spread and no reach
        {w(0x00C00000u), 0x80000000u, w(0x00C00000u)},  // its tenth is below the normal range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.length.bits << " " << c.jitter_draw);
        Mt19937 stream = lightning_test_stream({5, 0, c.jitter_draw});
        // With the origin at zero, the y component of the end is the reach itself, with no further
        // rounding from adding a large coordinate.
        const NativeVec4 origin{f(0.0f), f(0.0f), f(0.0f), f(1.0f)};
        const LightningRays fan = decode_lightning_rays(origin, 1, c.length, stream);
        EXPECT_EQ(fan.rays()[0].segments, 10u);
        EXPECT_EQ(fan.rays()[0].end[1], c.reach);
        // The sign bit is masked off because x may come out as negative zero.
        EXPECT_EQ(fan.rays()[0].end[0].bits & NATIVE_MAGNITUDE, 0u);
        EXPECT_EQ(fan.rays()[0].end[3], f(2.0f));
    }
}

TEST(LightningRays, RaysPointByTheirAngleDrawAndReachByTheirJitter) {
    // Random fans from seeded streams: each end lies where its own two draws put it.
    for (std::uint32_t seed : {1u, 99u, 4242u}) {
        Mt19937 stream = mt19937_seed(seed);
        // The copy must be taken before the decode advances the stream. It skips the eight segment
        // words, then yields each ray's angle and jitter in turn.
        Mt19937 replay = stream;
        const LightningRays fan = decode_lightning_rays(LIGHTNING_TEST_ORIGIN, 8, f(250.0f), stream);
        for (int i = 0; i < 8; ++i) mt19937_next_u32(replay);
        for (const LightningRay& ray : fan.rays()) {
            const auto r1 = static_cast<std::int32_t>(mt19937_next_u32(replay));
            const auto r2 = static_cast<std::int32_t>(mt19937_next_u32(replay));
            // The signed word spans a full turn from -π to just under π. Angle 0 points along +y,
            // and a positive angle turns toward -x.
            const double angle = r1 * std::numbers::pi * 0x1p-31;
            const double reach = 250.0 - r2 * 25.0 * 0x1p-31;
            const double dx = lightning_test_host(ray.end[0]) - 1000.0;
            const double dy = lightning_test_host(ray.end[1]) + 2000.0;
            EXPECT_NEAR(dx, -std::sin(angle) * reach, 1e-3);
            EXPECT_NEAR(dy, std::cos(angle) * reach, 1e-3);
            // The reach lies within 250 ± 25; the extra 0.001 allows for single-precision rounding
            // at coordinates near 2000.
            EXPECT_GE(std::hypot(dx, dy), 224.999);
            EXPECT_LE(std::hypot(dx, dy), 275.001);
            EXPECT_EQ(ray.end[2], f(30.0f));
            EXPECT_EQ(ray.end[3], f(2.0f));
        }
        // Equal generators prove that the decode used exactly the 24 words replayed here.
        EXPECT_EQ(stream, replay);
    }
}

// A count of 0 stops as well and does not give an empty fan. The expected message is a regular
// expression, so its brackets and dots are escaped.
TEST(LightningRaysDeathTest, CountOutsideOneToEightStops) {
    for (std::uint8_t count : {0, 9, 255}) {
        Mt19937 stream = mt19937_seed(1);
        EXPECT_DEATH(decode_lightning_rays(LIGHTNING_TEST_ORIGIN, count, f(250.0f), stream),
                     "assertion failed: \\(1\\.\\.=8\\)\\.contains\\(&rays\\)");
    }
}

}  // namespace
}  // namespace ostwend::data
