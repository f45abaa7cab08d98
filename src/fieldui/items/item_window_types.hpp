#pragma once

// The records the item windows keep in the field UI: the status page cursor, the discard flow, the inventory
// tools and the placement of the item compare window.

#include "fieldui/cells/cursor.hpp"

#include <array>
#include <cstdint>

namespace ostwend::fieldui {

/// A cursor on a page grid; both start at 0.
struct GridCursor {
    std::int16_t column = 0;
    std::int16_t row = 0;
    friend bool operator==(const GridCursor&, const GridCursor&) = default;
};

inline constexpr std::int32_t DISCARD_SUB_KIND = 4;
inline constexpr std::int32_t DISCARD_CANCELLED = -1;

/// What a discard asks of the server: the item, where it lies and how many go.
struct DiscardPayload {
    std::int32_t sub_kind = DISCARD_SUB_KIND;  // DISCARD_CANCELLED once the player said no
    std::uint64_t inventory_id = 0;
    std::uint16_t item_id = 0;
    std::uint8_t category = 0;
    std::uint8_t location = 0;
    std::uint8_t count = 1;
    friend bool operator==(const DiscardPayload&, const DiscardPayload&) = default;
};

inline constexpr std::uint8_t DISCARD_IDLE = 255;

/// The discard flow: 0 choosing the count, 1 waiting for the menu to close, 2 asking, 3 closing the question,
/// 4 waiting for the server; DISCARD_IDLE at rest.
struct ItemDiscard {
    std::uint8_t state = DISCARD_IDLE;
    std::uint8_t max_count = 0;
    std::int32_t fade = 0;    // 0..128
    std::uint8_t choice = 0;  // 0 yes, 1 no
    DiscardPayload payload;
    CursorTrail dialog_trail;
    friend bool operator==(const ItemDiscard&, const ItemDiscard&) = default;
};

inline constexpr std::uint8_t TOOLS_CLOSED = 255;
inline constexpr std::uint8_t TOOLS_ITEM_MENU = 0;
inline constexpr std::uint8_t TOOLS_SORT_MENU = 1;
inline constexpr std::uint8_t TOOLS_JUNK_LIST = 2;

/// The Square tools of the item page and the item they act on.
struct InventoryTools {
    std::uint8_t kind = TOOLS_CLOSED;
    std::uint64_t cursor = 0;
    std::uint64_t scroll = 0;  // 8 rows are visible
    CursorTrail trail;
    std::uint16_t item_id = 0;
    std::uint8_t category = 0;
    friend bool operator==(const InventoryTools&, const InventoryTools&) = default;
};

struct LayoutPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t width = 0;  // cells
    friend bool operator==(const LayoutPoint&, const LayoutPoint&) = default;
};

/// Where the window that shows the item compare window puts it.
struct ItemWindowLayout {
    std::int16_t frame_x = 0;
    std::int16_t frame_y = 0;
    std::uint8_t frame_width = 0;  // cells
    std::uint8_t body_rows = 0;    // 0: none
    LayoutPoint row_bar;
    std::array<LayoutPoint, 2> dividers{};
    std::int16_t name_x = 0;
    std::int16_t section_divider_x = 0;
    std::uint8_t section_divider_width = 0;
    friend bool operator==(const ItemWindowLayout&, const ItemWindowLayout&) = default;
};

}  // namespace ostwend::fieldui
