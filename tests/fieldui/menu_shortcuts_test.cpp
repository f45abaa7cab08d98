/*
 * Follows a shortcut from its stored entry to the request it ends in: whether it may be used,
 * which pad chord picks it, how the editor replaces it, and what using it does through the menu,
 * the return dialog and the field driver. The steps share one FieldUi, where a call leaves a
 * request, a sound event or a waiting list page for the next call or the test to read. A choice
 * that waits for the menu to fade takes effect only through apply_menu_choice, so the tests that
 * use the menu call it themselves. Server answers are likewise handed in by the test.
 */
#include "fieldui/menu/shortcuts.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/chat/text_entry.hpp"
#include "fieldui/core/input_driver.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/menu/list_pickers.hpp"
#include "fieldui/menu/return_dialog.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/server/server_outcomes.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/catalog_builder.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ostwend::fieldui {
namespace {

// Skill 150 (12 SP); items 10:1 (using skill 150), 10:20 (used directly), 12:0, 12:1, 12:2 and key item 14:42.
const data::Catalog& shortcut_catalog() {
    // Lives until the program ends, so a FieldUi may keep a pointer to it. Item 13:3 is in here
    // too, as the item that has no use. A failed build throws with the catalog's error text
    // instead of handing out a half-made catalog.
    static const data::Catalog catalog = [] {
        std::vector<std::string> rows{support::skill_row("normal", 150).text(), support::item_row(10, 1, 150).text(),
                                      support::item_row(10, 20).text(),         support::item_row(12, 0).text(),
                                      support::item_row(12, 1).text(),          support::item_row(12, 2).text(),
                                      support::item_row(14, 42).text(),         support::item_row(13, 3).text()};
        auto built = data::build_catalog(support::catalog_document(rows).text());
        if (!built) throw std::runtime_error(built.error().debug_text());
        return std::move(*built);
    }();
    return catalog;
}

// Quantity defaults to 1 because a row with 0 counts as used up. The row's slot keeps its default,
// so a test that follows the slot into a request sets it itself.
InventoryRow shortcut_item_row(std::uint8_t category, std::uint16_t id, std::uint8_t quantity = 1) {
    return {.kind = InventoryRowKind::Item, .quantity = quantity, .id = id, .category = category};
}

// A player for whom the ordinary skill and item entries are usable, so that a test can spoil a
// single condition and see its effect alone.
FieldUi shortcut_ui() {
    FieldUi ui;
    ui.in_field = 1;
    ui.area_kind = 2;
    // Index 0 is HP and index 4 is SP. The 12 SP are exactly the cost of skill 150, so 11 is
    // already too few.
    ui.player_slot = HudMember{.status = {50, 0, 50, 0, 12, 0, 40, 0}};
    ui.inventory.emplace();
    ui.inventory->skill_rows.push_back({.kind = InventoryRowKind::Skill, .id = 150});
    // The order matters, as tests reach rows by index: 0 is item 10:1, 3 is item 12:1 and 4 is
    // item 12:2. New rows belong at the end.
    for (const auto& [c, id] : {std::pair{10, 1}, {10, 20}, {12, 0}, {12, 1}, {12, 2}, {14, 42}, {13, 3}})
        ui.inventory->item_rows.push_back(shortcut_item_row(static_cast<std::uint8_t>(c), static_cast<std::uint16_t>(id)));
    ui.targets_ready = 1;
    // The 11 is the target's id; the driver test expects it back in the request for a skill that
    // aims by itself.
    ui.target_rows = {{"Ash", 0, 11, 0}};
    return ui;
}

TEST(Shortcuts, UsableByStateInventoryAndPlace) {
    // The type decides how the other fields are read: 1 is a message, 2 a skill, 3 and 5 are items
    // named by category and id. Type 4, used further down, is a skill whose target the player
    // selects.
    const ShortcutEntry message{.type = 1};
    const ShortcutEntry skill{.type = 2, .id = 150};
    const ShortcutEntry tonic{.type = 3, .id = 1, .category = 10};
    const ShortcutEntry direct{.type = 5, .id = 20, .category = 10};
    struct Case {
        const char* name;
        void (*change)(FieldUi&);
        ShortcutEntry entry;
        bool usable;
    };
    // Conditions sit in status[8] as bits: 0x02 is bit 1 and blocks skills alone, while 0x10 is
    // bit 4 and blocks even messages. The item_blocks entries are matched by the id within
    // category 12, so entry 1 stops 12:1 and entry 2 stops 12:2.
    const Case cases[] = {
        {"an empty slot", [](FieldUi&) {}, ShortcutEntry{}, false},
        {"a message", [](FieldUi&) {}, message, true},
        {"a skill with its SP", [](FieldUi&) {}, skill, true},
        {"a skill one SP short", [](FieldUi& ui) { ui.player_slot->status[4] = 11; }, skill, false},
        {"condition bit 1 stops skills", [](FieldUi& ui) { ui.player_slot->status[8] = 0x02; }, skill, false},
        {"condition bit 1 lets items", [](FieldUi& ui) { ui.player_slot->status[8] = 0x02; }, tonic, true},
        {"condition bit 1 lets messages", [](FieldUi& ui) { ui.player_slot->status[8] = 0x02; }, message, true},
        {"conditions 3 to 5 stop messages too", [](FieldUi& ui) { ui.player_slot->status[8] = 0x10; }, message, false},
        {"a message in a town", [](FieldUi& ui) { ui.in_field = 0; }, message, true},
        {"no skill outside a field", [](FieldUi& ui) { ui.in_field = 0; }, skill, false},
        {"a player who may not act", [](FieldUi& ui) { ui.can_act = 0; }, tonic, false},
        {"a player at 0 HP", [](FieldUi& ui) { ui.player_slot->status[0] = 0; }, tonic, false},
        {"no inventory", [](FieldUi& ui) { ui.inventory.reset(); }, tonic, false},
        {"an item used up", [](FieldUi& ui) { ui.inventory->item_rows[0].quantity = 0; }, tonic, false},
        {"an item with a target but no target at hand", [](FieldUi& ui) { ui.target_rows.clear(); }, tonic, false},
        {"a directly used item", [](FieldUi&) {}, direct, true},
        {"item 12:1 in an ordinary field", [](FieldUi&) {}, ShortcutEntry{.type = 3, .id = 1, .category = 12}, true},
        {"item 12:1 in area kind 8", [](FieldUi& ui) { ui.area_kind = 8; }, ShortcutEntry{.type = 3, .id = 1, .category = 12}, false},
        {"item 12:1 blocked", [](FieldUi& ui) { ui.item_blocks[1] = 1; }, ShortcutEntry{.type = 3, .id = 1, .category = 12}, false},
        {"item 12:2 blocked", [](FieldUi& ui) { ui.item_blocks[2] = 1; }, ShortcutEntry{.type = 3, .id = 2, .category = 12}, false},
        {"item 12:0 needs no use of its own", [](FieldUi&) {}, ShortcutEntry{.type = 3, .id = 0, .category = 12}, true},
        {"item 12:0 in a town", [](FieldUi& ui) { ui.in_field = 0; }, ShortcutEntry{.type = 3, .id = 0, .category = 12}, false},
        {"key item 42 without a use", [](FieldUi&) {}, ShortcutEntry{.type = 3, .id = 42, .category = 14}, false},
        {"an item without a use", [](FieldUi&) {}, ShortcutEntry{.type = 3, .id = 3, .category = 13}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state per case, since the change is made in place and would otherwise leak into
        // the cases after it.
        FieldUi ui = shortcut_ui();
        c.change(ui);
        EXPECT_EQ(shortcut_usable(ui, shortcut_catalog(), c.entry), c.usable);
    }
}

TEST(InputDriver, ClosingKeepsTheMenuAndTheStatusPageFollowsTheList) {
    FieldUi ui = shortcut_ui();
    ui.personal_page = 3;
    ui.list_page = 5;
    ui.action = {.kind = 1};
    ui.dialog = 3;
    ui.shortcut_label = "Heal";
    ui.list_cursor = {.index = 3};
    ui.windows.menu_page = 12;
    ui.menu_mode = 2;
    // The fields above were moved off their closed values first, so one that the call forgets
    // shows up. Closed is 255 for the two pages, -1 for the dialog and 0 for menu_page.
    close_open_windows(ui);
    EXPECT_EQ(ui.menu_mode, 2);  // the menu stays up
    EXPECT_EQ(ui.personal_page, 255);
    EXPECT_EQ(ui.list_page, 255);
    EXPECT_FALSE(ui.action.is_set());
    EXPECT_EQ(ui.dialog, -1);
    EXPECT_FALSE(ui.shortcut_label);
    EXPECT_EQ(ui.list_cursor, ListCursor{});
    EXPECT_EQ(ui.windows.menu_page, 0);

    ui.player = PlayerRecord{.name = "Wren"};
    ui.class_index = 2;
    // The view takes the name and class index from the ui at this moment, next to the two
    // arguments, which is why the player is filled in first.
    open_status_page(ui, 1, 1);
    EXPECT_EQ(ui.personal_page, PAGE_STATUS);
    EXPECT_EQ(ui.status_page, (StatusPageView{1, 1, "Wren", 2}));

    ui.list_page = 5;  // a list is up: the menu closes instead
    ui.menu_mode = 3;
    // The view left by the first call has to go as well; otherwise a closed page would still have
    // a status to show.
    open_status_page(ui, 3, 0);
    EXPECT_EQ(ui.menu_mode, 0);
    EXPECT_EQ(ui.personal_page, 255);
    EXPECT_FALSE(ui.status_page);
}


TEST(Shortcuts, ChordsSelectOneSlot) {
    // The slot is four times the group plus the face button. Groups run L1, R1, L2, R2 and faces
    // run circle, triangle, square, cross, so R1 with square is 4 + 2 = 6 and R2 with cross is 12
    // + 3 = 15. Two group buttons or two faces give no slot rather than the first match.
    const struct {
        const char* name;
        std::uint32_t held;
        std::uint32_t pressed;
        std::optional<std::uint8_t> slot;
    } cases[] = {
        {"L1 and circle", PAD_L1, PAD_CIRCLE, 0},
        {"R2 and cross", PAD_R2, PAD_CROSS, 15},
        {"R1 and square", PAD_R1, PAD_SQUARE, 6},
        {"L2 and cross", PAD_L2, PAD_CROSS, 11},
        {"L1 and R1 together", PAD_L1 | PAD_R1, PAD_CIRCLE, std::nullopt},
        {"L2 with another group button", PAD_L2 | PAD_R2, PAD_CIRCLE, std::nullopt},
        {"two faces", PAD_L1, PAD_CIRCLE | PAD_SQUARE, std::nullopt},
        {"a group button alone", PAD_L1, 0, std::nullopt},
        {"cross alone cancels", 0, PAD_CROSS, SHORTCUT_CANCEL_CHORD},
        {"circle alone", 0, PAD_CIRCLE, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shortcut_slot_chord(c.held, c.pressed), c.slot);
        // The driver's chord has no cancel: cross alone selects nothing there.
        const auto driver = shortcut_chord(c.held, c.pressed);
        EXPECT_EQ(driver, c.slot == SHORTCUT_CANCEL_CHORD ? std::nullopt : c.slot);
    }
}

TEST(Shortcuts, EntriesRoundTripTheSessionSlotAndTheirBytes) {
    // One entry per type from 0 to 5. An id above 255 is included so that a lost high byte can't
    // survive the round trip.
    const ShortcutEntry entries[] = {
        {},
        {.type = 1, .text = shortcut_text_from("Hello\tthere")},
        {.type = 2, .id = 150},
        {.type = 3, .id = 0x1234, .category = 10},
        {.type = 4, .id = 303},
        {.type = 5, .id = 42, .category = 14},
    };
    for (const ShortcutEntry& e : entries) {
        SCOPED_TRACE(static_cast<int>(e.type));
        EXPECT_EQ(shortcut_entry_from_slot(shortcut_slot_from_entry(e)), e);
    }
    EXPECT_EQ(shortcut_entry_bytes({}), (std::array<std::uint8_t, SHORTCUT_ENTRY_BYTES>{}));
    EXPECT_EQ(shortcut_entry_bytes(entries[3]), (std::array<std::uint8_t, SHORTCUT_ENTRY_BYTES>{3, 0, 0x34, 0x12, 10}));
    EXPECT_EQ(shortcut_entry_bytes(entries[4]), (std::array<std::uint8_t, SHORTCUT_ENTRY_BYTES>{4, 0, 0x2F, 0x01}));
    // The tab is dropped, not turned into a space. A message has no id, so its text starts right
    // after the type, at byte 1.
    EXPECT_EQ(protocol::shortcut_text_as_str(entries[1].text), "Hellothere");
    EXPECT_EQ(shortcut_entry_bytes(entries[1])[1], 'H');
    EXPECT_TRUE(std::holds_alternative<protocol::ShortcutEmpty>(shortcut_slot_from_entry({})));
    EXPECT_EQ(shortcut_row_text(shortcut_catalog(), {.type = 2, .id = 150}), "skill 150");
    // Skill 320 and item 10:99 are not among the catalog's rows; such an entry gives an empty text
    // and does not stop the program.
    EXPECT_EQ(shortcut_row_text(shortcut_catalog(), {.type = 4, .id = 320}), "");
    EXPECT_EQ(shortcut_row_text(shortcut_catalog(), {.type = 5, .id = 20, .category = 10}), "item 20");
    EXPECT_EQ(shortcut_row_text(shortcut_catalog(), {.type = 3, .id = 99, .category = 10}), "");
}

// The editor on the Shortcuts page with the menu shown; its panels faded in.
FieldUi editor_ui() {
    FieldUi ui = shortcut_ui();
    ui.catalog = &shortcut_catalog();
    ui.menu_mode = 2;
    ui.personal_page = PAGE_SHORTCUTS;
    open_shortcut_editor(ui);
    // The filled slots are the ones the scripts open: 0 by L1 and circle, 5 by R1 and triangle, 9
    // by L2 and triangle. Slots 2 and 15 stay empty for the scripts that pick from a list.
    ui.shortcut_palette.entries[0] = {.type = 2, .id = 150};
    ui.shortcut_palette.entries[5] = {.type = 2, .id = 150};
    ui.shortcut_palette.entries[9] = {.type = 1, .text = shortcut_text_from("Go!")};
    return ui;
}

void editor_press(FieldUi& ui, std::uint32_t held, std::uint32_t pressed) {
    // The panels need seven steps to fade in, as the fade test below shows, so eight let the press
    // meet settled panels.
    for (int i = 0; i < 8; ++i) step_shortcut_panels(ui);
    update_shortcut_editor(ui, held, pressed, pressed);
}

// A list picker waiting for the menu to fade out is carried out, and the menu is shown again.
void editor_follow_picker(FieldUi& ui) {
    // 255 means that no picker waits. A failed ASSERT leaves only this helper, so the calling test
    // would run on after it.
    ASSERT_NE(ui.list_page, 255);
    // Read the picker before list_page is reset, because the ui is the only place it can be read
    // from.
    const ListPicker picker = current_list_picker(ui);
    ui.list_page = 255;
    apply_menu_choice(ui, picker);
    ui.menu_mode = 2;
}

std::vector<std::uint8_t> kind7_bytes(const FieldUi& ui) {
    // Another kind of request gives an empty result, which can never equal what kind7 builds, so a
    // missing or wrong request fails the comparison instead of comparing leftover bytes.
    if (ui.request.kind != 7) return {};
    std::vector<std::uint8_t> out{ui.request.value};
    const auto entry = shortcut_entry_bytes(shortcut_entry_from_slot(ui.request.shortcut));
    out.insert(out.end(), entry.begin(), entry.end());
    return out;
}

std::vector<std::uint8_t> kind7(std::uint8_t slot, std::vector<std::uint8_t> head) {
    std::vector<std::uint8_t> out{slot};
    out.insert(out.end(), head.begin(), head.end());
    // Pads with zeros to the slot byte plus one full entry, so a test writes only the leading
    // bytes. An empty head therefore stands for an empty entry.
    out.resize(1 + SHORTCUT_ENTRY_BYTES, 0);
    return out;
}

// Step 0 waits for a slot chord and step 1 offers what to do with that slot; from there the editor
// goes on to the message, list or targeting step. Each block starts from its own editor_ui(), so a
// change still waiting in one script can't block the next.
TEST(ShortcutEditor, ScriptsEndInTheirSetRequest) {
    {
        SCOPED_TRACE("delete");
        FieldUi ui = editor_ui();
        editor_press(ui, PAD_L1, PAD_CIRCLE);
        EXPECT_EQ(ui.shortcut_editor->slot, 0);
        EXPECT_EQ(ui.shortcut_editor->step, 1);
        editor_press(ui, 0, PAD_DOWN);
        editor_press(ui, 0, PAD_DOWN);
        editor_press(ui, 0, PAD_CIRCLE);
        // Deleting has no request of its own: it sets slot 0 to the empty entry, so the bytes
        // after the slot are zero.
        EXPECT_EQ(kind7_bytes(ui), kind7(0, {}));
        EXPECT_TRUE(ui.windows.shortcut_change_waiting);
        EXPECT_EQ(ui.shortcut_editor->step, 0);
        editor_press(ui, PAD_R1, PAD_CIRCLE);  // a change outstanding: ignored
        EXPECT_EQ(ui.shortcut_editor->step, 0);
    }
    {
        SCOPED_TRACE("a message over a skill starts empty");
        FieldUi ui = editor_ui();
        // R1 and triangle is slot 5, which holds a skill. The text must start empty, as a skill
        // has no message to edit.
        editor_press(ui, PAD_R1, PAD_TRIANGLE);
        editor_press(ui, 0, PAD_DOWN);
        editor_press(ui, 0, PAD_CIRCLE);
        ASSERT_EQ(ui.shortcut_editor->step, SHORTCUT_STEP_MESSAGE);
        EXPECT_EQ(ui.shortcut_editor->text, "");
        insert_text_input(ui, "Hi");
        EXPECT_TRUE(submit_text_input(ui));
        // Slot 5, type 1, then the text without any gap; the rest of the entry is zero.
        EXPECT_EQ(kind7_bytes(ui), kind7(5, {1, 'H', 'i'}));
    }
    {
        SCOPED_TRACE("a message slot starts with its message; cross goes back onto Message");
        FieldUi ui = editor_ui();
        editor_press(ui, PAD_L2, PAD_TRIANGLE);
        editor_press(ui, 0, PAD_UP);  // three entries: up wraps to Delete Shortcut
        EXPECT_EQ(ui.shortcut_editor->choice_cursor, 2u);
        // From Delete Shortcut at 2 up to Message at 1. Cross later has to come back to this same
        // row, not to the top of the choices.
        editor_press(ui, 0, PAD_UP);
        editor_press(ui, 0, PAD_CIRCLE);
        EXPECT_EQ(ui.shortcut_editor->text, "Go!");
        editor_press(ui, 0, PAD_CROSS);
        EXPECT_EQ(ui.shortcut_editor->step, 1);
        EXPECT_EQ(ui.shortcut_editor->choice_cursor, 1u);
        EXPECT_EQ(ui.events.back().value, SOUND_BACK);
    }
    {
        SCOPED_TRACE("a skill from the list, selectable");
        FieldUi ui = editor_ui();
        editor_press(ui, PAD_R2, PAD_CROSS);
        EXPECT_EQ(ui.shortcut_editor->slot, 15);
        editor_press(ui, 0, PAD_CIRCLE);  // Actions
        editor_press(ui, 0, PAD_CIRCLE);  // Skills
        EXPECT_EQ(ui.shortcut_editor->step, SHORTCUT_STEP_LIST);
        editor_follow_picker(ui);
        // The Skills list takes over the page while the editor stays open behind it, which lets
        // the chosen row come back to the editor.
        EXPECT_EQ(ui.personal_page, 2);
        EXPECT_TRUE(ui.shortcut_palette.editor_open);
        ui.inventory->skill_rows[0].type_flags = 2;  // a usable skill: the second tab lists it
        ui.list_tab = 1;
        ui.list_cursor = {};
        // Choosing a row while the editor is open sends nothing. The entry is kept as pending, and
        // the editor asks for its targeting before the request is made.
        use_list_row(ui, shortcut_catalog(), 2);
        EXPECT_EQ(ui.shortcut_editor->step, SHORTCUT_STEP_TARGETING);
        EXPECT_EQ(ui.shortcut_editor->pending, (ShortcutEntry{.type = 2, .id = 150}));
        editor_follow_picker(ui);
        EXPECT_EQ(ui.personal_page, PAGE_SHORTCUTS);
        editor_press(ui, 0, PAD_DOWN);
        editor_press(ui, 0, PAD_CIRCLE);
        // The pending entry was type 2; the second targeting row turns it into type 4. The id 150
        // fits the low byte, so the byte after it is 0.
        EXPECT_EQ(kind7_bytes(ui), kind7(15, {4, 0, 150, 0}));
    }
    {
        SCOPED_TRACE("an item, back from the targeting choice to the Items list");
        FieldUi ui = editor_ui();
        editor_press(ui, PAD_L1, PAD_SQUARE);
        editor_press(ui, 0, PAD_CIRCLE);
        editor_press(ui, 0, PAD_DOWN);
        editor_press(ui, 0, PAD_CIRCLE);  // Items
        editor_follow_picker(ui);
        EXPECT_EQ(ui.personal_page, 3);
        // Puts the editor by hand where a pick from the Items list would leave it: an entry
        // pending and the targeting step reached.
        ui.shortcut_editor->pending = ShortcutEntry{.type = 3, .id = 20, .category = 10};
        ui.shortcut_editor->step = SHORTCUT_STEP_TARGETING;
        ui.personal_page = PAGE_SHORTCUTS;
        editor_press(ui, 0, PAD_CROSS);
        EXPECT_EQ(ui.shortcut_editor->step, SHORTCUT_STEP_LIST);
        EXPECT_FALSE(ui.shortcut_editor->pending);
        // The way back leads to list 3, the page that the Items choice opened above. The pending
        // entry is dropped first, so a new pick starts clean.
        EXPECT_EQ(current_list_picker(ui).list, 3);
    }
    {
        SCOPED_TRACE("cross alone closes the page");
        FieldUi ui = editor_ui();
        editor_press(ui, 0, PAD_CROSS);
        EXPECT_EQ(ui.events.back().value, SOUND_BACK);
        // Cross only asks for the close. The menu goes into its fade, and the editor is gone once
        // the picker has been carried out.
        EXPECT_EQ(ui.list_page, PICKER_CLOSE);
        EXPECT_EQ(ui.menu_mode, 3);
        editor_follow_picker(ui);
        EXPECT_FALSE(ui.shortcut_editor);
    }
}

// Two states the editor must never be in: targeting with no pending entry, and a slot beyond 15.
// The second stops with no button pressed, so the slot is checked on a plain update as well. A
// death test runs its call in a child process, so the ui here is unchanged between the two.
TEST(ShortcutEditor, ATargetingChoiceWithoutAnEntryStops) {
    FieldUi ui = editor_ui();
    ui.shortcut_editor->step = SHORTCUT_STEP_TARGETING;
    for (int i = 0; i < 8; ++i) step_shortcut_panels(ui);
    EXPECT_DEATH(update_shortcut_editor(ui, 0, PAD_CIRCLE, 0), "selected shortcut row");
    ui.shortcut_editor->slot = 16;
    EXPECT_DEATH(update_shortcut_editor(ui, 0, 0, 0), "shortcut editor slot index below 16");
}

std::vector<std::uint32_t> shortcut_sounds(FieldUi& ui) { return drain_ui_events(ui); }

TEST(Shortcuts, UsingASlot) {
    {
        SCOPED_TRACE("a message goes out as request 8");
        FieldUi ui = shortcut_ui();
        ui.shortcut_palette.entries[3] = {.type = 1, .text = shortcut_text_from("Hi")};
        use_shortcut_slot(ui, shortcut_catalog(), 3);
        EXPECT_EQ(ui.request.kind, 8);
        EXPECT_EQ(ui.request.value, 3);
        ui.windows.action_busy = true;
        // The first request is cleared so that the second use meets only the busy flag, not a
        // request still waiting to go out.
        ui.request.kind = UI_REQUEST_EMPTY;
        use_shortcut_slot(ui, shortcut_catalog(), 3);
        EXPECT_EQ(shortcut_sounds(ui), std::vector<std::uint32_t>{SOUND_REFUSED});
    }
    {
        SCOPED_TRACE("an accepted skill becomes the action and sounds no refusal");
        FieldUi ui = shortcut_ui();
        // Type 4 lets the player choose the target, so the skill becomes the current action
        // instead of a request. Type 2 with the same id is sent at once in the driver test.
        ui.shortcut_palette.entries[1] = {.type = 4, .id = 150};
        use_shortcut_slot(ui, shortcut_catalog(), 1);
        EXPECT_EQ(ui.list_page, 1);  // the skill waits for the menu to fade out
        EXPECT_EQ(ui.menu_mode, 3);
        apply_menu_choice(ui, current_list_picker(ui));
        EXPECT_EQ(ui.action, (ActionSelection{.kind = 1, .shortcut_value = 150}));
        EXPECT_EQ(ui.shortcut_label, "skill 150");
        EXPECT_EQ(ui.shortcut_suspended, 1);
        EXPECT_TRUE(shortcut_sounds(ui).empty());
    }
    {
        SCOPED_TRACE("in a town an item of category 10 is refused with reason 2");
        FieldUi ui = shortcut_ui();
        ui.in_field = 0;
        ui.shortcut_palette.entries[2] = {.type = 3, .id = 1, .category = 10};
        // Outside a field only messages pass the rules, so the use is refused before any row is looked at.
        use_shortcut_slot(ui, shortcut_catalog(), 2);
        EXPECT_EQ(shortcut_sounds(ui), std::vector<std::uint32_t>{SOUND_REFUSED});
        // Called directly, the row skips the check that stopped the slot above, and its own
        // refusal appears: overlay 0 carrying reason 2.
        use_shortcut_row(ui, shortcut_catalog(), shortcut_item_row(10, 1));
        EXPECT_EQ(ui.overlay, 0);
        EXPECT_EQ(ui.overlay_arg, 2);
        EXPECT_EQ(ui.menu_mode, 3);
        FieldUi other = shortcut_ui();
        other.in_field = 0;
        use_shortcut_row(other, shortcut_catalog(), shortcut_item_row(13, 3));
        EXPECT_EQ(other.overlay, 255);  // other categories stop silently
        EXPECT_FALSE(other.action.is_set());
    }
    {
        SCOPED_TRACE("item 12:2 goes out at once as item action 10");
        FieldUi ui = shortcut_ui();
        // Row 4 is item 12:2. The stamp and the slot get values of their own, 77 and 9, so the
        // request shows where each went: the stamp into the id, the slot into the first byte.
        ui.inventory->stamp = 77;
        ui.inventory->item_rows[4].slot = 9;
        use_shortcut_row(ui, shortcut_catalog(), ui.inventory->item_rows[4]);
        ASSERT_EQ(ui.request.kind, 32);
        EXPECT_EQ(ui.request.action.form, 10);
        EXPECT_EQ(ui.request.action.id, 77u);
        EXPECT_EQ(ui.request.action.bytes[0], 9);
        EXPECT_TRUE(ui.windows.action_busy);
    }
    FieldUi ui = shortcut_ui();
    // Slots run from 0 to 15; a larger index is a caller's mistake and stops the program, unlike
    // an unusable entry, which is refused with a sound.
    EXPECT_DEATH(use_shortcut_slot(ui, shortcut_catalog(), 16), "shortcut slot index below 16");
}

// Steps the dialog until it stops fading; the sounds of the steps.
std::vector<std::uint32_t> answer_return(FieldUi& ui, std::vector<std::uint32_t> presses) {
    // One step per press, then eight idle ones to let the fade finish. The dialog takes a press on
    // its first step, so no idle steps are needed in front.
    for (int i = 0; i < 8; ++i) presses.push_back(0);
    for (const std::uint32_t p : presses) step_return_dialog(ui, p, p);
    return drain_ui_events(ui);
}

TEST(Shortcuts, Item121AsksToReturnToTheField) {
    const ShortcutEntry orb{.type = 3, .id = 1, .category = 12};
    {
        SCOPED_TRACE("Yes sends the saved item action and waits for the answer");
        FieldUi ui = shortcut_ui();
        ui.inventory->stamp = 91;
        ui.inventory->item_rows[3].slot = 6;
        ui.shortcut_palette.entries[2] = orb;
        // Row 3 is item 12:1. Using it only opens the dialog; the item action is kept there, and
        // the request stays empty until Yes is chosen.
        use_shortcut_slot(ui, shortcut_catalog(), 2);
        ASSERT_TRUE(ui.windows.return_dialog.has_value());
        EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
        EXPECT_TRUE(shortcut_sounds(ui).empty());
        EXPECT_EQ(ui.windows.menu_message.lines[0], message_bytes("Return to the field."));
        EXPECT_EQ(answer_return(ui, {PAD_CIRCLE}), std::vector<std::uint32_t>{SOUND_DECIDE});
        ASSERT_EQ(ui.request.kind, 32);
        EXPECT_EQ(ui.request.action.form, 10);
        EXPECT_EQ(ui.request.action.id, 91u);
        EXPECT_EQ(ui.request.action.bytes[0], 6);
        ASSERT_TRUE(ui.windows.return_dialog.has_value());
        // The idle steps in answer_return do not end the wait. The dialog stays until the server's
        // outcome has been applied and one more step has run.
        EXPECT_EQ(ui.windows.return_dialog->state, ReturnDialogState::Waiting);
        apply_server_outcome(ui, protocol::ServerOutcome{.kind = 3});
        step_return_dialog(ui, 0, 0);
        EXPECT_FALSE(ui.windows.return_dialog.has_value());
    }
    const struct {
        const char* name;
        void (*change)(FieldUi&);
        std::vector<std::uint32_t> presses;
        // This works only while no refusal reason is itself 0 or 255, as those two values mark the
        // cases without a refusal.
        std::uint8_t refusal;  // 0: sent; 255: the item page again
    } cases[] = {
        {"Yes in a dungeon", [](FieldUi&) {}, {PAD_CIRCLE}, 0},
        {"Yes outside a field", [](FieldUi& ui) { ui.in_field = 0; }, {PAD_CIRCLE}, RETURN_REFUSED_NOT_IN_DUNGEON},
        {"Yes without an area", [](FieldUi& ui) { ui.area_kind.reset(); }, {PAD_CIRCLE}, RETURN_REFUSED_NOT_IN_DUNGEON},
        {"Yes in dungeon kind 9", [](FieldUi& ui) { ui.area_kind = 9; }, {PAD_CIRCLE}, RETURN_REFUSED_DUNGEON_KIND},
        {"Yes with a statue's treasure", [](FieldUi& ui) { ui.statue_treasure_pending = true; }, {PAD_CIRCLE},
         RETURN_REFUSED_TREASURE},
        {"Yes in a battle", [](FieldUi& ui) { ui.windows.engaged_count = 2; }, {PAD_CIRCLE}, RETURN_REFUSED_BATTLE},
        {"No", [](FieldUi&) {}, {PAD_DOWN, PAD_CIRCLE}, 255},
        {"down and up again is Yes", [](FieldUi&) {}, {PAD_DOWN, PAD_UP, PAD_CIRCLE}, 0},
        {"cross", [](FieldUi&) {}, {PAD_CROSS}, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = shortcut_ui();
        c.change(ui);
        // Opened directly, because outside a field the shortcut would be refused before the dialog
        // could appear, and the dialog's own refusals would go untested.
        open_return_dialog(ui, protocol::ItemUseRequest{.form = 10, .id = 5});
        answer_return(ui, c.presses);
        if (c.refusal == 0) {
            EXPECT_EQ(ui.request.kind, 32);
            continue;
        }
        EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
        EXPECT_FALSE(ui.windows.return_dialog.has_value());
        if (c.refusal == 255) {
            // Declining leads back to the item page through a waiting picker and shows no overlay;
            // 255 is the overlay's empty value. A refused Yes closes the dialog too, but shows
            // overlay 0 with the reason.
            EXPECT_EQ(current_list_picker(ui), (ListPicker{.kind = PICKER_OPEN_PAGE, .list = 5}));
            EXPECT_EQ(ui.overlay, 255);
        } else {
            EXPECT_EQ(ui.overlay, 0);
            EXPECT_EQ(ui.overlay_arg, c.refusal);
        }
    }
}

TEST(Shortcuts, ClosingTheMenuSoundsOnlyAfterARefusal) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        FieldUi ui = shortcut_ui();
        ui.menu_mode = 2;
        ui.personal_page = 3;
        close_personal_menu(ui, refused);
        EXPECT_EQ(ui.menu_mode, 0);
        EXPECT_EQ(ui.personal_page, 255);
        EXPECT_EQ(shortcut_sounds(ui), refused ? std::vector<std::uint32_t>{SOUND_REFUSED} : std::vector<std::uint32_t>{});
    }
    // A skill refused while another action waits closes the menu with the refusal's cue.
    FieldUi ui = shortcut_ui();
    ui.action = {.kind = 0};
    // 1 SP against a cost of 12. The refusal must also clear the action that was waiting, as the
    // last check shows.
    ui.player_slot->status[4] = 1;
    use_shortcut_row(ui, shortcut_catalog(), ui.inventory->skill_rows[0]);
    EXPECT_EQ(shortcut_sounds(ui), std::vector<std::uint32_t>{SOUND_REFUSED});
    EXPECT_FALSE(ui.action.is_set());
}

TEST(Shortcuts, PaletteTexts) {
    FieldUi ui = shortcut_ui();
    ui.catalog = &shortcut_catalog();
    // Quantities are added up over the rows of the same item: one from shortcut_ui() and these two
    // give 3x.
    ui.inventory->item_rows.push_back(shortcut_item_row(10, 20));
    ui.inventory->item_rows.push_back(shortcut_item_row(10, 20));
    const auto text = [&](const ShortcutEntry& e) { return shortcut_palette_text(ui, e); };
    EXPECT_EQ(text({.type = 5, .id = 20, .category = 10}).text, "3x item 20");
    EXPECT_TRUE(text({.type = 5, .id = 20, .category = 10}).usable);
    EXPECT_EQ(text({.type = 2, .id = 150}).text, "SP12: skill 150");
    EXPECT_TRUE(text({.type = 2, .id = 150}).usable);
    ui.player_slot->status[4] = 11;
    EXPECT_FALSE(text({.type = 2, .id = 150}).usable);
    // Without an inventory the count is 0 and the entry can't be used, yet the name still appears,
    // since it comes from the catalog.
    ui.inventory.reset();
    EXPECT_EQ(text({.type = 3, .id = 1, .category = 10}).text, "0x item 1");
    EXPECT_FALSE(text({.type = 3, .id = 1, .category = 10}).usable);
    const std::string twenty(20, 'm');
    EXPECT_EQ(text({.type = 1, .text = shortcut_text_from(twenty)}).text, twenty);
    ui.inventory.emplace();
    ui.inventory->item_rows.push_back(shortcut_item_row(10, 1, 99));
    // "99x item 1" is 10 characters; a long message is cut past 24.
    EXPECT_EQ(text({.type = 3, .id = 1, .category = 10}).text, "99x item 1");
}

TEST(Shortcuts, PanelsFadeByTheEditStep) {
    FieldUi ui = shortcut_ui();
    ui.menu_mode = 2;
    ui.personal_page = PAGE_SHORTCUTS;
    open_shortcut_editor(ui);
    step_shortcut_panels(ui);
    // A reference into the editor, so the checks below see the values after each later step. It is
    // valid only while the editor stays open.
    const auto& panels = ui.shortcut_editor->panels;
    // The fade states seen here: 3 is coming in, 2 fully shown, 1 going out and 0 hidden. One step
    // in, the group panel is at alpha 24; seven steps bring it to 2.
    EXPECT_EQ(panels[SHORTCUT_GROUP_PANEL].fade, 3);
    EXPECT_EQ(panels[SHORTCUT_GROUP_PANEL].alpha, 24);
    EXPECT_EQ(panels[SHORTCUT_CHOICE_PANEL].fade, 0);
    for (int i = 0; i < 6; ++i) step_shortcut_panels(ui);
    EXPECT_EQ(panels[SHORTCUT_GROUP_PANEL].fade, 2);
    // Writing a message needs no slot groups, so that panel starts to leave on the next step,
    // while the help panel stays fully shown.
    ui.shortcut_editor->step = SHORTCUT_STEP_MESSAGE;
    step_shortcut_panels(ui);
    EXPECT_EQ(panels[SHORTCUT_GROUP_PANEL].fade, 1);
    EXPECT_EQ(panels[SHORTCUT_GROUP_PANEL].alpha, 100);
    EXPECT_EQ(panels[SHORTCUT_HELP_PANEL].fade, 2);
}


TEST(Shortcuts, TheDriverUsesAChordWithTheMenuHidden) {
    FieldUi ui = shortcut_ui();
    ui.shortcut_palette.entries[4] = {.type = 1, .text = shortcut_text_from("Hi")};
    const UiStepContext context{.catalog = &shortcut_catalog()};
    DriverStage ended{};
    // Holding the group button alone shows the palette on that group's page and uses nothing. The
    // face button then arrives in a second step, where pressed holds only the new button and held
    // has both.
    const UiStepResult shown =
        update_field_ui(ui, {.held = PAD_R1, .pressed = PAD_R1, .repeat = PAD_R1}, context, &ended);
    EXPECT_TRUE(ui.shortcut_palette.open);
    EXPECT_EQ(ui.shortcut_palette.page, 1);
    EXPECT_FALSE(shown.menu_closed);
    const UiStepResult used =
        update_field_ui(ui, {.held = PAD_R1 | PAD_CIRCLE, .pressed = PAD_CIRCLE, .repeat = PAD_CIRCLE}, context, &ended);
    // The stage that ended the step is reported, which proves that the chord was taken here and
    // not by a later part of the driver.
    EXPECT_EQ(ended, DriverStage::ShortcutChords);
    EXPECT_EQ(ui.request.kind, 8);
    EXPECT_EQ(ui.request.value, 4);
    EXPECT_TRUE(used.menu_closed);
    EXPECT_EQ(ui.shortcut_palette.press_counts[0], 4);

    // A skill that aims at once goes at the first target, the menu staying hidden and no refusal sounding.
    FieldUi aimed = shortcut_ui();
    // L2 and circle is slot 8. Type 2 needs no choice from the player, so the request goes
    // straight to the first target row, id 11.
    aimed.shortcut_palette.entries[8] = {.type = 2, .id = 150};
    update_field_ui(aimed, {.held = PAD_L2, .pressed = PAD_L2, .repeat = PAD_L2}, context, &ended);
    const UiStepResult sent =
        update_field_ui(aimed, {.held = PAD_L2 | PAD_CIRCLE, .pressed = PAD_CIRCLE, .repeat = PAD_CIRCLE}, context, &ended);
    EXPECT_EQ(aimed.request.kind, 33);
    EXPECT_EQ(aimed.request.target_action.target_id, 11);
    EXPECT_EQ(aimed.menu_mode, 0);
    EXPECT_TRUE(sent.pad_taken);  // the action waits for its outcome
    for (const std::uint32_t sound : drain_ui_events(aimed)) EXPECT_NE(sound, SOUND_REFUSED);

    // An empty slot passes the step on; the menu open keeps the chords away.
    ui.request = UiRequest{};
    update_field_ui(ui, {.held = PAD_R1 | PAD_SQUARE, .pressed = PAD_SQUARE, .repeat = PAD_SQUARE}, context, &ended);
    EXPECT_NE(ended, DriverStage::ShortcutChords);
    // The same chord sent a message while the menu was hidden; with the menu shown it must leave
    // the request empty.
    ui.menu_mode = 2;
    update_field_ui(ui, {.held = PAD_R1 | PAD_CIRCLE, .pressed = PAD_CIRCLE, .repeat = PAD_CIRCLE}, context, &ended);
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
}

}  // namespace
}  // namespace ostwend::fieldui
