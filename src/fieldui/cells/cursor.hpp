#pragma once

// The animated selection cursor of the list windows: a hand gliding to the selected row with five trailing
// copies, fading highlight bars left on rows the cursor has left, and a pulsing marker.

#include <array>
#include <cstdint>

#include "fieldui/cells/cell_batch.hpp"

namespace ostwend::fieldui {

struct CursorGhost {
    NativeFloat x;
    NativeFloat y;
    NativeFloat width;
    std::int16_t life = 0;  // also its alpha; 0 = free
    friend bool operator==(const CursorGhost&, const CursorGhost&) = default;
};

inline constexpr std::int32_t CURSOR_NO_ROW = -2;

struct CursorTrail {
    std::array<CursorGhost, 12> ghosts{};
    std::uint8_t current_ghost = 0;
    std::array<NativeFloat, 6> spring_x{};  // the hand, then its trailing copies
    std::array<NativeFloat, 6> spring_y{};
    std::int32_t last_row = CURSOR_NO_ROW;
    friend bool operator==(const CursorTrail&, const CursorTrail&) = default;
};

/// The highlight bars' cells: a left cap, a stretched middle and a right cap, 16 x 20 texels each.
inline constexpr CellGrid CURSOR_BAR_GRID{
    .unit_width = 16, .unit_height = 20, .origin_u = 96 * 16, .origin_v = 96 * 16, .columns = 3};

inline constexpr std::uint32_t CURSOR_HAND = 1;
inline constexpr std::uint32_t CURSOR_BARS = 2;
inline constexpr std::uint32_t CURSOR_MARKER = 4;

/// Pushes the parts chosen by `parts` for the row at (x, y), c cells wide, identified by `row`, at most
/// `max_alpha` opaque, for a mode of `frame_rate` fields a step (1 or 2); colour is the hand's RGB.
void draw_cursor(CursorTrail& trail, CellBatch& batch, NativeFloat x, NativeFloat y, std::uint32_t width_cells,
                 std::int32_t row, std::int32_t max_alpha, std::uint32_t parts, std::int32_t frame_rate,
                 std::uint32_t colour);

}  // namespace ostwend::fieldui
