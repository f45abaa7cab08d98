#include "data/field/background_scroll.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace ostwend::data {
namespace {

using support::f;
using support::w;

TEST(BackgroundScroll, TruncatesSaturatesAndWraps) {
    const struct {
        NativeFloat a;
        std::int32_t base, value;
    } cases[] = {
        {f(1.5f), 100, 6044},
        {f(-0.5f), 0, -2048},
        {f(0.0002f), 0, 0},  // 0.8192 truncates to 0
        {f(-0.0002f), 5, -5},
        {w(0x00400000), 0, 0},          // a zero-exponent word is zero
        {f(1e9f), 1, INT32_MAX - 1},     // saturated, then the base
        {f(-1e9f), 1, INT32_MAX},        // saturated low, and the difference wraps
        {f(0.25f), -2147483647, INT32_MIN + 1023},  // 1024 + 2147483647 wraps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.bits);
        EXPECT_EQ(background_scroll_value(c.a, c.base), c.value);
    }
}

}  // namespace
}  // namespace ostwend::data
