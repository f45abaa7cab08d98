/*
 * Draws the interaction menu's cursor, hand and bars without the marker, into a fresh batch and
 * hands over its items.
 */
#include "fieldui/cells/interaction_cursor.hpp"

namespace ostwend::fieldui {

std::vector<CellItem> draw_interaction_cursor(InteractionCursor& menu) {
    if (menu.alpha == 0) return {};
    CellBatch batch = new_cell_batch(0, 0, 64);
    // The left edge is 39.0 and rows are 20 apart from 169, so row 2 lies at 209.
    draw_cursor(menu.trail, batch, data::NativeFloat{0x421C0000u}, cell_units(169 + 20 * menu.row), 9, menu.row,
                static_cast<std::int32_t>(menu.alpha), CURSOR_HAND | CURSOR_BARS, 2, 0x808080);
    return std::move(batch.items);
}

}  // namespace ostwend::fieldui
