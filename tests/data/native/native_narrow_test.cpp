/*
 * Checks truncation of doubles to single-precision words, and the widening back to double that
 * reads zero-exponent words as zero.
 */
#include "data/native/native_narrow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace ostwend::data {
namespace {

struct NarrowCase {
    const char* name;
    double value;
    std::uint32_t bits;
};

TEST(NativeNarrowTowardZero, StepsTheNearestSingleDownOnlyWhenItOvershoots) {
    // The single nearest 0.1 is 0x3DCCCCCD, which lies above it, so truncation gives 0x3DCCCCCC.
    // Likewise 1e39 stops at the largest finite word, while a true infinity stays infinite.
    const NarrowCase cases[] = {
        {"exact", 0.75, 0x3F400000u},
        {"nearest above, stepped down", 0.1, 0x3DCCCCCCu},
        {"negative nearest beyond, stepped toward zero", -0.1, 0xBDCCCCCCu},
        {"one third", 1.0 / 3.0, 0x3EAAAAAAu},
        {"nearest below, kept", 0.7, 0x3F333333u},
        {"positive zero", 0.0, 0x00000000u},
        {"negative zero", -0.0, 0x80000000u},
        {"beyond the range", 1e39, 0x7F7FFFFFu},
        {"beyond the range, negative", -1e39, 0xFF7FFFFFu},
        {"below the smallest denormal", 1e-45, 0x00000000u},
        {"infinity", std::numeric_limits<double>::infinity(), 0x7F800000u},
    };
    for (const NarrowCase& c : cases) EXPECT_EQ(native_narrow_toward_zero(c.value).bits, c.bits) << c.name;
    // NaN has many encodings, so only exponent 255 and a nonzero fraction are required.
    const NativeFloat nan = native_narrow_toward_zero(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(native_exponent(nan), 0xFFu);
    EXPECT_NE(nan.bits & 0x7FFFFFu, 0u);
}

TEST(NativeNarrowTowardZero, WideningReadsZeroExponentWordsAsZero) {
    EXPECT_EQ(native_widen_flushed(NativeFloat{0x00000001u}), 0.0);
    // Doubles compare -0.0 equal to 0.0, so this does not pin the sign of the zero.
    EXPECT_EQ(native_widen_flushed(NativeFloat{0x807FFFFFu}), 0.0);
    EXPECT_EQ(native_widen_flushed(NativeFloat{0xBF800000u}), -1.0);
    EXPECT_EQ(native_widen_flushed(NativeFloat{0x3DCCCCCDu}), static_cast<double>(0.1f));
}

}  // namespace
}  // namespace ostwend::data
