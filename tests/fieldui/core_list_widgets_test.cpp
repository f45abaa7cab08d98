/*
 * Checks the drawing helpers for cursors, rules, boxes, scroll bars and text. The batch helpers
 * run on a fresh cell batch, and the cells they record and the pen they leave behind are compared
 * with expected values. Cells are compared as text lines in drawing order, so a changed order
 * fails as well as a changed size. Where rounding matters, the expected value is built with the
 * exact native arithmetic and compared for equality. The text drawers write to layers instead, so
 * their test looks at which layers and textures exist afterwards.
 */
#include "fieldui/core/list_widgets.hpp"

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "support/cell_lines.hpp"
#include "support/font_bundle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostwend::fieldui {
namespace {

using data::host_single;
using data::native_word;
using Lines = std::vector<std::string>;

CellBatch batch_at(float x, float y) { return support::standard_cell_batch(x, y); }

NativeFloat exact_units(std::int32_t n) { return data::native_i32_to_f32(n); }

// The pulse written with the reference rules only.
NativeFloat exact_pulse(std::uint32_t frame, std::uint32_t period) {
    // Folds the frame into a triangle wave: t climbs from 0 to half the period and falls back.
    // With period 24, frames 6 and 18 both give t = 6.
    const std::uint32_t f = frame % period;
    const auto t = static_cast<std::int32_t>(std::min(f, period - f));
    // Runs from 16 up to 128 as t goes from 0 to half the period. For period 24 and t = 6 it is 16
    // + 6 * 112 / 12 = 72.
    const NativeFloat h = data::native_add_exact(
        exact_units(16),
        data::native_div_exact(data::native_mul_exact(exact_units(t), exact_units(112)),
                               exact_units(static_cast<std::int32_t>(period / 2))),
        false);
    // h becomes an integer before the subtraction, so the scale moves in whole steps of 1/300. h =
    // 72 gives w = 56 and a scale of 1 + 56/300, about 1.187.
    const std::int32_t w = 128 - data::native_f32_to_i32(h);
    return data::native_add_exact(data::NATIVE_ONE, data::native_div_exact(exact_units(w), exact_units(300)), false);
}

TEST(PulseScale, FollowsTheConsoleOverWholePeriodsAtBothRates) {
    // Rate 2 repeats after 24 frames, but rates 1 and 3 both repeat after 48, so the period does
    // not simply shrink as the rate grows.
    for (const auto [rate, period] : {std::pair{2, 24u}, std::pair{1, 48u}, std::pair{3, 48u}}) {
        SCOPED_TRACE(rate);
        for (std::uint32_t frame = 0; frame < 2 * period; ++frame) {
            SCOPED_TRACE(frame);
            ASSERT_EQ(pulse_scale(frame, rate), exact_pulse(frame, period));
            CellBatch b = batch_at(0, 0);
            draw_pulsing_cursor(b, 0, frame, rate);
            ASSERT_EQ(b.items.at(0).cell_width, data::native_mul_exact(exact_pulse(frame, period), exact_units(16)));
        }
        // The largest frame number leaves remainder 15 for both periods. That gives t = 9 and w =
        // 28 for period 24, but t = 15 and w = 42 for period 48.
        EXPECT_EQ(pulse_scale(0xFFFFFFFFu, rate), exact_pulse(0xFFFFFFFFu, period));
    }
    // A still page (halfway through the period) draws at exactly 1; a period's start is the largest.
    EXPECT_EQ(pulse_scale(12, 2), data::NATIVE_ONE);
    EXPECT_EQ(pulse_scale(24, 1), data::NATIVE_ONE);
    EXPECT_NEAR(host_single(pulse_scale(0, 2)), 1.0f + 112.0f / 300.0f, 1e-6f);
    EXPECT_EQ(pulse_scale(0, 2), pulse_scale(48, 2));
}

TEST(PulsingCursor, DrawsEachSymbolsCells) {
    // The offsets centre a symbol on the pen: a 16-unit cell starts at -8, a 14-unit cell at -7,
    // and the two cells of symbols 4 and 7 at -16 and 0. Such a pair still moves the pen by 16,
    // like a single 16-unit cell.
    const struct {
        std::uint32_t symbol;
        Lines cells;
        std::vector<std::pair<float, float>> offsets;
        float pen_x_after;
    } cases[] = {
        {0, {"c16 (100,50) 16x16 g16x16@0,48/16"}, {{-8, -8}}, 116},
        {3, {"c19 (100,50) 16x16 g16x16@0,48/16"}, {{-8, -8}}, 116},
        {4, {"c32 (100,50) 16x16 g16x16@0,48/16", "c33 (100,50) 16x16 g16x16@0,48/16"}, {{-16, -8}, {0, -8}}, 116},
        {7, {"c38 (100,50) 16x16 g16x16@0,48/16", "c39 (100,50) 16x16 g16x16@0,48/16"}, {{-16, -8}, {0, -8}}, 116},
        {8, {"c8 (100,50) 16x16 g16x16@0,48/16"}, {{-8, -8}}, 116},
        {9, {"c9 (100,50) 16x16 g16x16@0,48/16"}, {{-8, -8}}, 116},
        {10, {"c24 (100,50) 14x16 g14x16@0,0/18"}, {{-7, -8}}, 114},
        {13, {"c27 (100,50) 14x16 g14x16@0,0/18"}, {{-7, -8}}, 114},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        CellBatch b = batch_at(100, 50);
        // Frame 12 at rate 2 has a pulse of exactly 1, so the table lists unscaled sizes.
        draw_pulsing_cursor(b, c.symbol, 12, 2);
        EXPECT_EQ(support::cell_lines(b), c.cells);
        // The second bound keeps a short batch from being read past its end, since the EXPECT
        // above does not stop the test.
        for (std::size_t i = 0; i < c.offsets.size() && i < b.items.size(); ++i) {
            EXPECT_EQ(host_single(b.items[i].offset_x), c.offsets[i].first);
            EXPECT_EQ(host_single(b.items[i].offset_y), c.offsets[i].second);
        }
        EXPECT_EQ(host_single(b.pen_x), c.pen_x_after);
        EXPECT_EQ(b.offset_x, data::NATIVE_ZERO);
        EXPECT_EQ(b.offset_y, data::NATIVE_ZERO);
    }
}

TEST(PulsingCursor, SymbolsPastTheTableLeaveTheBatchAlone) {
    for (const std::uint32_t symbol : {14u, 255u, 0xFFFFFFFFu}) {
        CellBatch b = batch_at(100, 50);
        // Drawing a symbol from the table ends with a zero offset, so a nonzero start value shows
        // whether an out-of-range symbol got that far.
        b.offset_x = native_word(3.0f);
        // Copies just the geometry part of the batch; the items are checked separately.
        const CellGeometry before = b;
        draw_pulsing_cursor(b, symbol, 0, 1);
        EXPECT_TRUE(b.items.empty());
        EXPECT_EQ(static_cast<const CellGeometry&>(b), before);
    }
}

TEST(Rules, CapsAroundAStretchedMiddle) {
    CellBatch across = batch_at(10, 20);
    // A length of 3 stretches the middle to 3 * 14 = 42, which puts the end cap at 24 + 42 = 66.
    // The pen ends past that cap, at 80.
    draw_horizontal_rule(across, 3);
    EXPECT_EQ(support::cell_lines(across), (Lines{"c19 (10,20) 14x16 g14x16@0,0/18", "c21 (24,20) 42x16 g14x16@0,0/18",
                                                  "c20 (66,20) 14x16 g14x16@0,0/18"}));
    EXPECT_EQ(host_single(across.pen_x), 80.0f);
    EXPECT_EQ(host_single(across.pen_y), 20.0f);

    CellBatch down = batch_at(10, 20);
    draw_vertical_rule(down, 2);
    EXPECT_EQ(support::cell_lines(down), (Lines{"c10 (10,20) 14x16 g14x16@0,0/18", "c22 (10,36) 14x40 g14x16@0,0/18",
                                                "c18 (10,76) 14x16 g14x16@0,0/18"}));
    // Unlike the horizontal rule, the pen stops at the start of the last cap, 36 + 40 = 76, not
    // beyond it.
    EXPECT_EQ(host_single(down.pen_y), 76.0f);
}

TEST(Boxes, FramesWithAndWithoutMiddleRows) {
    const Lines top{"c2 (10,20) 14x16 g14x16@0,0/18", "c6 (24,20) 56x16 g14x16@0,0/18", "c3 (80,20) 14x16 g14x16@0,0/18"};
    CellBatch flat = batch_at(10, 20);
    draw_box(flat, 4, 0, std::nullopt);
    Lines expected = top;
    expected.insert(expected.end(), {"c4 (10,36) 14x16 g14x16@0,0/18", "c7 (24,36) 56x16 g14x16@0,0/18",
                                     "c5 (80,36) 14x16 g14x16@0,0/18"});
    EXPECT_EQ(support::cell_lines(flat), expected);
    EXPECT_EQ(host_single(flat.pen_y), 52.0f);

    CellBatch tall = batch_at(10, 20);
    // Two middle rows are 36 tall, while the single row of the split box below is 16, so the
    // second row adds 20. The bottom edge starts at 36 + 36 = 72.
    draw_box(tall, 4, 2, std::nullopt);
    expected = top;
    expected.insert(expected.end(), {"c8 (10,36) 14x36 g14x16@0,0/18", "c1 (24,36) 56x36 g14x16@0,0/18",
                                     "c9 (80,36) 14x36 g14x16@0,0/18", "c4 (10,72) 14x16 g14x16@0,0/18",
                                     "c7 (24,72) 56x16 g14x16@0,0/18", "c5 (80,72) 14x16 g14x16@0,0/18"});
    EXPECT_EQ(support::cell_lines(tall), expected);

    // A title goes on the corner, drawn over the frame, and leaves the pen there.
    CellBatch titled = batch_at(10, 20);
    draw_box(titled, 4, 0, "AB");
    CellBatch title = batch_at(10, 20);
    draw_block_text(title, "AB");
    // Has to stop the test on a mismatch, because std::equal below would otherwise read past the
    // end of the titled batch.
    ASSERT_EQ(titled.items.size(), 6 + title.items.size());
    EXPECT_TRUE(std::equal(title.items.begin(), title.items.end(), titled.items.begin() + 6));
    EXPECT_EQ(host_single(titled.pen_y), 20.0f);
}

TEST(Boxes, SplitBoxPutsTheDividerAfterTheLeftPart) {
    CellBatch b = batch_at(10, 20);
    // The middle spans 2 left columns, 3 right columns and one for the divider: 6 * 14 = 84. The
    // divider stands at 24 + 2 * 14 = 52 and is drawn after the nine frame cells.
    draw_split_box(b, 2, 3, 1, std::nullopt);
    EXPECT_EQ(support::cell_lines(b),
              (Lines{"c2 (10,20) 14x16 g14x16@0,0/18", "c6 (24,20) 84x16 g14x16@0,0/18", "c3 (108,20) 14x16 g14x16@0,0/18",
                     "c8 (10,36) 14x16 g14x16@0,0/18", "c1 (24,36) 84x16 g14x16@0,0/18", "c9 (108,36) 14x16 g14x16@0,0/18",
                     "c4 (10,52) 14x16 g14x16@0,0/18", "c7 (24,52) 84x16 g14x16@0,0/18", "c5 (108,52) 14x16 g14x16@0,0/18",
                     "c10 (52,20) 14x16 g14x16@0,0/18", "c22 (52,36) 14x16 g14x16@0,0/18",
                     "c18 (52,52) 14x16 g14x16@0,0/18"}));
    EXPECT_EQ(host_single(b.pen_y), 68.0f);

    CellBatch flat = batch_at(10, 20);
    draw_split_box(flat, 2, 3, 0, std::nullopt);
    EXPECT_EQ(flat.items.size(), 8u);  // top, bottom and their two divider caps
}

TEST(ScrollBar, TrackAndThumb) {
    const std::string grid = " g8x16@210,0/3";
    // The middle of the track is 20 units for each visible row after the first, so 4 rows give 60.
    // With top 2 of 8 the thumb starts at 28 + 60 * 2 / 8 = 43, and its body is 60 * 4 / 8 + 0.5 =
    // 30.5 long. With more visible rows than the list has, the body is held to the track's 80, and
    // zero rows draw the same as one.
    const struct {
        const char* name;
        std::int32_t visible, top, total;
        Lines cells;
    } cases[] = {
        {"part of the list", 4, 2, 8,
         {"c3 (80,28) 8x12", "c4 (80,40) 8x60", "c5 (80,100) 8x12", "c0 (80,43) 8x12", "c1 (80,55) 8x30.5",
          "c2 (80,85) 8x12"}},
        {"all rows visible", 5, 0, 3,
         {"c3 (80,28) 8x12", "c4 (80,40) 8x80", "c5 (80,120) 8x12", "c0 (80,28) 8x12", "c1 (80,40) 8x80.5",
          "c2 (80,120) 8x12"}},
        {"one row of one", 1, 0, 1,
         {"c3 (80,28) 8x12", "c4 (80,40) 8x0", "c5 (80,40) 8x12", "c0 (80,28) 8x12", "c1 (80,40) 8x0.5",
          "c2 (80,40) 8x12"}},
        {"no rows", 0, 0, 0,
         {"c3 (80,28) 8x12", "c4 (80,40) 8x0", "c5 (80,40) 8x12", "c0 (80,28) 8x12", "c1 (80,40) 8x0.5",
          "c2 (80,40) 8x12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CellBatch b = batch_at(10, 20);
        draw_scroll_bar(b, 4, c.visible, c.top, c.total);
        Lines expected;
        for (const std::string& cell : c.cells) expected.push_back(cell + grid);
        EXPECT_EQ(support::cell_lines(b), expected);
        EXPECT_EQ(host_single(b.pen_x), 10.0f);
        EXPECT_EQ(host_single(b.pen_y), 20.0f);
    }
}

TEST(ScrollBar, ThumbPositionTruncatesLikeTheConsole) {
    CellBatch b = batch_at(10, 20);
    draw_scroll_bar(b, 4, 2, 1, 3);  // a 20-unit track, a third of it down
    const NativeFloat third = data::native_div_exact(exact_units(20), exact_units(3));
    // Added in two steps, first the third and then the 8, because a different grouping could round
    // to another value and break the exact comparison.
    const NativeFloat thumb_y = data::native_add_exact(native_word(20.0f), third, false);
    EXPECT_EQ(b.items.at(3).pen_y, data::native_add_exact(thumb_y, exact_units(8), false));
    const NativeFloat length = data::native_div_exact(data::native_mul_exact(exact_units(2), exact_units(20)), exact_units(3));
    EXPECT_EQ(b.items.at(4).cell_height, data::native_add_exact(length, native_word(0.5f), false));
}

TEST(TextDrawers, LayOutOnTheTextLayer) {
    WindowSkins skins;
    skins.small_font = support::synthetic_font_bundle();
    skins.name_substitution = desktop::default_name_substitution();
    desktop::Layers layers;
    draw_text_block(skins, layers, 128, native_word(40.0f), native_word(60.0f), "#YGold#W 12", {128, 128, 128});
    draw_small_text(skins, layers, 64, native_word(40.0f), native_word(80.0f), "Wren");
    // Both drawers must land on layer 242, so two calls leave one layer.
    ASSERT_NE(layers.layers.find(242), nullptr);
    EXPECT_EQ(layers.layers.size(), 1u);
    EXPECT_EQ(layers.textures.size(), 2u);

    // Empty text must not even create the layer.
    desktop::Layers nothing;
    draw_text_block(skins, nothing, 128, native_word(40.0f), native_word(60.0f), "", {128, 128, 128});
    EXPECT_EQ(nothing.layers.size(), 0u);
}

}  // namespace
}  // namespace ostwend::fieldui
