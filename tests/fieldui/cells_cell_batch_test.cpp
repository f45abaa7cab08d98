/*
 * Checks how a cell batch turns its current drawing state into items. A push copies pen, grid,
 * sheet and colours into a new item and then moves the pen, so changes to the batch affect later
 * items only. Number drawing builds on this by formatting padded text and pushing it as a single
 * text item.
 */
#include "fieldui/cells/cell_batch.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "data/native/host_single.hpp"

namespace ostwend::fieldui {
namespace {

using data::native_word;

TEST(CellBatch, APushCopiesTheStateAndAdvancesByRepeatedNativeAdds) {
    CellBatch batch = new_cell_batch(3, 7, 4);
    batch.pen_x = native_word(0.2f);
    batch.pen_y = native_word(20.0f);
    batch.cell_width = native_word(14.3f);
    batch.cell_height = native_word(16.0f);
    batch.grid = CellGrid{.unit_width = 9, .unit_height = 16, .origin_u = 32, .origin_v = 512, .columns = 28};
    batch.alpha = 0x1A0;  // only the low byte reaches the item
    push_cell(batch, 5, cell_payload(), 3);
    ASSERT_EQ(batch.items.size(), 1u);
    const CellItem& item = batch.items[0];
    EXPECT_EQ(item.cell_index, 5);
    EXPECT_EQ(item.sheet_kind, 3);
    EXPECT_EQ(item.sheet_index, 7);
    // The item keeps the pen from before the advance.
    EXPECT_EQ(item.pen_x, native_word(0.2f));
    EXPECT_EQ(item.grid, batch.grid);
    EXPECT_EQ(item.alpha, 0xA0);
    // Gradient was left off, so the corner colours stay zero whatever the batch holds.
    EXPECT_EQ(item.corner_colours, (std::array<CellRgba, 4>{}));
    // Three console adds truncate three times; one add of the tripled width would truncate once.
    NativeFloat expected = native_word(0.2f);
    for (int i = 0; i < 3; ++i) expected = data::native_plus(expected, native_word(14.3f));
    EXPECT_EQ(batch.pen_x, expected);
    // Guards the test itself: if both ways of adding gave the same bits for these inputs, the
    // check above could not tell them apart.
    EXPECT_NE(batch.pen_x, data::native_plus(native_word(0.2f), data::native_mul(native_word(14.3f), native_word(3.0f))));
    // A repeat of 0 still adds an item but leaves the pen where it was.
    push_cell(batch, 6, cell_payload(), 0);
    EXPECT_EQ(batch.pen_x, expected);
    EXPECT_EQ(batch.items[1].pen_x, expected);
}

TEST(CellBatch, GradientCornersTakeTheBatchAlpha) {
    CellBatch batch = new_cell_batch(0, 0, 1);
    batch.gradient = 1;
    batch.alpha = 77;
    batch.corner_colours = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}};
    push_cell(batch, 0, cell_payload(), 1);
    EXPECT_EQ(batch.items[0].corner_colours,
              (std::array<CellRgba, 4>{{{1, 2, 3, 77}, {4, 5, 6, 77}, {7, 8, 9, 77}, {10, 11, 12, 77}}}));
}

TEST(CellBatch, PaddedNumbers) {
    struct Case {
        std::int32_t width;
        std::uint64_t value;
        std::uint8_t mode;
        std::string text;
    };
    // Mode 0 pads with spaces and mode 1 with zeros. A value too long for its width keeps its low
    // digits, so 12345 in two places gives 45, and a width of zero or less gives an empty string.
    // The 20-digit value is the largest a 64-bit unsigned integer holds.
    const std::vector<Case> cases = {
        {5, 42, 0, "   42"},
        {5, 42, 1, "00042"},
        {2, 12345, 0, "45"},
        {0, 7, 0, ""},
        {-3, 7, 1, ""},
        {3, 0, 0, "  0"},
        {20, 18446744073709551615ull, 0, "18446744073709551615"},
        {22, 18446744073709551615ull, 1, "0018446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_padded_number(c.width, c.value, c.mode), c.text);
    }
}

TEST(CellBatch, DrawNumberIsOneTextItemAtMostOneHundredTwentySevenWide) {
    CellBatch batch = new_cell_batch(0, 0, 1);
    batch.cell_width = native_word(7.0f);
    draw_number(batch, 200, 99);
    ASSERT_EQ(batch.items.size(), 1u);
    EXPECT_TRUE(batch.items[0].payload.is_text);
    EXPECT_EQ(batch.items[0].payload.text.size(), 127u);
    EXPECT_EQ(batch.items[0].payload.text.back(), '9');
    EXPECT_EQ(batch.items[0].cell_index, 0);
    // The pen moves by the clamped 127 cells, not the 200 asked for: 127 x 7 = 889, small enough
    // to be exact in a float.
    EXPECT_EQ(data::host_single(batch.pen_x), 127.0f * 7.0f);
}

}  // namespace
}  // namespace ostwend::fieldui
