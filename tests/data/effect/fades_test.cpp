/*
 * Checks four fade and colour helpers against tables of exact single-precision words.
 * step_fade_level moves a level and its mode by one step, fade_colour applies a level to a colour,
 * effect_distance_fade derives an alpha from two points and updates a flag bit, and unpack_colour
 * spreads a packed word over float slots. The helpers are tested apart from each other, and the
 * rows concentrate on limits, truncation and saturation.
 */
#include "data/effect/fades.hpp"

#include "data/native/host_single.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

TEST(StepFadeLevel, StepsInAndOutAndEndsPastTheLimits) {
    const struct {
        const char* name;
        std::uint32_t level;
        std::uint8_t mode;
        // The count is signed and the step is its reciprocal: -2 in mode 1 takes 0.5 down to 0.
        // Mode 1 is kept there because the upper limit was not passed.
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

// The alpha is the low byte of the fourth word times the fade, truncated to an unsigned word and
// not cut back to a byte, so a large fade can fill all 32 bits. The first two words pass through
// whole, while the third keeps its low byte.
TEST(FadeColour, FadesTheAlphaByteAndGreysShadows) {
    const struct {
        const char* name;
        std::uint32_t fade;
        std::array<std::uint32_t, 4> source;
        // A shadow replaces the first three words with 16 and still fades the fourth: 0x80 × 0.5 =
        // 0x40.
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

// The alpha is (5000 - d) / 2000 held between 0 and 1, so 3000 gives 1, 4000 gives 0.5 and 5000
// gives 0.
TEST(EffectDistanceFade, BandsByDistanceAndTheVisibleBit) {
    using support::f;
    // Both points differ only in y, so d is the exact distance and no square root rounding enters
    // the table.
    const auto along = [](float d) { return DistanceFadeRecord{{f(0), f(0), f(0)}, {f(0), f(d), f(0)}, 1}; };
    const struct {
        const char* name;
        // Bit 0 turns the distance fade on. Bit 1 is output: it is set or cleared afresh from the
        // result, so a stale 2 is removed when the record is not in view.
        std::uint8_t flags;
        DistanceFadeRecord record;
        DistanceFade want;
        std::uint8_t flags_after;
    } cases[] = {
        {"no distance fade: the visible bit", 0, along(9000), {1, f(1)}, 2},
        {"no distance fade, not in view", 2, {{}, {}, 0}, {0, f(1)}, 0},
        {"same point: 2.5 capped, the 7000 test skipped", 1, along(0), {1, f(1)}, 3},
        {"opaque to 3000", 1, along(3000), {1, f(1)}, 3},
        {"half way", 1, along(4000), {1, f(0.5f)}, 3},
        {"half way, not in view", 1, {{f(0), f(0), f(0)}, {f(4000), f(0), f(0)}, 0}, {0, f(0.5f)}, 1},
        {"nothing at 5000", 1, along(5000), {0, f(0)}, 1},
        {"between 5000 and 7000: hidden by the fade", 1, along(6000), {0, f(0)}, 1},
        {"from 7000 on: hidden with alpha 0", 1, along(7000), {0, f(0)}, 1},
        {"overflowing squares: hidden", 1, {{support::w(0x7F000000), f(0), f(0)}, {support::w(0xFF000000), f(0), f(0)}, 1},
         {0, f(0)}, 1},
        {"other bits kept", 0xF1, along(4000), {1, f(0.5f)}, 0xF3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The function changes the flags in place, so each row works on its own copy.
        std::uint8_t flags = c.flags;
        EXPECT_EQ(effect_distance_fade(flags, c.record), c.want);
        EXPECT_EQ(flags, c.flags_after);
    }
    // The three differences go through the square root together.
    std::uint8_t flags = 1;
    // The differences are 2000, 3000 and 2000, whose squares sum to 17,000,000. The root is about
    // 4123.1 and the alpha about 0.438, compared with a tolerance because the root is not exact.
    const DistanceFade diagonal =
        effect_distance_fade(flags, {{f(1000), f(2000), f(0)}, {f(3000), f(5000), f(2000)}, 1});  // d = 4123.1
    EXPECT_NEAR(host_single(diagonal.alpha), (5000.0f - 4123.1055f) / 2000.0f, 1e-5f);
}

// In these words a top byte of 0 selects RGB and 1 selects HSV. RGB bytes go to the slots from the
// low byte up; HSV holds hue, saturation and value in that order from the low byte.
TEST(UnpackColour, RgbWordsFillFourSlotsAndHsvWordsThree) {
    using support::w;
    // Every slot starts with this word, so finding it in slot 3 afterwards proves that the HSV
    // path left that slot unwritten.
    const NativeFloat marker = w(0x12345678);
    // Six times the hue byte gives the sector in units of 256 and the fraction in the rest. For
    // hue 0xD5, 6 × 213 = 1278 = 4 × 256 + 254, hence sector 4 with fraction 254/256; the third
    // slot then holds the full value and the second the lowest component.
    const struct {
        const char* name;
        std::uint32_t packed;
        ColourLayout layout;
        std::array<std::uint32_t, 4> slots;
    } cases[] = {
        // 128/255 is exact to the exponent; 255 x (1/255) truncates to exactly 1.
        {"rgb", 0x00FF8000, ColourLayout::Rgb, {0, 0x3F008081, 0x3F800000, 0}},
        {"black", 0x00000000, ColourLayout::Rgb, {0, 0, 0, 0}},
        // Hue 0x2B: 6 x 43 = 258, sector 1, fraction 2/256; the value byte's unit is one below the others'.
        {"hsv sector 1", 0x01C8802B, ColourLayout::Hsv, {0x3F47FF34, 0x3F48C8C8, 0x3EC7FF34, 0x12345678}},
        {"hsv full saturation, hue 0", 0x01FFFF00, ColourLayout::Hsv, {0x3F7FFFFF, 0, 0, 0x12345678}},
        {"hsv sector 4", 0x01FF80D5, ColourLayout::Hsv, {0x3F7EFEFC, 0x3EFEFEFD, 0x3F7FFFFF, 0x12345678}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<NativeFloat, 4> slots{marker, marker, marker, marker};
        EXPECT_EQ(unpack_colour(slots, c.packed), c.layout);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(slots[i].bits, c.slots[i]) << "slot " << i;
    }
}

}  // namespace
}  // namespace ostwend::data
