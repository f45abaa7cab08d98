/*
 * Runs and draws the small menu that Square opens over the item page: the item menu, with the sort
 * menu and the junk list below it. update_inventory_tools turns pad input into a new state in
 * ui.inventory_tools, and draw_inventory_tools draws from that state, so the row order and counts
 * in the two must agree. The item is remembered by id and category when the menu opens, and the
 * submenus keep working on it. Marks and sort modes are written to ui.inventory_preferences, while
 * discarding is handed to start_item_discard.
 */
#include "fieldui/items/inventory_tools.hpp"

#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/hud/hub.hpp"
#include "fieldui/items/inventory_marks.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/items/item_discard.hpp"
#include "fieldui/lists/menu_entries.hpp"
#include "fieldui/state/field_ui.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace ostwend::fieldui {

namespace {

constexpr std::uint64_t TOOLS_VISIBLE_ROWS = 8;
// Must match the labels in draw_inventory_tools and the cases in update_inventory_tools;
// TOOLS_DISCARD_ROW is the last of these rows.
constexpr std::uint64_t TOOLS_ITEM_ROWS = 5;
constexpr std::uint64_t TOOLS_SORT_ROWS = 2;
constexpr std::uint64_t TOOLS_DISCARD_ROW = 4;
constexpr TextColour TOOLS_PLAIN_TEXT{128, 128, 128};
constexpr TextColour TOOLS_DIMMED_TEXT{72, 72, 72};
constexpr std::uint32_t TOOLS_CURSOR_COLOUR = 0x808080;

struct ToolsMenuShape {
    const char* title;
    std::int32_t width;  // cells
    std::int32_t x;
    std::int32_t y;
};

ToolsMenuShape tools_menu_shape(std::uint8_t kind) {
    if (kind == TOOLS_JUNK_LIST) return {"JUNK FILTER", 16, 39, 96};
    return {kind == TOOLS_SORT_MENU ? "SORT" : "ITEM", 13, 289, 100};
}

bool tools_allowed(const FieldUi& ui) {
    // The personal menu's opening animation and its choice message must be at rest too.
    return ui.personal_page == PAGE_ITEMS && ui.menu_mode == 2 && ui.list_page == 255 && ui.menu_opening == 0 &&
           !ui.choice_message;
}

// Needs ui.inventory to be present. It collects and sorts as collect_list_rows does for the item
// page, so the list cursor's index means the same row in both.
RowRefs tools_tab_rows(const FieldUi& ui) {
    RowRefs rows = collect_tab_rows(*ui.inventory, ui.list_tab);
    sort_inventory_rows(ui.inventory_preferences, rows, ui.list_tab);
    return rows;
}

// The position of the first row with this key; when several entries share it, the later ones are
// not told apart.
std::optional<std::uint64_t> tools_row_of_item(const RowRefs& rows, std::uint16_t id, std::uint8_t category) {
    const auto at = std::ranges::find_if(rows, [&](const InventoryRow* r) { return r->id == id && r->category == category; });
    if (at == rows.end()) return std::nullopt;
    return static_cast<std::uint64_t>(at - rows.begin());
}

// Leaves item_id and category alone, so a submenu still acts on the item the menu was opened for.
void open_tools_menu(InventoryTools& tools, std::uint8_t kind) {
    tools.kind = kind;
    tools.cursor = 0;
    tools.scroll = 0;
    tools.trail = CursorTrail{};
}

void sort_tools_list(FieldUi& ui, std::uint64_t option) {
    InventoryPreferences& prefs = ui.inventory_preferences;
    // Option 0 stores mode 1 and option 1 stores mode 2, so mode 0 cannot be chosen from this
    // menu.
    prefs.sort_modes[std::min<std::uint64_t>(ui.list_tab, 3)] = static_cast<SortMode>(option + 1);
    ++prefs.revision;
    // Sorting moves the rows, so the item is looked up again and the cursor follows it. If it is
    // gone, or there is no inventory, the cursor goes to row 0.
    const RowRefs rows = collect_list_rows(ui.inventory ? &*ui.inventory : nullptr, prefs, PAGE_ITEMS, ui.list_tab,
                                           ui.class_index);
    const std::uint64_t row = tools_row_of_item(rows, ui.inventory_tools.item_id, ui.inventory_tools.category).value_or(0);
    ui.list_cursor.index = row;
    // Places a far row eighth in the view: row 10 gives top 3. Rows 0..7 need no scrolling.
    ui.list_cursor.top = row > 7 ? row - 7 : 0;
    ui.list_cursor_trail = CursorTrail{};
}

}  // namespace

std::vector<JunkRow> collect_junk_rows(const FieldUi& ui, const data::Catalog& catalog) {
    std::vector<JunkRow> rows;
    for (auto& [key, name] : junk_item_names(catalog, ui.inventory_preferences)) {
        // Splits the key that junk_item_names packed as category << 16 | id.
        rows.push_back({std::move(name), static_cast<std::uint16_t>(key & 0xFFFFu), static_cast<std::uint8_t>(key >> 16)});
    }
    // Ignores ASCII case. Equal names keep the key order they arrive in.
    std::ranges::stable_sort(rows, [](const JunkRow& a, const JunkRow& b) {
        return lower_ascii(a.name) < lower_ascii(b.name);
    });
    return rows;
}

// Returns true whenever the menu was open or Square was pressed on the item page, even if there
// was no row to open it for. When the page is not at rest it closes the menu and returns false.
bool update_inventory_tools(FieldUi& ui, const data::Catalog& catalog, std::uint32_t pressed, std::uint32_t repeat) {
    InventoryTools& tools = ui.inventory_tools;
    if (!tools_allowed(ui)) {
        tools.kind = TOOLS_CLOSED;
        return false;
    }
    if (tools.kind == TOOLS_CLOSED) {
        if ((pressed & PAD_SQUARE) == 0) return false;
        if (ui.inventory) {
            const RowRefs rows = tools_tab_rows(ui);
            // The list may be empty or the cursor past its end; then no menu opens.
            if (ui.list_cursor.index < rows.size()) {
                tools.item_id = rows[ui.list_cursor.index]->id;
                tools.category = rows[ui.list_cursor.index]->category;
                open_tools_menu(tools, TOOLS_ITEM_MENU);
                push_ui_event(ui, SOUND_DECIDE);
            }
        }
        return true;
    }

    // A path that does not write the tools back leaves them closed.
    const std::uint8_t kind = tools.kind;
    tools.kind = TOOLS_CLOSED;
    // Built again on each call with the junk list open, because a toggle shortens it.
    const std::vector<JunkRow> junk = kind == TOOLS_JUNK_LIST ? collect_junk_rows(ui, catalog) : std::vector<JunkRow>{};
    const std::uint64_t count = kind == TOOLS_ITEM_MENU ? TOOLS_ITEM_ROWS
                                : kind == TOOLS_SORT_MENU ? TOOLS_SORT_ROWS
                                                          : junk.size();
    // The stored cursor may lie past the end of a list that has become shorter.
    std::uint64_t cursor = count == 0 ? 0 : std::min(tools.cursor, count - 1);
    std::uint64_t scroll = tools.scroll;
    const std::uint32_t moves = pressed | repeat;
    if (count > 0) {
        const std::uint64_t before = cursor;
        if ((moves & PAD_UP) != 0) {
            // Adding count before subtracting keeps the unsigned value from wrapping below zero:
            // with 5 rows, row 0 goes to (5 + 0 - 1) % 5 = 4.
            cursor = (count + cursor - 1) % count;
        } else if ((moves & PAD_DOWN) != 0) {
            cursor = (cursor + 1) % count;
        }
        // In a list of one row the cursor wraps onto itself, and no sound is played.
        if (cursor != before) push_ui_event(ui, SOUND_CURSOR);
        // Moves the view just far enough to show the cursor: cursor 8 with scroll 0 gives scroll
        // 1, and wrapping to row 0 gives scroll 0.
        scroll = std::min(scroll, cursor);
        if (cursor >= scroll + TOOLS_VISIBLE_ROWS) scroll = cursor - (TOOLS_VISIBLE_ROWS - 1);
    }

    // Tested before Circle, so Cross wins when both are pressed. A submenu goes back to the first
    // row of the item menu; the item menu stays closed.
    if ((pressed & PAD_CROSS) != 0) {
        push_ui_event(ui, SOUND_BACK);
        if (kind != TOOLS_ITEM_MENU) open_tools_menu(tools, TOOLS_ITEM_MENU);
        return true;
    }
    if ((pressed & PAD_CIRCLE) != 0 && count > 0) {
        if (kind == TOOLS_ITEM_MENU && cursor == TOOLS_DISCARD_ROW) {
            if (ui.inventory) {
                // start_item_discard is given the UI and no item, so the list cursor is first put
                // back on the menu's item.
                if (const auto row = tools_row_of_item(tools_tab_rows(ui), tools.item_id, tools.category))
                    ui.list_cursor.index = *row;
            }
            start_item_discard(ui);
            // If the discard is still idle after the call, the menu is restored as it was;
            // otherwise it stays closed.
            if (ui.item_discard.state == DISCARD_IDLE) {
                tools.kind = kind;
                tools.cursor = cursor;
                tools.scroll = scroll;
            }
            return true;
        }
        push_ui_event(ui, SOUND_DECIDE);
        if (kind == TOOLS_ITEM_MENU) {
            switch (cursor) {
                case 0: open_tools_menu(tools, TOOLS_SORT_MENU); break;
                // Marking does not reopen a menu, so both mark rows close it.
                case 1: toggle_item_mark(ui.inventory_preferences, tools.item_id, tools.category, ItemMark::Favorite); break;
                case 2: toggle_item_mark(ui.inventory_preferences, tools.item_id, tools.category, ItemMark::Junk); break;
                default: open_tools_menu(tools, TOOLS_JUNK_LIST); break;
            }
        } else if (kind == TOOLS_SORT_MENU) {
            sort_tools_list(ui, cursor);
        } else {
            const JunkRow& row = junk[cursor];
            // The rows listed here are marked Junk, so the toggle removes the mark.
            toggle_item_mark(ui.inventory_preferences, row.item_id, row.category, ItemMark::Junk);
            tools.kind = TOOLS_JUNK_LIST;
            // One row fewer remains, so the last index is count - 2: with 3 rows, removing row 2
            // moves the cursor to row 1. Removing the single row leaves cursor 0.
            tools.cursor = std::min(cursor, count >= 2 ? count - 2 : 0);
            tools.scroll = std::min(tools.cursor, scroll);
            tools.trail = CursorTrail{};
        }
        return true;
    }
    tools.kind = kind;
    tools.cursor = cursor;
    tools.scroll = scroll;
    return true;
}

// Returns true only while the junk list is drawn; for the closed menu and the other two kinds it
// returns false.
bool draw_inventory_tools(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers,
                          const data::Catalog& catalog) {
    InventoryTools& tools = ui.inventory_tools;
    if (tools.kind == TOOLS_CLOSED) return false;
    const std::uint8_t mark = preference_mark(ui.inventory_preferences, tools.item_id, tools.category);
    const bool favourite = mark == static_cast<std::uint8_t>(ItemMark::Favorite);
    const bool junk_marked = mark == static_cast<std::uint8_t>(ItemMark::Junk);
    std::vector<std::string> rows;
    switch (tools.kind) {
        case TOOLS_ITEM_MENU:
            rows = {"Sort", fmt::format("Favorite ({})", favourite ? "Remove" : "Add"),
                    fmt::format("Junk ({})", junk_marked ? "Remove" : "Add"), "Junk Filter", "Discard"};
            break;
        case TOOLS_SORT_MENU: rows = {"By Name", "By Type"}; break;
        default:
            for (JunkRow& row : collect_junk_rows(ui, catalog)) rows.push_back(std::move(row.name));
            break;
    }
    const ToolsMenuShape shape = tools_menu_shape(tools.kind);
    const auto count = static_cast<std::uint64_t>(rows.size());

    CellBatch window = new_cell_batch(0, 0, 96);
    window.pen_x = cell_units(shape.x);
    window.pen_y = cell_units(shape.y);
    // An empty junk list still gets a box one row high, to hold its message.
    draw_box(window, shape.width, static_cast<std::uint32_t>(count == 0 ? 1 : std::min(count, TOOLS_VISIBLE_ROWS)),
             shape.title);
    if (count > TOOLS_VISIBLE_ROWS) {
        draw_scroll_bar(window, shape.width, static_cast<std::int32_t>(TOOLS_VISIBLE_ROWS),
                        static_cast<std::int32_t>(tools.scroll), static_cast<std::int32_t>(count));
    }
    if (count == 0) {
        draw_text_block(skins, layers, 128, cell_units(shape.x + 14), cell_units(shape.y + 16),
                        "No junk items selected.", TOOLS_PLAIN_TEXT);
    }
    for (std::uint64_t i = 0; i < TOOLS_VISIBLE_ROWS && tools.scroll + i < count; ++i) {
        const std::uint64_t index = tools.scroll + i;
        // Affects the colour alone; update_inventory_tools passes the press to start_item_discard
        // for a favourite as well.
        const bool dimmed = tools.kind == TOOLS_ITEM_MENU && index == TOOLS_DISCARD_ROW && favourite;
        draw_text_block(skins, layers, 128, cell_units(shape.x + 14),
                        cell_units(shape.y + 16 + 20 * static_cast<std::int32_t>(i)), rows[index],
                        dimmed ? TOOLS_DIMMED_TEXT : TOOLS_PLAIN_TEXT);
    }
    CellBatch cursor = new_cell_batch(0, 0, 64);
    if (count > 0) {
        // The cursor's place within the view, so cursor 9 with scroll 2 is drawn on visible row 7.
        // The update keeps scroll at or below the cursor.
        const auto shown_row = static_cast<std::int32_t>(tools.cursor) - static_cast<std::int32_t>(tools.scroll);
        draw_cursor(tools.trail, cursor, cell_units(shape.x), cell_units(shape.y + 16 + 20 * shown_row),
                    static_cast<std::uint32_t>(shape.width), static_cast<std::int32_t>(tools.cursor), 128,
                    CURSOR_HAND | CURSOR_BARS, 2, TOOLS_CURSOR_COLOUR);
    }
    present_batch_ref(skins, cursor.items, layers);
    present_batch_ref(skins, window.items, layers);
    return tools.kind == TOOLS_JUNK_LIST;
}

void add_inventory_tools_drawer(FieldUiDrawers& drawers, const data::Catalog& catalog) {
    // Holds the catalogue by reference, so the catalogue must outlive the drawers. Without window
    // skins nothing is drawn and the result is false.
    drawers.inventory_tools = [&catalog](FieldUi& ui, desktop::Layers& layers) {
        return ui.window_skins && draw_inventory_tools(ui, *ui.window_skins, layers, catalog);
    };
}

}  // namespace ostwend::fieldui
