/*
 * Runs one table of singles through saturating_cast for three integer types, so each row shows how
 * the same input truncates, clamps at a type's limit or, for NaN, becomes zero.
 */
#include "data/native/saturating_cast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace ostwend::data {
namespace {

TEST(SaturatingCast, TruncatesAndHoldsToTheRange) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // -2.75f loses its fraction toward zero, giving -2 signed and 0 in both unsigned types; 256.0f
    // fits the 32-bit types but holds at 255 in eight bits.
    const struct {
        float x;
        std::uint32_t u32;
        std::int32_t i32;
        std::uint8_t u8;
    } cases[] = {
        {std::nanf(""), 0, 0, 0},
        {-std::nanf(""), 0, 0, 0},
        {inf, 0xFFFFFFFFu, 0x7FFFFFFF, 255},
        {-inf, 0, std::numeric_limits<std::int32_t>::min(), 0},
        {4294967040.0f, 4294967040u, 0x7FFFFFFF, 255},  // the largest single below 2^32
        {4294967296.0f, 0xFFFFFFFFu, 0x7FFFFFFF, 255},
        {2147483648.0f, 2147483648u, 0x7FFFFFFF, 255},
        {-2147483648.0f, 0, std::numeric_limits<std::int32_t>::min(), 0},
        {-2.75f, 0, -2, 0},
        {-0.5f, 0, 0, 0},
        {127.9f, 127, 127, 127},
        {255.5f, 255, 255, 255},
        {256.0f, 256, 256, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(saturating_cast<std::uint32_t>(c.x), c.u32);
        EXPECT_EQ(saturating_cast<std::int32_t>(c.x), c.i32);
        EXPECT_EQ(saturating_cast<std::uint8_t>(c.x), c.u8);
    }
}

}  // namespace
}  // namespace ostwend::data
