/*
 * Draws the equipment page with its list, preview grid and stat comparison, and moves the cursors
 * over it. Input goes through update_equipment_page, which changes the tab, preview page, focus
 * and cursors in the field UI state; draw_equipment_page reads that state and rebuilds the slot's
 * rows from the inventory. The focus is on the worn row, the list or the grid, and the list cursor
 * is kept while the grid has the focus, so that leaving the grid can return to the same row.
 * move_equipment_cursor steers a separate detail cursor by similar rules.
 */
#include "fieldui/menu/equipment_page.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/descriptions.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/targeting/action_availability.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <tuple>

namespace ostwend::fieldui {

namespace {

constexpr TextColour HEADING{48, 80, 128};
constexpr TextColour EQUIPMENT_PLAIN{128, 128, 128};
constexpr std::array<std::string_view, 4> PARAMETER_LABELS{"Atk", "Def", "Acc", "Eva"};
// The parameter icons: the window sheet's icon block below the item icons, 9 cells to a row.
constexpr CellGrid PARAMETER_ICON_GRID{.unit_width = 14, .unit_height = 16, .origin_u = 0, .origin_v = 5120,
                                       .columns = 9};

data::NativeFloat at(float v) { return data::native_word(v); }

// The item icons, nine cells to a row.
constexpr CellGrid EQUIPMENT_ICON_GRID{.unit_width = 14, .unit_height = 16, .origin_u = 0, .origin_v = 4608,
                                       .columns = 9};
constexpr std::uint8_t EQUIPMENT_NO_ICON = 255;
constexpr std::uint64_t EQUIPMENT_TABS = 5;
// The scroll sums below use the literal 7, which is this count minus one; the two must change
// together.
constexpr std::uint64_t EQUIPMENT_ROWS_SHOWN = 8;
constexpr std::array<std::array<std::string_view, 2>, 5> EQUIPMENT_HEADINGS{{
    {"Equipped Weapon:", "Available Weapons:"},
    {"Equipped Head Armor:", "Available Head Armor:"},
    {"Equipped Body Armor:", "Available Body Armor:"},
    {"Equipped Hand Armor:", "Available Hand Armor:"},
    {"Equipped Feet Armor:", "Available Feet Armor:"},
}};

TextColour colour_of(std::uint32_t index) {
    if (index > 23) data::invariant_failure("validated Lathrim equipment skill colour");
    const std::array<std::uint8_t, 4> c = ui_colour(index);
    return {c[0], c[1], c[2]};
}

}  // namespace

// Both values are capped before the comparison, so two different values above COMPARISON_CAP count
// as equal and get the unchanged colour, while draw_parameter_value still prints them in full.
// With nothing to compare, the answer is also the unchanged colour.
std::uint32_t parameter_colour(std::int16_t shown, std::optional<std::int16_t> compared) {
    if (!compared) return COLOUR_UNCHANGED;
    const std::int16_t a = std::min(shown, COMPARISON_CAP);
    const std::int16_t b = std::min(*compared, COMPARISON_CAP);
    if (a > b) return COLOUR_GAIN;
    return a == b ? COLOUR_UNCHANGED : COLOUR_LOSS;
}

void draw_parameter_value(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, float column_x,
                          float y, std::int16_t value, std::uint32_t colour_index) {
    const std::string text = fmt::format("{}", value);
    // Right-aligns the number at 7 units a character, ending at column_x + 36: "125" starts at
    // column_x + 15 and "-7" at column_x + 22, as the minus sign counts as a character.
    const float x = column_x + 36.0f - 7.0f * static_cast<float>(text.size());
    draw_text_block(skins, layers, alpha, at(x), at(y + 1.0f), text, colour_of(colour_index));
}

// The sixteen values are laid out as four columns of four: 0 to 3 under "P.", 4 to 7 under "M.",
// then 8 to 11 and 12 to 15 beside icons. Icon cell n belongs to parameter 8 + n, an order
// effect_record_of has to keep when it fills the record.
void draw_equipment_compare(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, float x, float y,
                            const ParameterRecord& shown, const std::optional<ParameterRecord>& compared) {
    const auto value = [&](std::size_t i, float column_x, float row_y) {
        const std::optional<std::int16_t> other = compared ? std::optional((*compared)[i]) : std::nullopt;
        draw_parameter_value(skins, layers, alpha, column_x, row_y, shown[i], parameter_colour(shown[i], other));
    };
    draw_text_block(skins, layers, alpha, at(x + 10.0f), at(y), "Parameters:", HEADING);
    draw_text_block(skins, layers, alpha, at(x + 10.0f), at(y + 18.0f), "P.", EQUIPMENT_PLAIN);
    draw_text_block(skins, layers, alpha, at(x + 138.0f), at(y + 18.0f), "M.", EQUIPMENT_PLAIN);
    CellBatch icons = new_cell_batch(14, 0, 8);
    icons.alpha = alpha;
    icons.grid = PARAMETER_ICON_GRID;
    icons.cell_width = cell_units(14);
    icons.cell_height = cell_units(16);
    for (std::size_t r = 0; r < 4; ++r) {
        const float row_y = y + 18.0f + 17.0f * static_cast<float>(r);
        draw_text_block(skins, layers, alpha, at(x + 31.0f), at(row_y), PARAMETER_LABELS[r], EQUIPMENT_PLAIN);
        draw_text_block(skins, layers, alpha, at(x + 159.0f), at(row_y), PARAMETER_LABELS[r], EQUIPMENT_PLAIN);
        value(r, x + 58.0f, row_y);
        value(4 + r, x + 186.0f, row_y);
        icons.pen_x = at(x + 270.0f);
        icons.pen_y = at(row_y);
        push_cell(icons, static_cast<std::uint8_t>(r), cell_payload(), 0);
        value(8 + r, x + 280.0f, row_y);
        icons.pen_x = at(x + 360.0f);
        push_cell(icons, static_cast<std::uint8_t>(4 + r), cell_payload(), 0);
        value(12 + r, x + 370.0f, row_y);
    }
    render_batch_with_skin(icons.items, skins, layers, 1.0f, sheet_scissor(0));
}

// Two counters run over the skills: k walks the ids and picks the colour, i is the place on
// screen. A negative id is skipped and uses no place, so ids 5, -1, 7 fill places 0 and 1, with 7
// taking the colour at index 2.
void draw_equipment_skills(const WindowSkins& skins, desktop::Layers& layers, const data::Catalog& catalog,
                           std::uint8_t alpha, const EffectRecord& shown, std::span<const std::int16_t> skill_ids,
                           std::span<const std::uint8_t> colours, const std::optional<EffectRecord>& compared,
                           bool wide, const EquipmentBlocks& blocks) {
    // Both layouts have two columns. In the wide one place 9 is column 1, row 1, drawn at sx + 126
    // and sy + 35.
    const std::size_t limit = wide ? 16 : 6;
    const std::size_t per_column = wide ? 8 : 3;
    const auto [sx, sy] = blocks.skills;
    draw_text_block(skins, layers, alpha, at(sx), at(sy), "Skills:", HEADING);
    std::size_t taken = 0;
    for (std::size_t k = 0; k < skill_ids.size() && taken < limit; ++k) {
        if (skill_ids[k] < 0) continue;
        // The place is used up before the lookup, so an id the catalogue lacks leaves a gap and
        // does not shift the skills after it.
        const std::size_t i = taken++;
        const data::Skill* skill = data::catalog_skill(catalog, "normal", static_cast<std::uint16_t>(skill_ids[k]));
        if (skill == nullptr) continue;
        const TextColour colour = colour_of(k < colours.size() ? colours[k] : COLOUR_UNCHANGED);
        draw_text_block(skins, layers, alpha, at(sx + 126.0f * static_cast<float>(i / per_column)),
                        at(sy + 18.0f + 17.0f * static_cast<float>(i % per_column)), skill->english_name, colour);
    }
    const auto [ex, ey] = blocks.effects;
    draw_text_block(skins, layers, alpha, at(ex), at(ey), "Added Effects:", HEADING);
    std::size_t n = 0;
    for (std::size_t e = 0; e < shown.effects.size(); ++e) {
        const bool here = shown.effects[e] != 0;
        const bool there = compared && compared->effects[e] != 0;
        if (!here && !there) continue;
        // An effect only in the shown record is a gain, one in both is unchanged, and one only in
        // the compared record is still listed, in the loss colour.
        const std::uint32_t index = !compared ? COLOUR_UNCHANGED : !there ? COLOUR_GAIN : here ? COLOUR_UNCHANGED : COLOUR_LOSS;
        draw_text_block(skins, layers, alpha, at(ex + 126.0f * static_cast<float>(n / 3)),
                        at(ey + 18.0f + 17.0f * static_cast<float>(n % 3)), BONUS_EFFECT_TEXTS[e].title,
                        colour_of(index));
        ++n;
    }
    const std::optional<ParameterRecord> other = compared ? std::optional(compared->parameters) : std::nullopt;
    draw_equipment_compare(skins, layers, alpha, blocks.parameters[0], blocks.parameters[1], shown.parameters, other);
}


namespace {

// A character's count: its UTF-8 bytes that are not continuation bytes.
std::size_t equipment_character_count(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(
        text, [](char c) { return (static_cast<std::uint8_t>(c) & 0xC0) != 0x80; }));
}

// The first `n` characters of the text.
std::string_view equipment_leading_characters(std::string_view text, std::size_t n) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<std::uint8_t>(text[i]) & 0xC0) == 0x80) continue;
        // Cuts at the lead byte of character n, counted from 0, so a multi-byte character is not
        // split: with n = 2, "abcd" stops at i = 2 and gives "ab". Text of n characters or fewer
        // comes back whole.
        if (seen++ == n) return text.substr(0, i);
    }
    return text;
}

// The slot's rows as the page shows them: the first worn row, and all the others.
struct EquipmentSlotRows {
    RowRefs rows;
    const InventoryRow* worn = nullptr;
    std::vector<const InventoryRow*> available;
};

// Without an inventory the result is empty. Otherwise `rows` stays complete beside the split
// lists, because the list cursor counts through it.
EquipmentSlotRows equipment_slot_rows(const FieldUi& ui) {
    EquipmentSlotRows out;
    if (!ui.inventory) return out;
    out.rows = collect_slot_rows(*ui.inventory, std::min<std::uint64_t>(ui.list_tab, 4), ui.class_index);
    for (const InventoryRow* row : out.rows) {
        if (!out.worn && row->kind == InventoryRowKind::Worn) {
            out.worn = row;
        } else {
            out.available.push_back(row);
        }
    }
    return out;
}

data::NativeFloat equipment_units(std::int32_t v) { return cell_units(v); }

}  // namespace

// The start offsets 0, 8 and 14 fix the parameter numbers draw_equipment_compare relies on:
// tolerances begin at 14, so they show beside icon cells 6 onwards.
EffectRecord effect_record_of(const EquipmentStats& stats) {
    EffectRecord record;
    std::ranges::copy(stats.combat_stats, record.parameters.begin());
    std::ranges::copy(stats.affinities, record.parameters.begin() + 8);
    std::ranges::copy(stats.tolerances, record.parameters.begin() + 14);
    record.effects = stats.battle_effects;
    return record;
}

// Up to seven skills are taken, while the narrow layout draws six: the seventh gets a place only
// when an earlier id is negative. A null `compared` leaves effects and parameters in the unchanged
// colour.
void draw_compare_skills(const WindowSkins& skins, desktop::Layers& layers, const data::Catalog& catalog,
                         std::uint8_t alpha, const EquipmentStats& main, std::span<const RowSkill> skills,
                         const EquipmentStats* compared, const std::array<std::int16_t, 6>& areas) {
    std::array<std::int16_t, 7> ids{};
    std::array<std::uint8_t, 7> colours{};
    const std::size_t n = std::min(skills.size(), ids.size());
    for (std::size_t i = 0; i < n; ++i) {
        ids[i] = skills[i].id;
        colours[i] = skills[i].colour;
    }
    const std::optional<EffectRecord> other = compared ? std::optional(effect_record_of(*compared)) : std::nullopt;
    const auto f = [](std::int16_t v) { return static_cast<float>(v); };
    const EquipmentBlocks blocks{.skills = {f(areas[0]), f(areas[1])},
                                 .effects = {f(areas[2]), f(areas[3])},
                                 .parameters = {f(areas[4]), f(areas[5])}};
    // Only the first n entries are passed, since the rest are zeros, and 0 would be read as a real
    // skill id.
    draw_equipment_skills(skins, layers, catalog, alpha, effect_record_of(main), std::span(ids).first(n),
                          std::span(colours).first(n), other, false, blocks);
}

std::string fit_equipment_name(std::string_view name, std::size_t columns, std::uint8_t quantity) {
    // The name gives up room for a space and the digits. With 20 columns and quantity 12 the room
    // is 17, so an 18-character name is cut to 14 characters plus "...", and " 12" fills the line
    // to 20.
    const std::size_t digits = quantity < 10 ? 1 : quantity < 100 ? 2 : 3;
    const std::size_t room = columns > digits + 1 ? columns - digits - 1 : 0;
    std::string text;
    if (equipment_character_count(name) <= room) {
        text = name;
    } else {
        text = equipment_leading_characters(name, room > 3 ? room - 3 : 0);
        text += "...";
    }
    return fmt::format("{} {}", text, quantity);
}

// Three bands share the grid: rows 0 to 7 match the skills, 8 to 10 the effects and 11 to 14 the
// parameters, with a gap in y before the second and third. Cell {1, 0} gives x 221 and y 54; {0,
// 11} gives x 40 and y 294.
EquipmentCursorPlace equipment_grid_place(GridCursor cursor) {
    const std::int32_t c = cursor.column;
    const std::int32_t r = cursor.row;
    const std::int32_t row = 200 + 10 * c + r;
    if (c >= 1 && r < 8) return {126 * c + 95, 17 * r + 54, 7, row};
    if (c >= 1 && r < 11) return {126 * c + 95, 17 * r + 85, 7, row};
    if (r >= 11 && c < 2) return {126 * c + 40, 17 * r + 107, 6, row};
    return {90 * c + 112, 17 * r + 107, 4, row};
}

void draw_equipment_page(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t menu_alpha) {
    const EquipmentLayout& l = ui.equipment_layout;
    EquipmentPageState& page = ui.equipment_page;
    const auto alpha = static_cast<std::uint8_t>(std::min<std::uint32_t>(menu_alpha, 128));
    const std::uint64_t tab = std::min<std::uint64_t>(ui.list_tab, 4);
    const EquipmentSlotRows slot = equipment_slot_rows(ui);
    const std::uint64_t count = slot.available.size();
    const std::uint64_t cursor = ui.list_cursor.index;
    // The cursor counts the worn row as 0, so the list index is one less when something is worn;
    // this needs collect_slot_rows to put that row first. With a worn row and cursor 9, index is 8
    // and top is 1.
    const std::uint64_t index = slot.worn ? (cursor > 0 ? cursor - 1 : 0) : cursor;
    // Capping at count keeps count - top from wrapping when the cursor is past the end of the
    // list.
    const std::uint64_t top = std::min(index > 7 ? index - 7 : 0, count);
    const std::uint64_t shown = std::min(EQUIPMENT_ROWS_SHOWN, count - top);

    CellBatch frame = new_cell_batch(0, 0, 256);
    frame.alpha = menu_alpha;
    draw_ruled_window(frame, l.window_x, l.window_y, l.window_width, l.window_rows, l.vertical_rule,
                      l.horizontal_rules);
    for (const MarkerPlace& marker : l.tab_markers) {
        std::uint32_t symbol = marker.symbol;
        if (skins.flag != 0 && (symbol == 0 || symbol == 3)) symbol = 3 - symbol;
        frame.pen_x = equipment_units(marker.x);
        frame.pen_y = equipment_units(marker.y);
        draw_pulsing_cursor(frame, symbol, ui.frame_counter, 2);
    }
    const bool first_page = page.preview_page == 0;
    frame.pen_x = equipment_units(first_page ? l.next_page_x : l.previous_page_x);
    frame.pen_y = equipment_units(first_page ? l.next_page_y : l.previous_page_y);
    draw_pulsing_cursor(frame, first_page ? 7 : 5, ui.frame_counter, 2);

    draw_text_block(skins, layers, alpha, equipment_units(l.equipped_heading_x), equipment_units(l.equipped_heading_y),
                    EQUIPMENT_HEADINGS[tab][0], HEADING);
    CellBatch icons = new_cell_batch(14, 0, 48);
    icons.alpha = menu_alpha;
    icons.grid = EQUIPMENT_ICON_GRID;
    icons.cell_width = cell_units(14);
    icons.cell_height = cell_units(16);
    const auto icon_at = [&](const InventoryRow& row, std::int32_t x, std::int32_t y) {
        if (row.icon == EQUIPMENT_NO_ICON) return;
        icons.pen_x = equipment_units(x);
        icons.pen_y = equipment_units(y);
        push_cell(icons, row.icon, cell_payload(), 0);
    };
    if (slot.worn) {
        icon_at(*slot.worn, l.worn_icon_x, l.worn_icon_y);
        draw_text_block(skins, layers, alpha, equipment_units(l.item_name_x), equipment_units(l.worn_icon_y),
                        slot.worn->name, EQUIPMENT_PLAIN);
    }
    draw_text_block(skins, layers, alpha, equipment_units(l.available_heading_x),
                    equipment_units(l.available_heading_y), EQUIPMENT_HEADINGS[tab][1], HEADING);
    draw_text_block(skins, layers, alpha, equipment_units(l.page_indicator_x), equipment_units(l.page_indicator_y),
                    fmt::format("{} / 2", page.preview_page + 1), EQUIPMENT_PLAIN);

    // At 7 units a character, a rule 210 units right of the names leaves 30 columns. A rule at or
    // left of the names gives 0 and avoids converting a negative width.
    const std::size_t columns = l.vertical_rule.x > l.item_name_x
                                    ? static_cast<std::size_t>((l.vertical_rule.x - l.item_name_x) / 7)
                                    : 0;
    for (std::uint64_t k = 0; k < shown; ++k) {
        const InventoryRow& row = *slot.available[top + k];
        if (!row.quantity) data::invariant_failure("inventory equipment has a bag quantity");
        const std::int32_t y = l.first_available_row_y + static_cast<std::int32_t>(k) * l.available_row_step;
        icon_at(row, l.worn_icon_x, y);
        draw_text_block(skins, layers, alpha, equipment_units(l.item_name_x), equipment_units(y),
                        fit_equipment_name(row.name, columns, *row.quantity), EQUIPMENT_PLAIN);
    }

    CellBatch hand = new_cell_batch(0, 0, 32);
    const std::uint8_t focus = ui.windows.equipment_focus;
    // An empty slot shows no cursor, except in the grid, which can be entered from the worn focus
    // even when there are no rows.
    if (!slot.rows.empty() || focus == EQUIPMENT_FOCUS_GRID) {
        data::NativeFloat x = data::native_word(l.equipped_cursor_x);
        data::NativeFloat y = data::native_word(l.equipped_cursor_y);
        std::uint32_t width = l.equipped_cursor_width;
        std::int32_t row_id = l.equipped_cursor_row;
        if (focus == EQUIPMENT_FOCUS_LIST) {
            x = equipment_units(l.list_cursor_x);
            y = equipment_units(l.first_available_row_y +
                                static_cast<std::int32_t>(index > top ? index - top : 0) * l.available_row_step);
            width = 10;
            row_id = static_cast<std::int32_t>(index) + 100;
        } else if (focus == EQUIPMENT_FOCUS_GRID) {
            const EquipmentCursorPlace place = equipment_grid_place(page.grid);
            x = equipment_units(place.x);
            y = equipment_units(place.y);
            width = place.width;
            row_id = place.row;
        }
        draw_cursor(page.trail, hand, x, y, width, row_id, static_cast<std::int32_t>(menu_alpha), 3, 2, 0x808080);
    }

    if (ui.catalog != nullptr) {
        // Keeps the offset into the skill arrays at 48 or less. Page 0 takes entries 0 to 15, page
        // 1 takes 16 to 31.
        if (page.preview_page > 3) data::invariant_failure("validated Lathrim equipment preview page");
        // The candidate is the shown record and the current equipment the compared one, so a gain
        // means the selected row would improve on what is worn.
        const EquipmentComparison preview = compare_equipment(ui, selected_equipment_row(ui));
        const std::size_t first = 16 * page.preview_page;
        const EquipmentBlocks blocks{.skills = {l.preview_x + 10.0f, l.preview_y},
                                     .effects = {l.effects_x + 10.0f, l.effects_y},
                                     .parameters = {l.parameters_x, l.parameters_y}};
        draw_equipment_skills(skins, layers, *ui.catalog, alpha, effect_record_of(preview.candidate),
                              std::span(preview.skill_ids).subspan(first, 16),
                              std::span(preview.colours).subspan(first, 16), effect_record_of(preview.current), true,
                              blocks);
    }

    present_cell_batch(hand.items, skins, layers, 1.0f);
    present_cell_batch(icons.items, skins, layers, 1.0f);
    render_batch_with_skin(frame.items, skins, layers, 1.0f, sheet_scissor(0));
}

namespace {

// Leaves the preview grid for the list when the row under the list cursor is in the bag, else for the worn row.
void leave_equipment_grid(FieldUi& ui, const EquipmentSlotRows& slot) {
    // The list cursor is not moved while the grid has the focus, so it still holds the place the
    // grid was entered from.
    const std::uint64_t at = ui.list_cursor.index;
    const bool bag = at < slot.rows.size() && slot.rows[at]->kind == InventoryRowKind::BagEquipment;
    ui.windows.equipment_focus = bag ? EQUIPMENT_FOCUS_LIST : EQUIPMENT_FOCUS_WORN;
    ui.equipment_page.grid = {};
}

void enter_equipment_grid(FieldUi& ui, GridCursor at, bool from_list) {
    ui.windows.equipment_focus = EQUIPMENT_FOCUS_GRID;
    ui.windows.equipment_from_list = from_list ? 1 : 0;
    ui.equipment_page.grid = at;
}

// When several directions are held the order of the tests decides, with right first. The worn row
// and the list are handled in the switch; the grid falls through to the code after it.
void move_equipment_page_cursor(FieldUi& ui, std::uint32_t repeat) {
    const bool right = (repeat & PAD_RIGHT) != 0;
    const bool left = (repeat & PAD_LEFT) != 0;
    const bool up = (repeat & PAD_UP) != 0;
    const bool down = (repeat & PAD_DOWN) != 0;
    const EquipmentSlotRows slot = equipment_slot_rows(ui);
    const std::uint64_t first_available = slot.worn ? 1 : 0;
    const std::uint64_t end = slot.rows.size();
    std::uint64_t& cursor = ui.list_cursor.index;
    GridCursor& g = ui.equipment_page.grid;
    switch (ui.windows.equipment_focus) {
        case EQUIPMENT_FOCUS_WORN:
            if (right) {
                enter_equipment_grid(ui, {1, 0}, false);
            } else if (down) {
                if (first_available < end) {
                    ui.windows.equipment_focus = EQUIPMENT_FOCUS_LIST;
                    cursor = first_available;
                } else {
                    enter_equipment_grid(ui, {0, 11}, false);
                }
            }
            return;
        case EQUIPMENT_FOCUS_LIST:
            if (right) {
                enter_equipment_grid(ui, {1, 0}, true);
            } else if (up) {
                // Going up from the first list row lands on the worn row; with nothing worn the
                // test is cursor <= 0, so the decrement cannot wrap.
                if (cursor <= first_available) {
                    ui.windows.equipment_focus = EQUIPMENT_FOCUS_WORN;
                    cursor = 0;
                } else {
                    --cursor;
                }
            } else if (down) {
                if (cursor + 1 < end) {
                    ++cursor;
                } else {
                    enter_equipment_grid(ui, {0, 11}, true);
                }
            }
            return;
        default: break;
    }
    const std::int16_t c = g.column;
    const std::int16_t r = g.row;
    // Skill and effect cells: columns 1 and 2, rows 0 to 10. Left from column 1 or up from row 0
    // gives the focus back.
    if (c >= 1 && r >= 0 && r <= 10) {
        if (right) {
            g.column = 2;
        } else if (left) {
            if (c == 1) {
                leave_equipment_grid(ui, slot);
            } else {
                g.column = static_cast<std::int16_t>(c - 1);
            }
        } else if (up) {
            if (r == 0) {
                leave_equipment_grid(ui, slot);
            } else {
                g.row = static_cast<std::int16_t>(r - 1);
            }
        } else if (down) {
            // The parameter band is offset by one column, so down from {1, 10} goes to {2, 11},
            // and up from there returns to {1, 10}.
            if (r == 10) g = {static_cast<std::int16_t>(c + 1), 11};
            else g.row = static_cast<std::int16_t>(r + 1);
        }
        return;
    }
    if (r < 11) return;  // column 0 above the parameters holds no cell
    if (right) {
        g.column = std::min<std::int16_t>(static_cast<std::int16_t>(c + 1), 3);
    } else if (left) {
        g.column = std::max<std::int16_t>(static_cast<std::int16_t>(c - 1), 0);
    } else if (up) {
        // Columns 0 and 1 have no effect cell to go to above them, so up from row 11 leaves the
        // grid; columns 2 and 3 go to 1 and 2.
        if (r > 11) g.row = static_cast<std::int16_t>(r - 1);
        else if (c < 2) leave_equipment_grid(ui, slot);
        else g = {static_cast<std::int16_t>(c - 1), 10};
    } else if (down) {
        g.row = std::min<std::int16_t>(static_cast<std::int16_t>(r + 1), 14);
    }
}

}  // namespace

// Buttons are read from `pressed` and directions from `repeat`. The equip request is made first,
// from the row selected before any tab change or cursor move in the same call.
void update_equipment_page(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat) {
    EquipmentPageState& page = ui.equipment_page;
    if ((pressed & PAD_CIRCLE) != 0 && ui.windows.equipment_focus == EQUIPMENT_FOCUS_LIST && ui.inventory) {
        const InventoryRow* row = selected_equipment_row(ui);
        if (row != nullptr && row->kind == InventoryRowKind::BagEquipment) {
            UiRequest request;
            request.kind = EQUIP_REQUEST_KIND;
            request.action.form = EQUIP_REQUEST_FORM;
            request.action.id = ui.inventory->stamp;
            request.action.bytes[0] = row->slot;
            set_ui_request(ui, UiRequestSetter::Window, request);
            push_ui_event(ui, SOUND_DECIDE);
        }
    }
    // One of these branches at most acts per call: a page turn wins over a tab change, and L2 on
    // page 0 falls through to the later tests.
    if ((pressed & PAD_L2) != 0 && page.preview_page == 1) {
        page.preview_page = 0;
        push_ui_event(ui, SOUND_CURSOR);
    } else if ((pressed & PAD_R2) != 0 && page.preview_page == 0) {
        page.preview_page = 1;
        push_ui_event(ui, SOUND_CURSOR);
    } else if ((pressed & (PAD_L1 | PAD_R1)) != 0) {
        const std::uint64_t tab = std::min<std::uint64_t>(ui.list_tab, EQUIPMENT_TABS - 1);
        // Adding the tab count before subtracting 1 avoids an unsigned wrap: from tab 0, L1 gives
        // (0 + 5 - 1) % 5 = 4. L1 wins when both are pressed.
        ui.list_tab = (pressed & PAD_L1) != 0 ? (tab + EQUIPMENT_TABS - 1) % EQUIPMENT_TABS : (tab + 1) % EQUIPMENT_TABS;
        // The old cursors point into the previous slot's rows, so focus, grid, list cursor and
        // trail start over; the preview page is kept.
        ui.windows.equipment_focus = EQUIPMENT_FOCUS_WORN;
        ui.windows.equipment_from_list = 0;
        page.grid = {};
        ui.list_cursor = ListCursor{};
        page.trail = CursorTrail{};
        push_ui_event(ui, SOUND_CURSOR);
    }
    if ((repeat & (PAD_RIGHT | PAD_LEFT | PAD_UP | PAD_DOWN)) == 0) return;
    // Taken before the move so that a direction with nowhere to go makes no sound.
    const auto before = std::tuple(ui.windows.equipment_focus, ui.list_cursor.index, page.grid);
    move_equipment_page_cursor(ui, repeat);
    if (std::tuple(ui.windows.equipment_focus, ui.list_cursor.index, page.grid) != before) push_ui_event(ui, SOUND_CURSOR);
    // This top is counted with the worn row included; draw_equipment_page works out its own from
    // the list index and does not read this one.
    ui.list_cursor.top = ui.list_cursor.index > 7 ? ui.list_cursor.index - 7 : 0;
}

// Cell {0, 1} stands for the worn counterpart and can be entered only when there is one. Columns 1
// and 2 hold rows 0 to 5, and rows 6 to 9 have columns 0 to 3. The counterpart is returned, or
// null when there is none.
const InventoryRow* move_equipment_cursor(FieldUi& ui, const data::Catalog& catalog, std::uint32_t pad) {
    const InventoryRow* counterpart = equipped_counterpart(ui, catalog, selected_item_row(ui));
    const bool has = counterpart != nullptr;
    const bool right = (pad & PAD_RIGHT) != 0;
    const bool left = (pad & PAD_LEFT) != 0;
    const bool up = (pad & PAD_UP) != 0;
    const bool down = (pad & PAD_DOWN) != 0;
    std::array<std::int16_t, 2>& cell = ui.windows.equipment_detail_cursor;
    const std::int16_t c = cell[0];
    const std::int16_t r = cell[1];
    GridCursor to{c, r};
    const auto col = [](std::int32_t v) { return static_cast<std::int16_t>(v); };
    // A cursor left on {0, 1} after the counterpart is gone is handled as {0, 0}, and goes back
    // there even when no direction is pressed.
    if (c == 0 && (r == 0 || (r == 1 && !has))) {
        if (right) to = {1, 0};
        else if (down) to = {0, col(has ? 1 : 6)};
        else to = {0, 0};
    } else if (c == 0 && r == 1) {
        if (right) to = {1, 3};
        else if (up) to = {0, 0};
        else if (down) to = {0, 6};
    } else if (c >= 1 && r >= 0 && r <= 5) {
        // Left from column 1 goes to {0, 0} from any of these rows, even one reached from {0, 1}.
        // Down from row 5 moves one column right, which the up case below undoes: {1, 5} to {2, 6}
        // and back.
        if (right) to = {std::min<std::int16_t>(col(c + 1), 2), r};
        else if (left) to = c == 1 ? GridCursor{0, 0} : GridCursor{col(c - 1), r};
        else if (up) to = {c, col(r <= 2 ? std::max(r - 1, 0) : r - 1)};
        else if (down) to = r == 5 ? GridCursor{col(c + 1), 6} : GridCursor{c, col(r + 1)};
    } else if (r >= 6) {
        if (right) to = {std::min<std::int16_t>(col(c + 1), 3), r};
        else if (left) to = {std::max<std::int16_t>(col(c - 1), 0), r};
        else if (up) {
            if (r > 6) to = {c, col(r - 1)};
            else if (c >= 2) to = {col(c - 1), 5};
            else to = {0, col(has ? 1 : 0)};
        } else if (down) {
            to = {c, std::min<std::int16_t>(col(r + 1), 9)};
        }
    }
    if (to != GridCursor{c, r}) push_ui_event(ui, SOUND_CURSOR);
    cell = {to.column, to.row};
    // In the two left cells the shown side follows the cursor. Elsewhere it is kept, so moving
    // right from {0, 1} still shows the worn item, unless the counterpart is gone.
    if (to.column == 0 && (to.row == 0 || to.row == 1)) {
        ui.show_equipped = has && to.row == 1 ? 1 : 0;
    } else if (!has) {
        ui.show_equipped = 0;
    }
    return counterpart;
}

// The pieces go into the caller's batch, and the pen is placed anew for each, so none depends on
// where the last one left it. An empty `horizontal` leaves the box and its vertical rule.
void draw_ruled_window(CellBatch& frame, std::int16_t x, std::int16_t y, std::uint8_t width, std::uint8_t rows,
                       const RulePlace& vertical, std::span<const RulePlace> horizontal) {
    frame.pen_x = cell_units(x);
    frame.pen_y = cell_units(y);
    draw_box(frame, width, rows, std::nullopt);
    frame.pen_x = cell_units(vertical.x);
    frame.pen_y = cell_units(vertical.y);
    draw_vertical_rule(frame, vertical.length);
    for (const RulePlace& rule : horizontal) {
        frame.pen_x = cell_units(rule.x);
        frame.pen_y = cell_units(rule.y);
        draw_horizontal_rule(frame, rule.length);
    }
}

}  // namespace ostwend::fieldui
