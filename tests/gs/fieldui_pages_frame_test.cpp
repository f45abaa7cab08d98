// The personal menu's Items, Status and Equipment pages through the real headless frame: a character of the
// synthetic catalogue with worn bonuses, the Items page with the cursor on a row and its description, the Status
// page with its totals and bonus effects, and the Equipment page comparing a carried weapon with the worn one,
// then its detail view. Each frame is a valid PNG and the same when drawn again.

#include "gs/asset_services.hpp"

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/items/equipment.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/inventory_records.hpp"
#include "support/town_disc.hpp"
#include "support/window_skins.hpp"

#include "fieldui_frame_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

const std::shared_ptr<const data::Archive>& pages_archive() {
    static const auto archive = [] {
        auto members = support::window_skin_members();
        for (auto& portrait : support::portrait_members(1, 3, 2, 1)) members.push_back(std::move(portrait));
        return support::scanned_archive("gs-fieldui-pages", members);
    }();
    return archive;
}

class PagesFrame : public fixture::FieldUiFrameTest {
protected:
    PagesFrame() : FieldUiFrameTest(pages_archive()) {}

    // A character with the menu up: a full inventory, worn pieces with bonuses and a status record.
    static fieldui::FieldUi character_ui() {
        fieldui::CharacterUiRecord character;
        character.appearance = {.character_class = 1, .colour = 1, .variant = 2, .model = 3};
        character.name = "Wren";
        auto built = fieldui::build_field_ui(*pages_archive(), support::inventory_catalog(),
                                             support::synthetic_font_bundle(), support::synthetic_font_bundle(),
                                             character, 0);
        EXPECT_TRUE(built.has_value()) << built.error();
        fieldui::FieldUi ui = std::move(*built);
        auto lists = fieldui::build_inventory_rows(support::inventory_catalog(),
                                                   support::full_character_inventory(1), 1);
        EXPECT_TRUE(lists.has_value()) << lists.error();
        ui.inventory = std::move(*lists);
        ui.class_index = 1;
        ui.catalog = &support::inventory_catalog();
        for (fieldui::InventoryRow& row : ui.inventory->equipment_rows) {
            if (row.kind != fieldui::InventoryRowKind::Worn || !row.stats) continue;
            row.stats->combat_stats[0] = 30000;  // two of these saturate
            row.stats->battle_effects[row.slot % 5] = static_cast<std::int16_t>(row.slot + 1);
        }
        ui.character_status = fieldui::CharacterStatus{.parameters = {40, 30, 20, 10, 35, 25, 15, 5},
                                                       .experience = 1234,
                                                       .money = 56789,
                                                       .next_level_experience = 2000,
                                                       .further_parameters = {1, 2, 3, 4, 5, 6, 7, 8},
                                                       .level = 12};
        ui.class_names = {"Fighter", "Seeker", "Mage", "Cleric", "Ranger", "Monk"};
        ui.menu_mode = 2;
        ui.menu_alpha = {128, 128};
        ui.list_cursor_fade = 128;
        return ui;
    }
};

TEST_F(PagesFrame, ItemsAndStatusPagesOfACharacterWithWornBonuses) {
    fieldui::FieldUi ui = character_ui();
    const auto blank = frame_of(fieldui::FieldUi{});

    fieldui::FieldUi items = ui;
    items.personal_page = fieldui::PAGE_ITEMS;
    items.list_cursor.index = 2;
    const auto items_frame = frame_of(items);
    EXPECT_EQ(frame_of(items), items_frame);
    EXPECT_NE(items_frame, blank);
    expect_checked_png("gs-fieldui-pages", items_frame);

    fieldui::FieldUi status = ui;
    status.personal_page = 6;
    status.status_cursor = {1, 2};
    const auto status_frame = frame_of(status);
    EXPECT_EQ(frame_of(status), status_frame);
    EXPECT_NE(status_frame, items_frame);
    expect_checked_png("gs-fieldui-pages", status_frame);

    // An inspected member whose record has not come shows the loading note instead.
    status.windows.viewing_member = true;
    const auto loading = frame_of(status);
    EXPECT_NE(loading, status_frame);
    expect_checked_png("gs-fieldui-pages", loading);
}

TEST_F(PagesFrame, EquipmentPageComparingACarriedWeapon) {
    fieldui::FieldUi ui = character_ui();
    ui.personal_page = fieldui::PAGE_EQUIPMENT;
    ui.windows.equipment_focus = fieldui::EQUIPMENT_FOCUS_LIST;
    ui.list_cursor.index = 2;  // the second carried weapon
    ASSERT_NE(fieldui::selected_equipment_row(ui), nullptr);

    const auto page = frame_of(ui);
    EXPECT_EQ(frame_of(ui), page);
    EXPECT_NE(page, frame_of(fieldui::FieldUi{}));
    expect_checked_png("gs-fieldui-pages", page);

    fieldui::FieldUi second = ui;
    second.equipment_page.preview_page = 1;
    EXPECT_NE(frame_of(second), page);

    fieldui::FieldUi detail = ui;
    detail.equipment_page.detail_open = true;
    detail.windows.equipment_detail_cursor = {1, 3};
    const auto detail_frame = frame_of(detail);
    EXPECT_EQ(frame_of(detail), detail_frame);
    EXPECT_NE(detail_frame, page);
    expect_checked_png("gs-fieldui-pages", detail_frame);
}

}  // namespace
}  // namespace ostwend::gs
