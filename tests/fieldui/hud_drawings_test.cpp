/*
 * Checks the small HUD drawers by comparing their output with positions, colours and counts worked
 * out by hand. The bubble, chat box and caret return cell items directly, which placed() reduces
 * to comparable values. The banner, font text and digits add to a desktop::Layers, and
 * finish_layers turns that into draw commands and uses it up. Tests that need window skins share
 * one synthetic set, loaded on first use.
 */
#include "fieldui/hud/hud_drawings.hpp"

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "desktop/kanji.hpp"
#include "desktop/sprite_prims.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/notices/item_receipts.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

const WindowSkins& hud_skins() {
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_hud_skins", support::window_skin_members());
        auto made = load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }();
    return skins;
}

struct Placed {
    std::uint8_t cell;
    float x;
    float y;
    float width;
    bool operator==(const Placed&) const = default;
};

// Keeps the items' order, so comparing two results checks the order of drawing as well as the
// places.
std::vector<Placed> placed(const std::vector<CellItem>& items) {
    std::vector<Placed> out;
    for (const CellItem& i : items)
        out.push_back({i.cell_index, data::host_single(i.pen_x), data::host_single(i.pen_y),
                       data::host_single(i.cell_width)});
    return out;
}

TEST(BubbleFrame, SixCellsAroundTheTextAndATailOnlyWithFlagOne) {
    // With the text at 100, 50 and 30 wide, the side columns stand at 100 - 14 = 86 and 100 + 30 =
    // 130, and the middle one stretches to the text's 30. The rows start at 50 - 8 = 42 and, 16
    // lower, at 58.
    const std::vector<Placed> frame{{0, 86, 42, 14}, {1, 100, 42, 30}, {2, 130, 42, 14},
                                    {8, 86, 58, 14}, {9, 100, 58, 30}, {10, 130, 58, 14}};
    EXPECT_EQ(placed(draw_bubble_frame(100, 50, 30, 4, 96, 0, 5)), frame);
    EXPECT_EQ(placed(draw_bubble_frame(100, 50, 30, 4, 96, 2, 5)), frame);
    std::vector<Placed> tailed = frame;
    // The last argument moves only the tail, which follows the six frame cells and sits one row
    // lower, at 58 + 16 = 74.
    tailed.push_back({7, 100 + 5 + 10, 74, 14});
    const auto items = draw_bubble_frame(100, 50, 30, 4, 96, 1, 5);
    EXPECT_EQ(placed(items), tailed);
    const auto colour = ui_colour(4);
    EXPECT_EQ(items[0].base_colour, (CellRgb{colour[0], colour[1], colour[2]}));
    EXPECT_EQ(items[0].alpha, 96);
    EXPECT_EQ(items[0].sheet_kind, 22);
    EXPECT_EQ(items[0].grid, (CellGrid{14, 16, 0, 336 * 16, 4}));
}

TEST(ChatEntryCells, BoxOfTwoRowsAndABlinkingCaret) {
    const auto box = draw_chat_entry_box(80);
    ASSERT_EQ(box.size(), 44u);
    // Each row of the box holds 22 cells: the two ends first, then 20 middle cells 14 apart, from
    // 78 to 78 + 19 * 14 = 344. Index 22 therefore begins the second row. The cell number is 0 in
    // every case here; the grid's origin, counted in sixteenths, picks the picture.
    const struct {
        std::size_t index;
        Placed at;
        std::int32_t u;
        std::int32_t v;
    } cases[] = {
        {0, {0, 64, 300, 14}, 0, 192},     {1, {0, 358, 300, 14}, 28, 192}, {2, {0, 78, 300, 14}, 14, 192},
        {21, {0, 344, 300, 14}, 14, 192},  {22, {0, 64, 312, 14}, 0, 228},  {43, {0, 344, 312, 14}, 14, 228},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placed({box[c.index]})[0], c.at) << c.index;
        EXPECT_EQ(box[c.index].grid.origin_u, c.u * 16) << c.index;
        EXPECT_EQ(box[c.index].grid.origin_v, c.v * 16) << c.index;
        EXPECT_EQ(box[c.index].alpha, 80);
    }
    EXPECT_TRUE(draw_chat_caret(3, 29).empty());
    const auto caret = draw_chat_caret(3, 30);
    ASSERT_EQ(caret.size(), 1u);
    EXPECT_EQ(placed(caret)[0], (Placed{0, 94, 305, 14}));
    EXPECT_EQ(caret[0].alpha, 128);
}

TEST(Banner, AnimatedBannerEasesAndFades) {
    // The alphas fit a rise over ten frames after 15 and a fall over fifteen after 45, fractions
    // dropped: 96 * 1 / 10 gives 9 at frame 16, and 96 * 14 / 15 gives 89 at frame 46.
    const struct {
        std::int32_t f;
        std::int32_t alpha;
        float slide;
    } cases[] = {
        {16, 9, 0.0f}, {25, 96, 0.0f}, {45, 96, 0.0f}, {46, 89, 0.5f + 0.5f / 2.75f}, {60, 0, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(banner_alpha(c.f), c.alpha) << c.f;
        // The slide given for frame 60 is not compared; the check after the loop asks only that
        // the banner is still moving by then.
        if (c.f <= 46) EXPECT_FLOAT_EQ(banner_slide(c.f), c.slide) << c.f;
    }
    EXPECT_GT(banner_slide(60), banner_slide(59));
}

// Takes an rvalue because finishing uses the layers up, so anything else wanted from them must be
// read first.
std::size_t command_count(desktop::Layers&& layers) { return desktop::finish_layers(std::move(layers)).cmds.size(); }

TEST(Banner, DrawsOnlyForItsKindsAndFrames) {
    const BannerState banner;
    const struct {
        std::int32_t kind;
        std::int32_t arg;
        std::size_t sprites;
    } cases[] = {
        {0, 30, 0}, {2, 15, 0}, {2, 61, 0}, {2, 16, 2}, {1, 30, 2}, {2, 0, 0},
        {1, 0, 2},  // the third copy of the strip starts past the right edge
    };
    for (const auto& c : cases) {
        desktop::Layers layers;
        draw_banner(hud_skins(), banner, c.kind, c.arg, 1.0f, layers);
        EXPECT_EQ(command_count(std::move(layers)), c.sprites) << c.kind << " " << c.arg;
    }
}

TEST(Banner, SteadyStripRepeatsAfterAFullPulse) {
    const auto drawn = [](std::uint32_t counter) {
        BannerState banner;
        banner.pulse_counter = counter;
        banner.pulse = 40;
        desktop::Layers layers;
        draw_banner(hud_skins(), banner, 1, 0, 0.75f, layers);
        return desktop::finish_layers(std::move(layers)).cmds;
    };
    const auto start = drawn(0);
    EXPECT_EQ(start.size(), 2u);
    // By 24 the strip has shifted far enough for a third copy to show, so the match between 0 and
    // 48 is a real return and not a strip standing still.
    EXPECT_EQ(drawn(24).size(), 3u);
    EXPECT_EQ(start, drawn(48));
    EXPECT_NE(start, drawn(24));
}

TEST(FontText, ShowsUnprintableBytesAsQuestionMarks) {
    desktop::Layers empty;
    draw_font_text(hud_skins(), empty, 40.0f, 40.0f, "", 0x808080, false, 242);
    EXPECT_TRUE(empty.textures.empty());
    EXPECT_EQ(command_count(std::move(empty)), 0u);

    const auto drawn = [](std::string_view text, bool shadow) {
        desktop::Layers layers;
        draw_font_text(hud_skins(), layers, 40.0f, 60.0f, text, 0x805030, shadow, 242);
        EXPECT_EQ(layers.textures.size(), 1u);
        return desktop::finish_layers(std::move(layers));
    };
    // The literal is split because \x swallows every hex digit that follows, and B, a and d are
    // hex digits. Replacement goes byte by byte: c3 a9 becomes two question marks, so seven bytes
    // give seven glyphs.
    const auto mended = drawn("\x01" "Bad\xff\xc3\xa9", false);
    const auto plain = drawn("?Bad???", false);
    EXPECT_EQ(mended.cmds, plain.cmds);
    EXPECT_FALSE(mended.cmds.empty());
    EXPECT_GT(drawn("?Bad???", true).cmds.size(), plain.cmds.size());
}

TEST(FontText, ShadowSpansMoveAPixelAndTurnDarkGrey) {
    // Coordinates are in sixteenths of a pixel, so the 16 added to the shadow below is one pixel.
    const std::vector<desktop::GsSprite> spans{
        {.x0 = 160, .y0 = 320, .x1 = 272, .y1 = 576, .colour = 0x80805030u},
        {.x0 = 176, .y0 = 336, .x1 = 288, .y1 = 592, .colour = 0x80101010u, .shadow = 1},
    };
    EXPECT_EQ(glyph_sprites(spans, 0, 3, 0, false).size(), 1u);
    const auto with_shadow = glyph_sprites(spans, 0, 3, 0, true);
    ASSERT_EQ(with_shadow.size(), 2u);
    std::vector<desktop::GsSprite> expected = spans;
    expected[1].x0 += 16;
    expected[1].y0 += 16;
    expected[1].x1 += 16;
    expected[1].y1 += 16;
    expected[1].colour = 0x80040404u;
    std::vector<draw::Cmd> reference;
    // The reference takes the same path from rectangles to sprites, which leaves the shadow's
    // shift and colour as the only things under test.
    desktop::sprite_prims_from_rects(expected, 0, 3, desktop::text_blend(0), reference);
    EXPECT_EQ(with_shadow, reference);

    // The style picks the GS state from the table of nine, styles above 8 taking 8's; the plain form keeps the
    // shadow glyph where it was laid out.
    const auto blend_of = [](const std::vector<draw::Cmd>& cmds) { return std::get<draw::Prim>(cmds[0]).state.blend; };
    EXPECT_EQ(blend_of(glyph_sprites(spans, 0, 3, 6, false)), desktop::text_blend(6));
    EXPECT_EQ(blend_of(glyph_sprites(spans, 0, 3, 12, false)), desktop::text_blend(8));
    // If these two states were equal, style 12 falling back to 0 would look the same as stopping
    // at 8.
    EXPECT_NE(desktop::text_blend(8), desktop::text_blend(0));
    std::vector<draw::Cmd> plain;
    desktop::sprite_prims_from_rects(spans, 0, 3, draw::Blend::ALPHA, plain);
    EXPECT_EQ(glyph_sprites_plain(spans, 0, 3), plain);
}

// The left edge of every glyph sprite drawn, in order.
std::vector<float> digits_drawn(std::int32_t width, std::uint64_t number) {
    desktop::Layers layers;
    draw_digit_string(hud_skins(), layers, 100, 200.0f, 80.0f, width, number, 0x204080);
    std::vector<float> lefts;
    for (const draw::Cmd& c : desktop::finish_layers(std::move(layers)).cmds) {
        lefts.push_back(std::get<draw::Prim>(c).vertices.data()[0].x);
    }
    std::sort(lefts.begin(), lefts.end());  // the draw list keeps its own order of the groups
    return lefts;
}

TEST(DigitString, DigitsStandInFixedColumnsFromTheRight) {
    // Every column, the padding spaces included, is a glyph of its own 12 units right of the one before.
    const auto two = digits_drawn(5, 42);
    ASSERT_EQ(two.size(), 5u);
    for (std::size_t i = 1; i < two.size(); ++i) EXPECT_FLOAT_EQ(two[i] - two[i - 1], 12.0f) << i;
    EXPECT_EQ(digits_drawn(5, 742), two);
    // Columns are laid out from the given x, so a width of 1 uses the leftmost of the five places
    // and a width of 0 leaves none.
    EXPECT_EQ(digits_drawn(1, 742), std::vector<float>{two[0]});  // only the last digit
    EXPECT_TRUE(digits_drawn(0, 742).empty());
}

}  // namespace
