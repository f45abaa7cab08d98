#pragma once

// Window frames from the game's row byte streams, and the fixed shapes built on them: block-letter captions,
// tabbed windows, name plates and nine-slice boxes. Every call leaves the batch on the standard grid.

#include <cstdint>
#include <span>

#include "fieldui/cells/cell_batch.hpp"

namespace ostwend::fieldui {

/// The window sheet's main grid: 14 x 16 texels from (0, 0), 18 columns.
inline constexpr CellGrid STANDARD_GRID{.unit_width = 14, .unit_height = 16, .origin_u = 0, .origin_v = 0, .columns = 18};

/// Sets the standard grid and the 14 x 16 cell size.
void use_standard_grid(CellBatch& batch);

/// Draws one row of the given type (0..6; others draw nothing), then puts the pen back at its starting x and,
/// except for types 0 and above 6, moves it down by the row height.
void draw_window_stream(CellBatch& batch, std::uint8_t row_type, std::uint32_t row_argument,
                        std::span<const std::uint8_t> stream);

/// A caption in the sheet's block letters; the pen stays where it was.
void draw_block_text(CellBatch& batch, std::span<const std::uint8_t> text);
void draw_block_text(CellBatch& batch, std::string_view text);

/// A window at (x, y): a top border, body rows of the given count and a bottom border, `width` cells between the
/// edges, with an optional block-letter caption on its corner; the pen ends at (x, y).
void draw_framed_window(CellBatch& batch, std::int32_t x, std::int32_t y, std::uint8_t width, std::uint32_t body_rows,
                        std::string_view caption);

/// A tabbed window whose body's top-left corner is the pen: W cells wide, b body rows, tab s of n selected with
/// a label d cells wide. The pen ends below the bottom border.
void draw_text_window(CellBatch& batch, std::int32_t width, std::int32_t body_rows, std::int32_t selected,
                      std::int32_t tabs, std::int32_t selected_width);
/// Only the two tab lines; the pen is restored.
void draw_text_window_header(CellBatch& batch, std::int32_t width, std::int32_t selected, std::int32_t tabs,
                             std::int32_t selected_width);

/// A name plate for a name n cells long at the pen, plain or framed.
void draw_full_cell_name(CellBatch& batch, std::int32_t length, bool framed);

/// A nine-slice box at the pen (both sides at least 16); the pen is restored.
void draw_frame_box(CellBatch& batch, float width, float height);

}  // namespace ostwend::fieldui
