/*
 * Checks differences and positions on a field that wraps around every 48,000 units in x and y.
 * Deltas are folded by at most one length, and positions are corrected by one length only when the
 * step and the base lie on matching sides of 24,000. Height takes no part in the wrapping.
 */
#include "data/field/field_torus.hpp"

#include <gtest/gtest.h>

#include "support/native_words.hpp"

namespace ostwend::data {
namespace {

using support::f;

NativeVec4 torus_point(float x, float y, float z = 0.0f) { return {f(x), f(y), f(z), f(1.0f)}; }

TEST(FieldTorus, DeltaFoldsOnceIntoTheHalfLength) {
    struct Case {
        NativeVec4 a;
        NativeVec4 b;
        float x, y;
    };
    // 47,990 - 10 = 47,980 is over 24,000 and folds to -20. Exactly 24,000 stays in either sign,
    // while 24,001 becomes -23,999.
    const Case cases[] = {
        {torus_point(47990, 10), torus_point(10, 47990), -20, 20},
        {torus_point(24100, 100), torus_point(100, 24100), 24000, -24000},
        {torus_point(24101, 100), torus_point(100, 24101), -23999, 23999},
        {torus_point(-30000, 70000), torus_point(0, 0), 18000, 22000},
        {torus_point(100000, 0), torus_point(0, 0), 52000, 0},  // one fold only
    };
    for (const Case& c : cases) {
        const NativeVec4 d = wrap_field_delta(c.a, c.b);
        EXPECT_EQ(d[0], f(c.x));
        EXPECT_EQ(d[1], f(c.y));
    }
    const NativeVec4 d = wrap_field_delta(torus_point(5, 5, 77), torus_point(1, 1, 50));
    EXPECT_EQ(d[2], f(77.0f));  // a's height, not a difference
    EXPECT_EQ(d[3], f(1.0f));
}

TEST(FieldTorus, PositionCorrectsOnlyAcrossTheHalves) {
    struct Case {
        NativeVec4 delta;
        NativeVec4 base;
        float x, y;
    };
    // A step above 24,000 from a base below 24,000 loses 48,000: 10 + 30,000 gives -17,990. A step
    // below -24,000 from a base of 24,000 or more gains it. Other sums stay as they are, even
    // outside the field.
    const Case cases[] = {
        {torus_point(30000, -30000), torus_point(10, 40000), -17990, 58000},
        {torus_point(-30000, 30000), torus_point(24000, 23999), 42000, 5999},
        {torus_point(-30000, 30000), torus_point(100, 30000), -29900, 60000},
        {torus_point(24000, -24000), torus_point(100, 30000), 24100, 6000},
        {torus_point(24001, -24001), torus_point(100, 30000), -23899, 53999},
        {torus_point(100, 0), torus_point(47990, 0), 48090, 0},  // not folded into 0..48000
    };
    for (const Case& c : cases) {
        const NativeVec4 p = wrap_field_position(c.delta, c.base);
        EXPECT_EQ(p[0], f(c.x));
        EXPECT_EQ(p[1], f(c.y));
    }
    // The height is the delta's own, matching wrap_field_delta, which keeps a's height.
    EXPECT_EQ(wrap_field_position(torus_point(1, 1, 33), torus_point(2, 2, 99))[2], f(33.0f));
}

}  // namespace
}  // namespace ostwend::data
