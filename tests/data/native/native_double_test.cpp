/*
 * Checks double-precision addition, multiplication and division, and the single-precision operand
 * computed from a (y, x) pair, against fixed result words. Inputs and results travel as raw bit
 * patterns and are compared as integers, so the sign of a zero or the last significand bit can
 * fail a case. Each test walks a local table, and the trace names the row or prints its input
 * words when a comparison fails.
 */
#include "data/native/native_double.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

TEST(NativeDouble, ArithmeticTruncatesTowardZero) {
    // 1 - 2^-60 lies between 1 and the double just below it, so truncation gives that neighbour,
    // while rounding to nearest would give 1. The exact product 0.1 x 3 falls halfway between two
    // doubles: truncation keeps the one ending in 333, nearest-even would take 334.
    const struct {
        const char* name;
        std::uint64_t got, want;
    } cases[] = {
        {"1 - 2^-60", native_double_add(0x3FF0000000000000ull, 0xBC30000000000000ull), 0x3FEFFFFFFFFFFFFFull},
        {"1 + 2^-60", native_double_add(0x3FF0000000000000ull, 0x3C30000000000000ull), 0x3FF0000000000000ull},
        {"-0 + -0", native_double_add(0x8000000000000000ull, 0x8000000000000000ull), 0x8000000000000000ull},
        {"+0 + -0", native_double_add(0x0000000000000000ull, 0x8000000000000000ull), 0x0000000000000000ull},
        {"1 - 1", native_double_add(0x3FF0000000000000ull, 0xBFF0000000000000ull), 0x0000000000000000ull},
        {"gap over 74, signs differ", native_double_add(0x3FF0000000000000ull, 0xBB40000000000000ull), 0x3FEFFFFFFFFFFFFFull},
        {"0.1 x 3", native_double_mul(0x3FB999999999999Aull, 0x4008000000000000ull), 0x3FD3333333333333ull},
        {"1 / 3", native_double_div(0x3FF0000000000000ull, 0x4008000000000000ull), 0x3FD5555555555555ull},
        {"subnormal product kept", native_double_mul(0x0010000000000000ull, 0x3FE0000000000000ull), 0x0008000000000000ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(CameraAngleOperand, MatchesTheWorkedValues) {
    // The wanted words are truncated too: pi appears as 0x40490FDA, although the nearest float is
    // 0x40490FDB. The sign of a zero y still counts, as (-0, -1) gives -pi.
    const struct {
        std::uint32_t y, x, want;
    } cases[] = {
        {0x3F800000, 0x3F800000, 0x3F490FDA},  // (1, 1): one unit below the rounded value
        {0x3F800000, 0x00000000, 0x3FC90FDA},  // (1, 0)
        {0x00000000, 0xC2C80000, 0x40490FDA},  // (0, -100)
        {0x80000000, 0xBF800000, 0xC0490FDA},  // (-0, -1)
        {0x00000000, 0x00000000, 0x00000000},  // (0, 0)
        {0x40400000, 0x40800000, 0x3F24BC7D},  // (3, 4)
        {0x0DA24260, 0xBF800000, 0x40490FDA},  // (1e-30, -1)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.y << " " << c.x);
        EXPECT_EQ(camera_angle_operand({c.y}, {c.x}).bits, c.want);
    }
}

TEST(CameraAngleOperand, ReadsExponent255WordsAsLargeFiniteNumbers) {
    // Saturated differences of far positions: 0x7FFFFFFF is about 6.8e38, 0x7F800000 is 2^128.
    const struct {
        // The subnormal row is 1 / 2^128 = 2^21 x 2^-149, hence the word 0x00200000.
        std::uint32_t y, x, want;
    } cases[] = {
        {0x7F800000, 0x3F800000, 0x3FC90FDA},  // x = 1: the arctangent of a huge y is pi/2
        {0x7FFFFFFF, 0x7FFFFFFF, 0x3F490FDA},  // equal magnitudes: pi/4, as for (1, 1)
        {0xFFFFFFFF, 0x7FFFFFFF, 0xBF490FDA},
        {0x7FFFFFFF, 0xFFFFFFFF, 0x4016CBE3},  // 3 pi/4
        {0x3F800000, 0xFF800000, 0x40490FDA},  // a huge negative x: pi
        {0x3F800000, 0x7F800000, 0x00200000},  // a huge positive x: 2^-128, kept as a subnormal
        {0x00000000, 0xFFFFFFFF, 0x40490FDA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.y << " " << c.x);
        EXPECT_EQ(camera_angle_operand({c.y}, {c.x}).bits, c.want);
    }
}

}  // namespace
}  // namespace ostwend::data
