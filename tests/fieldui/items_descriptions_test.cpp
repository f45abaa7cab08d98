/*
 * Checks how a pad press moves the status cursor, what text the cell under a cursor yields on the
 * status and equipment pages, and where the description box puts that text. The row helpers give
 * each row a description made of its name plus " text", so an expected string shows which row was
 * picked. The status tables build a new FieldUi for each case, so no case sees the cursor or the
 * events left by another.
 */
#include "fieldui/items/descriptions.hpp"

#include "desktop/layers.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/layer_dump.hpp"
#include "data/archive/lathrim_catalog.hpp"

#include <gtest/gtest.h>

namespace ostwend::fieldui {
namespace {

using support::inventory_catalog;

// The grid is not a plain rectangle. Down from row 10 lands in row 11 one column further right, as
// {1, 10} to {2, 11}, and Up from {2, 11} goes back the same way, while {0, 11} and {1, 11} both
// go up to {0, 4}. With two directions held only one move is made: Right wins over Up and over
// Left.
TEST(StatusCursor, MovesByTheGridTable) {
    const struct {
        GridCursor from;
        std::uint32_t pad;
        GridCursor to;
    } cases[] = {
        {{0, 4}, PAD_DOWN, {0, 11}},
        {{0, 2}, PAD_DOWN, {0, 3}},
        {{0, 0}, PAD_UP, {0, 0}},
        {{0, 2}, PAD_RIGHT, {1, 8}},
        {{0, 0}, PAD_RIGHT, {1, 8}},
        {{0, 4}, PAD_RIGHT, {1, 10}},
        {{0, 3}, PAD_LEFT, {0, 3}},
        {{0, 3}, PAD_LEFT | PAD_UP, {0, 2}},  // left is not tested here
        {{0, 3}, PAD_RIGHT | PAD_UP, {1, 9}},
        {{1, 10}, PAD_DOWN, {2, 11}},
        {{2, 10}, PAD_DOWN, {3, 11}},
        {{2, 9}, PAD_LEFT, {1, 9}},
        {{1, 9}, PAD_LEFT, {0, 3}},
        {{1, 8}, PAD_UP, {1, 7}},
        {{1, 7}, PAD_DOWN, {1, 8}},
        {{1, 5}, PAD_LEFT, {0, 0}},
        {{2, 5}, PAD_RIGHT, {2, 5}},
        {{1, 0}, PAD_UP, {1, 0}},
        {{3, 11}, PAD_UP, {2, 10}},
        {{2, 11}, PAD_UP, {1, 10}},
        {{1, 11}, PAD_UP, {0, 4}},
        {{0, 11}, PAD_UP, {0, 4}},
        {{2, 13}, PAD_UP, {2, 12}},
        {{3, 14}, PAD_DOWN, {3, 14}},
        {{3, 12}, PAD_RIGHT, {3, 12}},
        {{0, 12}, PAD_LEFT, {0, 12}},
        {{2, 12}, PAD_LEFT | PAD_RIGHT, {3, 12}},
        {{0, 7}, PAD_DOWN, {0, 7}},  // not a cell of the grid
        {{0, 7}, PAD_RIGHT, {0, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.from.column << ", " << c.from.row << ") pad " << c.pad);
        FieldUi ui;
        ui.status_cursor = c.from;
        move_status_cursor(ui, c.pad);
        EXPECT_EQ(ui.status_cursor, c.to);
        // A move queues event 17 once; a press that leaves the cursor where it was must queue
        // nothing.
        EXPECT_EQ(drain_ui_events(ui), c.from == c.to ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{17});
    }
}

InventoryRow description_row(InventoryRowKind kind, std::string name, std::uint8_t slot = 0) {
    InventoryRow r;
    r.kind = kind;
    r.name = name;
    r.description = name + " text";
    r.slot = slot;
    return r;
}

InventoryRow description_piece(InventoryRowKind kind, std::string name, std::uint8_t slot, std::array<std::int16_t, 5> effects) {
    InventoryRow r = description_row(kind, std::move(name), slot);
    r.stats = EquipmentStats{};
    // -1 marks an empty skill place, so these pieces bring no skills unless a test sets some.
    r.stats->skill_ids.fill(-1);
    r.stats->battle_effects = effects;
    return r;
}

FieldUi description_status_ui() {
    FieldUi ui;
    InventoryLists lists;
    // The blade sits in slot 4 and the helm in slot 0, yet the status grid shows them in rows 0
    // and 1, weapon first. The third piece has slot 1 but is not worn, so neither its name nor its
    // effect may appear.
    lists.equipment_rows = {description_piece(InventoryRowKind::Worn, "Blade", 4, {0, 2, 0, 0, 0}),
                            description_piece(InventoryRowKind::Worn, "Helm", 0, {0, 0, 0, 0, 1}),
                            description_piece(InventoryRowKind::BagEquipment, "Carried", 1, {0, 0, 0, 4, 0})};
    // Ten skills run over one grid column of eight rows: skill 9 falls at {2, 1}, as 8 + 1, and
    // {2, 2} would be index 10, past the end.
    for (int i = 0; i < 10; ++i) lists.skill_rows.push_back(description_row(InventoryRowKind::Skill, "Skill " + std::to_string(i)));
    ui.inventory = lists;
    return ui;
}

ItemText item_text(std::optional<std::string> title, std::optional<std::string> description) {
    return {std::move(title), std::move(description)};
}

// Battle effects are packed. The worn pieces have nonzero values at places 1 and 4, and these fill
// rows 8 and 9 of column 1 without a gap. Stat cells from row 11 on have a description but no
// title, and a negative column gives neither.
TEST(StatusDescription, NamesEveryCell) {
    const struct {
        GridCursor cell;
        ItemText want;
    } cases[] = {
        {{0, 0}, item_text("Blade", "Blade text")},
        {{0, 1}, item_text("Helm", "Helm text")},
        {{0, 2}, {}},  // nothing worn in slot 1; the carried description_piece does not count
        {{0, 5}, {}},
        {{1, 0}, item_text("Skill 0", "Skill 0 text")},
        {{2, 1}, item_text("Skill 9", "Skill 9 text")},
        {{2, 2}, {}},
        {{1, 8}, item_text("Spirit Drain", "Bonus combat effect. Drain SP from opponent.")},
        {{1, 9}, item_text("Null Damage", "Bonus combat effect. Chance to null damage.")},
        {{1, 10}, {}},  // Death Touch is only carried
        {{0, 11}, item_text(std::nullopt, "Attack power.")},
        {{1, 13}, item_text(std::nullopt, "Magic accuracy.")},
        {{3, 14}, item_text(std::nullopt, "Prevents poison, paralysis, slow, physical, and element down.")},
        {{2, 11}, item_text(std::nullopt, "Affects Earth Element attack and defense.")},
        {{-1, 3}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.cell.column << ", " << c.cell.row << ")");
        FieldUi ui = description_status_ui();
        ui.status_cursor = c.cell;
        EXPECT_EQ(status_description(ui), c.want);
    }
}

TEST(StatusDescription, ReadsTheViewedMembersInventory) {
    FieldUi ui = description_status_ui();
    // While a member is viewed only inspected_inventory counts: the player's own blade is still in
    // ui.inventory and must not show through before the other lists arrive.
    ui.windows.viewing_member = true;
    EXPECT_EQ(status_description(ui), ItemText{});  // not arrived yet
    InventoryLists other;
    other.equipment_rows = {description_piece(InventoryRowKind::Worn, "Staff", 4, {})};
    ui.inspected_inventory = other;
    EXPECT_EQ(status_description(ui), item_text("Staff", "Staff text"));
    FieldUi none;
    EXPECT_EQ(status_description(none), ItemText{});
}

TEST(EquipmentDescription, EmptyCellsGiveAnEmptyDescription) {
    FieldUi ui;
    ui.class_index = 0;
    InventoryLists lists;
    InventoryRow blade = description_piece(InventoryRowKind::Worn, "Blade", 4, {0, 0, 3, 0, 0});
    blade.category = 0;
    blade.id = 1;
    // The -1 places are passed over, so 250 stands third in the grid, at {1, 2}, right after 12
    // and 199.
    blade.stats->skill_ids = {12, 199, -1, -1, -1, -1, 250};  // 250 is not in the catalogue
    lists.equipment_rows = {blade};
    ui.inventory = lists;
    // Has a description but no title, unlike ItemText{}, which the cells {0, 3} and {-1, 12} must
    // give.
    const ItemText empty = item_text(std::nullopt, "");
    const auto skill = [](std::uint16_t id) {
        // The result is dereferenced at once, so call this only with ids the catalogue holds under
        // "normal", such as 12 and 199.
        const data::Skill* s = data::catalog_skill(inventory_catalog(), "normal", id);
        return item_text(s->english_name, s->english_description);
    };
    const struct {
        GridCursor cell;
        std::uint64_t page;
        ItemText want;
    } cases[] = {
        {{1, 0}, 0, skill(12)},
        {{1, 1}, 0, skill(199)},
        {{1, 2}, 0, empty},  // 250 is not in the catalogue
        {{1, 3}, 0, empty},
        {{2, 7}, 0, empty},  // past the page's 16
        {{1, 0}, 1, empty},
        {{1, 0}, 9, empty},
        {{1, 8}, 0, item_text("Critical Strike", "Bonus combat effect. Chance to deal 2x Damage.")},
        {{1, 9}, 0, empty},
        {{0, 3}, 0, {}},
        {{-1, 12}, 0, {}},
        {{0, 12}, 0, item_text(std::nullopt, "Defend against attacks.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.cell.column << ", " << c.cell.row << ") page " << c.page);
        EXPECT_EQ(equipment_description(ui, inventory_catalog(), c.cell, c.page), c.want);
    }
}

// The text starts at 256 - 3.5 * characters: 20 characters give 186 and 4 give 242. Counting bytes
// would take the second text as five long and start it at 238.5.
TEST(DescriptionBox, CentresTheTextOverItsCharacters) {
    WindowSkins skins;
    skins.small_font = support::synthetic_font_bundle();
    skins.name_substitution = desktop::default_name_substitution();
    const struct {
        std::string text;
        std::int32_t x;
    } cases[] = {
        {"Twenty characters!!!", 186},
        {"Caf\xC3\xA9", 242},  // four characters in five bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        desktop::Layers got;
        draw_description_box(skins, got, 100, c.text);
        // The same function draws the box on both sides, so the comparison pins the text block:
        // its x, the fixed y of 388, its colour and its depth.
        desktop::Layers want;
        draw_description_box(skins, want, 100, "");
        draw_text_block(skins, want, 100, cell_units(c.x), cell_units(388), c.text, {128, 128, 128});
        EXPECT_EQ(support::dump_layers(got), support::dump_layers(want));
    }
}

}  // namespace
}  // namespace ostwend::fieldui
