/*
 * Turns a cursor cell of the status or equipment page into text and draws the box that shows it.
 * Both pages share one grid: equipment slots in column 0, skills in rows 0..7 and bonus effects in
 * rows 8..10 of columns 1 and 2, stat lines from row 11 down. The status page reads the rows of an
 * inventory directly, while the equipment page reads a comparison of worn and selected gear. The
 * cursor moves and the text lookups rely on the same row limits, so these must change together.
 */
#include "fieldui/items/descriptions.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/equipment.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr TextColour DESCRIPTION_TEXT{128, 128, 128};
// 3.5 units, half the 7 units that centring allows for each character.
constexpr NativeFloat DESCRIPTION_HALF_STEP{0x40600000u};
constexpr std::size_t DESCRIPTION_SKILLS_PER_PAGE = 16;

// One call makes at most one move; with several directions held, right wins over left, left over
// up, up over down.
GridCursor moved_status_cursor(GridCursor at, std::uint32_t pad) {
    const std::int16_t c = at.column;
    const std::int16_t r = at.row;
    const bool right = (pad & PAD_RIGHT) != 0;
    const bool left = (pad & PAD_LEFT) != 0;
    const bool up = (pad & PAD_UP) != 0;
    const bool down = (pad & PAD_DOWN) != 0;
    const auto cell = [](int column, int row) {
        return GridCursor{static_cast<std::int16_t>(column), static_cast<std::int16_t>(row)};
    };
    if (c == 0 && r <= 4) {  // the equipment slots; left leads nowhere
        // Lands among the bonus effects, not the skills: slots 0..2 go to row 8, slot 3 to row 9,
        // slot 4 to row 10.
        if (right) return cell(1, std::max<int>(r, 2) + 6);
        if (up) return cell(0, std::max(r - 1, 0));
        if (down) return cell(0, r == 4 ? 11 : r + 1);
        return at;
    }
    if (c >= 1 && r <= 7) {  // the skills
        if (right) return cell(std::min(c + 1, 2), r);
        // Column 0 has no cells beside the lower skill rows, so leaving the skills to the left
        // ends on the first slot from any row.
        if (left) return c - 1 == 0 ? cell(0, 0) : cell(c - 1, r);
        if (up) return cell(c, std::max(r - 1, 0));
        if (down) return cell(c, r + 1);
        return at;
    }
    if (c >= 1 && r <= 10) {  // the bonus effects
        if (right) return cell(std::min(c + 1, 2), r);
        // Undoes the move right from the slots: rows 8, 9 and 10 return to slots 2, 3 and 4.
        if (left) return c - 1 == 0 ? cell(0, r - 6) : cell(c - 1, r);
        if (up) return cell(c, r - 1);
        // The stat lines have four columns under the effects' two, so column 1 drops to column 2
        // and column 2 to column 3.
        if (down) return cell(r == 10 ? c + 1 : c, r + 1);
        return at;
    }
    if (r >= 11) {  // the stat lines
        if (right) return cell(std::min(c + 1, 3), r);
        if (left) return cell(std::max(c - 1, 0), r);
        if (up) {
            if (r != 11) return cell(c, r - 1);
            // Mirrors the ways down: columns 0 and 1 go up to the last slot, columns 2 and 3 to
            // effect columns 1 and 2.
            return c <= 1 ? cell(0, 4) : cell(c - 1, 10);
        }
        if (down) return cell(c, std::min(r + 1, 14));
    }
    // Reached by cells outside the four areas, such as column 0 in rows 5..10, and by a pad word
    // with no direction; the cursor stays put.
    return at;
}

ItemText description_of_row(const InventoryRow& row) { return {row.name, row.description}; }

ItemText bonus_effect_item_text(std::size_t index) {
    const DescriptionText& t = BONUS_EFFECT_TEXTS[index];
    return {std::string(t.title), std::string(t.description)};
}

// The k-th effect present among the levels, counting from 0.
std::optional<std::size_t> nth_present_effect(const std::array<bool, 5>& present, int k) {
    // `k` drops only on effects that are present, since `&&` stops early: with just effects 1 and
    // 3 present, k = 1 returns 3.
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (present[i] && k-- == 0) return i;
    }
    return std::nullopt;
}

// Needs a column of at least 0 and a row of at least 11, which both callers check. Column 2, row
// 13 gives 4 * 2 + 2 = 10, the Fire line.
ItemText stat_line_text(int column, int row) {
    const int index = 4 * std::min(column, 3) + std::min(row - 11, 3);
    return {std::nullopt, std::string(STAT_TEXTS[static_cast<std::size_t>(index)])};
}

// Present but empty, which compares unequal to a default `ItemText` with both parts absent.
ItemText empty_description_text() { return {std::nullopt, std::string()}; }

void draw_description_frame(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha) {
    CellBatch box = new_cell_batch(0, 0, 32);
    box.alpha = alpha;
    box.pen_x = cell_units(39);
    box.pen_y = cell_units(374);
    use_standard_grid(box);
    const std::array<std::uint8_t, 5> top{2, 6, 29, 3, 255};
    const std::array<std::uint8_t, 5> body{8, 1, 29, 9, 255};
    const std::array<std::uint8_t, 5> bottom{4, 7, 29, 5, 255};
    draw_window_stream(box, 1, 0, top);
    draw_window_stream(box, 3, 2, body);
    draw_window_stream(box, 2, 0, bottom);
    present_batch_ref(skins, box.items, layers);
}

}  // namespace

void move_status_cursor(FieldUi& ui, std::uint32_t pad) {
    const GridCursor moved = moved_status_cursor(ui.status_cursor, pad);
    // Compared before the cursor is overwritten, so a push against an edge stays silent.
    if (moved != ui.status_cursor) push_ui_event(ui, SOUND_CURSOR);
    ui.status_cursor = moved;
}

ItemText status_description(const FieldUi& ui) {
    const std::optional<InventoryLists>& source = ui.windows.viewing_member ? ui.inspected_inventory : ui.inventory;
    if (!source) return {};
    const InventoryLists& lists = *source;
    const int c = ui.status_cursor.column;
    const int r = ui.status_cursor.row;
    if (c < 0 || r < 0) return {};
    if (r >= 11) return stat_line_text(c, r);
    if (c == 0) {
        if (r > 4) return {};
        const std::uint8_t slot = EQUIPMENT_SLOT_ORDER[static_cast<std::size_t>(r)];
        for (const InventoryRow& row : lists.equipment_rows) {
            if (row.kind == InventoryRowKind::Worn && row.slot == slot) return description_of_row(row);
        }
        return {};
    }
    if (r <= 7) {
        // Eight skills a column: column 2, row 3 is skill 11. The size test also covers columns
        // past the second.
        const auto index = static_cast<std::size_t>(8 * (c - 1) + r);
        return index < lists.skill_rows.size() ? description_of_row(lists.skill_rows[index]) : ItemText{};
    }
    // Three effects a column: column 1 gives 0..2, column 2 gives 3..5. The cells number the
    // effects that are present, so absent ones leave no gap.
    const int k = r + 3 * c - 11;
    if (k < 0) return {};
    std::array<std::int16_t, 5> levels{};
    for (const InventoryRow& row : lists.equipment_rows) {
        if (row.kind != InventoryRowKind::Worn || !row.stats) continue;
        // Keeps the best level over the worn rows; starting from 0, a negative level counts as
        // absent.
        for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = std::max(levels[i], row.stats->battle_effects[i]);
    }
    std::array<bool, 5> present{};
    for (std::size_t i = 0; i < levels.size(); ++i) present[i] = levels[i] != 0;
    const auto effect = nth_present_effect(present, k);
    return effect ? bonus_effect_item_text(*effect) : ItemText{};
}

ItemText equipment_description(const FieldUi& ui, const data::Catalog& catalog, GridCursor cursor,
                               std::uint64_t skill_page) {
    const int c = cursor.column;
    const int r = cursor.row;
    if (c < 0) return {};
    if (r >= 11) return stat_line_text(c, r);
    if (c == 0 || r < 0) return {};
    const EquipmentComparison comparison = compare_equipment(ui, selected_equipment_row(ui));
    if (r <= 7) {
        // Cell within a page of 16. On page 2, column 1, row 5 reads entry 16 * 2 + 5 = 37; a
        // column past the second gives 16 or more and is refused.
        const auto d = static_cast<std::uint64_t>(8 * (c - 1) + r);
        if (d >= DESCRIPTION_SKILLS_PER_PAGE || skill_page >= TOTAL_SKILL_ENTRIES / DESCRIPTION_SKILLS_PER_PAGE) return empty_description_text();
        const std::int16_t id = comparison.skill_ids[DESCRIPTION_SKILLS_PER_PAGE * skill_page + d];
        if (id < 0) return empty_description_text();
        const data::Skill* skill = data::catalog_skill(catalog, "normal", static_cast<std::uint16_t>(id));
        if (!skill) return empty_description_text();
        return {skill->english_name, skill->english_description};
    }
    const int k = r + 3 * c - 11;
    if (k < 0) return {};
    std::array<bool, 5> present{};
    for (std::size_t i = 0; i < present.size(); ++i) {
        // An effect on either side counts, so one that the selected row would remove still has a
        // cell and a text.
        present[i] = comparison.candidate.battle_effects[i] != 0 || comparison.current.battle_effects[i] != 0;
    }
    const auto effect = nth_present_effect(present, k);
    return effect ? bonus_effect_item_text(*effect) : empty_description_text();
}

void draw_status_hint(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha) {
    draw_description_frame(skins, layers, alpha);
    draw_small_text(skins, layers, alpha, cell_units(131), cell_units(388), "△");
    draw_text_block(skins, layers, alpha, cell_units(154), cell_units(388), "button: view status.", DESCRIPTION_TEXT);
}

void draw_description_box(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha,
                          std::string_view text) {
    draw_description_frame(skins, layers, alpha);
    // Characters, not bytes: a UTF-8 continuation byte adds nothing to the width.
    const auto characters = std::ranges::count_if(text, [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; });
    // Starts half the text's width left of 256: the 13 characters of "Attack power." give 256 -
    // 45.5 = 210.5.
    const NativeFloat x = data::native_minus(cell_units(256),
                                             data::native_mul(DESCRIPTION_HALF_STEP, cell_units(static_cast<std::int32_t>(characters))));
    draw_text_block(skins, layers, alpha, x, cell_units(388), text, DESCRIPTION_TEXT);
}

}  // namespace ostwend::fieldui
