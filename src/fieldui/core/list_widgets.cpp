/*
 * Draws the common parts of list windows: text, a pulsing marker, rules, bars, boxes and scroll
 * bars. Text becomes its own layout pushed to the layers, while the other drawing functions push
 * cells into the caller's CellBatch. That batch is shared state: its pen says where a widget
 * starts, and its grid and cell size are overwritten without being put back, so callers set what
 * they need before drawing on. The row bar and the scroll bar restore the pen; the rules and the
 * marker do not. Tab strips are only built here, as byte streams for the caller.
 */
#include "fieldui/core/list_widgets.hpp"

#include "fieldui/cells/text_canvas.hpp"

#include "data/tables/native_text.hpp"
#include "desktop/kanji.hpp"
#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "desktop/text_run.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/cells/window_stream.hpp"

#include <algorithm>
#include <span>

namespace ostwend::fieldui {

namespace {

using data::native_div;
using data::native_f32_to_i32;
using data::native_i32_to_f32;
using data::native_minus;
using data::native_mul;
using data::native_plus;

constexpr std::int16_t TEXT_LAYER = 242;
// The bit pattern of 0.5 as an IEEE single.
constexpr NativeFloat HALF{0x3F000000u};

// Sizes one text layout: 128 rows of 64 bytes give a block 8192 bytes, 32 rows give small text
// 2048.
struct TextSheet {
    std::uint64_t rows;          // 64 bytes a row
    std::uint64_t sprite_limit;  // the layout's second size value
};
constexpr TextSheet TEXT_BLOCK_SHEET{128, 96};
constexpr TextSheet SMALL_TEXT_SHEET{32, 32};

// Expects text already in the native encoding. The layout is built afresh for each call and moved
// into the layers, so nothing carries over from one text to the next.
void lay_out_text(const WindowSkins& skins, desktop::Layers& layers, TextSheet sheet, std::uint8_t alpha,
                  NativeFloat x, NativeFloat y, std::string_view text, TextColour colour) {
    desktop::KanjiText layout = desktop::new_kanji_text(sheet.rows);  // zero-filled on every call
    layout.sprite_limit = sheet.sprite_limit;
    layout.x = x;
    layout.y = y;
    layout.colour = {colour[0], colour[1], colour[2], alpha};
    static const desktop::Scissor desktop_clip = desktop::scissor_for_rect(
        data::NATIVE_ZERO, data::NATIVE_ZERO, native_i32_to_f32(512), native_i32_to_f32(384), data::NATIVE_ONE,
        SIX_SEVENTHS);  // the whole desktop: the same for every text
    desktop::push_text_once(layers, skins.small_font, std::move(layout), TEXT_LAYER, desktop_clip, text_bytes(text),
                            skins.name_substitution);
}

// The pulse marker's source grids, by the grid number of its cells.
CellGrid symbol_grid(std::uint8_t grid) {
    switch (grid) {
        case 0: return {9, 16, 0, 512, 28};
        case 1: return {14, 16, 0, 0, 18};
        case 2: return {16, 16, 0, 768, 16};
        case 3: return {24, 24, 2048, 1024, 2};
        default: return {14, 16, 0, 0, 18};
    }
}

struct SymbolCell {
    std::uint8_t grid;
    std::uint8_t cell;
    std::int32_t x_offset;
};

// The cells that make up marker s, each with an x offset of half the marker's width to the left,
// so the whole is centred on the pen. Markers above 13 have no cells and draw nothing.
std::vector<SymbolCell> symbol_cells(std::uint32_t s) {
    if (s <= 3) return {{2, static_cast<std::uint8_t>(16 + s), -8}};
    if (s <= 7) {
        // Markers 4 to 7 are two 16-unit cells side by side: s = 5 gives cells 34 and 35 at
        // offsets -16 and 0.
        const auto first = static_cast<std::uint8_t>(32 + 2 * (s - 4));
        return {{2, first, -16}, {2, static_cast<std::uint8_t>(first + 1), 0}};
    }
    if (s <= 9) return {{2, static_cast<std::uint8_t>(s), -8}};
    if (s <= 13) return {{1, static_cast<std::uint8_t>(24 + (s - 10)), -7}};
    return {};
}

NativeFloat units(std::int32_t n) { return native_i32_to_f32(n); }

// The size stays set on the batch after the push.
void push_sized(CellBatch& b, std::uint8_t cell, NativeFloat width, NativeFloat height) {
    b.cell_width = width;
    b.cell_height = height;
    push_cell(b, cell, cell_payload(), 1);
}

// Streams hold bytes, so only the low eight bits of a count survive: 300 would become 44.
std::uint8_t stream_byte(std::int32_t n) { return static_cast<std::uint8_t>(n); }

}  // namespace

void draw_text_block(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, NativeFloat x,
                     NativeFloat y, std::string_view text, TextColour colour) {
    lay_out_text(skins, layers, TEXT_BLOCK_SHEET, alpha, x, y, text, colour);
}

void draw_small_text(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, NativeFloat x,
                     NativeFloat y, std::string_view text) {
    // Unlike draw_text_block, this encodes the text itself; the encoded temporary lives until the
    // call returns.
    lay_out_text(skins, layers, SMALL_TEXT_SHEET, alpha, x, y, data::encode_native_text(text), {128, 128, 128});
}

// A triangle wave from about 1.373 at frame 0 down to 1.0 at mid-period and back. With a 48-frame
// period, frame 12 gives t = 12, h = 16 + 12 * 112 / 24 = 72, w = 56 and a scale of about 1.187.
// Rate 2 halves the period.
NativeFloat pulse_scale(std::uint32_t frame, std::int32_t rate) {
    const std::uint32_t period = rate == 2 ? 24 : 48;
    const std::uint32_t f = frame % period;
    // Folds the second half of the period back, so frames 12 and 36 of 48 both give 12 and the
    // scale does not jump at the wrap.
    const auto t = static_cast<std::int32_t>(std::min(f, period - f));
    const NativeFloat h = native_plus(units(16), native_div(native_mul(units(t), units(112)),
                                                            units(static_cast<std::int32_t>(period / 2))));
    const std::int32_t w = 128 - native_f32_to_i32(h);
    return native_plus(data::NATIVE_ONE, native_div(units(w), units(300)));
}

void draw_pulsing_cursor(CellBatch& batch, std::uint32_t symbol, std::uint32_t frame, std::int32_t rate) {
    const std::vector<SymbolCell> cells = symbol_cells(symbol);
    if (cells.empty()) return;
    const NativeFloat scale = pulse_scale(frame, rate);
    const NativeFloat pen_x = batch.pen_x;
    const NativeFloat pen_y = batch.pen_y;
    for (const SymbolCell& c : cells) {
        // Each cell starts from the same pen; its place within the marker comes from the offsets
        // alone.
        batch.pen_x = pen_x;
        batch.pen_y = pen_y;
        batch.grid = symbol_grid(c.grid);
        batch.cell_width = native_mul(scale, units(batch.grid.unit_width));
        batch.cell_height = native_mul(scale, units(batch.grid.unit_height));
        // Offsets grow with the cell size, which keeps the marker centred and a two-cell marker
        // joined while it pulses.
        batch.offset_x = native_mul(scale, units(c.x_offset));
        batch.offset_y = native_mul(units(-8), scale);
        push_cell(batch, c.cell, cell_payload(), 1);
    }
    // Offsets left on the batch would shift whatever is drawn next.
    batch.offset_x = data::NATIVE_ZERO;
    batch.offset_y = data::NATIVE_ZERO;
}

// Two 14-unit end cells around a stretched middle: cells = 10 gives a middle of 140 and a rule 168
// long.
void draw_horizontal_rule(CellBatch& batch, std::int32_t cells) {
    use_standard_grid(batch);
    const NativeFloat y = batch.pen_y;
    const NativeFloat cell_w = units(14);
    const NativeFloat cell_h = units(16);
    push_sized(batch, 19, cell_w, cell_h);
    batch.pen_y = y;
    push_sized(batch, 21, native_mul(units(cells), cell_w), cell_h);
    batch.pen_y = y;
    push_sized(batch, 20, cell_w, cell_h);
}

void draw_row_bar(CellBatch& batch, std::int32_t columns) {
    const NativeFloat x = batch.pen_x;
    const NativeFloat y = batch.pen_y;
    const NativeFloat cap = units(16);
    const NativeFloat height = units(20);
    batch.grid = CURSOR_BAR_GRID;
    // The two 16-unit caps come out of the bar's length: 10 columns give 140 - 32 = 108. Below
    // three columns the middle is clamped to 0 and the bar stays 32 wide.
    const NativeFloat middle = units(std::max(14 * columns - 32, 0));
    push_sized(batch, 0, cap, height);
    push_sized(batch, 1, middle, height);
    push_sized(batch, 2, cap, height);
    batch.pen_x = x;
    batch.pen_y = y;
}

// Stretches one cell by 20 units per row between two 16-unit caps: 8 rows give a length of 160,
// with the bottom cap 176 below the start.
void draw_vertical_rule(CellBatch& batch, std::int32_t rows) {
    use_standard_grid(batch);
    const NativeFloat x = batch.pen_x;
    const NativeFloat y0 = batch.pen_y;
    const NativeFloat length = native_mul(units(rows), units(20));
    const NativeFloat cell_w = units(14);
    const NativeFloat cap_h = units(16);
    push_sized(batch, 10, cell_w, cap_h);
    batch.pen_x = x;
    batch.pen_y = native_plus(y0, cap_h);
    push_sized(batch, 22, cell_w, length);
    batch.pen_x = x;
    batch.pen_y = native_plus(native_plus(y0, cap_h), length);
    push_sized(batch, 18, cell_w, cap_h);
}

// The width counts the columns between the side borders, so the box spans width + 2. The three
// streams run on from one another through the pen, which is why only the title needs it set back
// to the start.
void draw_box(CellBatch& batch, std::int32_t width, std::uint32_t rows, std::optional<std::string_view> title) {
    const NativeFloat pen_x = batch.pen_x;
    const NativeFloat pen_y = batch.pen_y;
    use_standard_grid(batch);
    const std::uint8_t w = stream_byte(width);
    const std::array<std::uint8_t, 5> top{2, 6, w, 3, 255};
    const std::array<std::uint8_t, 5> middle{8, 1, w, 9, 255};
    const std::array<std::uint8_t, 5> bottom{4, 7, w, 5, 255};
    draw_window_stream(batch, 1, 0, top);
    if (rows > 0) draw_window_stream(batch, 3, rows, middle);
    draw_window_stream(batch, 2, 0, bottom);
    if (title) {
        batch.pen_x = pen_x;
        batch.pen_y = pen_y;
        draw_block_text(batch, *title);
    }
}

// Draws an ordinary box, then goes over it from the same pen to add the divider. Left 10 and right
// 5 make a box of inner width 16, 18 columns in all.
void draw_split_box(CellBatch& batch, std::int32_t left, std::int32_t right, std::uint32_t rows,
                    std::optional<std::string_view> title) {
    const NativeFloat pen_x = batch.pen_x;
    const NativeFloat pen_y = batch.pen_y;
    draw_box(batch, left + right + 1, rows, title);
    batch.pen_x = pen_x;
    batch.pen_y = pen_y;
    // The extra column on each side accounts for the box's border: 11 + 1 for the divider + 6
    // matches the 18 columns above.
    const std::uint8_t a = stream_byte(left + 1);
    const std::uint8_t b = stream_byte(right + 1);
    const std::array<std::uint8_t, 6> top{0, a, 10, 0, b, 255};
    const std::array<std::uint8_t, 6> middle{0, a, 22, 0, b, 255};
    const std::array<std::uint8_t, 6> bottom{0, a, 18, 0, b, 255};
    draw_window_stream(batch, 1, 0, top);
    if (rows > 0) draw_window_stream(batch, 3, rows, middle);
    draw_window_stream(batch, 2, 0, bottom);
}

// Returns the tab row and the box's top line beneath it. Width 20, selected 1, 3 tabs and selected
// width 8 give a line of 1 corner, 1 + 10 + 1 tab columns, 8 fill columns and 1 corner: 22, the
// span of a box of width 20.
std::array<std::vector<std::uint8_t>, 2> build_tab_strip_streams(std::int32_t width, std::int32_t selected,
                                                                  std::int32_t tabs, std::int32_t selected_width) {
    const auto byte = [](std::int64_t v) { return static_cast<std::uint8_t>(v); };
    std::vector<std::uint8_t> tab_row{0, 1};
    std::vector<std::uint8_t> line{2};
    // Starts at 1 for the left corner already in the line.
    std::int64_t covered = 1;
    for (std::int32_t i = 0; i < tabs; ++i) {
        if (i < selected) {
            tab_row.push_back(i == 0 ? 'd' : 'e');
            line.insert(line.end(), {'n', 1});
            ++covered;
        } else if (i == selected) {
            // Only the selected tab has a body and both edges; tabs before it show just a left
            // edge, tabs after it just a right one.
            tab_row.insert(tab_row.end(), {static_cast<std::uint8_t>(i == 0 ? 'd' : 'e'), 'f', byte(selected_width),
                                           static_cast<std::uint8_t>(i == tabs - 1 ? 'h' : 'g')});
            line.insert(line.end(), {'o', 'p', byte(selected_width), 'q'});
            covered += std::int64_t{selected_width} + 2;
        } else {
            tab_row.push_back(i == tabs - 1 ? 'h' : 'g');
            line.insert(line.end(), {'r', 1});
            ++covered;
        }
    }
    tab_row.push_back(255);
    // The fill count is one byte, so covered must not exceed width + 1.
    line.insert(line.end(), {6, byte(std::int64_t{width} - covered + 1), 3, 255});
    return {std::move(tab_row), std::move(line)};
}

void draw_scroll_bar(CellBatch& batch, std::int32_t width, std::int32_t visible, std::int32_t top,
                     std::int32_t total) {
    const NativeFloat pen_x = batch.pen_x;
    const NativeFloat pen_y = batch.pen_y;
    // Uses the caller's grid width to find the column, so it must run before the grid is replaced.
    const NativeFloat x = native_plus(pen_x, native_mul(units(width + 1), units(batch.grid.unit_width)));
    batch.grid = CellGrid{.unit_width = 8, .unit_height = 16, .origin_u = 3360, .origin_v = 0, .columns = 3};
    const NativeFloat cap_w = units(8);
    const NativeFloat cap_h = units(12);
    const NativeFloat eight = units(8);
    const NativeFloat twenty = units(20);
    const auto cell_at = [&](std::uint8_t cell, NativeFloat y, NativeFloat height) {
        batch.pen_x = x;
        batch.pen_y = y;
        push_sized(batch, cell, cap_w, height);
    };

    // One row's 20 units are taken off for the caps: 8 visible rows leave a track of 140, and one
    // row or fewer leaves 0.
    NativeFloat track = native_minus(native_mul(twenty, units(visible)), twenty);
    if (!data::native_less(data::NATIVE_ZERO, track)) track = data::NATIVE_ZERO;
    cell_at(3, native_plus(pen_y, eight), cap_h);
    cell_at(4, native_plus(pen_y, twenty), track);
    cell_at(5, native_plus(native_plus(pen_y, twenty), track), cap_h);

    NativeFloat thumb_y = pen_y;
    NativeFloat thumb = track;
    // With 8 of 20 rows visible and top 5, the thumb starts 5 * 140 / 20 = 35 down and is 56 long;
    // at top 12 it starts at 84 and ends flush with the track. When everything fits, it fills the
    // track.
    if (visible < total) {
        thumb_y = native_plus(pen_y, native_div(native_mul(units(top), track), units(total)));
        thumb = native_div(native_mul(units(visible), track), units(total));
    }
    cell_at(0, native_plus(thumb_y, eight), cap_h);
    // The extra half unit makes the thumb's body overlap its lower cap, whose position ignores it.
    cell_at(1, native_plus(thumb_y, twenty), native_plus(thumb, HALF));
    cell_at(2, native_plus(native_plus(thumb_y, twenty), thumb), cap_h);
    batch.pen_x = pen_x;
    batch.pen_y = pen_y;
}

}  // namespace ostwend::fieldui
