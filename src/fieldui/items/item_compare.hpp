#pragma once

// The item window beside the equipment page, the shops and the pond: the selected piece under "Equipment:", the
// worn piece it would replace under "Equipped", their stats and skills compared, and a cursor over the rows.

#include "fieldui/items/equipment.hpp"
#include "fieldui/items/item_window_types.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

/// The six area numbers of the stats and skills block: skills, effects and parameters positions.
using EquipmentSkillAreas = std::array<std::int16_t, 6>;

/// Draws the stats and skills block of a piece (the equipment page's drawer); `compared` is none without a worn
/// piece to compare with.
using EquipmentSkillsDrawer = void (*)(const WindowSkins& skins, desktop::Layers& layers,
                                       const data::Catalog& catalog, std::uint8_t alpha,
                                       const EquipmentStats& main, std::span<const RowSkill> skills,
                                       const EquipmentStats* compared, const EquipmentSkillAreas& areas);

/// The cursor's place in the window for `cursor` (column, row): x, y and width in cells.
struct CompareCursorPlace {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    friend bool operator==(const CompareCursorPlace&, const CompareCursorPlace&) = default;
};
CompareCursorPlace compare_cursor_place(GridCursor cursor, bool has_equipped);

/// Draws the window at `item_window_layout` for `selected` (the caller's `selected_item_row`, or none) beside
/// its worn counterpart; the stats and skills block goes through `draw_skills` (never null; the equipment page's
/// `draw_compare_skills`). Changes only the compare cursor's trail.
void draw_item_compare_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha,
                              const data::Catalog& catalog, const InventoryRow* selected,
                              EquipmentSkillsDrawer draw_skills);

}  // namespace ostwend::fieldui
