/*
 * Presses pad buttons on an item page and checks the popup tools that act on the selected row: a
 * five-entry menu, a sort menu, a junk list and the hand-over to the discard dialog. The helpers
 * build on each other: tools_row fills tools_item_page, tools_open_on opens the menu there, and
 * tools_junk_list goes on from that menu to the junk list. The state they share lives in one
 * FieldUi, so a test reads cursor, marks, list position and queued sounds from it after a press.
 * The last test sends presses through the whole input step to check which stage takes them.
 */
#include "fieldui/items/inventory_tools.hpp"

#include "desktop/layers.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/inventory_marks.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/hud/hub.hpp"
#include "fieldui/items/item_discard.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::fieldui {
namespace {

using support::inventory_catalog;

// id and category must name an entry of the catalogue, because the lookup result is dereferenced
// at once. The quantity of 1 lets the row be discarded, with 1 as the highest count.
InventoryRow tools_row(std::uint16_t id, std::uint8_t category) {
    InventoryRow r = *item_display_row(inventory_catalog(), id, category);
    r.kind = InventoryRowKind::Item;
    r.quantity = 1;
    return r;
}

// The item page on tab 0 with three items of the catalogue.
FieldUi tools_item_page() {
    FieldUi ui;
    ui.personal_page = PAGE_ITEMS;
    ui.menu_mode = 2;
    InventoryLists lists;
    lists.item_rows = {tools_row(1, 10), tools_row(0, 10), tools_row(2, 12)};
    ui.inventory = lists;
    return ui;
}

// These tests send buttons in pressed and cursor moves in repeat, so one Down is press_tools(ui,
// 0, PAD_DOWN). The result tells whether the tools took the input.
bool press_tools(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat = 0) {
    return update_inventory_tools(ui, inventory_catalog(), pressed, repeat);
}

// row is an index into the rows of tools_item_page; written category:id, 0 is 10:1, 1 is 10:0 and
// 2 is 12:2. The Decide sound of the opening stays queued, so a test that checks later sounds must
// drain it first.
FieldUi tools_open_on(std::uint64_t row) {
    FieldUi ui = tools_item_page();
    ui.list_cursor.index = row;
    EXPECT_TRUE(press_tools(ui, PAD_SQUARE));
    return ui;
}

TEST(InventoryTools, OpenOnSquareOverARow) {
    FieldUi ui = tools_open_on(1);
    EXPECT_EQ(ui.inventory_tools.kind, TOOLS_ITEM_MENU);
    EXPECT_EQ(ui.inventory_tools.item_id, 0);
    EXPECT_EQ(ui.inventory_tools.category, 10);
    EXPECT_EQ(drain_ui_events(ui), (std::vector<std::uint32_t>{SOUND_DECIDE}));

    FieldUi empty = tools_item_page();
    empty.list_tab = 1;  // nothing on this tab
    // Square over an empty tab counts as taken although nothing opens, while Circle is not taken
    // as long as the tools are closed.
    EXPECT_TRUE(press_tools(empty, PAD_SQUARE));
    EXPECT_EQ(empty.inventory_tools.kind, TOOLS_CLOSED);
    EXPECT_FALSE(press_tools(empty, PAD_CIRCLE));

    FieldUi other_page = tools_open_on(0);
    // Tools left open on another page close at the next update, which does not take the press, not
    // even Square.
    other_page.personal_page = PAGE_SKILLS;
    EXPECT_FALSE(press_tools(other_page, PAD_SQUARE));
    EXPECT_EQ(other_page.inventory_tools.kind, TOOLS_CLOSED);
}

TEST(InventoryTools, MenusWrapAndCrossGoesBack) {
    FieldUi ui = tools_open_on(0);
    EXPECT_TRUE(press_tools(ui, 0, PAD_UP));
    EXPECT_EQ(ui.inventory_tools.cursor, 4u);  // from Sort to Discard
    press_tools(ui, 0, PAD_DOWN);
    EXPECT_EQ(ui.inventory_tools.cursor, 0u);
    press_tools(ui, PAD_CIRCLE);  // Sort
    EXPECT_EQ(ui.inventory_tools.kind, TOOLS_SORT_MENU);
    // The sort menu has two entries, so two Downs go from 0 to 1 and back to 0.
    press_tools(ui, 0, PAD_DOWN);
    press_tools(ui, 0, PAD_DOWN);
    EXPECT_EQ(ui.inventory_tools.cursor, 0u);  // from By Type to By Name
    // Cross goes up one level per press: from the sort menu to the item menu, then to closed.
    press_tools(ui, PAD_CROSS);
    EXPECT_EQ(ui.inventory_tools.kind, TOOLS_ITEM_MENU);
    press_tools(ui, PAD_CROSS);
    EXPECT_EQ(ui.inventory_tools.kind, TOOLS_CLOSED);
}

TEST(InventoryTools, MarksRaiseThePreferencesRevision) {
    FieldUi ui = tools_open_on(0);
    press_tools(ui, 0, PAD_DOWN);
    press_tools(ui, PAD_CIRCLE);  // Favorite (Add)
    EXPECT_EQ(ui.inventory_tools.kind, TOOLS_CLOSED);
    // preference_mark gives 0 for Favorite and 1 for Junk. Replacing one with the other below
    // raises the revision by one step, from 1 to 2, not by one for the removal and one for the new
    // mark.
    EXPECT_EQ(preference_mark(ui.inventory_preferences, 1, 10), 0);
    EXPECT_EQ(ui.inventory_preferences.revision, 1u);

    // The reopened menu starts at entry 0 again, so two Downs reach Junk at entry 2.
    press_tools(ui, PAD_SQUARE);
    press_tools(ui, 0, PAD_DOWN);
    press_tools(ui, 0, PAD_DOWN);
    press_tools(ui, PAD_CIRCLE);  // Junk replaces Favorite
    EXPECT_EQ(preference_mark(ui.inventory_preferences, 1, 10), 1);
    EXPECT_EQ(ui.inventory_preferences.revision, 2u);
}

TEST(InventoryTools, DiscardOfAFavoriteItemKeepsTheToolsOpen) {
    FieldUi ui = tools_open_on(2);
    // The mark is set after the menu has opened, so the refusal shows that it is looked up when
    // Discard is chosen. A refused discard leaves the menu and its cursor where they were.
    toggle_item_mark(ui.inventory_preferences, 2, 12, ItemMark::Favorite);
    press_tools(ui, 0, PAD_UP);
    ASSERT_EQ(ui.inventory_tools.cursor, 4u);
    EXPECT_TRUE(press_tools(ui, PAD_CIRCLE));
    EXPECT_EQ(ui.inventory_tools.kind, TOOLS_ITEM_MENU);
    EXPECT_EQ(ui.inventory_tools.cursor, 4u);
    ASSERT_TRUE(ui.notice_line.has_value());
    EXPECT_EQ(ui.notice_line->text, "Remove Favorite before discarding this item.");

    FieldUi plain = tools_open_on(2);
    plain.list_cursor.index = 0;  // the tools put it back on their item
    press_tools(plain, 0, PAD_UP);
    press_tools(plain, PAD_CIRCLE);
    EXPECT_EQ(plain.inventory_tools.kind, TOOLS_CLOSED);
    EXPECT_EQ(plain.item_discard.state, 0);
    // Row 0 holds item 1, so an id of 2 proves that the discard took the item the tools were
    // opened on and not the row the cursor had been moved to.
    EXPECT_EQ(plain.item_discard.payload.item_id, 2);
    EXPECT_EQ(plain.list_cursor.index, 2u);
}

TEST(InventoryTools, SortingSetsTheTabModeAndFollowsTheItem) {
    FieldUi ui = tools_open_on(0);  // tonic 99
    // The first Circle takes Sort at entry 0, and the sort menu then also starts at entry 0, By
    // Name.
    press_tools(ui, PAD_CIRCLE);
    press_tools(ui, PAD_CIRCLE);  // By Name
    // Names compare as text, so "Elixir 100" comes before "Elixir 98" because the character 1
    // sorts before 9. The tonic moves from index 0 to 2 and the list cursor moves with it.
    EXPECT_EQ(ui.inventory_preferences.sort_modes[0], SortMode::ByName);
    EXPECT_EQ(ui.inventory_preferences.revision, 1u);
    EXPECT_EQ(ui.inventory_tools.kind, TOOLS_CLOSED);
    // "Elixir 100", "Elixir 98", "tonic 99" by name.
    EXPECT_EQ(ui.list_cursor.index, 2u);
    EXPECT_EQ(ui.list_cursor.top, 0u);
}

TEST(InventoryTools, JunkRowsSortByLoweredNameStably) {
    FieldUi ui = tools_item_page();
    for (const auto& [category, id] : std::vector<std::pair<std::uint8_t, std::uint16_t>>{
             {11, 0}, {10, 1}, {10, 0}, {0, 0}, {1, 0}, {12, 5}}) {
        // The pairs hold the category first, but toggle_item_mark takes the id first.
        toggle_item_mark(ui.inventory_preferences, id, category, ItemMark::Junk);
    }
    // An item has one mark at a time, so Favorite takes the place of Junk and six marked items
    // leave five rows.
    toggle_item_mark(ui.inventory_preferences, 5, 12, ItemMark::Favorite);  // no longer Junk
    std::vector<std::string> names;
    std::vector<std::pair<std::uint8_t, std::uint16_t>> keys;
    for (const JunkRow& row : collect_junk_rows(ui, inventory_catalog())) {
        names.push_back(row.name);
        keys.emplace_back(row.category, row.item_id);
    }
    // By plain character codes "Blade" would come before "axe", since B is 66 and a is 97;
    // lowering both puts axe first. The two equal names come out as 10:0 then 11:0 although 11:0
    // was marked first.
    EXPECT_EQ(names, (std::vector<std::string>{"axe 00", "Blade 00", "Elixir 100", "Elixir 100", "tonic 99"}));
    EXPECT_EQ(keys[2], (std::pair<std::uint8_t, std::uint16_t>{10, 0}));  // key order between equal names
    EXPECT_EQ(keys[3], (std::pair<std::uint8_t, std::uint16_t>{11, 0}));
}

// The marked items are 13:0 up to 13:(count - 1), none of them on the item page, so the junk list
// is built from the marks and not from the carried rows. A count of 0 opens an empty list.
FieldUi tools_junk_list(std::uint16_t count) {
    FieldUi ui = tools_open_on(0);
    for (std::uint16_t id = 0; id < count; ++id) toggle_item_mark(ui.inventory_preferences, id, 13, ItemMark::Junk);
    // Two Ups wrap from entry 0 to 4 and then reach 3.
    press_tools(ui, 0, PAD_UP);
    press_tools(ui, 0, PAD_UP);  // Junk Filter
    press_tools(ui, PAD_CIRCLE);
    EXPECT_EQ(ui.inventory_tools.kind, TOOLS_JUNK_LIST);
    return ui;
}

TEST(InventoryTools, JunkListScrollsAndRemovesRows) {
    FieldUi ten = tools_junk_list(10);
    // Eight Downs reach index 8, the ninth row. A window of eight rows must then start at 1 to
    // show it. The Up that follows goes to index 7, still inside rows 1 to 8, so the scroll stays.
    for (int i = 0; i < 8; ++i) press_tools(ten, 0, PAD_DOWN);
    EXPECT_EQ(ten.inventory_tools.cursor, 8u);
    EXPECT_EQ(ten.inventory_tools.scroll, 1u);
    press_tools(ten, 0, PAD_UP);
    EXPECT_EQ(ten.inventory_tools.scroll, 1u);

    FieldUi three = tools_junk_list(3);
    press_tools(three, 0, PAD_UP);  // the last row
    ASSERT_EQ(three.inventory_tools.cursor, 2u);
    // Circle takes the mark off the row under the cursor. Two rows remain, so index 2 would be
    // past the end and the cursor drops to 1.
    press_tools(three, PAD_CIRCLE);
    EXPECT_EQ(three.inventory_tools.kind, TOOLS_JUNK_LIST);
    EXPECT_EQ(three.inventory_tools.cursor, 1u);
    EXPECT_EQ(collect_junk_rows(three, inventory_catalog()).size(), 2u);

    FieldUi empty = tools_junk_list(0);
    // Clears the sounds made on the way to the list, so the check below sees just what Circle
    // adds.
    drain_ui_events(empty);
    EXPECT_TRUE(press_tools(empty, PAD_CIRCLE));
    EXPECT_EQ(empty.inventory_tools.kind, TOOLS_JUNK_LIST);
    EXPECT_TRUE(drain_ui_events(empty).empty());
    press_tools(empty, PAD_CROSS);
    EXPECT_EQ(empty.inventory_tools.kind, TOOLS_ITEM_MENU);
    // The menu restarts at entry 0 and not at entry 3, from which the list was opened.
    EXPECT_EQ(empty.inventory_tools.cursor, 0u);
}

TEST(InventoryTools, DrawsOnlyWhileOpen) {
    WindowSkins skins;
    skins.small_font = support::synthetic_font_bundle();
    skins.name_substitution = desktop::default_name_substitution();
    FieldUi ui = tools_item_page();
    desktop::Layers closed;
    EXPECT_FALSE(draw_inventory_tools(ui, skins, closed, inventory_catalog()));
    EXPECT_TRUE(closed.layers.size() == 0);

    FieldUi list = tools_junk_list(0);
    desktop::Layers layers;
    EXPECT_TRUE(draw_inventory_tools(list, skins, layers, inventory_catalog()));
    EXPECT_GT(layers.layers.size(), 0u);  // "No junk items selected."
    FieldUi menu = tools_open_on(0);
    desktop::Layers menu_layers;
    // The item menu returns false just as closed tools do, unlike the junk list, so the cursor
    // trail is checked instead of the result.
    EXPECT_FALSE(draw_inventory_tools(menu, skins, menu_layers, inventory_catalog()));
    EXPECT_EQ(menu.inventory_tools.trail.last_row, 0);

    FieldUiDrawers drawers;
    add_inventory_tools_drawer(drawers, inventory_catalog());
    desktop::Layers hub_layers;
    // The drawer takes its skins from the FieldUi it is given and returns false until they are set
    // there.
    EXPECT_FALSE(drawers.inventory_tools(list, hub_layers));  // no window skins
    list.window_skins = skins;
    EXPECT_TRUE(drawers.inventory_tools(list, hub_layers));
}

TEST(InventoryTools, TheInputStepRunsThemAndTheDiscardFlow) {
    FieldUi ui = tools_item_page();
    ui.menu_alpha = {128, 128};
    const UiStepContext context{.catalog = &inventory_catalog()};
    // Starts on a stage other than the expected one, so the first check fails if the step never
    // writes it.
    DriverStage ended = DriverStage::PointerGate;
    update_field_ui(ui, {.held = PAD_SQUARE, .pressed = PAD_SQUARE, .repeat = PAD_SQUARE}, context, &ended);
    EXPECT_EQ(ended, DriverStage::InventoryTools);
    EXPECT_EQ(ui.inventory_tools.kind, TOOLS_ITEM_MENU);
    ui.inventory_tools.cursor = 4;
    update_field_ui(ui, {.held = PAD_CIRCLE, .pressed = PAD_CIRCLE, .repeat = PAD_CIRCLE}, context, &ended);
    ASSERT_EQ(ui.item_discard.state, 0);
    // The count dialog takes this Up before the tools or the list can see it.
    update_field_ui(ui, {.held = PAD_UP, .pressed = PAD_UP, .repeat = PAD_UP}, context, &ended);
    EXPECT_EQ(ended, DriverStage::PendingItemUse);
    EXPECT_EQ(ui.item_discard.payload.count, 1);  // a quantity of 1
    // The copy keeps the open count dialog, so Cross and Circle can both be tried from the same
    // point.
    FieldUi kept = ui;
    update_field_ui(ui, {.held = PAD_CROSS, .pressed = PAD_CROSS, .repeat = PAD_CROSS}, context, &ended);
    EXPECT_EQ(ui.item_discard.state, DISCARD_IDLE);
    EXPECT_EQ(ui.personal_page, PAGE_ITEMS);  // the Cross went to the count dialog only

    // Circle closes the menu; once it has faded out the question opens, and Circle sends the request.
    update_field_ui(kept, {.held = PAD_CIRCLE, .pressed = PAD_CIRCLE, .repeat = PAD_CIRCLE}, context, &ended);
    ASSERT_EQ(kept.item_discard.state, 1);
    // The limit of 12 steps turns a state that never ends into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 12 && kept.item_discard.state == 1; ++i) update_field_ui(kept, {}, context);
    ASSERT_EQ(kept.item_discard.state, 2);
    EXPECT_EQ(kept.menu_mode, 0);
    update_field_ui(kept, {.held = PAD_CIRCLE, .pressed = PAD_CIRCLE, .repeat = PAD_CIRCLE}, context, &ended);
    EXPECT_EQ(ended, DriverStage::PendingItemUse);
    for (int i = 0; i < 12 && kept.item_discard.state == 3; ++i) update_field_ui(kept, {}, context);
    EXPECT_EQ(kept.item_discard.state, 4);
    EXPECT_EQ(kept.request.kind, DISCARD_REQUEST_KIND);
}

}  // namespace
}  // namespace ostwend::fieldui
