/*
 * Draws the menu's tabbed lists of skills and items and the description that belongs to the
 * cursor. The list drawer and the description code both build their rows from the page, tab,
 * preferences and class in the UI state, so the shared cursor index means the same row in both.
 * Shades come from one function that checks focus first and then the page's own rule for usable
 * rows. Descriptions go either to a plain box or to the list message window, and a path that does
 * not use the window hides it. While an equipment detail view is open, its grid cursor is
 * translated into a text instead.
 */
#include "fieldui/menu/list_pages.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "desktop/message.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/items/descriptions.hpp"
#include "fieldui/items/equipment.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/state/presence_types.hpp"

#include <algorithm>
#include <array>

namespace ostwend::fieldui {

namespace {

constexpr std::array<std::string_view, 5> SKILL_TABS{"Physical skills", "Magic skills", "Recovery skills",
                                                     "Buff skills", "Debuff skills"};
constexpr std::array<std::string_view, 4> ITEM_TABS{"Items", "Magic Scrolls", "Treasures", "Equipment"};
constexpr std::array<std::string_view, 3> KEY_ITEM_TABS{"Event Items", "Pet Food", "Gate Cores"};
constexpr std::string_view FAVORITE_MARK = "#Y\xE2\x98\x85#W";
constexpr std::string_view JUNK_MARK = "#R\xC3\x97#W";
constexpr std::size_t NAME_COLUMNS = 18;
constexpr std::uint8_t NO_ICON = 255;
// The category icons: the window sheet's icon block, 9 cells to a row.
constexpr CellGrid ICON_GRID{.unit_width = 14, .unit_height = 16, .origin_u = 0, .origin_v = 4608, .columns = 9};

bool escape_letter(char c) { return c == 'B' || c == 'G' || c == 'N' || c == 'W' || c == 'Y'; }

// Printable ASCII and 0xA0 to 0xDF fill one column; expand_name_text takes any other byte as the
// first half of a two-byte, two-column character.
bool single_byte(std::uint8_t b) { return (b >= 0x20 && b <= 0x7F) || (b >= 0xA0 && b <= 0xDF); }


// Marks are keyed by category and id, not by row, so rows of the same item share one mark.
std::optional<ItemMark> row_mark(const FieldUi& ui, const InventoryRow& row) {
    const auto it = ui.inventory_preferences.marks.find({row.category, row.id});
    if (it == ui.inventory_preferences.marks.end()) return std::nullopt;
    return it->second;
}

// The list holds the pad: the menu is up, no target is being chosen and no list picker waits.
bool list_has_focus(const FieldUi& ui) {
    return (ui.menu_mode == 1 || ui.menu_mode == 2) && !ui.action.is_set() && ui.list_page == 255;
}

// An action without a flag counts as unusable, and so does a flag other than 1.
bool flag_set(const FieldUi& ui, const ActionKey& key) {
    const std::optional<std::uint8_t> flag = action_usable_flag(ui.action_availability, key);
    return flag && *flag == 1;
}

std::uint8_t skill_shade(const FieldUi& ui, const InventoryRow& row, const data::Catalog* catalog) {
    // With the shortcut editor open, skills are bright whatever their cost and wherever the player
    // is.
    if (ui.shortcut_palette.editor_open) return SHADE_BRIGHT;
    if (ui.in_field != 1 || catalog == nullptr) return SHADE_DIM;
    const std::optional<ActionKey> key = row_action(*catalog, row);
    // The key from row_action only shows that the row has an action; the flag is looked up under
    // the row's own skill id.
    if (!key || !flag_set(ui, ActionKey{ACTION_SKILL, row.id}) || !ui.player_slot) return SHADE_DIM;
    // A missing cost counts as 0, and an exact match is enough: a cost of 12 is bright at 12 SP
    // and dim at 11.
    return row.sp_cost.value_or(0) <= status_sp(ui.player_slot->status) ? SHADE_BRIGHT : SHADE_DIM;
}

std::uint8_t item_shade(const FieldUi& ui, const InventoryRow& row, const data::Catalog* catalog) {
    // For categories 10 to 12 the open editor overrides all the usability rules below.
    if (ui.shortcut_palette.editor_open && row.category >= 10 && row.category <= 12) return SHADE_BRIGHT;
    const bool field = ui.in_field == 1;
    if (field && catalog != nullptr) {
        const std::optional<ActionKey> key = row_action(*catalog, row);
        if (key && flag_set(ui, *key)) return SHADE_BRIGHT;
    }
    // Past this point no usable flag was found, so only category 12 can still be bright: id 1
    // under the dungeon conditions below, its other ids anywhere in the field.
    if (row.category != 12) return SHADE_DIM;
    if (row.id != 1) return field ? SHADE_BRIGHT : SHADE_DIM;
    const bool usable = field && ui.in_dungeon == 1 && ui.dungeon_kind != 8 && ui.dungeon_kind != 9 &&
                        !ui.statue_treasure_pending && ui.windows.engaged_count == 0;
    return usable ? SHADE_BRIGHT : SHADE_DIM;
}

// The title (when there is one) and the description's first three lines.
desktop::MessageLines list_message_lines(const ListMessageText& text) {
    desktop::MessageLines lines;
    if (text.title) lines[0] = message_bytes(*text.title);
    std::string_view rest = text.description;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t cut = rest.find('\n');
        lines[i] = message_bytes(rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    }
    return lines;
}

// Putting the request back to idle also makes draw_stat_description set the window up afresh for
// the next text, since it skips that only for CLOSE_NEXT_STEP.
void hide_list_message(FieldUi& ui) {
    ui.list_message.close_request = desktop::CLOSE_IDLE;
    ui.list_message.text_state = desktop::WINDOW_HIDDEN;
}

}  // namespace

// An empty span marks a page without tabs, which draw_item_list takes as nothing to draw.
std::span<const std::string_view> list_tab_labels(std::uint8_t page) {
    switch (page) {
        case PAGE_SKILLS: return SKILL_TABS;
        case PAGE_ITEMS:
        case PAGE_DISCARD: return ITEM_TABS;
        case PAGE_KEY_ITEMS: return KEY_ITEM_TABS;
        default: return {};
    }
}

// Copies the name up to 18 columns and pads a shorter one with spaces: "Potion" gets 12. Columns
// and bytes are counted apart, because escapes take bytes but no width and a wide character takes
// two of each.
std::string expand_name_text(std::string_view name, std::string_view substitution) {
    std::string out;
    std::size_t columns = 0;
    std::size_t i = 0;
    while (columns < NAME_COLUMNS && i < name.size() && name[i] != '\0') {
        const auto b = static_cast<std::uint8_t>(name[i]);
        if (b == '#' && i + 1 < name.size()) {
            const char next = name[i + 1];
            // A letter escape is copied whole at no width, while "##" costs one column. A '#'
            // before anything else but 0 or 1 falls through and is copied as an ordinary
            // character.
            if (escape_letter(next) || next == '#') {
                out.append(name.substr(i, 2));
                if (next == '#') ++columns;
                i += 2;
                continue;
            }
            if (next == '0' || next == '1') {
                // The inserted text obeys the same 18-column limit, counts one column a byte and
                // ends at its first zero byte.
                for (const char c : substitution) {
                    if (c == '\0' || columns >= NAME_COLUMNS) break;
                    out.push_back(c);
                    ++columns;
                }
                i += 2;
                continue;
            }
        }
        if (single_byte(b)) {
            out.push_back(name[i]);
            ++columns;
            ++i;
            continue;
        }
        // A wide character starting in the last column is still copied whole, giving 19 columns;
        // substr shortens the pair if the name ends after its first byte.
        out.append(name.substr(i, 2));
        columns += 2;
        i += 2;
    }
    // The test also keeps the unsigned subtraction from wrapping when a wide character has brought
    // the count to 19.
    if (columns < NAME_COLUMNS) out.append(NAME_COLUMNS - columns, ' ');
    return out;
}

std::uint8_t list_row_shade(const FieldUi& ui, std::uint8_t page, const InventoryRow& row) {
    // Comes before the page rules, so the whole list dims while something else holds the pad, even
    // rows that could be used.
    if (!list_has_focus(ui)) return SHADE_DIM;
    const data::Catalog* catalog = ui.catalog;
    switch (page) {
        // Favorites are dimmed on the discard page; junk and unmarked rows stay bright.
        case PAGE_DISCARD: return row_mark(ui, row) == ItemMark::Favorite ? SHADE_DIM : SHADE_BRIGHT;
        case PAGE_KEY_ITEMS: return SHADE_DIM;
        case PAGE_SKILLS: return skill_shade(ui, row, catalog);
        case PAGE_ITEMS: return item_shade(ui, row, catalog);
        default: return SHADE_DIM;
    }
}

// Text is drawn as the rows are walked, while frame, icon, cursor and counter cells are gathered
// in batches and rendered at the end. Batches are kept apart because each is rendered with one
// sheet's scissor.
void draw_item_list(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t page_alpha,
                    const ListGeometry& g, std::uint8_t page) {
    const std::span<const std::string_view> tabs = list_tab_labels(page);
    if (tabs.empty()) return;
    // Keeps the label lookup in range when the stored tab is beyond this page's tabs, for instance
    // 4 on a page with three gives 2. Subtracting 1 relies on the empty case having returned
    // above.
    const std::uint64_t t = std::min<std::uint64_t>(ui.list_tab, tabs.size() - 1);
    const bool focus = list_has_focus(ui);
    const std::uint8_t window_shade = focus ? SHADE_BRIGHT : SHADE_DIM;
    const std::uint8_t text_alpha = alpha_byte(ui.list_cursor_fade);
    const auto width = static_cast<std::int32_t>(g.width);
    const auto visible = static_cast<std::int32_t>(g.visible_rows);
    // The label's width in 14-unit cells at 7 units a byte, rounded up: "Items" is 35 units and
    // takes 3 cells.
    const auto label_cells = static_cast<std::int32_t>((tabs[t].size() * 7 + 13) / 14);

    CellBatch frame = new_cell_batch(0, 0, 256);
    frame.alpha = page_alpha;
    frame.pen_x = cell_units(g.window_x);
    frame.pen_y = cell_units(g.window_y);
    draw_text_window(frame, width, visible, static_cast<std::int32_t>(t), static_cast<std::int32_t>(tabs.size()),
                     label_cells);
    frame.pen_x = cell_units(55);
    frame.pen_y = cell_units(64);
    draw_pulsing_cursor(frame, 4, ui.frame_counter, 2);
    frame.pen_x = cell_units(14 * width + 51);
    draw_pulsing_cursor(frame, 6, ui.frame_counter, 2);
    // The label shifts by one 14-unit cell for each tab, so the third tab's starts at 67 + 28 =
    // 95.
    draw_text_block(skins, layers, text_alpha, cell_units(67 + 14 * static_cast<std::int32_t>(t)), cell_units(84),
                    tabs[t], {window_shade, window_shade, window_shade});

    const RowRefs rows = collect_list_rows(ui.inventory ? &*ui.inventory : nullptr, ui.inventory_preferences, page,
                                           ui.list_tab, ui.class_index);
    const std::uint64_t count = rows.size();
    // A stored top beyond the list is pulled back to the row count, so the scroll bar is not given
    // a position past the end. With 20 rows, 8 visible and top 15, rows 15 to 19 are drawn.
    const std::uint64_t top = std::min<std::uint64_t>(ui.list_cursor.top, count);
    const std::uint64_t end = std::min<std::uint64_t>(count, top + g.visible_rows);
    const bool scroll_bar = count > g.visible_rows;
    if (scroll_bar) {
        frame.pen_x = cell_units(g.window_x);
        frame.pen_y = cell_units(g.window_y);
        draw_scroll_bar(frame, width, visible, static_cast<std::int32_t>(top), static_cast<std::int32_t>(count));
    }
    CellBatch icons = new_cell_batch(14, 0, 16);
    icons.alpha = page_alpha;
    icons.grid = ICON_GRID;
    icons.cell_width = cell_units(14);
    icons.cell_height = cell_units(16);
    const std::string_view substitution(reinterpret_cast<const char*>(skins.name_substitution.first.data()),
                                        skins.name_substitution.first.size());
    for (std::uint64_t r = top; r < end; ++r) {
        const InventoryRow& row = *rows[r];
        const auto k = static_cast<std::int32_t>(r - top);
        const std::int32_t y = g.first_row_y + k * g.row_pitch;
        const std::uint8_t shade = list_row_shade(ui, page, row);
        const TextColour colour{shade, shade, shade};
        if (page == PAGE_ITEMS || page == PAGE_DISCARD) {
            // A mark takes the place of the category icon, so a marked row shows no icon.
            if (const std::optional<ItemMark> mark = row_mark(ui, row)) {
                draw_small_text(skins, layers, text_alpha, cell_units(g.icon_x + 12), cell_units(y),
                                *mark == ItemMark::Favorite ? FAVORITE_MARK : JUNK_MARK);
            } else if (row.icon != NO_ICON) {
                icons.pen_x = cell_units(g.icon_x + 12);
                icons.pen_y = cell_units(y);
                push_cell(icons, row.icon, cell_payload(), 0);
            }
        }
        draw_text_block(skins, layers, text_alpha, cell_units(g.name_x), cell_units(y),
                        expand_name_text(row.name, substitution), colour);
        std::string number;
        if (page == PAGE_SKILLS) {
            // Skill rows show their SP cost here, with a negative cost shown as 0; other pages
            // show the quantity. A row with neither value leaves the string empty and the loop
            // below draws nothing.
            if (row.sp_cost) number = format_padded_number(3, static_cast<std::uint64_t>(std::max(*row.sp_cost, 0)), 0);
        } else if (row.quantity) {
            number = format_padded_number(2, *row.quantity, 0);
        }
        // Each character is placed on its own at a 12-unit pitch, so the digits line up from row
        // to row whatever the font's widths.
        for (std::size_t i = 0; i < number.size(); ++i) {
            draw_text_block(skins, layers, text_alpha, cell_units(g.number_x + 12 * static_cast<std::int32_t>(i)),
                            cell_units(y), std::string_view(&number[i], 1), colour);
        }
    }
    CellBatch hand = new_cell_batch(0, 0, 32);
    if (focus) {
        // The indices are unsigned, so a cursor above the first shown row would wrap to a huge
        // offset; it is drawn on the first row instead.
        const std::uint64_t above = ui.list_cursor.index > top ? ui.list_cursor.index - top : 0;
        // Gives the same index a different number on each tab: index 3 on the third tab is 3 + 2 *
        // 40 = 83 for skills and 515 elsewhere. For skills this holds only while indices stay
        // below 40.
        const std::uint64_t identity = ui.list_cursor.index + t * (page == PAGE_SKILLS ? 40 : 256);
        // The highlight is one cell narrower when a scroll bar is drawn.
        draw_cursor(ui.list_cursor_trail, hand, cell_units(g.icon_x),
                    cell_units(g.first_row_y + static_cast<std::int32_t>(above) * g.row_pitch),
                    static_cast<std::uint32_t>(scroll_bar ? width - 1 : width), static_cast<std::int32_t>(identity),
                    static_cast<std::int32_t>(page_alpha), 3, 2, 0x808080);
    }
    if (page == PAGE_ITEMS || page == PAGE_DISCARD) {
        CellBatch counters = new_cell_batch(0, 0, 8);
        counters.alpha = page_alpha;
        counters.base_colour = {window_shade, window_shade, window_shade};
        const std::uint32_t bag = ui.inventory ? ui.inventory->bag_count : 0;
        const std::uint32_t stored = ui.inventory ? static_cast<std::uint32_t>(ui.inventory->storage_rows.size()) : 0;
        // Pen position, then the count and the figure after the slash: 7 in the bag reads 7/40.
        // Without an inventory both counts are 0.
        const std::array<std::pair<std::int32_t, std::pair<std::uint32_t, std::uint32_t>>, 2> shown{
            {{87, {bag, 40}}, {159, {stored, 99}}}};
        for (const auto& [x, values] : shown) {
            counters.pen_x = cell_units(x);
            counters.pen_y = cell_units(56);
            draw_number(counters, 2, values.first);
            push_cell(counters, 0, text_payload("/"), 1);
            draw_number(counters, 2, values.second);
        }
        render_batch_with_skin(counters.items, skins, layers, 1.0f, sheet_scissor(0));
    }
    render_batch_with_skin(hand.items, skins, layers, 1.0f, sheet_scissor(0));
    render_batch_with_skin(icons.items, skins, layers, 1.0f, sheet_scissor(14));
    render_batch_with_skin(frame.items, skins, layers, 1.0f, sheet_scissor(0));
}

// Call it on each step that shows the page: it picks the text anew from the cursor and either
// draws a box at once or refreshes the list message window.
void draw_stat_description(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint8_t page) {
    const bool detail = ui.equipment_page.detail_open;
    const std::uint8_t alpha = alpha_byte(ui.menu_alpha[0]);
    if (page == 9) {
        hide_list_message(ui);
        return;
    }
    if (page == 6 && !detail) {
        hide_list_message(ui);
        // The first five rows of column 0 get the common hint; other cells have a description of
        // their own, or nothing is drawn.
        if (ui.status_cursor.column == 0 && ui.status_cursor.row <= 4) {
            draw_status_hint(skins, layers, alpha);
        } else if (const ItemText text = status_description(ui); text.description) {
            draw_description_box(skins, layers, alpha, *text.description);
        }
        return;
    }
    if (page == PAGE_EQUIPMENT && !detail) {
        hide_list_message(ui);
        if (ui.windows.equipment_focus != 2) {
            draw_status_hint(skins, layers, alpha);
        } else if (ui.catalog != nullptr) {
            const ItemText text =
                equipment_description(ui, *ui.catalog, ui.equipment_page.grid, ui.equipment_page.preview_page);
            if (text.description) draw_description_box(skins, layers, alpha, *text.description);
        }
        return;
    }
    std::optional<ListMessageText> text;
    // With the detail view open, the page 6 and equipment cases above are passed over and all four
    // pages share the grid's texts.
    if (detail && (page == PAGE_ITEMS || page == PAGE_DISCARD || page == 6 || page == PAGE_EQUIPMENT)) {
        text = equipment_detail_message(ui);
    } else {
        const RowRefs rows = collect_list_rows(ui.inventory ? &*ui.inventory : nullptr, ui.inventory_preferences,
                                               page, ui.list_tab, ui.class_index);
        // A cursor past the end, as in an empty list, leaves the text unset, and the window is
        // then hidden.
        if (ui.list_cursor.index < rows.size()) {
            const InventoryRow& row = *rows[ui.list_cursor.index];
            text = ListMessageText{row.name, row.description};
        }
    }
    if (!text) {
        hide_list_message(ui);
        return;
    }
    desktop::MessageWindow& w = ui.list_message;
    w.rows = 3;
    // Setting up restarts the fade and the delay, so a window in the CLOSE_NEXT_STEP state is
    // spared it and only gets the new text.
    if (w.close_request != desktop::CLOSE_NEXT_STEP) {
        w.text_state = desktop::WINDOW_FADING_IN;
        w.frame_state = desktop::WINDOW_FADING_IN;
        w.close_request = desktop::CLOSE_IDLE;
        w.kind = desktop::WINDOW_KIND_PANEL;
        w.delay = 10;
        w.x = cell_units(39);
        w.y = cell_units(328);
    }
    desktop::set_message_text(w, 256, list_message_lines(*text), skins.name_substitution);
    // Must follow the set-up, which puts the request to idle.
    w.close_request = desktop::CLOSE_REQUESTED;
    draw_list_message(ui, skins, layers);
}

std::optional<ListMessageText> equipment_detail_message(const FieldUi& ui) {
    if (ui.catalog == nullptr) return std::nullopt;
    const InventoryRow* selected = selected_item_row(ui);
    const InventoryRow* counterpart = equipped_counterpart(ui, *ui.catalog, selected);
    // With show_equipped at 1 the counterpart is shown alone; at 0 the selected item is shown and
    // compared with it. Any other value shows the selected item without a comparison.
    const InventoryRow* shown = ui.show_equipped == 1 ? counterpart : selected;
    const InventoryRow* compared = ui.show_equipped == 0 ? counterpart : nullptr;
    if (!shown || !shown->stats) return std::nullopt;
    // The view's cursor is (column, row) of its grid; the texts go by the grid's column as r and its row as c.
    const std::int32_t r = ui.windows.equipment_detail_cursor[0];
    const std::int32_t c = ui.windows.equipment_detail_cursor[1];
    // Negative cursors are refused before they are cast to unsigned or used to count cells.
    if (r < 0 || c < 0) return std::nullopt;
    if (c >= 6 && c <= 9) {
        // Four texts a grid row, with r capped at the fourth: r 2 and c 7 give 4 * 2 + 1 = 9.
        // Tested before the r == 0 case, so these cells work in the top position too.
        const std::size_t grid_row = static_cast<std::size_t>(std::min(r, 3));
        return ListMessageText{std::nullopt, std::string(STAT_TEXTS[4 * grid_row + static_cast<std::size_t>(c - 6)])};
    }
    if (r == 0) {
        if (c <= 1) return ListMessageText{shown->name, shown->description};
        return std::nullopt;
    }
    if (c <= 2) {
        // The cell's number, three to a step of r: r 2 and c 1 give 4, the fifth skill.
        std::int32_t s = 3 * (r - 1) + c;
        for (const std::int16_t id : shown->stats->skill_ids) {
            // Negative ids are unused slots; the short circuit leaves s alone for them, so the
            // cells count only real skills with no gaps.
            if (id < 0 || s-- != 0) continue;
            const data::Skill* skill = data::catalog_skill(*ui.catalog, "normal", static_cast<std::uint16_t>(id));
            if (!skill) return std::nullopt;
            return ListMessageText{skill->english_name, skill->english_description};
        }
        return std::nullopt;
    }
    if (c <= 5) {
        // Cells start at r 1 and c 3 with number 0; r 2 and c 4 give 4.
        std::int32_t s = 3 * r + c - 6;
        for (std::size_t i = 0; i < BONUS_EFFECT_TEXTS.size(); ++i) {
            // An effect that only the compared item has also takes a cell, so the numbering covers
            // both items' effects in table order.
            const bool present = shown->stats->battle_effects[i] != 0 ||
                                 (compared && compared->stats && compared->stats->battle_effects[i] != 0);
            if (!present || s-- != 0) continue;
            return ListMessageText{std::string(BONUS_EFFECT_TEXTS[i].title),
                                   std::string(BONUS_EFFECT_TEXTS[i].description)};
        }
    }
    return std::nullopt;
}

}  // namespace ostwend::fieldui
