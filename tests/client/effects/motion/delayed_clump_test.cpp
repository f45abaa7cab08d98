/*
 * Checks delayed_clump_motion against poses worked out by hand, as a function of age with a base
 * angle, a lift and a base height. Expected values are built with the native arithmetic helpers
 * and compared for equality, so the order of multiplications and divisions matters as much as the
 * formula. One test covers the angle, the other height and scale. No state passes between calls,
 * so ages can be asked for in any order.
 */
#include "client/effects/motion/delayed_clump.hpp"

#include "data/native/native_angle.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using data::native_div;
using data::native_i32_to_f32;
using data::native_mul;
using data::native_plus;
using support::f;

TEST(DelayedClump, WindsBackFromHalfATurnByAge20) {
    // Entry age is 32768 x (20 - age) / 20 with the fraction cut off: age 1 gives 31129.6, kept as
    // 31129. With base 12000 at age 0 the sum 44768 wraps to -20768.
    constexpr std::int32_t added[20] = {32768, 31129, 29491, 27852, 26214, 24576, 22937, 21299, 19660, 18022,
                                        16384, 14745, 13107, 11468, 9830,  8192,  6553,  4915,  3276,  1638};
    for (const std::int16_t base : {std::int16_t{0}, std::int16_t{12000}, std::int16_t{-32768}, std::int16_t{32767}}) {
        SCOPED_TRACE(base);
        for (std::uint16_t age = 0; age < 20; ++age) {
            SCOPED_TRACE(age);
            // The sum wraps within 16 bits.
            const auto units = static_cast<std::int16_t>(static_cast<std::uint16_t>(base + added[age]));
            EXPECT_EQ(delayed_clump_motion(age, base, f(40.0f), f(5.0f)).angle, data::angle16_to_radians(units));
        }
        for (const std::uint16_t age : {20, 21, 64, 65, 1000, 65535})
            EXPECT_EQ(delayed_clump_motion(age, base, f(40.0f), f(5.0f)).angle, data::angle16_to_radians(base));
    }
    // Half a turn kept to 16 bits is -32768 units: -pi exactly, (-32768 x pi) / 32768 by the exponent.
    EXPECT_EQ(delayed_clump_motion(0, 0, f(0.0f), f(0.0f)).angle, data::native_negate(data::NATIVE_PI));
}

TEST(DelayedClump, RisesInTenStepsAndShrinksAwayFromAge50) {
    // Height starts at g = 15 + 7 = 22 and gains r x age / 10 with r = 15 + 50 = 65, so age 1
    // stands at 28.5 and age 10 at 87, where it stays. Scale is age / 10 up to 1, then (65 - age)
    // / 15 from age 50: 14/15 at 51.
    const data::NativeFloat lift = f(30.0f), base = f(7.0f);
    const data::NativeFloat g = native_plus(f(15.0f), base);  // lift / 2 + base
    const data::NativeFloat r = native_plus(f(15.0f), f(50.0f));
    const struct {
        std::uint16_t age;
        data::NativeFloat height, scale;
    } cases[] = {
        {0, native_plus(g, native_div(native_mul(r, f(0.0f)), f(10.0f))), f(0.0f)},
        {1, native_plus(g, native_div(r, f(10.0f))), native_div(f(1.0f), f(10.0f))},
        {9, native_plus(g, native_div(native_mul(r, f(9.0f)), f(10.0f))), native_div(f(9.0f), f(10.0f))},
        {10, native_plus(g, r), f(1.0f)},
        {11, native_plus(g, r), f(1.0f)},
        {49, native_plus(g, r), f(1.0f)},
        {50, native_plus(g, r), f(1.0f)},
        {51, native_plus(g, r), native_div(f(14.0f), f(15.0f))},
        {64, native_plus(g, r), native_div(f(1.0f), f(15.0f))},
        {65, native_plus(g, r), f(0.0f)},
        {400, native_plus(g, r), f(0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        const DelayedClumpPose pose = delayed_clump_motion(c.age, 0, lift, base);
        EXPECT_EQ(pose.height, c.height);
        EXPECT_EQ(pose.scale, c.scale);
    }
    EXPECT_EQ(delayed_clump_motion(0, 0, lift, base).height, f(22.0f));
    EXPECT_EQ(delayed_clump_motion(10, 0, lift, base).height, f(87.0f));
}

}  // namespace
}  // namespace ostwend::client
