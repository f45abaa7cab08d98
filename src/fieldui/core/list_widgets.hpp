#pragma once

// Drawing routines every field UI window shares: the text drawers, the pulsing pad-symbol marker, rules, boxes,
// the tab strip and the list scroll bar. None keeps state between calls.

#include "data/native/native_float.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct CellBatch;
struct WindowSkins;

using TextColour = std::array<std::uint8_t, 3>;  // 128 = full

/// The text as it stands, colour escapes and all, in the message font on layer 242, clipped to the desktop.
void draw_text_block(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, data::NativeFloat x,
                     data::NativeFloat y, std::string_view text, TextColour colour);
/// A name or word in the game's own encoding (converted from UTF-8), white, on layer 242.
void draw_small_text(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, data::NativeFloat x,
                     data::NativeFloat y, std::string_view text);

/// The marker's scale at `frame`: 1 + 112/300 at the start of a period, exactly 1 halfway; the period is 24
/// steps at rate 2 and 48 otherwise.
data::NativeFloat pulse_scale(std::uint32_t frame, std::int32_t rate);

/// Pad symbol `symbol` (0..13) at the pen, scaled by the pulse; symbols above 13 leave the batch untouched.
void draw_pulsing_cursor(CellBatch& batch, std::uint32_t symbol, std::uint32_t frame, std::int32_t rate);

/// A rule of `cells` 14-unit cells between two caps; the pen moves right past it.
void draw_horizontal_rule(CellBatch& batch, std::int32_t cells);
/// A row highlight bar `columns` 14-unit cells wide at the pen, from the cursor's bar cells; the pen is left
/// where it was.
void draw_row_bar(CellBatch& batch, std::int32_t columns);
/// A rule of `rows` 20-unit rows between two caps; the pen ends right of the lower cap.
void draw_vertical_rule(CellBatch& batch, std::int32_t rows);

/// A frame `width` cells wide with `rows` middle rows under the pen and an optional block-letter title on its
/// corner; the pen ends below the frame, or back on the corner with a title.
void draw_box(CellBatch& batch, std::int32_t width, std::uint32_t rows, std::optional<std::string_view> title);
/// A box of `left` + `right` + 1 cells with a divider after `left` + 1 cells; the pen ends below the frame.
void draw_split_box(CellBatch& batch, std::int32_t left, std::int32_t right, std::uint32_t rows,
                    std::optional<std::string_view> title);

/// The two letter-coded rows of a tabbed window's top: the tabs, then the line under them. W is the window
/// width in cells, s the selected tab of n, d the selected tab's label width in cells.
std::array<std::vector<std::uint8_t>, 2> build_tab_strip_streams(std::int32_t width, std::int32_t selected,
                                                                  std::int32_t tabs, std::int32_t selected_width);

/// The scroll bar right of a list `width` cells wide: a track of `visible` rows and a thumb for rows `top` ..
/// `top` + `visible` of `total`. The pen is left where it was.
void draw_scroll_bar(CellBatch& batch, std::int32_t width, std::int32_t visible, std::int32_t top,
                     std::int32_t total);

}  // namespace ostwend::fieldui
