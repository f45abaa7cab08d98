/*
 * These tests drive the equipment page of the personal menu through its public functions and read
 * the results back from one shared FieldUi. Pad input moves a focus between the worn row, the bag
 * list and a preview grid, and a separate detail view with its own cursor opens over the page.
 * Moves and requests leave events in the UI, so several tests clear the event list first and then
 * count what a single call added. The later tests draw into fresh layers and judge the cursor by
 * the row number its trail remembers. The fixture's three blades, one worn and two in the bag, are
 * the data behind the expected cells, slots and messages.
 */
#include "fieldui/menu/equipment_page.hpp"

#include "desktop/layers.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/menu/list_pages.hpp"
#include "fieldui/menu/personal_page.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/targeting/action_availability.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::fieldui {
namespace {

using support::inventory_catalog;

// The column count covers the name, one space and the quantity's digits, so the room for the name
// is columns minus digits minus one. With 10 columns and quantity 1 that is 8: "Blade 01" fits,
// while the nine characters of "Blade 012" become five plus three dots. Room is counted in
// characters, not bytes, so a two-byte letter takes one column. When no room is left the dots are
// still written, and the result may be wider than asked: "... 5" in 2 columns.
TEST(EquipmentPage, NamesAreFittedByCharactersBesideTheirQuantity) {
    // The accented literals are split before the letter e because a hex escape takes in as many
    // hex digits as follow it, and e is one.
    const struct {
        std::string_view name;
        std::size_t columns;
        std::uint8_t quantity;
        std::string_view text;
    } cases[] = {
        {"Blade 01", 10, 1, "Blade 01 1"},    // 8 characters in the 8 columns left: whole
        {"Blade 012", 10, 1, "Blade... 1"},   // one more: cut to 5 and "..."
        {"Blade 01", 11, 10, "Blade 01 10"},  // two digits
        {"Blade 012", 11, 99, "Blade... 99"},
        {"Blade 01", 12, 100, "Blade 01 100"},  // three digits
        {"Blade 01", 12, 255, "Blade 01 255"},
        {"Blade 01", 10, 0, "Blade 01 0"},  // 0 takes one digit
        {"\xC3\xA9p\xC3\xA9" "e", 6, 1, "\xC3\xA9p\xC3\xA9" "e 1"},  // four characters in six bytes
        {"\xC3\xA9p\xC3\xA9" "es", 6, 1, "\xC3\xA9... 1"},
        {"Blade", 2, 5, "... 5"},  // no room at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fit_equipment_name(c.name, c.columns, c.quantity), c.text);
    }
}

// The last number of each place is the cursor's row number, and in these cases it equals 200 + 10
// * column + row: cell (2, 7) gives 227 and cell (3, 13) gives 243. The second number grows by 17
// per row inside a block, with wider gaps before rows 8 and 11: 54 + 7 * 17 = 173 for row 7, but
// 221 for row 8.
TEST(EquipmentPage, TheGridCursorStandsByTheTable) {
    const struct {
        GridCursor cell;
        EquipmentCursorPlace place;
    } cases[] = {
        {{1, 0}, {221, 54, 7, 210}},   {{2, 7}, {347, 173, 7, 227}},  {{1, 8}, {221, 221, 7, 218}},
        {{2, 10}, {347, 255, 7, 230}}, {{0, 11}, {40, 294, 6, 211}},  {{1, 14}, {166, 345, 6, 224}},
        {{2, 11}, {292, 294, 4, 231}}, {{3, 13}, {382, 328, 4, 243}}, {{0, 3}, {112, 158, 4, 203}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.cell.column << ", " << c.cell.row << ")");
        EXPECT_EQ(equipment_grid_place(c.cell), c.place);
    }
}

// Fills just the parts of the stats the tests look at: the first combat stat, the seven skill ids,
// where -1 is an empty place, and the five battle effects, where 0 is none.
EquipmentStats blade_stats(std::int16_t attack, std::array<std::int16_t, 7> skills,
                           std::array<std::int16_t, 5> effects = {}) {
    EquipmentStats s;
    s.combat_stats[0] = attack;
    s.skill_ids = skills;
    s.battle_effects = effects;
    return s;
}

// A class 0 character wearing blade 1 with blades 4 and 5 in the bag, on the Equipment page's weapon tab.
class EquipmentFixture : public testing::Test {
protected:
    // Public test state on purpose: each test changes it directly, and the googletest fixture is
    // built anew for each test, so nothing carries over.
    FieldUi ui;

    // Row 0 is the worn blade and rows 1 and 2 are the bag pieces, an order the tests rely on when
    // they index equipment_rows. The slots 4, 21 and 22 and the stamp are distinct so that a
    // request can be traced back to its source. The worn row is given no quantity, while both bag
    // rows have one.
    EquipmentFixture() {
        ui.class_index = 0;
        ui.catalog = &inventory_catalog();
        ui.personal_page = PAGE_EQUIPMENT;
        ui.menu_mode = 2;
        InventoryLists lists;
        lists.stamp = 0xABCDEF;
        lists.equipment_rows = {
            {.name = "Blade 01", .kind = InventoryRowKind::Worn, .slot = 4,
             .stats = blade_stats(10, {-1, 7, -1, -1, -1, -1, -1}, {0, 3, 0, 0, 0}), .id = 1, .category = 0},
            {.name = "Blade 04", .kind = InventoryRowKind::BagEquipment, .slot = 21, .equipable = 1,
             .stats = blade_stats(20, {9, -1, -1, -1, -1, -1, -1}, {0, 0, 0, 0, 4}), .quantity = 1, .id = 4,
             .category = 0},
            {.name = "Blade 05", .kind = InventoryRowKind::BagEquipment, .slot = 22, .equipable = 1,
             .stats = blade_stats(5, {-1, -1, -1, -1, -1, -1, -1}), .quantity = 2, .id = 5, .category = 0},
        };
        ui.inventory = std::move(lists);
    }

    // The index counts from the worn row, so 0 is the worn blade and 1 and 2 are the bag pieces.
    // Focus has to be set along with it, because the cursor keeps its index while another part of
    // the page has the focus.
    void on_list_row(std::uint64_t index) {
        ui.windows.equipment_focus = EQUIPMENT_FOCUS_LIST;
        ui.list_cursor.index = index;
    }
};

// One step of the detail view's cursor: the starting cell, whether there is a worn piece to
// compare with, the pad bits held and the cell expected afterwards.
struct DetailMove {
    GridCursor from;
    bool counterpart;
    std::uint32_t pad;
    GridCursor to;
};

// The route depends on the counterpart. With one, Down from (0, 0) stops at (0, 1), the
// counterpart's row; without one it goes straight to (0, 6), and Up from (1, 6) returns to (0, 0)
// instead of (0, 1). Cells at an edge stay where they are, such as (2, 2) on Right.
TEST_F(EquipmentFixture, TheDetailCursorMovesByItsTable) {
    const DetailMove cases[] = {
        {{0, 0}, true, PAD_RIGHT, {1, 0}},         {{0, 0}, true, PAD_DOWN, {0, 1}},
        {{0, 0}, false, PAD_DOWN, {0, 6}},         {{0, 1}, false, PAD_UP, {0, 0}},
        {{0, 1}, true, PAD_RIGHT, {1, 3}},         {{0, 1}, true, PAD_UP, {0, 0}},
        {{0, 1}, true, PAD_DOWN, {0, 6}},          {{0, 1}, true, PAD_LEFT, {0, 1}},
        {{1, 2}, true, PAD_RIGHT, {2, 2}},         {{2, 2}, true, PAD_RIGHT, {2, 2}},
        {{1, 2}, true, PAD_LEFT, {0, 0}},          {{2, 2}, true, PAD_LEFT, {1, 2}},
        {{1, 0}, true, PAD_UP, {1, 0}},            {{1, 2}, true, PAD_DOWN, {1, 3}},
        {{1, 3}, true, PAD_UP, {1, 2}},            {{1, 5}, true, PAD_DOWN, {2, 6}},
        {{0, 3}, true, PAD_RIGHT, {0, 3}},         {{3, 6}, true, PAD_RIGHT, {3, 6}},
        {{0, 7}, true, PAD_LEFT, {0, 7}},          {{2, 9}, true, PAD_DOWN, {2, 9}},
        {{2, 6}, true, PAD_UP, {1, 5}},            {{1, 6}, true, PAD_UP, {0, 1}},
        {{1, 6}, false, PAD_UP, {0, 0}},           {{1, 8}, true, PAD_UP, {1, 7}},
        {{1, 4}, true, PAD_UP | PAD_DOWN, {1, 3}},  // Up before Down
        {{1, 1}, true, PAD_RIGHT | PAD_LEFT | PAD_DOWN, {2, 1}},  // Right before the rest
    };
    for (const DetailMove& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.from.column << ", " << c.from.row << ") pad " << c.pad);
        // Blade 4 under the list cursor has the worn blade as counterpart; the worn blade itself has none.
        on_list_row(c.counterpart ? 1 : 0);
        // The cursor and the event list are set afresh for each case, so that neither the cell nor
        // the event count depends on the case before.
        ui.windows.equipment_detail_cursor = {c.from.column, c.from.row};
        ui.events.clear();
        const InventoryRow* counterpart = move_equipment_cursor(ui, inventory_catalog(), c.pad);
        // The returned row is the piece compared against, and null when the selected row is the
        // worn one itself.
        EXPECT_EQ(counterpart != nullptr, c.counterpart);
        EXPECT_EQ((GridCursor{ui.windows.equipment_detail_cursor[0], ui.windows.equipment_detail_cursor[1]}), c.to);
        // A move adds one event, and a press that leaves the cursor in its cell adds none.
        EXPECT_EQ(ui.events.size(), c.to == c.from ? 0u : 1u);
    }
}

// The flag follows the cursor as a side effect of moving it. Down from (0, 0) lands on (0, 1) and
// raises it, Right goes on to (1, 3) and keeps it, and Left returns to the piece's own row and
// lowers it.
TEST_F(EquipmentFixture, TheComparisonFlagShowsTheCounterpartOnItsRow) {
    on_list_row(1);
    ui.windows.equipment_detail_cursor = {0, 0};
    move_equipment_cursor(ui, inventory_catalog(), PAD_DOWN);
    EXPECT_EQ(ui.show_equipped, 1);  // on the counterpart's row
    move_equipment_cursor(ui, inventory_catalog(), PAD_RIGHT);
    EXPECT_EQ(ui.show_equipped, 1);  // kept off the first column while there is a counterpart
    move_equipment_cursor(ui, inventory_catalog(), PAD_LEFT);
    EXPECT_EQ(ui.show_equipped, 0);  // back on the piece's row
    ui.show_equipped = 1;
    on_list_row(0);  // the worn row: no counterpart
    ui.windows.equipment_detail_cursor = {1, 7};
    // No pad bit is given, yet the flag is still corrected, so the call matters on frames without
    // input too: a change of list row can take the counterpart away.
    move_equipment_cursor(ui, inventory_catalog(), 0);
    EXPECT_EQ(ui.show_equipped, 0);
}

// A page move from one focus, list index and grid cell to another. In the focus numbers 0 is the
// worn row, 1 the bag list and 2 the preview grid.
struct PageMove {
    const char* name;
    std::uint8_t focus;
    std::uint64_t cursor;
    GridCursor grid;
    std::uint32_t pad;
    std::uint8_t to_focus;
    std::uint64_t to_cursor;
    GridCursor to_grid;
};

// Entering the grid keeps the list index, and leaving it uses that index to decide where to
// return: index 2 goes back to the list, index 0 to the worn row. Leaving also puts the grid cell
// back to (0, 0). Right enters the grid at (1, 0), but Down from the last row enters at (0, 11),
// the first parameter row.
TEST_F(EquipmentFixture, ThePageCursorMovesBetweenTheRowsAndThePreview) {
    const PageMove cases[] = {
        {"worn right", 0, 0, {}, PAD_RIGHT, 2, 0, {1, 0}},
        {"worn down", 0, 0, {}, PAD_DOWN, 1, 1, {}},
        {"list up from the first", 1, 1, {}, PAD_UP, 0, 0, {}},
        {"list up", 1, 2, {}, PAD_UP, 1, 1, {}},
        {"list down", 1, 1, {}, PAD_DOWN, 1, 2, {}},
        {"list down from the last", 1, 2, {}, PAD_DOWN, 2, 2, {0, 11}},
        {"list right", 1, 2, {}, PAD_RIGHT, 2, 2, {1, 0}},
        {"skills right", 2, 2, {1, 3}, PAD_RIGHT, 2, 2, {2, 3}},
        {"skills left out to the list", 2, 2, {1, 3}, PAD_LEFT, 1, 2, {}},
        {"skills up out to the worn row", 2, 0, {2, 0}, PAD_UP, 0, 0, {}},
        {"effects down into the parameters", 2, 0, {1, 10}, PAD_DOWN, 2, 0, {2, 11}},
        {"column 0 above the parameters", 2, 0, {0, 5}, PAD_RIGHT, 2, 0, {0, 5}},
        {"parameters right", 2, 0, {3, 12}, PAD_RIGHT, 2, 0, {3, 12}},
        {"parameters left", 2, 0, {0, 12}, PAD_LEFT, 2, 0, {0, 12}},
        {"parameters down", 2, 0, {1, 14}, PAD_DOWN, 2, 0, {1, 14}},
        {"parameters up out", 2, 1, {1, 11}, PAD_UP, 1, 1, {}},
        {"parameters up to the effects", 2, 0, {3, 11}, PAD_UP, 2, 0, {2, 10}},
        {"parameters up", 2, 0, {3, 13}, PAD_UP, 2, 0, {3, 12}},
    };
    for (const PageMove& c : cases) {
        SCOPED_TRACE(c.name);
        ui.windows.equipment_focus = c.focus;
        ui.list_cursor.index = c.cursor;
        ui.equipment_page.grid = c.grid;
        ui.events.clear();
        // Movement is read from the last argument, the repeating pad bits, which is why the
        // freshly pressed bits can be 0 here.
        update_equipment_page(ui, 0, c.pad);
        EXPECT_EQ(ui.windows.equipment_focus, c.to_focus);
        EXPECT_EQ(ui.list_cursor.index, c.to_cursor);
        EXPECT_EQ(ui.equipment_page.grid, c.to_grid);
        // The page counts as moved if the focus, the list index or the grid cell differs. Blocked
        // steps, such as Down on the parameters' row 14, must leave no event.
        const bool moved = c.focus != c.to_focus || c.cursor != c.to_cursor || !(c.grid == c.to_grid);
        EXPECT_EQ(ui.events.size(), moved ? 1u : 0u);
    }

    // An empty slot's worn row leads Down straight into the parameters.
    ui.inventory->equipment_rows.clear();
    ui.windows.equipment_focus = 0;
    update_equipment_page(ui, 0, PAD_DOWN);
    EXPECT_EQ(ui.windows.equipment_focus, 2);
    EXPECT_EQ(ui.equipment_page.grid, (GridCursor{0, 11}));
}

// Tabs run from 0 to 4 and wrap: the stray 7 is taken as 4, so R1 leads to 0, and L1 from there
// leads back to 4. Turning a tab also resets the focus, the list cursor, the grid cell and the
// cursor trail, since the rows they pointed at belong to the old tab.
TEST_F(EquipmentFixture, TabsAndPreviewPagesTurnOnTheShoulders) {
    ui.list_tab = 7;  // counts as 4
    on_list_row(2);
    ui.equipment_page.grid = {2, 3};
    ui.equipment_page.trail.last_row = 5;
    update_equipment_page(ui, PAD_R1, PAD_R1);
    EXPECT_EQ(ui.list_tab, 0u);
    EXPECT_EQ(ui.windows.equipment_focus, 0);
    EXPECT_EQ(ui.list_cursor, ListCursor{});
    EXPECT_EQ(ui.equipment_page.grid, GridCursor{});
    EXPECT_EQ(ui.equipment_page.trail, CursorTrail{});
    update_equipment_page(ui, PAD_L1, PAD_L1);
    EXPECT_EQ(ui.list_tab, 4u);

    ui.events.clear();
    update_equipment_page(ui, PAD_L2, PAD_L2);  // already on the first page: L2 does nothing, L1 was not pressed
    EXPECT_TRUE(ui.events.empty());
    // With both right shoulders pressed the preview page wins and R1 is not acted on in that call.
    update_equipment_page(ui, PAD_R2 | PAD_R1, PAD_R2 | PAD_R1);  // the page turns, the tab stays
    EXPECT_EQ(ui.equipment_page.preview_page, 1u);
    EXPECT_EQ(ui.list_tab, 4u);
    update_equipment_page(ui, PAD_L2, PAD_L2);
    EXPECT_EQ(ui.equipment_page.preview_page, 0u);
    // Two events since the clear: one for turning the page forward and one for turning it back.
    // The first L2 added none.
    EXPECT_EQ(ui.events.size(), 2u);
}

// The request names the piece by the inventory's stamp and its bag slot, not by its list position:
// list row 2 is sent as slot 22.
TEST_F(EquipmentFixture, CircleOnABagPieceAsksToWearIt) {
    on_list_row(2);
    update_equipment_page(ui, PAD_CIRCLE, 0);
    EXPECT_EQ(ui.request.kind, EQUIP_REQUEST_KIND);
    EXPECT_EQ(ui.request.action.form, EQUIP_REQUEST_FORM);
    EXPECT_EQ(ui.request.action.id, 0xABCDEFu);
    EXPECT_EQ(ui.request.action.bytes[0], 22);
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0].value, SOUND_DECIDE);

    // The list cursor still stands on the bag piece in both copies, so it is the focus alone that
    // keeps Circle from asking. The request and events are cleared because the copies are taken
    // after the first press filled them.
    for (const std::uint8_t focus : {EQUIPMENT_FOCUS_WORN, EQUIPMENT_FOCUS_GRID}) {
        FieldUi other = ui;
        other.request = UiRequest{};
        other.events.clear();
        other.windows.equipment_focus = focus;
        update_equipment_page(other, PAD_CIRCLE, 0);
        EXPECT_EQ(other.request.kind, UI_REQUEST_EMPTY);
        EXPECT_TRUE(other.events.empty());
    }
    // Here the focus is on the list and the row is at fault: a piece already worn is not asked for
    // again.
    FieldUi worn = ui;
    worn.request = UiRequest{};
    worn.list_cursor.index = 0;  // the worn row under the list cursor
    update_equipment_page(worn, PAD_CIRCLE, 0);
    EXPECT_EQ(worn.request.kind, UI_REQUEST_EMPTY);
}

// Runs the page through update_field_ui, which is where Triangle and Cross are handled. Cross
// closes one level at a time: first the detail view, with the page still open, and on a later
// press the page itself.
TEST_F(EquipmentFixture, TheDriverOpensAndClosesTheDetailView) {
    UiStepContext context{.catalog = &inventory_catalog()};
    on_list_row(1);
    update_field_ui(ui, FrameInput{.pressed = PAD_TRIANGLE}, context);
    ASSERT_TRUE(ui.equipment_page.detail_open);
    EXPECT_EQ(ui.personal_page, PAGE_EQUIPMENT);
    // Down reaches the detail cursor while the view is open. Blade 4 has the worn blade as
    // counterpart, so the cursor goes to (0, 1) and not to (0, 6).
    update_field_ui(ui, FrameInput{.pressed = PAD_DOWN, .repeat = PAD_DOWN}, context);
    EXPECT_EQ(ui.windows.equipment_detail_cursor, (std::array<std::int16_t, 2>{0, 1}));
    EXPECT_EQ(ui.list_cursor.index, 1u);  // the page cursor stays while the view is open
    update_field_ui(ui, FrameInput{.pressed = PAD_CROSS}, context);
    EXPECT_FALSE(ui.equipment_page.detail_open);
    EXPECT_EQ(ui.personal_page, PAGE_EQUIPMENT);

    // Nothing to view on the preview grid; Cross then closes the page with its state.
    ui.windows.equipment_focus = EQUIPMENT_FOCUS_GRID;
    ui.equipment_page.preview_page = 1;
    update_field_ui(ui, FrameInput{.pressed = PAD_TRIANGLE}, context);
    EXPECT_FALSE(ui.equipment_page.detail_open);
    update_field_ui(ui, FrameInput{.pressed = PAD_CROSS}, context);
    // 255 is the value for no page open. Closing also clears the page's own state, so the preview
    // page set to 1 above is gone the next time it opens.
    EXPECT_EQ(ui.personal_page, 255);
    EXPECT_EQ(ui.equipment_page, EquipmentPageState{});
    EXPECT_EQ(ui.windows.equipment_focus, 0);
}

TEST_F(EquipmentFixture, TheDetailViewSaysWhatItsCellHolds) {
    on_list_row(1);  // blade 4 (skill 9, Null Damage) against the worn blade 1 (skill 7, Spirit Drain)
    ui.equipment_page.detail_open = true;
    // Puts the cursor on a cell and asks for its message. An empty optional means the cell has
    // nothing to say, which differs from a message whose second part is an empty string.
    const auto at = [&](std::int16_t column, std::int16_t row) {
        ui.windows.equipment_detail_cursor = {column, row};
        return equipment_detail_message(ui);
    };
    using Text = std::optional<ListMessageText>;
    EXPECT_EQ(at(0, 0), (Text{{"Blade 04", ""}}));
    EXPECT_EQ(at(0, 3), Text{});
    EXPECT_EQ(at(1, 0), (Text{{"Skill 009", "A test row."}}));
    EXPECT_EQ(at(1, 1), Text{});
    EXPECT_EQ(at(1, 3), (Text{{"Spirit Drain", "Bonus combat effect. Drain SP from opponent."}}));  // the worn one's
    EXPECT_EQ(at(1, 4), (Text{{"Null Damage", "Bonus combat effect. Chance to null damage."}}));
    EXPECT_EQ(at(1, 5), Text{});
    // Parameter cells give a description without a heading, so the first part is nullopt.
    EXPECT_EQ(at(0, 6), (Text{{std::nullopt, "Attack power."}}));
    EXPECT_EQ(at(3, 9), (Text{{std::nullopt, "Prevents poison, paralysis, slow, physical, and element down."}}));

    // Shown alone, the worn blade lists its own skill 7 in its first skill cell and no comparison's effects.
    ui.show_equipped = 1;
    EXPECT_EQ(at(0, 0), (Text{{"Blade 01", ""}}));
    // Skill 7 is stored in the second place, after a -1, and still shows in the first cell: empty
    // places are passed over when the cells are filled.
    EXPECT_EQ(at(1, 0), (Text{{"Skill 007", "A test row."}}));
    EXPECT_EQ(at(1, 3), (Text{{"Spirit Drain", "Bonus combat effect. Drain SP from opponent."}}));
    EXPECT_EQ(at(1, 4), Text{});
}

// The result points into the inventory's own rows, so the checks compare addresses. Each page
// picks its row by different state: focus and list index here, the status cursor on the Status
// page, and tab plus list index on the Items page.
TEST_F(EquipmentFixture, TheSelectedItemRowFollowsTheOpenPage) {
    // The Equipment page: the bag piece under the list cursor, or the worn piece without the list's focus.
    on_list_row(2);
    EXPECT_EQ(selected_item_row(ui), &ui.inventory->equipment_rows[2]);
    ui.windows.equipment_focus = EQUIPMENT_FOCUS_WORN;
    EXPECT_EQ(selected_item_row(ui), &ui.inventory->equipment_rows[0]);

    // The Status page: the worn piece of the cursor's equipment row, the weapon first.
    ui.personal_page = 6;
    ui.status_cursor = {0, 0};
    EXPECT_EQ(selected_item_row(ui), &ui.inventory->equipment_rows[0]);
    ui.status_cursor = {0, 1};  // no head armour worn
    EXPECT_EQ(selected_item_row(ui), nullptr);
    ui.status_cursor = {0, 5};
    EXPECT_EQ(selected_item_row(ui), nullptr);
    ui.windows.viewing_member = true;  // the viewed member's lists, which have not come
    ui.status_cursor = {0, 0};
    EXPECT_EQ(selected_item_row(ui), nullptr);
    ui.windows.viewing_member = false;

    // The Items page: only a row that carries stats.
    ui.inventory->item_rows = {{.name = "Elixir", .kind = InventoryRowKind::Item, .quantity = 1, .id = 2,
                                .category = 10, .tab = 0}};
    ui.personal_page = PAGE_ITEMS;
    ui.list_tab = 0;
    ui.list_cursor.index = 0;
    // The Elixir is on the open tab and under the cursor, but it has no stats, so there is no
    // piece to show.
    EXPECT_EQ(selected_item_row(ui), nullptr);
    ui.list_tab = 3;  // the Equipment tab lists the bag pieces
    // The worn blade gets tab 3 as well, yet list index 0 gives equipment_rows[1]: the tab passes
    // over worn pieces, and its index does not match the inventory's.
    for (InventoryRow& row : ui.inventory->equipment_rows) row.tab = 3;
    EXPECT_EQ(selected_item_row(ui), &ui.inventory->equipment_rows[1]);
    // An index past the end of the list gives null.
    ui.list_cursor.index = 9;
    EXPECT_EQ(selected_item_row(ui), nullptr);
}

// Adds loaded window skins to the blades, for the tests that draw.
class EquipmentDraw : public EquipmentFixture {
protected:
    WindowSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui-equipment-page", support::window_skin_members());
        auto loaded = load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
        EXPECT_TRUE(loaded.has_value()) << loaded.error();
        return std::move(*loaded);
    }();

    // Each call draws into new layers, so the count is that of this draw alone. The page is a
    // separate argument from ui.personal_page, so a test for another page sets both.
    std::size_t draw_page(std::uint8_t page = PAGE_EQUIPMENT) {
        desktop::Layers layers;
        draw_personal_page(ui, skins, layers, 128, page);
        return layers.layers.size();
    }
};

TEST_F(EquipmentDraw, TheCursorNamesItsRow) {
    draw_page();
    EXPECT_EQ(ui.equipment_page.trail.last_row, ui.equipment_layout.equipped_cursor_row);
    on_list_row(2);
    draw_page();
    // Available rows are numbered from 100, so list index 1 would be 100 and index 2 is 101.
    EXPECT_EQ(ui.equipment_page.trail.last_row, 101);  // the second available row
    ui.windows.equipment_focus = EQUIPMENT_FOCUS_GRID;
    ui.equipment_page.grid = {2, 12};
    draw_page();
    // The grid cell (2, 12) becomes 200 + 2 * 10 + 12 = 232.
    EXPECT_EQ(ui.equipment_page.trail.last_row, 232);

    // An empty slot draws no cursor unless the preview grid has the focus.
    ui.inventory->equipment_rows.clear();
    // The trail still holds 232 from the last draw. It is cleared so that an unchanged trail
    // afterwards proves no cursor was drawn, although the page itself was.
    ui.equipment_page.trail = CursorTrail{};
    ui.windows.equipment_focus = EQUIPMENT_FOCUS_WORN;
    EXPECT_GT(draw_page(), 0u);
    EXPECT_EQ(ui.equipment_page.trail, CursorTrail{});
    ui.windows.equipment_focus = EQUIPMENT_FOCUS_GRID;
    draw_page();
    EXPECT_EQ(ui.equipment_page.trail.last_row, 232);
}

TEST_F(EquipmentDraw, TheDetailViewTakesThePagesPlace) {
    on_list_row(1);
    ui.equipment_page.detail_open = true;
    EXPECT_GT(draw_page(), 0u);
    EXPECT_EQ(ui.equipment_page.trail, CursorTrail{});  // the page's own cursor is not drawn
    EXPECT_EQ(ui.item_window_layout, ui.equipment_layout.detail);
    EXPECT_EQ(ui.compare_cursor_trail.last_row, 200);
    // The Items and Discard pages' Equipment tab and the Status page's weapon row show a piece too.
    for (InventoryRow& row : ui.inventory->equipment_rows) row.tab = 3;
    ui.list_tab = 3;
    ui.list_cursor.index = 0;
    for (const std::uint8_t other : {PAGE_ITEMS, PAGE_DISCARD, std::uint8_t{6}}) {
        ui.personal_page = other;
        // Cleared for each page, so the trail can differ from its default just because this page
        // drew the comparison.
        ui.compare_cursor_trail = CursorTrail{};
        draw_page(other);
        EXPECT_NE(ui.compare_cursor_trail, CursorTrail{}) << int{other};
    }
}

TEST_F(EquipmentDraw, TheHelpBoxReplacesTheListMessage) {
    desktop::Layers layers;
    // Starts as shown, so that finding it hidden afterwards proves the call changed it. The hint
    // still appears, since layers were added.
    ui.list_message.text_state = desktop::WINDOW_SHOWN;
    draw_stat_description(ui, skins, layers, PAGE_EQUIPMENT);  // the hint of the worn row
    EXPECT_EQ(ui.list_message.text_state, desktop::WINDOW_HIDDEN);
    EXPECT_GT(layers.layers.size(), 0u);

    ui.equipment_page.detail_open = true;
    on_list_row(1);
    ui.windows.equipment_detail_cursor = {1, 0};
    draw_stat_description(ui, skins, layers, PAGE_EQUIPMENT);
    // A cell with a message brings the list message back into use, and moving to an empty cell
    // hides it again. The state is worked out from the cursor on each call.
    EXPECT_NE(ui.list_message.text_state, desktop::WINDOW_HIDDEN);
    ui.windows.equipment_detail_cursor = {1, 1};  // an empty skill cell
    draw_stat_description(ui, skins, layers, PAGE_EQUIPMENT);
    EXPECT_EQ(ui.list_message.text_state, desktop::WINDOW_HIDDEN);
}

using EquipmentDrawDeathTest = EquipmentDraw;

// EXPECT_DEATH runs its statement in a child process, so the abort and whatever the draw changed
// leave this process's UI as it was.
TEST_F(EquipmentDrawDeathTest, OurOwnRowsStopOnAMissingQuantityOrPreviewPage) {
    ui.inventory->equipment_rows[2].quantity.reset();
    EXPECT_DEATH(draw_page(), "inventory equipment has a bag quantity");
    // The quantity is restored first, or the draw would stop at that check again and the preview
    // page would not be the cause.
    ui.inventory->equipment_rows[2].quantity = 1;
    ui.equipment_page.preview_page = 4;
    EXPECT_DEATH(draw_page(), "validated Lathrim equipment preview page");
}

}  // namespace
}  // namespace ostwend::fieldui
