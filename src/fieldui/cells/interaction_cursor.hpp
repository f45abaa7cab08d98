#pragma once

// The cursor of the player interaction menu, drawn into a batch of its own for the menu to render with its rows.

#include <cstdint>
#include <vector>

#include "fieldui/cells/cursor.hpp"

namespace ostwend::fieldui {

struct InteractionCursor {
    CursorTrail trail;
    std::int32_t row = 0;
    std::uint32_t alpha = 0;  // 0..128
};

/// The cursor's items on the selected row; none, and the trail left alone, while the menu is invisible.
std::vector<CellItem> draw_interaction_cursor(InteractionCursor& menu);

}  // namespace ostwend::fieldui
