/*
 * Draws the item window in one pass, with the frame, icons and cursor gathered in three cell
 * batches and the text and stats block sent to the layers as they are reached. The worn
 * counterpart looked up at the start decides which sections appear, which piece feeds the stats
 * block and whether the cursor has a second piece to stand on. The cursor's grid position comes
 * from the field UI and is turned into a window place by a function of its own that keeps no
 * state.
 */
#include "fieldui/items/item_compare.hpp"

#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/state/field_ui.hpp"

namespace ostwend::fieldui {

namespace {

constexpr TextColour COMPARE_PLAIN_TEXT{128, 128, 128};
constexpr TextColour COMPARE_CAPTION_TEXT{48, 80, 128};
constexpr std::uint8_t COMPARE_NO_ICON = 255;
constexpr std::uint8_t COMPARE_ICON_SHEET = 14;
// The item icons: 14 x 16 cells, nine to a row.
constexpr CellGrid COMPARE_ICON_GRID{.unit_width = 14, .unit_height = 16, .origin_u = 0, .origin_v = 4608, .columns = 9};
constexpr EquipmentSkillAreas COMPARE_SKILL_AREAS{230, 72, 230, 153, 40, 227};
constexpr std::uint32_t COMPARE_CURSOR_COLOUR = 0x808080;

void set_compare_pen(CellBatch& batch, std::int32_t x, std::int32_t y) {
    batch.pen_x = cell_units(x);
    batch.pen_y = cell_units(y);
}

// A row without an icon adds no cell and leaves the pen where it was, so callers need not test for
// it.
void push_compare_icon(CellBatch& icons, const InventoryRow& row, std::int32_t x, std::int32_t y) {
    if (row.icon == COMPARE_NO_ICON) return;
    set_compare_pen(icons, x, y);
    push_cell(icons, row.icon, cell_payload(), 1);
}

}  // namespace

// Rows are 17 apart, and the base of y changes with the block. In column 1, row 2 gives 17 * 2 +
// 90 = 124 and row 3 gives 17 * 3 + 121 = 172.
CompareCursorPlace compare_cursor_place(GridCursor cursor, bool has_equipped) {
    const std::int32_t c = cursor.column;
    const std::int32_t r = cursor.row;
    if (c <= 0) {
        // Without a worn piece, row 1 has no line of its own and falls through to the selected
        // piece's place at y 90, as rows 2 to 5 do.
        if (c == 0 && r == 1 && has_equipped) return {40, 156, 10};
        if (r >= 6) return {126 * c + 40, 17 * r + 143, 6};
        return {40, 90, 10};
    }
    if (r <= 2) return {126 * c + 95, 17 * r + 90, 7};
    if (r <= 5) return {126 * c + 95, 17 * r + 121, 7};
    if (c == 1) return {166, 17 * r + 143, 6};
    // From column 2 on, the bottom rows use narrower steps of 90: column 2, row 6 gives x 292 and
    // y 245, and column 3 gives x 382.
    return {90 * c + 112, 17 * r + 143, 4};
}

void draw_item_compare_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha,
                              const data::Catalog& catalog, const InventoryRow* selected,
                              EquipmentSkillsDrawer draw_skills) {
    const InventoryRow* equipped = equipped_counterpart(ui, catalog, selected);
    const bool show_equipped = ui.show_equipped == 1 && equipped;
    const InventoryRow* main = show_equipped ? equipped : selected;
    // A show_equipped of 0 sets the selected piece against the worn one. At 1 the worn piece
    // itself is the main one, so there is nothing to compare it with.
    const EquipmentStats* compared = ui.show_equipped == 0 && equipped ? &*equipped->stats : nullptr;
    const ItemWindowLayout& layout = ui.item_window_layout;

    CellBatch frame = new_cell_batch(0, 0, 160);
    frame.alpha = alpha;
    set_compare_pen(frame, layout.frame_x, layout.frame_y);
    use_standard_grid(frame);
    const std::uint8_t w = layout.frame_width;
    const std::array<std::uint8_t, 5> top{2, 6, w, 3, 255};
    const std::array<std::uint8_t, 5> body{8, 1, w, 9, 255};
    const std::array<std::uint8_t, 5> bottom{4, 7, w, 5, 255};
    draw_window_stream(frame, 1, 0, top);
    if (layout.body_rows != 0) draw_window_stream(frame, 3, layout.body_rows, body);
    draw_window_stream(frame, 2, 0, bottom);
    set_compare_pen(frame, layout.row_bar.x, layout.row_bar.y);
    draw_row_bar(frame, layout.row_bar.width);
    for (const LayoutPoint& divider : layout.dividers) {
        set_compare_pen(frame, divider.x, divider.y);
        draw_horizontal_rule(frame, divider.width);
    }
    if (equipped) {
        set_compare_pen(frame, layout.section_divider_x, 112);
        draw_horizontal_rule(frame, layout.section_divider_width);
    }

    CellBatch icons = new_cell_batch(COMPARE_ICON_SHEET, 0, 8);
    icons.alpha = alpha;
    icons.grid = COMPARE_ICON_GRID;
    icons.cell_width = cell_units(14);
    icons.cell_height = cell_units(16);
    draw_text_block(skins, layers, alpha, cell_units(50), cell_units(72), "Equipment:", COMPARE_CAPTION_TEXT);
    if (selected) {
        push_compare_icon(icons, *selected, 50, 88);
        draw_text_block(skins, layers, alpha, cell_units(layout.name_x), cell_units(90), selected->name, COMPARE_PLAIN_TEXT);
    }
    if (equipped) {
        draw_text_block(skins, layers, alpha, cell_units(50), cell_units(138), "Equipped", COMPARE_CAPTION_TEXT);
        push_compare_icon(icons, *equipped, 50, 156);
        draw_text_block(skins, layers, alpha, cell_units(layout.name_x), cell_units(156), equipped->name, COMPARE_PLAIN_TEXT);
    }

    // Only categories 0 to 9 carry stats, so other rows get their icon and name but no stats
    // block.
    if (main && main->stats) {
        const std::array<RowSkill, 7> skills = collect_row_skills(*main, compared);
        draw_skills(skins, layers, catalog, alpha, *main->stats, skills, compared, COMPARE_SKILL_AREAS);
    }

    CellBatch cursor = new_cell_batch(0, 0, 32);
    if (selected) {
        const GridCursor at{ui.windows.equipment_detail_cursor[0], ui.windows.equipment_detail_cursor[1]};
        const CompareCursorPlace place = compare_cursor_place(at, equipped != nullptr);
        // The number tells the grid places apart as long as rows stay below 10: column 1, row 3
        // gives 213.
        draw_cursor(ui.compare_cursor_trail, cursor, cell_units(place.x), cell_units(place.y), place.width,
                    10 * at.column + at.row + 200, alpha, CURSOR_HAND | CURSOR_BARS, 2, COMPARE_CURSOR_COLOUR);
    }
    present_batch_ref(skins, cursor.items, layers);
    present_batch_ref(skins, frame.items, layers);
    present_batch_ref(skins, icons.items, layers);
}

}  // namespace ostwend::fieldui
