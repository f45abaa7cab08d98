#include "data/effect/fades.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

TEST(StepFadeLevel, StepsInAndOutAndEndsPastTheLimits) {
    const struct {
        const char* name;
        std::uint32_t level;
        std::uint8_t mode;
        std::int16_t frames;
        std::uint32_t expected_level;
        std::uint8_t expected_mode;
    } cases[] = {
        // 0.9 + 1/10 truncates to just below 1.0, so the fade goes on one more step.
        {"0.9 in by a tenth stays below 1", 0x3F666666, 1, 10, 0x3F7FFFFF, 1},
        {"just below 1 in by a tenth ends", 0x3F7FFFFF, 1, 10, 0x3F800000, 0},
        {"landing on 1.0 keeps fading in", 0x3F000000, 1, 2, 0x3F800000, 1},
        {"1.0 in ends at 1.0", 0x3F800000, 1, 2, 0x3F800000, 0},
        {"landing on 0 keeps fading out", 0x3F000000, 2, 2, 0x00000000, 2},
        {"0 out ends at 0", 0x00000000, 2, 2, 0x00000000, 0},
        {"zero frames fade out at once", 0x3F000000, 2, 0, 0x00000000, 0},
        {"zero frames fade in at once", 0x00000000, 1, 0, 0x3F800000, 0},
        {"a negative count steps the other way", 0x3F000000, 1, -2, 0x00000000, 1},
        {"mode 0 holds", 0x3E800000, 0, 30, 0x3E800000, 0},
        {"mode 3 holds", 0x3E800000, 3, 30, 0x3E800000, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FadeLevel next = step_fade_level(NativeFloat{c.level}, c.mode, c.frames);
        EXPECT_EQ(next, (FadeLevel{NativeFloat{c.expected_level}, c.expected_mode}))
            << std::hex << next.level.bits << " mode " << int{next.mode};
    }
}

}  // namespace
}  // namespace ostwend::data
