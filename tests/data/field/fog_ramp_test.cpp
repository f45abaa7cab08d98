/*
 * Checks the linear fog ramp built from two distances, two fog percentages and a colour. Values
 * run from about 255 at 0 percent to 0 at 100 percent, and the colour loses its top byte.
 */
#include "data/field/fog_ramp.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::F;
using support::f;

TEST(FogRamp, RampsFromTheStartValueToTheEndValue) {
    const FogRamp ramp = fog_ramp(f(1000), f(5000), f(0), f(100), 0xAB123456u);
    EXPECT_EQ(ramp.start_value, F(0x437EFFFF));  // 254.99998, not 255
    EXPECT_EQ(ramp.end_value, F(0));
    EXPECT_EQ(ramp.colour, 0x123456u);
    EXPECT_NEAR(support::native_value(ramp.slope), -255.0 / 4000.0, 1e-6);
    // The line extended back to distance 0: 255 + 1,000 * 255 / 4,000 = 318.75.
    EXPECT_NEAR(support::native_value(ramp.intercept), 255.0 * 1.25, 1e-3);
    const FogRamp half = fog_ramp(f(0), f(100), f(50), f(75), 0);
    EXPECT_NEAR(support::native_value(half.start_value), 127.5, 1e-3);
    EXPECT_NEAR(support::native_value(half.end_value), 63.75, 1e-3);
    // The ramp starts at distance 0, so intercept and start value coincide exactly.
    EXPECT_EQ(half.intercept, half.start_value);
}

TEST(FogRamp, EqualDistancesGiveTheSignedMaximum) {
    const FogRamp ramp = fog_ramp(f(300), f(300), f(0), f(100), 0);
    EXPECT_EQ(ramp.slope, F(0xFFFFFFFF));  // a negative rise over a zero run
    EXPECT_EQ(ramp.intercept, native_minus(ramp.start_value, F(0xFFFFFFFF)));
}

}  // namespace
}  // namespace ostwend::data
