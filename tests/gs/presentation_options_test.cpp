/*
 * Covers the pure functions behind the display options: parsing option words, mapping a window
 * position to a frame position, and formatting the render statistics. None of them needs a
 * renderer, so the tests are tables of inputs and expected results.
 */
#include "gs/presentation_options.hpp"

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

namespace {

using namespace ostwend::gs;

TEST(PresentationOptions, WordsIgnoreAsciiCaseOnly) {
    EXPECT_EQ(parse_aspect_mode("4X3"), AspectMode::Original);
    EXPECT_EQ(parse_aspect_mode("Auto"), AspectMode::Widescreen);
    EXPECT_EQ(parse_aspect_mode("16:9"), AspectMode::Widescreen);
    EXPECT_EQ(parse_aspect_mode("STRETCHED"), AspectMode::Stretch);
    EXPECT_EQ(parse_graphics_mode("Enhanced"), GraphicsMode::Enhanced);
    EXPECT_EQ(parse_presentation_filter("LINEAR"), PresentationFilter::Linear);
    // Near misses are refused instead of repaired: surrounding spaces are not trimmed and 16/9
    // does not stand in for 16:9. The last entry is a two-byte UTF-8 letter outside ASCII. Each
    // word goes through all three parsers.
    for (const char* refused : {"", " original", "original ", "16/9", "\xC3\x9F"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(parse_aspect_mode(refused).has_value());
        EXPECT_FALSE(parse_graphics_mode(refused).has_value());
        EXPECT_FALSE(parse_presentation_filter(refused).has_value());
    }
}

}  // namespace

namespace {

using namespace ostwend::gs;

TEST(WindowPoint, MapsThroughThePictureBox) {
    // A point is taken relative to the picture box, scaled to the 512 x 448 frame and then reduced
    // by the offset dx, dy. In a 1920 x 1080 window the original box is 1440 wide from x = 240, so
    // x = 960 gives (960 - 240) / 1440 * 512 = 256, and an offset of 8 makes it 248. The box
    // includes its left edge but not its right. Widescreen shows more than the frame's width, so x
    // = 0 maps to about -85.3. Windows with a zero side and non-finite positions give no point.
    const struct {
        AspectMode aspect;
        std::uint32_t w, h;
        float x, y, dx, dy;
        std::optional<FramePoint> expected;
    } cases[] = {
        {AspectMode::Original, 1920, 1080, 240.0f, 0.0f, 0, 0, FramePoint{0.0f, 0.0f}},
        {AspectMode::Original, 1920, 1080, 239.0f, 500.0f, 0, 0, std::nullopt},
        {AspectMode::Original, 1920, 1080, 1680.0f, 540.0f, 0, 0, std::nullopt},  // right edge is outside
        {AspectMode::Original, 1920, 1080, 960.0f, 540.0f, 0, 0, FramePoint{256.0f, 224.0f}},
        {AspectMode::Original, 1920, 1080, 960.0f, 540.0f, 8.0f, 14.0f, FramePoint{248.0f, 210.0f}},
        // A tall window: bars top and bottom.
        {AspectMode::Original, 800, 1000, 0.0f, 200.0f, 0, 0, FramePoint{0.0f, 0.0f}},
        {AspectMode::Original, 800, 1000, 0.0f, 199.0f, 0, 0, std::nullopt},
        {AspectMode::Widescreen, 1920, 1080, 960.0f, 0.0f, 0, 0, FramePoint{256.0f, 0.0f}},
        {AspectMode::Widescreen, 1920, 1080, 0.0f, 0.0f, 0, 0, FramePoint{(-0.5f / 0.75f + 0.5f) * 512.0f, 0.0f}},
        {AspectMode::Stretch, 1000, 500, 500.0f, 125.0f, 0, 0, FramePoint{256.0f, 112.0f}},
        {AspectMode::Original, 1920, 0, 10.0f, 10.0f, 0, 0, std::nullopt},
        {AspectMode::Original, 0, 1080, 10.0f, 10.0f, 0, 0, std::nullopt},
        {AspectMode::Stretch, 100, 100, std::nanf(""), 10.0f, 0, 0, std::nullopt},
        {AspectMode::Stretch, 100, 100, 10.0f, INFINITY, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.aspect) << ' ' << c.w << 'x' << c.h << " at " << c.x << ','
                                          << c.y);
        const auto got = map_window_point({c.aspect, c.w, c.h, c.x, c.y, c.dx, c.dy});
        // Presence has to agree before either value is read. The next line then passes over the
        // cases where both sides are empty.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got) continue;
        EXPECT_NEAR(got->x, c.expected->x, 1e-3f);
        EXPECT_NEAR(got->y, c.expected->y, 1e-3f);
    }
}

TEST(RenderStatsText, TimesWithTwoDecimalsAndPlainCounts) {
    // The second case uses 1.254 ms to show that times are cut to two decimals, 1.25, while counts
    // such as 123456 are printed without separators. The first shows that zero values are printed,
    // not left out.
    const struct {
        RenderStats stats;
        const char* text;
    } cases[] = {
        {{}, "render CPU prepare 0.00 ms; encode/submit 0.00 ms; total 0.00 ms; 0 models (0 reused); 0 draws; "
             "0 vertices; 0 indices"},
        {{.models = 3, .reused = 1, .vertices = 123456, .indices = 99, .draws = 2000, .prepare_ms = 1.254f,
          .encode_submit_ms = 0.5f, .total_ms = 12.0f},
         "render CPU prepare 1.25 ms; encode/submit 0.50 ms; total 12.00 ms; 3 models (1 reused); 2000 draws; "
         "123456 vertices; 99 indices"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_render_stats(c.stats), c.text);
}

}  // namespace
