#include "data/native/native_vec3.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::f;
using support::w;

TEST(NativeVec3, ComponentRoutinesFollowTheUnitsRules) {
    EXPECT_EQ(native_vec3_negate({f(1.0f), f(-2.0f), f(3.5f)}), (NativeVec3{f(-1.0f), f(2.0f), f(-3.5f)}));
    // Negation is a subtraction from zero: zeros and denormals come back as +0.
    EXPECT_EQ(native_vec3_negate({f(0.0f), f(-0.0f), w(0x00000001)}), (NativeVec3{f(0.0f), f(0.0f), f(0.0f)}));

    // Products truncate; a square below the normal range is a zero.
    EXPECT_EQ(native_vec3_square({f(3.0f), f(-1.5f), w(0x1F000000)}), (NativeVec3{f(9.0f), f(2.25f), f(0.0f)}));
    EXPECT_EQ(native_vec3_square({w(0x3F800001), f(1.0f), f(1.0f)})[0], w(0x3F800002));  // (1 + u)^2 truncated

    // The product of each pair, with the added 0.0 turning a negative zero positive.
    EXPECT_EQ(native_vec3_mul({f(2.0f), f(-0.0f), f(-3.0f)}, {f(4.0f), f(5.0f), f(0.0f)}),
              (NativeVec3{f(8.0f), f(0.0f), f(0.0f)}));
    EXPECT_EQ(native_vec3_mul({w(0x7F7FFFFF), f(1.0f), f(1.0f)}, {f(4.0f), f(1.0f), f(1.0f)})[0], w(0x7FFFFFFF));
}

}  // namespace
}  // namespace ostwend::data
