/*
 * Drives a FieldUi through its build from an archive and character record, its later inventory
 * loads, and a chat option change. The build tests read either the filled state or the exact error
 * text. The load tests pass Holdings through load_inventory and look at what is replaced, reset or
 * kept. Order matters there: the identity stored by one load decides whether the next one clears
 * the notification log and the preferences. A load that fails must leave the earlier state whole,
 * so that test first sets fields which a successful load would have changed.
 */
#include "fieldui/state/field_ui.hpp"

#include "fieldui/items/inventory_rows.hpp"

#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/town_disc.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

// Model 3 and variant 2 differ from the rest, so swapping them would show in the identity bytes.
// Class and colour are both 1, so a swap of those two would go unnoticed.
const protocol::Appearance LOOK{.character_class = 1, .colour = 1, .variant = 2, .model = 3};

// The window skins (less `omit_skin`) and the look's portraits (less those whose object starts with
// `omit_portrait`).
std::shared_ptr<const data::Archive> ui_archive(const std::string& dir, std::string_view omit_skin = {},
                                                std::string_view omit_portrait = {}) {
    auto members = support::window_skin_members(omit_skin);
    // The numbers repeat LOOK as class, model, variant and colour, so a change to LOOK must be
    // made here too or the portraits will no longer match the character.
    for (auto& portrait : support::portrait_members(1, 3, 2, 1)) {
        // Every string starts with an empty prefix, so without the empty() test the default call
        // would drop all the portraits.
        if (omit_portrait.empty() || !portrait.first.starts_with(omit_portrait)) members.push_back(std::move(portrait));
    }
    return support::scanned_archive(dir, members);
}

// A character that builds without error when the archive is complete. The nine tail bytes all
// differ so that a wrong order shows, and the single item 10:5 has to exist in the test catalogue;
// tests break one thing in a copy of this record.
CharacterUiRecord wren(protocol::Appearance look = LOOK) {
    CharacterUiRecord c;
    c.appearance = look;
    c.name = "Wren";
    c.record_tail = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    c.card_text = "Hello there";
    c.loadout.items.push_back({.slot = 0, .category = 10, .id = 5, .count = 3});
    return c;
}

// The 64-bit value has eight different bytes, which lets the caller check the byte order in which
// it is stored.
std::expected<FieldUi, std::string> built(const data::Archive& archive, const CharacterUiRecord& character) {
    return build_field_ui(archive, support::inventory_catalog(), support::synthetic_font_bundle(), support::synthetic_font_bundle(), character,
                          0x1122334455667788ull);
}

TEST(BuildFieldUi, FillsTheSkinsPortraitsPlayerAndInventory) {
    const auto ui = built(*ui_archive("field_ui_build"), wren());
    ASSERT_TRUE(ui.has_value()) << ui.error();
    ASSERT_TRUE(ui->window_skins.has_value());
    // The two portraits are the player's and the Card's; the error table in the next test takes
    // away one at a time.
    EXPECT_EQ(ui->window_skins->portraits.size(), 2u);
    EXPECT_TRUE(ui->window_skins->window_sheet.has_value());
    ASSERT_TRUE(ui->player_slot.has_value());
    EXPECT_EQ(ui->player_slot->name, "Wren");
    // The value 0x1122334455667788 is laid down lowest byte first, so 0x88 leads and 0x11 comes
    // eighth. The initializer leaves the other eight of the sixteen bytes at zero.
    EXPECT_EQ(ui->player_slot->status,
              (std::array<std::uint8_t, 16>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    // Class, model, variant and colour in wire order, then the record's 64-bit value and byte.
    EXPECT_EQ(ui->identity_bytes, (std::array<std::uint8_t, 13>{1, 3, 2, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(ui->card_text, "Hello there");
    EXPECT_EQ(ui->card_edit, "Hello there");
    ASSERT_TRUE(ui->inventory.has_value());
    ASSERT_EQ(ui->inventory->item_rows.size(), 1u);
    EXPECT_EQ(ui->inventory->item_rows[0].quantity, 3);
    EXPECT_EQ(ui->class_index, 1);
    EXPECT_EQ(ui->request.kind, UI_REQUEST_EMPTY);
}

TEST(BuildFieldUi, EachBrokenInputGivesItsText) {
    // Only the class is changed, and its table row uses a complete archive, so the error can come
    // from nothing but the look.
    protocol::Appearance unknown = LOOK;
    unknown.character_class = 40;
    const auto names = protocol::appearance_texture_name(LOOK, 'f');
    const auto card_names = protocol::appearance_texture_name(LOOK, 'p');
    // The table below dereferences both names to compose its texts, so the test has to stop here
    // if either is absent.
    ASSERT_TRUE(names && card_names);
    const struct {
        const char* name;
        std::shared_ptr<const data::Archive> archive;
        protocol::Appearance look;
        std::string text;
    } cases[] = {
        {"a skin missing", ui_archive("field_ui_no_icons", "TEX_xicon00"), LOOK,
         "Lathrim UI resource xwindow::TEX_xicon00 is missing or invalid"},
        {"an appearance without portraits", ui_archive("field_ui_all"), unknown,
         "invalid authenticated Lathrim portrait appearance"},
        {"the player portrait missing", ui_archive("field_ui_no_face", {}, "xf"), LOOK,
         "Lathrim player portrait " + names->first + "::" + names->second + " is missing or invalid"},
        {"the Card portrait missing", ui_archive("field_ui_no_card", {}, "xp"), LOOK,
         "Lathrim Card portrait " + card_names->first + "::" + card_names->second + " is missing or invalid"},
    };
    // The ASSERT inside the loop leaves the whole test at the first row that builds after all,
    // because reading error() from a result that holds a value is not allowed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ui = built(*c.archive, wren(c.look));
        ASSERT_FALSE(ui.has_value());
        EXPECT_EQ(ui.error(), c.text);
    }
    // The archive is complete and the look is good here, so the build gets as far as the inventory
    // and fails on item 10:900, which the catalogue lacks.
    CharacterUiRecord unknown_item = wren();
    unknown_item.loadout.items[0].id = 900;
    const auto ui = built(*ui_archive("field_ui_unknown_item"), unknown_item);
    ASSERT_FALSE(ui.has_value());
    EXPECT_EQ(ui.error(), "inventory item is missing from the Lathrim catalog");
}

// Every field another window or the hub tests starts at its rest value.
TEST(BuildFieldUi, StartsWithEveryWindowClosed) {
    const FieldUi ui;
    const struct {
        const char* field;
        // Signed 64 bits hold every rest value in one column: -1 and -2 need a sign, and
        // 0x80808080 is 2155905152, which is too large for a signed 32-bit number.
        std::int64_t value;
        std::int64_t rest;
    } fields[] = {
        {"menu_mode", ui.menu_mode, 0},
        {"menu_mode_next", ui.menu_mode_next, 2},
        {"menu_mode_extra", ui.menu_mode_extra, 1},
        {"gate_list_open", ui.gate_list_open, 0},
        {"personal_page", ui.personal_page, 255},
        {"list_page", ui.list_page, 255},
        {"overlay", ui.overlay, 255},
        {"dialog", ui.dialog, -1},
        {"confirm_dialog", ui.confirm_dialog, -1},
        {"gate_out_choice", static_cast<std::int64_t>(ui.gate_out_choice), 0},
        {"shop_caption", ui.shop_caption, 0},
        {"interaction_ready", ui.interaction_ready, 1},
        {"in_field", ui.in_field, 0},
        {"targets_ready", ui.targets_ready, 0},
        {"gate_step_pending", ui.gate_step_pending, 0},
        {"gate_value_pending", ui.gate_value_pending, 0},
        {"action kind", ui.action.kind, 2},
        {"target_label_alpha", ui.target_label_alpha, 0},
        {"target_expanded", ui.target_expanded, 0},
        {"hud_alpha", ui.hud_alpha, 128},
        {"banner_kind", ui.banner_kind, 0},
        {"banner_arg", ui.banner_arg, 0},
        {"card_notice_frames", static_cast<std::int64_t>(ui.card_notice_frames), 60},
        {"request kind", ui.request.kind, 255},
        {"cursor trail last row", ui.cursor_trails[5].last_row, -2},
        {"list cursor trail last row", ui.list_cursor_trail.last_row, -2},
        {"class_index", ui.class_index, 255},
        {"slot style colour", ui.slot_styles[2].base_colour, 0x80808080},
        {"banner active", ui.notices.banner.active, 0},
        {"receipt state", ui.notices.receipts.state, 0},
    };
    for (const auto& f : fields) EXPECT_EQ(f.value, f.rest) << f.field;
    // Each operand is tested for presence, so the expression is false only when none of the six
    // holds anything.
    EXPECT_FALSE(ui.target || ui.shortcut_label || ui.party_roster || ui.local_identity || ui.window_skins ||
                 ui.inventory);
    EXPECT_EQ(ui.hud_scales, (HudScales{0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f}));
}

// Holdings for a character whose identity is one repeated byte, with items 10:0, 10:1 and so on up
// to bag_items - 1. Tests tell characters apart by that byte. The slot is cut to 8 bits and would
// repeat from the 257th item on; the largest load here has 20. Skills, storage and equipment stay
// empty unless the test adds them.
protocol::Holdings load_holdings(std::uint8_t identity_byte, std::uint16_t bag_items) {
    protocol::Holdings h;
    h.identity.fill(identity_byte);
    h.value = 0xA1B2C3D4E5F60718u;
    for (std::uint16_t id = 0; id < bag_items; ++id) {
        h.items.push_back({.slot = static_cast<std::uint8_t>(id), .category = 10, .id = id, .count = 2});
    }
    return h;
}

TEST(LoadInventory, HoldingsBecomeTheCharactersLists) {
    protocol::Holdings h = load_holdings(7, 0);
    h.items = {{.slot = 3, .category = 11, .id = 4, .count = 9}, {.slot = 52, .category = 14, .id = 12, .count = 1},
               {.slot = 5, .category = 7, .id = 2, .count = 1}};
    h.store = {{.slot = 0, .item = {.category = 12, .entry = 6}, .count = 40}};
    h.equipment = {{.position = 4, .item = {.category = 1, .entry = 3}}, {.position = 1, .item = {.category = 7, .entry = 8}}};
    h.values = {10, 320, 11};

    // The conversion is one to one and keeps the order given: nothing is sorted or left out, an
    // equipment position becomes the slot, and worn entries get quantity 0. Filtering comes later,
    // in load_inventory, where the three skills become two rows.
    const CharacterInventory c = character_inventory(h);
    EXPECT_EQ(c.bag, (std::vector<InventoryEntry>{{.id = 4, .category = 11, .slot = 3, .quantity = 9},
                                                  {.id = 12, .category = 14, .slot = 52, .quantity = 1},
                                                  {.id = 2, .category = 7, .slot = 5, .quantity = 1}}));
    EXPECT_EQ(c.storage, (std::vector<InventoryEntry>{{.id = 6, .category = 12, .slot = 0, .quantity = 40}}));
    EXPECT_EQ(c.worn, (std::vector<InventoryEntry>{{.id = 3, .category = 1, .slot = 4, .quantity = 0},
                                                   {.id = 8, .category = 7, .slot = 1, .quantity = 0}}));
    EXPECT_EQ(c.skills, (std::vector<std::uint16_t>{10, 320, 11}));
    EXPECT_EQ(c.stamp, h.value);
    EXPECT_EQ(c.identity, h.identity);

    FieldUi ui;
    ASSERT_TRUE(load_inventory(ui, support::inventory_catalog(), h, 1).has_value());
    ASSERT_TRUE(ui.inventory.has_value());
    EXPECT_EQ(ui.inventory->stamp, h.value);
    EXPECT_EQ(ui.inventory->bag_count, 2u);  // the key item does not count
    EXPECT_EQ(ui.inventory->equipment_rows.size(), 3u);  // two worn, one carried
    EXPECT_EQ(ui.inventory->skill_rows.size(), 2u);      // the awakening skill is left out
    EXPECT_EQ(ui.class_index, 1);
}

TEST(LoadInventory, AFailedLoadChangesNothing) {
    FieldUi ui;
    // The first load gives identity 1 and class 2. The failing one below carries identity 9 and
    // class 3, so anything it wrote too early would show.
    ASSERT_TRUE(load_inventory(ui, support::inventory_catalog(), load_holdings(1, 4), 2).has_value());
    ui.personal_page = PAGE_ITEMS;
    // With four rows on a screen of eight, a successful load would pull this cursor back to index
    // 2, top 0. Finding it unchanged therefore proves that the cursor step was not reached.
    ui.list_cursor = {.index = 3, .top = 1};
    ui.notification_feed.entries.push_back({.name = "Potion", .quantity = 1});
    const InventoryLists lists = *ui.inventory;
    const NotificationLog log = ui.notification_feed;
    const InventoryPreferences preferences = ui.inventory_preferences;

    protocol::Holdings broken = load_holdings(9, 4);
    // The four bag items are good and only the storage entry 12:700 is unknown, so the load fails
    // with part of its input already acceptable. The lists must still not be replaced in part.
    broken.store.push_back({.slot = 0, .item = {.category = 12, .entry = 700}, .count = 1});
    const auto loaded = load_inventory(ui, support::inventory_catalog(), broken, 3);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "storage definition is missing from the Lathrim catalog");
    EXPECT_EQ(*ui.inventory, lists);
    EXPECT_EQ(ui.notification_feed, log);
    EXPECT_EQ(ui.inventory_preferences, preferences);
    EXPECT_EQ(ui.class_index, 2);
    EXPECT_EQ(ui.list_cursor, (ListCursor{.index = 3, .top = 1}));
}

// Ownership is decided by identity: the first load brings identity 5 against an unowned log and
// preferences of identity 3, and the second brings 5 again. The menu flag and cursor belong to the
// log and are reset with it.
TEST(LoadInventory, AnotherCharacterTakesTheLogAndPreferencesOver) {
    FieldUi ui;
    ui.notification_feed = {.entries = {{.name = "Potion", .quantity = 1}}, .revision = 4, .has_identity = false};
    ui.notification_menu_open = true;
    ui.notification_cursor = 2;
    ui.inventory_preferences.marks[{10, 1}] = ItemMark::Junk;
    ui.inventory_preferences.sort_modes[0] = SortMode::ByName;
    ui.inventory_preferences.revision = 6;
    ui.inventory_preferences.valid = true;
    ui.inventory_preferences.identity.fill(3);

    // The log has no owner yet and the preferences are another character's: both start over.
    ASSERT_TRUE(load_inventory(ui, support::inventory_catalog(), load_holdings(5, 2), 1).has_value());
    CharacterIdentity five;
    five.fill(5);
    EXPECT_TRUE(ui.notification_feed.entries.empty());
    EXPECT_TRUE(ui.notification_feed.has_identity);
    EXPECT_EQ(ui.notification_feed.identity, five);
    EXPECT_FALSE(ui.notification_menu_open);
    EXPECT_EQ(ui.notification_cursor, 0u);
    EXPECT_TRUE(ui.inventory_preferences.marks.empty());
    EXPECT_EQ(ui.inventory_preferences.sort_modes, (std::array<SortMode, 4>{}));
    EXPECT_EQ(ui.inventory_preferences.revision, 0u);
    EXPECT_TRUE(ui.inventory_preferences.valid);
    EXPECT_EQ(ui.inventory_preferences.identity, five);

    // The same character again keeps both.
    ui.notification_feed.entries.push_back({.name = "Ether", .quantity = 2});
    ui.notification_menu_open = true;
    ui.inventory_preferences.marks[{10, 1}] = ItemMark::Favorite;
    // The bag grows from two items to three while the identity stays the same, so a changed
    // inventory alone must not clear the log or the marks.
    ASSERT_TRUE(load_inventory(ui, support::inventory_catalog(), load_holdings(5, 3), 1).has_value());
    EXPECT_EQ(ui.notification_feed.entries.size(), 1u);
    EXPECT_TRUE(ui.notification_menu_open);
    EXPECT_EQ(ui.inventory_preferences.marks.size(), 1u);
}

// The list shows eight rows, so the top may be at most the row count less eight. With 10 rows a
// top of 5 becomes 2, and the index drops by the same 3, from 9 to 6. With 9 rows a top of 6
// becomes 1, and index 1 less 5 stops at 0. With 4 rows the top is already 0 and index 7 is held
// at 3.
TEST(LoadInventory, TheOpenListKeepsItsCursorOnTheNewRows) {
    const struct {
        const char* name;
        std::uint8_t page;
        std::uint64_t tab;
        ListCursor before;
        std::uint16_t items;  // Items-tab rows after the load
        ListCursor after;
        std::uint64_t tab_after;
    } cases[] = {
        {"rows to spare", PAGE_ITEMS, 0, {.index = 6, .top = 2}, 20, {.index = 6, .top = 2}, 0},
        {"the top pulled back to the last screen", PAGE_ITEMS, 0, {.index = 9, .top = 5}, 10, {.index = 6, .top = 2}, 0},
        {"the cursor held at the last row", PAGE_DISCARD, 0, {.index = 7, .top = 0}, 4, {.index = 3, .top = 0}, 0},
        {"the cursor moved with the top, not below 0", PAGE_ITEMS, 0, {.index = 1, .top = 6}, 9, {.index = 0, .top = 1}, 0},
        {"an empty page", PAGE_ITEMS, 0, {.index = 4, .top = 3}, 0, {.index = 0, .top = 0}, 0},
        {"the skills tab limited", PAGE_SKILLS, 9, {.index = 2, .top = 1}, 3, {.index = 0, .top = 0}, 4},
        {"the Equipment page starts over", PAGE_EQUIPMENT, 2, {.index = 3, .top = 2}, 10, {.index = 0, .top = 0}, 2},
        {"no page open", 255, 1, {.index = 3, .top = 2}, 10, {.index = 0, .top = 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui;
        ui.personal_page = c.page;
        ui.list_tab = c.tab;
        ui.list_cursor = c.before;
        // These fields are given values other than their rest values because a load clears them
        // whichever page is open, even in the row where the cursor itself is left alone.
        ui.list_cursor_trail.last_row = 4;
        ui.list_cursor_trail.ghosts[3].life = 9;
        ui.windows.equipment_focus = 2;
        ui.windows.equipment_from_list = 1;
        ui.windows.equipment_detail_cursor = {3, 1};
        ASSERT_TRUE(load_inventory(ui, support::inventory_catalog(), load_holdings(1, c.items), 1).has_value());
        EXPECT_EQ(ui.list_cursor, c.after);
        EXPECT_EQ(ui.list_tab, c.tab_after);
        EXPECT_EQ(ui.list_cursor_trail.last_row, CURSOR_NO_ROW);
        EXPECT_EQ(ui.list_cursor_trail.ghosts[3].life, 0);
        EXPECT_EQ(ui.windows.equipment_focus, 0);
        EXPECT_EQ(ui.windows.equipment_from_list, 0);
        EXPECT_EQ(ui.windows.equipment_detail_cursor, (std::array<std::int16_t, 2>{}));
    }
}

TEST(FieldUiChat, ViewOptionsCloseTheTextEntryOnlyWhenTheLogTurnsOff) {
    FieldUi ui;
    ui.chat.line = "typing";
    ui.chat.cancelled_line = "earlier";
    ui.chat_log.pointer_present = 1;
    // Starting from the current layout keeps every other option as it was, so the first call
    // differs in font size alone and the second only adds the switch to disabled.
    ChatLogLayout layout = ui.chat_log.layout;
    layout.font_size = 13;
    apply_chat_view_options(ui, layout);
    EXPECT_EQ(ui.chat.line, "typing");
    EXPECT_EQ(ui.chat_log.wrap_layout.font_size, 13);

    layout.enabled = false;
    apply_chat_view_options(ui, layout);
    // Both the line being typed and the cancelled one must become absent, not merely empty, since
    // they are optional and presence is what is tested here.
    EXPECT_FALSE(ui.chat.line);
    EXPECT_FALSE(ui.chat.cancelled_line);
    EXPECT_EQ(ui.chat_log.pointer_present, 0u);
    EXPECT_FALSE(ui.chat_log.layout.enabled);
}

}  // namespace
