/*
 * Renders console models into memory images and checks them by exact pixel colours, layout numbers
 * and clickable regions. Most tests build a ConsoleModel, pass it with an optional panel status
 * through raster_of to rasterize_console, then read the returned ConsoleRaster with raster_pixel
 * or its hit list. The expected coordinates come from the block font's cells of 8 by 16 pixels on
 * rows 18 pixels apart, so a change of font, margin or row height moves nearly all of them. Line
 * wrapping is also checked on its own, without an image.
 */
#include "client/console/console_raster.hpp"

#include "support/console_font.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using RasterPixel = std::array<std::uint8_t, 4>;

// Pixels are stored row by row, four bytes each. Widening y before the multiplication keeps the
// index in size_t arithmetic. Nothing checks the bounds, so x and y must lie inside the image.
RasterPixel raster_pixel(const ConsoleRaster& r, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * r.width + x) * 4;
    return {r.pixels[i], r.pixels[i + 1], r.pixels[i + 2], r.pixels[i + 3]};
}

constexpr RasterPixel RASTER_BACKGROUND{10, 20, 30, 232};
constexpr RasterPixel RASTER_TEXT{224, 233, 240, 255};
constexpr RasterPixel RASTER_ECHO{250, 215, 125, 255};
constexpr RasterPixel RASTER_TITLE{100, 220, 235, 255};

// A function that returns a value cannot use ASSERT, so a refused image is recorded as a failure
// and an empty raster is returned in its place. Tests that expect a refusal call rasterize_console
// directly.
ConsoleRaster raster_of(std::uint32_t w, std::uint32_t h, const ConsoleModel& m,
                        const std::optional<ConsolePanelStatus>& status = std::nullopt, std::uint64_t panel_scroll = 0,
                        bool fps_open = false) {
    auto r = rasterize_console(*support::console_block_font(), w, h, m, status, panel_scroll, fps_open);
    EXPECT_TRUE(r);
    return r ? std::move(*r) : ConsoleRaster{};
}

ConsoleModel model_with_lines(std::size_t count, std::size_t length) {
    ConsoleModel m;
    for (std::size_t i = 0; i < count; ++i) m.output.push_back(std::string(length, 'x'));
    return m;
}

// The result points into the raster's own hit list, so the raster must outlive it. Null means that
// no output scrollbar was laid out, which is the expected answer when the output fits on a page.
const ConsoleHitRegion* scrollbar_of(const ConsoleRaster& r) {
    for (const ConsoleHitRegion& h : r.hits.view())
        if (h.kind == ConsoleHitKind::OutputScrollbar) return &h;
    return nullptr;
}

TEST(ConsoleRaster, SizeScaleAndColumns) {
    struct Case {
        std::uint32_t w, h;
        bool status;
        std::uint32_t image_h;
        std::uint64_t rows_per_page;
        std::size_t cols;  // shown by where a line of one more character wraps
        ConsolePanelRect panel;
    };
    // The image takes three quarters of the height, rounded down: 1066 gives 799. At scale 1 the
    // rows are (540 - 56) / 18 = 26; at scale 2 every measure doubles, so 810 gives (810 - 112) /
    // 36 = 19. The panel starts at three fifths of the width, and 1279 gives x 767 with the
    // remaining 512 as its width. At 639 pixels wide the panel rectangle is empty even with a
    // status.
    const std::vector<Case> cases = {
        {1280, 720, true, 540, 26, 91, {true, {768, 0, 512, 540}}},
        {1920, 1080, true, 810, 19, 67, {true, {1152, 0, 768, 810}}},
        {1280, 1066, true, 799, 41, 91, {true, {768, 0, 512, 799}}},  // 3H = 3198: still scale 1
        {1279, 1080, true, 810, 41, 91, {true, {767, 0, 512, 810}}},
        {639, 480, true, 360, 16, 75, {}},
        {1280, 720, false, 540, 26, 155, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " status " << c.status);
        const auto status = c.status ? std::optional<ConsolePanelStatus>(ConsolePanelStatus{}) : std::nullopt;
        const ConsoleRaster fits = raster_of(c.w, c.h, model_with_lines(100, c.cols), status);
        EXPECT_EQ(fits.width, c.w);
        EXPECT_EQ(fits.height, c.image_h);
        EXPECT_EQ(fits.pixels.size(), std::size_t{c.w} * c.image_h * 4);
        EXPECT_EQ(fits.rows_per_page, c.rows_per_page);
        // A hundred lines that fit exactly take a hundred rows, and one more character per line
        // makes two hundred. The pair of checks therefore pins the column count from both sides
        // without reading it from the raster.
        EXPECT_EQ(fits.max_scroll, 100 - c.rows_per_page);
        EXPECT_EQ(fits.panel, c.panel);
        const ConsoleRaster wraps = raster_of(c.w, c.h, model_with_lines(100, c.cols + 1), status);
        EXPECT_EQ(wraps.max_scroll, 200 - c.rows_per_page);
    }
}

// At 1 by 1 the image is smaller than its own margins, yet it must still be produced, so layout
// arithmetic on unsigned sizes has to cope with having no room for text.
TEST(ConsoleRaster, ImpossibleSizesGiveNoImage) {
    const ConsoleModel m;
    for (const auto& [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
             {0, 720}, {1280, 0}, {16385, 720}, {1280, 16385}, {16384, 16384}})
        EXPECT_FALSE(rasterize_console(*support::console_block_font(), w, h, m, std::nullopt, 0, false))
            << w << "x" << h;
    EXPECT_TRUE(rasterize_console(*support::console_block_font(), 1, 1, m, std::nullopt, 0, false));
}

TEST(ConsoleRaster, WrapBreaksAtSpacesOrHard) {
    struct Case {
        std::string text;
        std::size_t w;
        std::vector<std::string_view> pieces;
    };
    // The expected pieces are string views, so this string has to be a named object that lives as
    // long as the table. At width 91 it splits into 91 and 9 characters.
    const std::string word(100, 'w');
    // An empty line still gives one piece and so keeps its row. A soft break drops its space, as
    // in "ab" and "cd ef", while a hard break keeps every character: "aaaa bbbb" at 4 leaves "
    // bbb" with its leading space. Width 0 behaves as width 1, which guarantees progress.
    const std::vector<Case> cases = {
        {"", 5, {""}},
        {"abc", 3, {"abc"}},
        {"aaaa bbbb", 4, {"aaaa", " bbb", "b"}},
        {"ab cd ef", 5, {"ab", "cd ef"}},  // the last space of the first five
        {" abcdef", 3, {" ab", "cde", "f"}},  // a space at index 0 is no break
        {"abc", 0, {"a", "b", "c"}},
        {word, 91, {std::string_view(word).substr(0, 91), std::string_view(word).substr(91)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrap_console_line(c.text, c.w), c.pieces);
    }
}

TEST(ConsoleRaster, TextRowsHangHelpLinesAndColourEchoes) {
    ConsoleModel m;
    m.output = {"aa [on|off]  edge anti-aliasing", "> cmd", "reply"};
    const ConsoleRaster r = raster_of(1280, 720, m, ConsolePanelStatus{});
    // Row 0: "aa [on|off]" at column 0 (x 8), the description at column 16 (x 136), nothing between.
    EXPECT_EQ(raster_pixel(r, 8, 28), RASTER_TEXT);
    // The eleventh character starts at x 88, and its glyph fills x 88 to 94 and y 28 to 43. This
    // is the last lit corner; the next column and the next row must be background.
    EXPECT_EQ(raster_pixel(r, 8 + 10 * 8 + 6, 43), RASTER_TEXT);
    EXPECT_EQ(raster_pixel(r, 8 + 10 * 8 + 7, 28), RASTER_BACKGROUND);  // each glyph's eighth column is empty
    EXPECT_EQ(raster_pixel(r, 96, 28), RASTER_BACKGROUND);
    EXPECT_EQ(raster_pixel(r, 128, 28), RASTER_BACKGROUND);
    EXPECT_EQ(raster_pixel(r, 136, 28), RASTER_TEXT);
    EXPECT_EQ(raster_pixel(r, 136 + 18 * 8, 28), RASTER_BACKGROUND);
    EXPECT_EQ(raster_pixel(r, 8, 44), RASTER_BACKGROUND);  // between rows
    EXPECT_EQ(raster_pixel(r, 8, 46), RASTER_ECHO);
    EXPECT_EQ(raster_pixel(r, 8, 64), RASTER_TEXT);
    // The title.
    EXPECT_EQ(raster_pixel(r, 8, 4), RASTER_TITLE);
    EXPECT_EQ(raster_pixel(r, 8 + 17 * 8, 4), RASTER_BACKGROUND);
}

TEST(ConsoleRaster, HalfAlphaGlyphsBlendOverTheBackground) {
    // Tinting counts 128 as one, so the palette colour becomes about (100, 110, 59) at half alpha.
    // The result alpha is 0.5 + 0.91 / 2 = 0.955, or 243, and red is (100 / 2 + 10 * 0.91 / 2) /
    // 0.955 = 57.
    const ConsoleModel m;
    const auto r = rasterize_console(*support::console_block_font(2), 640, 480, m, std::nullopt, 0, false);
    ASSERT_TRUE(r);
    // Palette (128, 64, 32, alpha 64) tinted by the title colour, over (10, 20, 30, 232).
    EXPECT_EQ(raster_pixel(*r, 8, 4), (RasterPixel{57, 67, 45, 243}));
}

TEST(ConsoleRaster, ScrollingShowsAPageAndTheScrollbar) {
    ConsoleModel m;
    // Line i is i + 1 characters long, so the length of a drawn row tells which line it is.
    for (std::size_t i = 0; i < 30; ++i) m.output.push_back(std::string(i + 1, 'x'));
    const ConsoleRaster r = raster_of(1280, 720, m, ConsolePanelStatus{});
    // Rows 4 to 29 are shown: the top row is line 4, five characters long.
    EXPECT_EQ(raster_pixel(r, 8 + 4 * 8, 28), RASTER_TEXT);
    EXPECT_EQ(raster_pixel(r, 8 + 5 * 8, 28), RASTER_BACKGROUND);
    const ConsoleHitRegion* bar = scrollbar_of(r);
    ASSERT_TRUE(bar);
    // The thumb's share of the track is 484 * 26 / 30 = 419, rounded down. Scroll 0 means the
    // newest output, which puts the thumb at the bottom, from y 93.
    EXPECT_EQ(bar->rect, (ConsoleRect{756, 28, 8, 484}));
    EXPECT_EQ(bar->thumb, (ConsoleRect{756, 28 + 484 - 419, 8, 419}));
    EXPECT_EQ(bar->max_scroll, 4u);
    EXPECT_EQ(bar->rows_per_page, 26u);
    EXPECT_EQ(raster_pixel(r, 756, 28), (RasterPixel{23, 42, 57, 255}));
    EXPECT_EQ(raster_pixel(r, 756, 93), (RasterPixel{69, 146, 167, 255}));

    m.scroll = 99;  // held to the maximum: the oldest rows, the thumb at the top
    const ConsoleRaster top = raster_of(1280, 720, m, ConsolePanelStatus{});
    EXPECT_EQ(scrollbar_of(top)->thumb.y, 28u);
    EXPECT_EQ(raster_pixel(top, 8, 28), RASTER_TEXT);
    EXPECT_EQ(raster_pixel(top, 16, 28), RASTER_BACKGROUND);

    // Output shorter than a page starts at the top and has no scrollbar.
    const ConsoleRaster short_output = raster_of(1280, 720, model_with_lines(3, 4), ConsolePanelStatus{});
    EXPECT_FALSE(scrollbar_of(short_output));
    EXPECT_EQ(raster_pixel(short_output, 8, 28), RASTER_TEXT);
    EXPECT_EQ(raster_pixel(short_output, 8, 28 + 3 * 18), RASTER_BACKGROUND);
}

TEST(ConsoleRaster, InputLineScrollsToTheCursor) {
    ConsoleModel m;
    // The 91 columns lose two to the prompt and one to the cursor, which leaves 88 characters;
    // with the cursor at 120 the view starts at 120 - 88 = 32.
    m.input = std::string(120, 'i');
    m.cursor = 120;
    const ConsoleRaster r = raster_of(1280, 720, m, ConsolePanelStatus{});
    EXPECT_EQ(raster_pixel(r, 0, 513), (RasterPixel{51, 114, 136, 255}));
    EXPECT_EQ(raster_pixel(r, 767, 513), (RasterPixel{51, 114, 136, 255}));
    EXPECT_EQ(raster_pixel(r, 8, 516), RASTER_TITLE);  // the prompt
    EXPECT_EQ(raster_pixel(r, 24, 516), (RasterPixel{255, 255, 255, 255}));
    // Drawn from character 32: 88 characters, then the cursor one cell right of the last.
    EXPECT_EQ(raster_pixel(r, 24 + 87 * 8, 516), (RasterPixel{255, 255, 255, 255}));
    EXPECT_EQ(raster_pixel(r, 24 + 88 * 8, 516), RASTER_BACKGROUND);
    EXPECT_EQ(raster_pixel(r, (88 + 3) * 8, 532), (RasterPixel{100, 220, 235, 255}));
    EXPECT_EQ(raster_pixel(r, (88 + 3) * 8, 531), RASTER_BACKGROUND);
    EXPECT_EQ(raster_pixel(r, (88 + 3) * 8, 533), RASTER_BACKGROUND);

    m.cursor = 0;
    const ConsoleRaster home = raster_of(1280, 720, m, ConsolePanelStatus{});
    EXPECT_EQ(raster_pixel(home, 24, 532), (RasterPixel{100, 220, 235, 255}));
}

TEST(ConsoleRaster, PanelEntriesRegionsAndSliders) {
    ConsolePanelStatus s;
    s.bloom = 0.5f;
    s.output_width = 1280;
    s.output_height = 720;
    s.stress_actors = 0;
    s.route_npcs = 16;
    const ConsoleModel m;
    const ConsoleRaster r = raster_of(1280, 720, m, s);
    const auto hits = r.hits.view();
    // The region indices equal the panel's entry numbers only while the whole panel fits. The
    // toggle carries no action; its open state comes in as an argument.
    ASSERT_EQ(hits.size(), 20u);  // eleven buttons, the list toggle, eight sliders
    EXPECT_EQ(hits[0].rect, (ConsoleRect{776, 28, 496, 20}));
    EXPECT_EQ(hits[0].action, (ConsoleAction{0, true}));
    EXPECT_EQ(hits[2].action, (ConsoleAction{3, std::uint8_t{1}}));
    EXPECT_EQ(hits[8].action, (ConsoleAction{10, ConsoleResolution{1280, 960}}));
    EXPECT_EQ(hits[10].action, (ConsoleAction{18, std::uint64_t{50}}));
    EXPECT_EQ(hits[11].kind, ConsoleHitKind::FpsListToggle);
    EXPECT_FALSE(hits[11].action);
    const ConsoleHitRegion& bloom = hits[13];
    EXPECT_EQ(bloom.kind, ConsoleHitKind::Slider);
    EXPECT_EQ(bloom.slider, 1u);
    EXPECT_EQ(bloom.rect, (ConsoleRect{1073, 28 + 22 * 13, 196, 20}));
    EXPECT_EQ(hits[19].slider, 7u);

    // The slider fill: half of 196 pixels.
    const std::uint32_t ty = 28 + 22 * 13 + 5;
    EXPECT_EQ(raster_pixel(r, 1073 + 97, ty), (RasterPixel{62, 151, 178, 255}));
    EXPECT_EQ(raster_pixel(r, 1073 + 98, ty), (RasterPixel{10, 21, 32, 255}));
    EXPECT_EQ(raster_pixel(r, 776, 28), (RasterPixel{30, 55, 72, 255}));
    EXPECT_EQ(raster_pixel(r, 779, 30), (RasterPixel{228, 238, 246, 255}));
    EXPECT_EQ(raster_pixel(r, 770, 28), (RasterPixel{17, 30, 43, 245}));
    EXPECT_EQ(raster_pixel(r, 776, 4), RASTER_TITLE);
    EXPECT_EQ(r.panel_max_scroll, 0u);

    // Opening the frame-rate list adds eight choices under it and scrolls the panel.
    s.fps_limit = 0;
    const ConsoleRaster open = raster_of(1280, 720, m, s, 100, true);
    // Twenty entries and eight choices make 28, and 512 / 22 leaves room for 23. The requested
    // scroll of 100 is held to 5.
    EXPECT_EQ(open.panel_max_scroll, 28u - 23u);
    const auto shown = open.hits.view();
    ASSERT_EQ(shown.size(), 23u);
    // Scrolled by five: the first shown is entry 5; the "Set limit" buttons follow the toggle (entry 11).
    EXPECT_EQ(shown[11 - 5 + 1].action, (ConsoleAction{13, std::uint32_t{0}}));
    EXPECT_EQ(shown[11 - 5 + 8].action, (ConsoleAction{13, std::uint32_t{240}}));
    // The panel scrollbar: at the bottom of its track.
    EXPECT_EQ(raster_pixel(open, 1280 - 5, 539), (RasterPixel{62, 151, 178, 255}));
}

TEST(ConsoleRaster, EqualInputsGiveEqualImages) {
    ConsoleModel m = model_with_lines(40, 30);
    m.input = "render_scale 2";
    m.cursor = 5;
    const ConsoleRaster a = raster_of(1920, 1080, m, ConsolePanelStatus{});
    const ConsoleRaster b = raster_of(1920, 1080, m, ConsolePanelStatus{});
    EXPECT_EQ(a.pixels, b.pixels);
    // Moving the cursor by one character must change the picture, otherwise the equality above
    // could pass on an image that ignores the cursor.
    m.cursor = 6;
    EXPECT_NE(raster_of(1920, 1080, m, ConsolePanelStatus{}).pixels, a.pixels);
}

}  // namespace
}  // namespace ostwend::client
