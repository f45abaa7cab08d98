/*
 * Checks when a shortcut slot may be used and how the field screens close. For shortcuts, the
 * cases share one catalog built on first use, while each case gets its own FieldUi in which the
 * sample skill, items and message work; a case changes at most one thing and compares the answer
 * of shortcut_usable. The second test drives one FieldUi through close_open_windows and then
 * open_status_page twice, so its later steps start from the state the earlier ones left.
 */
#include "fieldui/shortcuts/shortcuts.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/core/input_driver.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/catalog_builder.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ostwend::fieldui {
namespace {

// Skill 150 (12 SP); items 10:1 (using skill 150), 10:20 (used directly), 12:0, 12:1, 12:2 and key item 14:42.
const data::Catalog& shortcut_catalog() {
    static const data::Catalog catalog = [] {
        std::vector<std::string> rows{support::skill_row("normal", 150).text(), support::item_row(10, 1, 150).text(),
                                      support::item_row(10, 20).text(),         support::item_row(12, 0).text(),
                                      support::item_row(12, 1).text(),          support::item_row(12, 2).text(),
                                      support::item_row(14, 42).text(),         support::item_row(13, 3).text()};
        auto built = data::build_catalog(support::catalog_document(rows).text());
        // A gtest ASSERT needs a function that returns void, so a failed build is reported by an
        // exception. The static then stays uninitialised, and the next call tries to build it
        // again.
        if (!built) throw std::runtime_error(built.error().debug_text());
        return std::move(*built);
    }();
    return catalog;
}

InventoryRow shortcut_item_row(std::uint8_t category, std::uint16_t id, std::uint8_t quantity = 1) {
    return {.kind = InventoryRowKind::Item, .quantity = quantity, .id = id, .category = category};
}

FieldUi shortcut_ui() {
    FieldUi ui;
    ui.in_field = 1;
    ui.area_kind = 2;
    // The fifth value is the SP: 12 is exactly the cost of skill 150, so lowering status[4] to 11
    // is enough to refuse it. The first value is the HP, and the elements not listed start at 0,
    // so no condition bit in status[8] is set.
    ui.player_slot = HudMember{.status = {50, 0, 50, 0, 12, 0, 40, 0}};
    ui.inventory.emplace();
    ui.inventory->skill_rows.push_back({.kind = InventoryRowKind::Skill, .id = 150});
    // 10:1 has to stay first: the case of the used-up item clears the quantity of item_rows[0] and
    // then tries 10:1. 14:42 and 13:3 are carried too, so their refusal does not come from a
    // missing row.
    for (const auto& [c, id] : {std::pair{10, 1}, {10, 20}, {12, 0}, {12, 1}, {12, 2}, {14, 42}, {13, 3}})
        ui.inventory->item_rows.push_back(shortcut_item_row(static_cast<std::uint8_t>(c), static_cast<std::uint16_t>(id)));
    ui.targets_ready = 1;
    ui.target_rows = {{"Ash", 0, 11, 0}};
    return ui;
}

TEST(Shortcuts, UsableByStateInventoryAndPlace) {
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
    // Conditions are bits of status[8]: 0x02 is bit 1, which stops skills but not items or
    // messages, and 0x10 is bit 4, one of the bits 3 to 5 that stop messages as well. For category
    // 12, item_blocks is indexed by the item id, so entry 1 blocks 12:1 and entry 2 blocks 12:2.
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
        FieldUi ui = shortcut_ui();
        c.change(ui);
        EXPECT_EQ(shortcut_usable(ui, shortcut_catalog(), c.entry), c.usable);
    }
}

TEST(InputDriver, ClosingKeepsTheMenuAndTheStatusPageFollowsTheList) {
    FieldUi ui = shortcut_ui();
    // None of the values set here is the one expected after closing, apart from menu_mode, which
    // has to survive.
    ui.personal_page = 3;
    ui.list_page = 5;
    ui.action = {.kind = 1};
    ui.dialog = 3;
    ui.shortcut_label = "Heal";
    ui.list_cursor = {.index = 3};
    ui.windows.menu_page = 12;
    ui.menu_mode = 2;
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
    // The close above left list_page at 255, which counts as no list, so the page opens. The view
    // takes its name and class from player and class_index, set just before.
    open_status_page(ui, 1, 1);
    EXPECT_EQ(ui.personal_page, PAGE_STATUS);
    EXPECT_EQ(ui.status_page, (StatusPageView{1, 1, "Wren", 2}));

    ui.list_page = 5;  // a list is up: the menu closes instead
    ui.menu_mode = 3;
    // The status page from the first call is still open, so this also shows that closing the menu
    // clears it.
    open_status_page(ui, 3, 0);
    EXPECT_EQ(ui.menu_mode, 0);
    EXPECT_EQ(ui.personal_page, 255);
    EXPECT_FALSE(ui.status_page);
}

}  // namespace
}  // namespace ostwend::fieldui
