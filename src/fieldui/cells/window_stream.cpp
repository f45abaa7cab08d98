/*
 * Turns short byte streams into sized cells on a CellBatch, and builds windows, captions, name
 * plates and boxes from them. The batch's grid, pen and cell size are shared state: a routine sets
 * them, pushes cells and counts on push_cell to move the pen on by the cell width.
 * draw_window_stream picks a row painter by type and then sets the pen below the row, so repeated
 * calls stack rows. Windows are written as streams for it, while captions, plates and boxes push
 * cells directly. A grid change outlives the cell it was made for, so the standard grid is put
 * back before the public functions return.
 */
#include "fieldui/cells/window_stream.hpp"

#include <optional>

#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "fieldui/core/list_widgets.hpp"

namespace ostwend::fieldui {
namespace {

using data::native_minus;
using data::native_mul;
using data::native_plus;

// Single-precision bit patterns of 14.0 and 16.0, the standard cell's width and height; 0x41600000
// is 1.75 x 2^3.
constexpr NativeFloat STREAM_F14{0x41600000u};
constexpr NativeFloat STREAM_F16{0x41800000u};

// Texel positions of the sheet's regions, as the grid's 1/16-texel origin.
constexpr CellGrid stream_grid(std::int32_t w, std::int32_t h, std::int32_t u, std::int32_t v, std::int32_t columns) {
    // Only the origin is scaled: u = 176 is stored as 2816, while the unit sizes stay in whole
    // texels.
    return {.unit_width = w, .unit_height = h, .origin_u = u * 16, .origin_v = v * 16, .columns = columns};
}

void stream_cell_size(CellBatch& b, NativeFloat w, NativeFloat h) {
    b.cell_width = w;
    b.cell_height = h;
}

// The operand after a skip or width byte; a stream cut there is our own table fault.
std::int32_t stream_operand(std::span<const std::uint8_t> s, std::size_t& i, const char* missing) {
    // i still points at the command byte here and is advanced onto the operand below, so the
    // caller's own ++i then lands on the next command.
    if (i + 1 >= s.size()) data::invariant_failure(missing);
    // Operands are signed: 0xFE is -2 and moves a skip to the left, and a width count can reach
    // 127 at most.
    return static_cast<std::int8_t>(s[++i]);
}

constexpr const char* STREAM_SKIP_OPERAND = "Lathrim window skip operand";
constexpr const char* STREAM_WIDTH_OPERAND = "Lathrim window width operand";

// A skip moves the pen by its operand in the current grid's units, drawing nothing.
void stream_skip(CellBatch& b, std::span<const std::uint8_t> s, std::size_t& i) {
    const std::int32_t n = stream_operand(s, i, STREAM_SKIP_OPERAND);
    b.pen_x = native_plus(b.pen_x, cell_units(n * b.grid.unit_width));
}

// Draws cells one grid unit wide, except the stretch cell, whose next byte gives its width in
// units. With stretch 1, the bytes 8, 1, 10, 9, 255 give widths of 14, 140 and 14 on the standard
// grid.
void draw_plain_row(CellBatch& b, std::uint8_t stretch, NativeFloat row_height, std::span<const std::uint8_t> s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::uint8_t c = s[i];
        // 255 ends the row only where a command is expected; as an operand it has already been
        // consumed and means -1.
        if (c == 255) break;
        if (c == 0) {
            stream_skip(b, s, i);
            continue;
        }
        NativeFloat width = cell_units(b.grid.unit_width);
        if (c == stretch) width = cell_units(stream_operand(s, i, STREAM_WIDTH_OPERAND) * b.grid.unit_width);
        stream_cell_size(b, width, row_height);
        push_cell(b, c, cell_payload(), 1);
    }
}

// Where a tab row's byte finds its picture: the grid to switch to, the cell in it, whether a width
// byte follows, and the drawn height.
struct TabRegion {
    CellGrid grid;
    std::uint8_t cell = 0;
    bool operand = false;
    std::int32_t height = 16;
};

TabRegion tab_region(std::uint8_t c) {
    // This test has to come first, because 'n' and 'r' also lie in the 'm' to 127 range below.
    // Their source is a single texel column, drawn as wide as the operand asks.
    if (c == 'n' || c == 'r') return {stream_grid(1, 16, 190, 68, 1), 0, true, 16};
    // Letters index their own grid from its first letter: 'f' is 102 - 100 = cell 2, and takes a
    // width byte.
    if (c >= 'd' && c <= 'm') return {stream_grid(14, 20, 176, 48, 5), static_cast<std::uint8_t>(c - 100), c == 'f', 20};
    if (c > 'm' && c < 128) return {stream_grid(14, 16, 176, 68, 5), static_cast<std::uint8_t>(c - 110), c == 'p', 16};
    return {STANDARD_GRID, c, c == 6, 16};
}

// Returns the height of the last cell drawn.
std::optional<std::int32_t> draw_tab_row(CellBatch& b, std::span<const std::uint8_t> s) {
    // Stays empty when the row holds nothing but skips or ends at once; the caller then uses the
    // grid's unit height.
    std::optional<std::int32_t> height;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::uint8_t c = s[i];
        if (c == 255) break;
        if (c == 0) {
            // The skip is measured in the grid the previous cell left behind: 5 moves 70 units
            // after a 14-wide cell, but 5 units after 'n' or 'r'.
            stream_skip(b, s, i);
            continue;
        }
        const TabRegion r = tab_region(c);
        b.grid = r.grid;
        const std::int32_t count = r.operand ? stream_operand(s, i, STREAM_WIDTH_OPERAND) : 1;
        // Widths count in 14-unit cells whatever the grid, since the unit width of 'n' and 'r' is
        // 1: an operand of 3 draws 42 units.
        stream_cell_size(b, cell_units(count * 14), cell_units(r.height));
        push_cell(b, r.cell, cell_payload(), 1);
        height = r.height;
    }
    return height;
}

// Two rows of left edge, stretched middle and right edge, 16 units high each. An inner count of 5
// makes the middle 70 wide and the frame 98.
void draw_fixed_frame(CellBatch& b, std::uint32_t inner) {
    b.grid = stream_grid(14, 16, 176, 84, 4);
    const NativeFloat start_x = b.pen_x;
    const NativeFloat middle = cell_units(static_cast<std::int32_t>(inner) * 14);
    const std::array<std::array<std::uint8_t, 3>, 2> rows{{{1, 2, 3}, {4, 5, 6}}};
    for (const auto& row : rows) {
        for (std::size_t k = 0; k < 3; ++k) {
            stream_cell_size(b, k == 1 ? middle : STREAM_F14, STREAM_F16);
            push_cell(b, row[k], cell_payload(), 1);
        }
        b.pen_x = start_x;
        b.pen_y = native_plus(b.pen_y, STREAM_F16);
    }
}

// Sets the width alone; grid and cell height must already be those of the strip being drawn.
void stream_push_sized(CellBatch& b, std::uint8_t cell, NativeFloat width) {
    b.cell_width = width;
    push_cell(b, cell, cell_payload(), 1);
}

}  // namespace

void use_standard_grid(CellBatch& batch) {
    batch.grid = STANDARD_GRID;
    stream_cell_size(batch, STREAM_F14, STREAM_F16);
}

void draw_window_stream(CellBatch& batch, std::uint8_t row_type, std::uint32_t row_argument,
                        std::span<const std::uint8_t> stream) {
    if (row_type == 0) {
        draw_block_text(batch, stream);
        return;
    }
    // Also guards the STRETCH lookup below: with 0, 5 and 6 branching off, only types 1 to 4 index
    // it.
    if (row_type > 6) return;
    const NativeFloat start_x = batch.pen_x;
    const NativeFloat start_y = batch.pen_y;
    if (row_type == 5) {
        draw_fixed_frame(batch, row_argument);
        use_standard_grid(batch);
        batch.pen_x = start_x;
        // The frame painter has moved the pen itself, so the end position is taken from the saved
        // start plus its two rows of 16.
        batch.pen_y = native_plus(start_y, cell_units(32));
        return;
    }
    NativeFloat row_height;
    if (row_type == 6) {
        const auto last = draw_tab_row(batch, stream);
        // Read before the standard grid is put back: a row without cells has not touched the grid,
        // so this is still the caller's unit height.
        row_height = cell_units(last.value_or(batch.grid.unit_height));
        use_standard_grid(batch);
    } else {
        // The stretch cell by row type: 6 for type 1, 7 for type 2, 1 for type 3 and 21 for type
        // 4; entry 0 only fills the index.
        constexpr std::array<std::uint8_t, 5> STRETCH{0, 6, 7, 1, 21};
        std::int64_t height = batch.grid.unit_height;
        // The first body row takes the unit height and each further one 20: on the standard grid 3
        // rows give 16 + 40 = 56. Widening to signed 64 bits keeps the subtraction from wrapping
        // at an argument of 0.
        if (row_type == 3) height += 20 * (std::int64_t{row_argument} - 1);
        row_height = cell_units(static_cast<std::int32_t>(height));
        draw_plain_row(batch, STRETCH[row_type], row_height, stream);
    }
    batch.pen_x = start_x;
    batch.pen_y = native_plus(start_y, row_height);
}

void draw_block_text(CellBatch& batch, std::span<const std::uint8_t> text) {
    const NativeFloat x = batch.pen_x;
    const NativeFloat y = batch.pen_y;
    batch.grid = stream_grid(9, 16, 0, 32, 28);
    stream_cell_size(batch, cell_units(10), STREAM_F16);
    // The caption starts 6 units left of and 8 above the pen, so that it straddles the window
    // corner the pen marks.
    batch.pen_x = native_minus(batch.pen_x, cell_units(6));
    batch.pen_y = native_minus(batch.pen_y, cell_units(8));
    // Steps back one unit after each cell, so the 10-unit cells overlap and advance by 9, the
    // grid's unit width.
    const auto put = [&batch](std::uint8_t cell) {
        push_cell(batch, cell, cell_payload(), 1);
        batch.pen_x = native_minus(batch.pen_x, data::NATIVE_ONE);
    };
    // Cells 26 and 27 close the two ends, and 38 sits inside each as padding.
    put(26);
    put(38);
    for (const std::uint8_t c : text) {
        if (c == 0) break;
        // Letters take cells 0 to 25 and digits 28 to 37, leaving 26 and 27 for the ends: 'C' is 2
        // and '7' is 35. Anything else, lower case included, becomes 38.
        if (c >= 'A' && c <= 'Z') put(static_cast<std::uint8_t>(c - 'A'));
        else if (c >= '0' && c <= '9') put(static_cast<std::uint8_t>(c - '0' + 28));
        else put(38);
    }
    put(38);
    put(27);
    batch.pen_x = x;
    batch.pen_y = y;
    use_standard_grid(batch);
}

void draw_block_text(CellBatch& batch, std::string_view text) {
    draw_block_text(batch, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void draw_framed_window(CellBatch& batch, std::int32_t x, std::int32_t y, std::uint8_t width, std::uint32_t body_rows,
                        std::string_view caption) {
    batch.pen_x = cell_units(x);
    batch.pen_y = cell_units(y);
    use_standard_grid(batch);
    // Each stream is left corner, stretch cell, its width, right corner, end mark. The stretch
    // cell must be the one STRETCH holds for the row type passed below, or the width byte would be
    // drawn as a cell.
    const std::array<std::uint8_t, 5> top{2, 6, width, 3, 255};
    const std::array<std::uint8_t, 5> body{8, 1, width, 9, 255};
    const std::array<std::uint8_t, 5> bottom{4, 7, width, 5, 255};
    // Top, body and bottom must go in this order, as each call leaves the pen where the next row
    // starts; 3 body rows take 16 + 56 + 16 = 88 units.
    draw_window_stream(batch, 1, 0, top);
    draw_window_stream(batch, 3, body_rows, body);
    draw_window_stream(batch, 2, 0, bottom);
    // The rows left the pen below the window, while the caption belongs on its top-left corner.
    batch.pen_x = cell_units(x);
    batch.pen_y = cell_units(y);
    if (!caption.empty()) draw_block_text(batch, caption);
}

void draw_text_window_header(CellBatch& batch, std::int32_t width, std::int32_t selected, std::int32_t tabs,
                             std::int32_t selected_width) {
    const NativeFloat x = batch.pen_x;
    const NativeFloat y = batch.pen_y;
    use_standard_grid(batch);
    // The tab rows begin 20 units above the pen, and each then moves it down by the height of its
    // last cell.
    batch.pen_y = native_minus(batch.pen_y, cell_units(20));
    for (const auto& row : build_tab_strip_streams(width, selected, tabs, selected_width))
        draw_window_stream(batch, 6, 0, row);
    batch.pen_x = x;
    batch.pen_y = y;
}

void draw_text_window(CellBatch& batch, std::int32_t width, std::int32_t body_rows, std::int32_t selected,
                      std::int32_t tabs, std::int32_t selected_width) {
    use_standard_grid(batch);
    batch.pen_y = native_minus(batch.pen_y, cell_units(20));
    for (const auto& row : build_tab_strip_streams(width, selected, tabs, selected_width))
        draw_window_stream(batch, 6, 0, row);
    const auto w = static_cast<std::uint8_t>(width);
    // Without body rows the bottom border directly follows the tab rows.
    if (body_rows > 0) {
        const std::array<std::uint8_t, 5> body{8, 1, w, 9, 255};
        draw_window_stream(batch, 3, static_cast<std::uint32_t>(body_rows), body);
    }
    const std::array<std::uint8_t, 5> bottom{4, 7, w, 5, 255};
    draw_window_stream(batch, 2, 0, bottom);
}

void draw_full_cell_name(CellBatch& batch, std::int32_t length, bool framed) {
    if (length < 0) data::invariant_failure("negative Lathrim full-cell name length");
    constexpr CellGrid PLATE = stream_grid(16, 24, 0, 96, 6);
    const NativeFloat zero = data::NATIVE_ZERO;
    const auto above_zero = [](NativeFloat v) { return data::native_less(data::NATIVE_ZERO, v); };
    // The plain plate is 16 + 130 + 16 = 162 wide as long as the name fits. Length 5 gives g = 56
    // and a filler of 130 - 88 = 42; at 8 the filler is 0 and left out, and from 9 on the plate
    // grows by 14 a cell.
    if (!framed) {
        batch.grid = PLATE;
        stream_cell_size(batch, STREAM_F16, cell_units(24));
        stream_push_sized(batch, 0, STREAM_F16);
        if (length == 0) {
            stream_push_sized(batch, 1, cell_units(130));
            stream_push_sized(batch, 2, STREAM_F16);
        } else {
            const NativeFloat g = native_mul(STREAM_F14, cell_units(length - 1));
            stream_push_sized(batch, 3, STREAM_F16);
            if (above_zero(g)) stream_push_sized(batch, 4, g);
            stream_push_sized(batch, 5, STREAM_F16);
            const NativeFloat filler = native_minus(cell_units(130), native_plus(cell_units(32), g));
            if (above_zero(filler)) stream_push_sized(batch, 1, filler);
            stream_push_sized(batch, 2, STREAM_F16);
        }
        use_standard_grid(batch);
        return;
    }
    const NativeFloat x = batch.pen_x;
    const NativeFloat y = batch.pen_y;
    // Sets grid, size and pen outright, so a piece does not depend on where the last one left the
    // pen.
    const auto piece = [&](CellGrid grid, std::uint8_t cell, std::int32_t w, std::int32_t h, NativeFloat px,
                           NativeFloat py) {
        batch.grid = grid;
        stream_cell_size(batch, cell_units(w), cell_units(h));
        batch.pen_x = px;
        batch.pen_y = py;
        push_cell(batch, cell, cell_payload(), 1);
    };
    piece(stream_grid(90, 44, 64, 192, 2), 1, 90, 44, x, native_plus(y, cell_units(44)));
    piece(stream_grid(50, 44, 64, 192, 2), 0, 50, 44, x, y);
    // Fills the space under the name strip: 24 + 20 matches the left piece's height of 44, and 50
    // + 40 the lower piece's width of 90.
    piece(stream_grid(40, 20, 114, 216, 1), 0, 40, 20, native_plus(x, cell_units(50)), native_plus(y, cell_units(24)));
    batch.pen_x = native_plus(x, cell_units(50));
    batch.pen_y = y;
    batch.grid = PLATE;
    stream_cell_size(batch, STREAM_F16, cell_units(24));
    NativeFloat c = zero;
    if (length > 0) {
        // Length 3 gives 4 + 28 = 32, leaving 68 of the 100 units for the filler below; from
        // length 8 on, c passes 100 and the filler is dropped.
        c = native_plus(cell_units(4), native_mul(STREAM_F14, cell_units(length - 1)));
        if (above_zero(c)) stream_push_sized(batch, 4, c);
    }
    stream_push_sized(batch, 5, STREAM_F16);
    const NativeFloat rest = native_minus(cell_units(100), c);
    if (above_zero(rest)) stream_push_sized(batch, 1, rest);
    // The end piece has a grid of its own but keeps the 24-unit cell height set for the strip. The
    // pen is not put back to x, y afterwards.
    batch.grid = stream_grid(8, 24, 40, 96, 1);
    stream_push_sized(batch, 0, cell_units(8));
    use_standard_grid(batch);
}

void draw_frame_box(CellBatch& batch, float width, float height) {
    // Written as a negated test so that a NaN side fails too.
    if (!(width >= 16.0f && height >= 16.0f)) data::invariant_failure("assertion failed: width >= 16.0 && height >= 16.0");
    using data::host_single;
    using data::native_word;
    const NativeFloat px = batch.pen_x;
    const NativeFloat py = batch.pen_y;
    const float x = host_single(px);
    const float y = host_single(py);
    // A target rectangle in screen units, with the texel origin and texel height of its source;
    // the source width is 8 throughout.
    struct Piece {
        float x, y, w, h;
        std::int32_t u, v, th;
    };
    // What remains between two 8-unit edges: a 100 x 40 box has an inner part of 84 x 24, and a
    // side of 16 leaves 0.
    const float iw = width - 16.0f;
    const float ih = height - 16.0f;
    const std::array<Piece, 9> pieces{{
        {x, y, 8, 8, 96, 96, 8},
        {x + 8, y, iw, 8, 104, 96, 8},
        {x + width - 8, y, 8, 8, 136, 96, 8},
        {x, y + 8, 8, ih, 96, 104, 4},
        {x + 8, y + 8, iw, ih, 104, 104, 4},
        {x + width - 8, y + 8, 8, ih, 136, 104, 4},
        {x, y + height - 8, 8, 8, 96, 108, 8},
        {x + 8, y + height - 8, iw, 8, 104, 108, 8},
        {x + width - 8, y + height - 8, 8, 8, 136, 108, 8},
    }};
    for (const Piece& p : pieces) {
        // Each piece is a one-cell grid at its own origin, hence cell 0 every time; the cell size
        // below stretches it to the target.
        batch.grid = stream_grid(8, p.th, p.u, p.v, 1);
        batch.pen_x = native_word(p.x);
        batch.pen_y = native_word(p.y);
        stream_cell_size(batch, native_word(p.w), native_word(p.h));
        push_cell(batch, 0, cell_payload(), 1);
    }
    batch.pen_x = px;
    batch.pen_y = py;
    use_standard_grid(batch);
}

}  // namespace ostwend::fieldui
