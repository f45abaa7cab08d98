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

TEST(FadeColour, FadesTheAlphaByteAndGreysShadows) {
    const struct {
        const char* name;
        std::uint32_t fade;
        std::array<std::uint32_t, 4> source;
        bool shadow;
        std::array<std::uint32_t, 4> expected;
    } cases[] = {
        {"full", 0x3F800000, {0x80, 0x40, 0x20, 0x80}, false, {0x80, 0x40, 0x20, 0x80}},
        {"only the low bytes of B and A", 0x3F800000, {0x180, 0x140, 0x120, 0x1FF}, false, {0x180, 0x140, 0x20, 0xFF}},
        {"half", 0x3F000000, {1, 2, 3, 0x81}, false, {1, 2, 3, 0x40}},  // 64.5 truncates
        {"a shadow", 0x3F000000, {1, 2, 3, 0x80}, true, {16, 16, 16, 0x40}},
        {"below 1 gives 0", 0x3B800000, {1, 2, 3, 0x80}, false, {1, 2, 3, 0}},  // 128 / 256
        {"negative gives 0", 0xBF800000, {1, 2, 3, 0x80}, false, {1, 2, 3, 0}},
        {"saturates", 0x4F800000, {1, 2, 3, 0xFF}, false, {1, 2, 3, 0xFFFFFFFF}},  // 255 × 2^32
        {"just below 2^32", 0x4B800000, {1, 2, 3, 0xFF}, false, {1, 2, 3, 0xFF000000}},  // 255 × 2^24
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fade_colour(NativeFloat{c.fade}, c.source, c.shadow), c.expected);
    }
}

}  // namespace
}  // namespace ostwend::data
