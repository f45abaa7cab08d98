/*
 * Checks how the rows of the item and skill lists look: the name fitted to its column width, the
 * bright or dim shade, and the fade of the texts. The shade test relies on a small catalog built
 * once and on a base state in which skill 10 is usable, and each case changes that state before
 * asking for the shade. The fade test runs the per-frame tick instead.
 */
#include "fieldui/menu/list_pages.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/menu/field_ui_tick.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/action_fakes.hpp"
#include "support/catalog_builder.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace ostwend::fieldui {
namespace {

// The result fills 18 columns by what is displayed, not by bytes. Colour escapes take none, so
// "#YRare#W Herb" shows 9 columns and gets 9 spaces; "##" takes one. A two-byte character that
// starts in column 18 is kept whole, even though it ends in 19, because cutting it would leave
// half a character.
TEST(ListPages, NamesAreFittedToEighteenColumns) {
    const struct {
        const char* name;
        std::string text;
        std::string expanded;
    } cases[] = {
        {"long plain name cut", "Abcdefghijklmnopqrstuvwxyz1234", "Abcdefghijklmnopqr"},
        {"short name padded", "Herbs", "Herbs" + std::string(13, ' ')},
        {"escapes take no columns", "#YRare#W Herb", "#YRare#W Herb" + std::string(9, ' ')},
        {"a doubled mark is one column", "50## off", "50## off" + std::string(11, ' ')},
        {"the substitution in place of #0", "#0's Axe", "Wren's Axe" + std::string(8, ' ')},
        {"a trailing mark is a character", "Mark#", "Mark#" + std::string(13, ' ')},
        {"other escape letters are characters", "#Q", "#Q" + std::string(16, ' ')},
        {"a two-byte pair may end at 19", std::string(17, 'a') + "\x88\x9F" + "b", std::string(17, 'a') + "\x88\x9F"},
        {"a zero byte ends the name", std::string("Ab\0cd", 5), "Ab" + std::string(16, ' ')},
        {"half-width kana count one", "\xB1\xB2", "\xB1\xB2" + std::string(16, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expand_name_text(c.text, "Wren"), c.expanded);
    }
    // The substitution for #1 is cut too: twenty z fill all 18 columns, so the x that follow never
    // appear.
    EXPECT_EQ(expand_name_text("#1" + std::string(20, 'x'), std::string(20, 'z')), std::string(18, 'z'));
}

// Skill 10 (8 SP) and items 10:1 (skill 10) and 12:1.
const data::Catalog& shade_catalog() {
    // Built on the first call and kept for the whole run. Each FieldUi stores only a pointer to
    // it, so it must outlive them all. A catalog that fails to build throws with its error text,
    // which fails the test that asked for it.
    static const data::Catalog catalog = [] {
        std::vector<std::string> rows{support::skill_row("normal", 10).set("sp_cost", "8").text(),
                                      support::item_row(10, 1, 10).text(), support::item_row(12, 1).text(),
                                      support::item_row(12, 2).text(), support::item_row(11, 4).text()};
        auto built = data::build_catalog(support::catalog_document(rows).text());
        if (!built) throw std::runtime_error(built.error().debug_text());
        return std::move(*built);
    }();
    return catalog;
}

// Writes the SP as a 16-bit value with the low byte first, at bytes 4 and 5, and leaves the rest
// 0. An SP of 300 becomes 44 and 1, since 1 * 256 + 44 = 300.
std::array<std::uint8_t, 16> sp_status(std::int16_t sp) {
    std::array<std::uint8_t, 16> s{};
    s[4] = static_cast<std::uint8_t>(sp);
    s[5] = static_cast<std::uint8_t>(sp >> 8);
    return s;
}

// The base state is a shown menu in a dungeon of kind 3 with 8 SP and skill 10 usable. Cleave
// costs 8, so having exactly the cost is enough, and 7 is one short. The same item can differ by
// page: herb is bright under Discard and always dim under Key Items.
TEST(ListPages, RowShadesFollowFocusPageAndPlace) {
    using Set = void (*)(FieldUi&);
    // The rows are named variables because the table keeps references to them; they have to live
    // as long as the cases do.
    const InventoryRow herb = support::item_list_row(10, 1);
    const InventoryRow teleport = support::item_list_row(12, 1);
    const InventoryRow bomb = support::item_list_row(12, 2);
    const InventoryRow scroll = support::item_list_row(11, 4);
    const InventoryRow cleave = support::skill_list_row(10, 8);
    const struct {
        const char* name;
        std::uint8_t page;
        const InventoryRow& row;
        Set set;
        std::uint8_t shade;
    } cases[] = {
        {"no focus: dim", 5, herb, [](FieldUi& ui) { ui.menu_mode = 3; }, SHADE_DIM},
        {"discard: bright", 5, herb, [](FieldUi&) {}, SHADE_BRIGHT},
        {"discard: a favourite is dim", 5, herb,
         [](FieldUi& ui) { ui.inventory_preferences.marks[{10, 1}] = ItemMark::Favorite; }, SHADE_DIM},
        {"discard: junk is bright", 5, herb,
         [](FieldUi& ui) { ui.inventory_preferences.marks[{10, 1}] = ItemMark::Junk; }, SHADE_BRIGHT},
        {"key items: always dim", 4, herb, [](FieldUi& ui) { ui.in_field = 1; }, SHADE_DIM},
        {"skills: the editor brightens", 2, cleave, [](FieldUi& ui) { ui.shortcut_palette.editor_open = true; },
         SHADE_BRIGHT},
        {"skills: dim in a town", 2, cleave, [](FieldUi& ui) { ui.in_field = 0; }, SHADE_DIM},
        {"skills: usable with the SP", 2, cleave, [](FieldUi&) {}, SHADE_BRIGHT},
        {"skills: one SP short", 2, cleave, [](FieldUi& ui) { ui.player_slot->status = sp_status(7); }, SHADE_DIM},
        {"skills: no player record", 2, cleave, [](FieldUi& ui) { ui.player_slot.reset(); }, SHADE_DIM},
        {"skills: not usable now", 2, cleave,
         [](FieldUi& ui) { set_action_usable_flag(ui.action_availability, {ACTION_SKILL, 10}, 0); }, SHADE_DIM},
        {"items: usable by its skill", 3, herb, [](FieldUi&) {}, SHADE_BRIGHT},
        {"items: the editor brightens a scroll", 3, scroll,
         [](FieldUi& ui) { ui.shortcut_palette.editor_open = true; }, SHADE_BRIGHT},
        {"items: no answer in a town", 3, herb, [](FieldUi& ui) { ui.in_field = 0; }, SHADE_DIM},
        {"items: 12:2 in a field", 3, bomb, [](FieldUi&) {}, SHADE_BRIGHT},
        {"items: 12:2 in a town", 3, bomb, [](FieldUi& ui) { ui.in_field = 0; }, SHADE_DIM},
        {"items: 12:1 in a dungeon", 3, teleport, [](FieldUi&) {}, SHADE_BRIGHT},
        {"items: 12:1 in dungeon kind 8", 3, teleport, [](FieldUi& ui) { ui.dungeon_kind = 8; }, SHADE_DIM},
        {"items: 12:1 with a statue treasure", 3, teleport, [](FieldUi& ui) { ui.statue_treasure_pending = true; },
         SHADE_DIM},
        {"items: 12:1 in battle", 3, teleport, [](FieldUi& ui) { ui.windows.engaged_count = 1; }, SHADE_DIM},
        {"items: 12:1 outside a dungeon", 3, teleport, [](FieldUi& ui) { ui.in_dungeon = 0; }, SHADE_DIM},
        {"items: a scroll without an answer", 3, scroll, [](FieldUi&) {}, SHADE_DIM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui;
        ui.catalog = &shade_catalog();
        ui.menu_mode = 2;
        ui.in_field = 1;
        ui.in_dungeon = 1;
        ui.dungeon_kind = 3;
        ui.player_slot = HudMember{.name = "Wren", .status = sp_status(8)};
        // The flag is set before the case's own change, so the case that marks the skill unusable
        // has the last word.
        set_action_usable_flag(ui.action_availability, {ACTION_SKILL, 10}, 1);
        c.set(ui);
        EXPECT_EQ(list_row_shade(ui, c.page, c.row), c.shade);
    }
}

// The numbers fit a step of 24 per tick: -24 goes to 0 in one tick, and six more would make 144
// but stop at 128. The negative start keeps the texts hidden for one extra tick after a tab
// change. With no page open, 255, the value doesn't move.
TEST(ListPages, TheListTextsFadeInWhileAPageIsOpen) {
    FieldUi ui;
    ui.personal_page = 3;
    ui.list_cursor_fade = -24;  // a tab change
    tick_field_ui(ui);
    EXPECT_EQ(ui.list_cursor_fade, 0);
    for (int i = 0; i < 6; ++i) tick_field_ui(ui);
    EXPECT_EQ(ui.list_cursor_fade, 128);
    ui.personal_page = 255;
    ui.list_cursor_fade = 0;
    tick_field_ui(ui);
    EXPECT_EQ(ui.list_cursor_fade, 0);
}

}  // namespace
}  // namespace ostwend::fieldui
