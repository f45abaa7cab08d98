#include "data/native/native_angle.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace ostwend::data {
namespace {

// Every entry of the generated table against the rule it was made by, and angles past 16 bits wrapping to
// their low 16 bits.
TEST(NativeAngleTable, MatchesTheExactRuleForEveryAngle) {
    for (std::int32_t a = 0; a < 65536; ++a) {
        const NativeSinCos expected = native_sin_cos(angle16_to_radians(a));
        const NativeSinCos table = angle16_sin_cos(a);
        if (table != expected) {
            ADD_FAILURE() << "angle " << a << ": table " << std::hex << table.sin.bits << ' ' << table.cos.bits
                          << ", rule " << expected.sin.bits << ' ' << expected.cos.bits;
            return;
        }
    }
    for (const std::int32_t a : {65536 + 16384, -1, -32768, INT32_MIN, INT32_MAX})
        EXPECT_EQ(angle16_sin_cos(a), angle16_sin_cos_exact(a)) << a;
}

}  // namespace
}  // namespace ostwend::data
