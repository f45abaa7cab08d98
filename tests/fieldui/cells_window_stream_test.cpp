/*
 * Checks the small byte language that draws window borders, bodies and tab rows, and the helpers
 * that build windows, name plates and frames from cells. A stream is read byte by byte into batch
 * items, with the row type deciding what a byte means, until the end mark 255. Expected items are
 * written as text lines, which makes position, size and grid of each cell comparable at once. Many
 * checks also look at the pen and grid afterwards, because callers stack one piece below another
 * on the same batch.
 */
#include "fieldui/cells/window_stream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/native/host_single.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "support/cell_lines.hpp"

namespace ostwend::fieldui {
namespace {

using data::host_single;
using data::native_word;
using Bytes = std::vector<std::uint8_t>;

// A line gives the cell index, the pen, the cell size and, after the g, the grid as unit size,
// origin and columns. So c6 (24,20) 56x16 g14x16@0,0/18 is cell 6 at (24, 20), stretched to 56
// wide, from an 18-column grid of 14x16 units.
std::string item_line(const CellItem& i) { return support::cell_line(i); }
std::vector<std::string> lines_of(const CellBatch& b) { return support::cell_lines(b); }

CellBatch standard_batch(float x, float y) { return support::standard_cell_batch(x, y); }

struct StreamCase {
    const char* name;
    std::uint8_t type;
    // Its meaning depends on the type: the number of body rows for type 3, the width of the middle
    // in cells for type 5.
    std::uint32_t argument;
    Bytes stream;
    std::vector<std::string> items;
    float pen_y_after;
};

TEST(WindowStream, RowsDrawTheirCellsAndMoveThePenDown) {
    // In the first row, 6 takes 4 as its operand and becomes 4 x 14 = 56 wide, which puts the next
    // cell at 24 + 56 = 80. Byte 0 is a skip with a signed operand, so 0xFE is -2 and moves from
    // 10 to -18. Three body rows give 16 + 2 x 20 = 56 in height. In the tab row, the skip of 2
    // after n moves only 2 units, because that cell has a unit width of 1.
    const std::vector<StreamCase> cases = {
        {"border row with a stretch", 1, 0, {3, 6, 4, 5, 255}, {"c3 (10,20) 14x16 g14x16@0,0/18", "c6 (24,20) 56x16 g14x16@0,0/18", "c5 (80,20) 14x16 g14x16@0,0/18"}, 36},
        {"skip moves right without drawing", 1, 0, {0, 2, 3, 255}, {"c3 (38,20) 14x16 g14x16@0,0/18"}, 36},
        {"negative skip moves left", 2, 0, {0, 0xFE, 4, 255}, {"c4 (-18,20) 14x16 g14x16@0,0/18"}, 36},
        {"body rows grow by 20 each", 3, 3, {8, 1, 2, 9, 255}, {"c8 (10,20) 14x56 g14x16@0,0/18", "c1 (24,20) 28x56 g14x16@0,0/18", "c9 (52,20) 14x56 g14x16@0,0/18"}, 76},
        {"one body row is one unit", 3, 1, {8, 255}, {"c8 (10,20) 14x16 g14x16@0,0/18"}, 36},
        {"type 4 stretches 21", 4, 0, {21, 1, 255}, {"c21 (10,20) 14x16 g14x16@0,0/18"}, 36},
        {"empty stream still moves a row", 2, 0, {255}, {}, 36},
        {"bytes past the end mark are ignored", 1, 0, {2, 255, 3}, {"c2 (10,20) 14x16 g14x16@0,0/18"}, 36},
        {"types above 6 draw nothing", 7, 0, {2, 255}, {}, 20},
        {"fixed frame", 5, 2, {}, {"c1 (10,20) 14x16 g14x16@176,84/4", "c2 (24,20) 28x16 g14x16@176,84/4", "c3 (52,20) 14x16 g14x16@176,84/4", "c4 (10,36) 14x16 g14x16@176,84/4", "c5 (24,36) 28x16 g14x16@176,84/4", "c6 (52,36) 14x16 g14x16@176,84/4"}, 52},
        {"tab letters", 6, 0, {'n', 3, 0, 2, 'd', 'f', 2, 'o', 'p', 1, 6, 1, 255}, {"c0 (10,20) 42x16 g1x16@190,68/1", "c0 (54,20) 14x20 g14x20@176,48/5", "c2 (68,20) 28x20 g14x20@176,48/5", "c1 (96,20) 14x16 g14x16@176,68/5", "c2 (110,20) 14x16 g14x16@176,68/5", "c6 (124,20) 14x16 g14x16@0,0/18"}, 36},
        {"empty tab row moves by the batch's unit height", 6, 0, {255}, {}, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CellBatch b = standard_batch(10, 20);
        draw_window_stream(b, c.type, c.argument, c.stream);
        EXPECT_EQ(lines_of(b), c.items);
        // The pen returns to the left edge after each row, ready for the next one below.
        EXPECT_EQ(host_single(b.pen_x), 10.0f);
        EXPECT_EQ(host_single(b.pen_y), c.pen_y_after);
        EXPECT_EQ(b.grid, STANDARD_GRID);
        // The cases of these two types switch to other grids on the way, so the cell width has to
        // be put back as well.
        if (c.type == 5 || c.type == 6) {
            EXPECT_EQ(host_single(b.cell_width), 14.0f);
        }
    }
}

TEST(WindowStream, TabRowSkipsUseTheLastCellsUnitWidth) {
    CellBatch b = standard_batch(0, 0);
    draw_window_stream(b, 6, 0, Bytes{'n', 3, 0, 5, 'g', 0, 1, 'h', 255});
    // The first skip follows a cell of unit width 1 and adds 5, from 42 to 47. The second follows
    // a cell of unit width 14 and adds 14, from 61 to 75.
    EXPECT_EQ(lines_of(b), (std::vector<std::string>{"c0 (0,0) 42x16 g1x16@190,68/1", "c3 (47,0) 14x20 g14x20@176,48/5",
                                                      "c4 (75,0) 14x20 g14x20@176,48/5"}));
    EXPECT_EQ(host_single(b.pen_y), 20.0f);  // the last cell's height
}

TEST(WindowStream, BlockTextCapsLettersAndDigits) {
    CellBatch b = standard_batch(100, 50);
    draw_block_text(b, std::string_view("AB1a \x7F"));
    std::vector<int> cells;
    for (const CellItem& i : b.items) cells.push_back(i.cell_index);
    // Cells 26 and 27 are the end caps, with a 38 next to each. Between them A is 0, B is 1 and
    // the digit 1 is 29, while the lowercase letter, the space and 0x7F all fall back to 38.
    EXPECT_EQ(cells, (std::vector<int>{26, 38, 0, 1, 29, 38, 38, 38, 38, 27}));
    EXPECT_EQ(item_line(b.items[0]), "c26 (94,42) 10x16 g9x16@0,32/28");
    EXPECT_EQ(host_single(b.items[1].pen_x), 103.0f);  // 10 wide, 9 apart
    EXPECT_EQ(host_single(b.pen_x), 100.0f);
    EXPECT_EQ(host_single(b.pen_y), 50.0f);
    EXPECT_EQ(b.grid, STANDARD_GRID);
    CellBatch stops = standard_batch(0, 0);
    // The explicit length keeps the zero byte inside the view. Drawing stops there, so one letter
    // plus the four surrounding cells make 5.
    draw_block_text(stops, std::string_view("A\0B", 3));
    EXPECT_EQ(stops.items.size(), 5u);
}

TEST(WindowStream, TypeZeroIsBlockTextAndLeavesThePen) {
    CellBatch b = standard_batch(5, 5);
    // For type 0 the stream is plain text and needs no end mark.
    draw_window_stream(b, 0, 0, Bytes{'Z'});
    EXPECT_EQ(b.items.size(), 5u);
    EXPECT_EQ(b.items[2].cell_index, 25);
    EXPECT_EQ(host_single(b.pen_y), 5.0f);
}

TEST(WindowStream, CutStreamsAreOurOwnFault) {
    struct Case {
        std::uint8_t type;
        Bytes stream;
        const char* message;
    };
    // Each stream ends right after a byte that needs an operand: 0 wants a skip distance, while 6,
    // the 1 of a body row and the letter f want a width.
    const std::vector<Case> cases = {
        {1, {2, 0}, "Lathrim window skip operand"},
        {1, {2, 6}, "Lathrim window width operand"},
        {3, {1}, "Lathrim window width operand"},
        {6, {'f'}, "Lathrim window width operand"},
        {6, {0}, "Lathrim window skip operand"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        CellBatch b = standard_batch(0, 0);
        EXPECT_DEATH(draw_window_stream(b, c.type, 1, c.stream), c.message);
    }
}

TEST(TabStrip, StreamsNameEveryTabAndFillTheRest) {
    const auto five = build_tab_strip_streams(30, 0, 5, 8);
    EXPECT_EQ(five[0], (Bytes{0, 1, 'd', 'f', 8, 'g', 'g', 'g', 'g', 'h', 255}));
    EXPECT_EQ(five[1], (Bytes{2, 'o', 'p', 8, 'q', 'r', 1, 'r', 1, 'r', 1, 'r', 1, 6, 30 - 14, 3, 255}));
    const auto last = build_tab_strip_streams(20, 2, 3, 4);
    EXPECT_EQ(last[0], (Bytes{0, 1, 'd', 'e', 'e', 'f', 4, 'h', 255}));
    // The fill after 6 makes the row come out right: 1 + 1 + 1 + 1 + 4 + 1 + 12 + 1 = 22 cells,
    // the requested 20 plus one end cell on each side.
    EXPECT_EQ(last[1], (Bytes{2, 'n', 1, 'n', 1, 'o', 'p', 4, 'q', 6, 20 - 9 + 1, 3, 255}));
}

TEST(TextWindow, DrawsTabsBodyAndBottomAndEndsBelowIt) {
    CellBatch b = standard_batch(40, 100);
    draw_text_window(b, 10, 2, 0, 1, 4);
    EXPECT_EQ(host_single(b.pen_x), 40.0f);
    // Tabs 20 and the line 16 from y 80, body 36, bottom 16.
    EXPECT_EQ(host_single(b.pen_y), 80.0f + 20 + 16 + 36 + 16);
    // The bottom right corner sits eleven cells of 14 from the left edge, 40 + 154 = 194, because
    // the width of 10 does not count the two border cells.
    EXPECT_EQ(item_line(b.items.back()), "c5 (194,152) 14x16 g14x16@0,0/18");
    CellBatch header = standard_batch(40, 100);
    draw_text_window_header(header, 10, 0, 1, 4);
    // Drawn alone, the header leaves the pen at the y it started from, and it lacks the six cells
    // of the body and the bottom.
    EXPECT_EQ(host_single(header.pen_y), 100.0f);
    EXPECT_EQ(header.items.size(), b.items.size() - 6);
}

TEST(NamePlate, PlainAndFramedPieces) {
    struct Case {
        const char* name;
        std::int32_t length;
        bool framed;
        std::vector<std::string> items;
    };
    // The plain plate stays 162 wide whatever the name length. With one cell the pieces are 16 +
    // 16 + 16 + 98 + 16; with eight the name part has grown to 98 in the middle and the filler c1
    // is gone. In the framed case the frame pieces come before the plate pieces, so they are drawn
    // first.
    const std::vector<Case> cases = {
        {"plain, no name", 0, false, {"c0 (0,0) 16x24 g16x24@0,96/6", "c1 (16,0) 130x24 g16x24@0,96/6", "c2 (146,0) 16x24 g16x24@0,96/6"}},
        {"plain, one cell", 1, false, {"c0 (0,0) 16x24 g16x24@0,96/6", "c3 (16,0) 16x24 g16x24@0,96/6", "c5 (32,0) 16x24 g16x24@0,96/6", "c1 (48,0) 98x24 g16x24@0,96/6", "c2 (146,0) 16x24 g16x24@0,96/6"}},
        {"plain, eight cells fill it", 8, false, {"c0 (0,0) 16x24 g16x24@0,96/6", "c3 (16,0) 16x24 g16x24@0,96/6", "c4 (32,0) 98x24 g16x24@0,96/6", "c5 (130,0) 16x24 g16x24@0,96/6", "c2 (146,0) 16x24 g16x24@0,96/6"}},
        {"framed, two cells", 2, true, {"c1 (0,44) 90x44 g90x44@64,192/2", "c0 (0,0) 50x44 g50x44@64,192/2", "c0 (50,24) 40x20 g40x20@114,216/1", "c4 (50,0) 18x24 g16x24@0,96/6", "c5 (68,0) 16x24 g16x24@0,96/6", "c1 (84,0) 82x24 g16x24@0,96/6", "c0 (166,0) 8x24 g8x24@40,96/1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CellBatch b = standard_batch(0, 0);
        draw_full_cell_name(b, c.length, c.framed);
        EXPECT_EQ(lines_of(b), c.items);
        EXPECT_EQ(b.grid, STANDARD_GRID);
    }
    CellBatch b = standard_batch(0, 0);
    EXPECT_DEATH(draw_full_cell_name(b, -1, false), "negative Lathrim full-cell name length");
}

TEST(FrameBox, NineSlicesAndTheSmallestBox) {
    CellBatch b = standard_batch(192, 246);
    // At 16 by 16 the 8-unit corners take up the whole box. The edges and the middle shrink to
    // zero in width or height but are still pushed, so there are nine items as usual.
    draw_frame_box(b, 16.0f, 16.0f);
    EXPECT_EQ(lines_of(b), (std::vector<std::string>{
                               "c0 (192,246) 8x8 g8x8@96,96/1", "c0 (200,246) 0x8 g8x8@104,96/1", "c0 (200,246) 8x8 g8x8@136,96/1",
                               "c0 (192,254) 8x0 g8x4@96,104/1", "c0 (200,254) 0x0 g8x4@104,104/1", "c0 (200,254) 8x0 g8x4@136,104/1",
                               "c0 (192,254) 8x8 g8x8@96,108/1", "c0 (200,254) 0x8 g8x8@104,108/1", "c0 (200,254) 8x8 g8x8@136,108/1"}));
    EXPECT_EQ(host_single(b.pen_x), 192.0f);
    EXPECT_EQ(host_single(b.pen_y), 246.0f);
    // One side below 16 is enough to stop, even though the other is large; smaller boxes would
    // give the middle pieces a negative size.
    EXPECT_DEATH(draw_frame_box(b, 15.0f, 40.0f), "assertion failed: width >= 16.0 && height >= 16.0");
}

}  // namespace
}  // namespace ostwend::fieldui
