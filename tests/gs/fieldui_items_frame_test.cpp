// The item windows drawn through the real headless frame: the compare window with a carried candidate beside
// the worn piece, and the discard question in the menu message window after the count was chosen. Each frame
// is a valid PNG and the same when drawn again from the same state.

#include "gs/asset_services.hpp"

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/items/equipment.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/items/item_compare.hpp"
#include "fieldui/items/item_discard.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/equipment_page.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/inventory_records.hpp"
#include "support/personal_menu.hpp"
#include "support/window_skins.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

// Draws two item windows from one character's field UI and judges them by comparing captured pixel
// buffers. character_ui builds the town UI and gives it an inventory; compare_frame and
// chain_frame each take a copy of that UI, record it into fresh layers and pass these to render.
// The archive is scanned once, on first use, and serves both the UI builder and the renderer's
// services. The discard test depends on call order: the count is accepted first, then the menu
// mode drops to 0, and only then is the question expected.
const std::shared_ptr<const data::Archive>& items_frame_archive() {
    static const auto archive = support::scanned_archive("gs-fieldui-items", support::window_skin_members());
    return archive;
}

class ItemsFrame : public fixture::GsDrawTest {
protected:
    AssetServices services{GsAssets{.base_archive = items_frame_archive()}};
    // One frame state serves all the renders of a test, so drawing the same UI twice also checks
    // that the first render leaves nothing behind that alters the second.
    GsFrameState state;

    fieldui::FieldUi character_ui() {
        auto built = fieldui::build_town_field_ui(support::game_root_menu(), *items_frame_archive(),
                                                  support::synthetic_font_bundle(), support::synthetic_font_bundle());
        // gtest's fatal assertions need a function that returns void, so this helper, which
        // returns a UI, uses EXPECT.
        EXPECT_TRUE(built.has_value()) << built.error();
        fieldui::FieldUi ui = std::move(*built);
        auto lists = fieldui::build_inventory_rows(support::inventory_catalog(), support::full_character_inventory(1), 1);
        EXPECT_TRUE(lists.has_value()) << lists.error();
        ui.inventory = std::move(*lists);
        ui.class_index = 1;
        return ui;
    }

    std::vector<std::uint8_t> render(desktop::Layers layers) {
        render_gs_frame(*renderer, state, services, desktop::finish_layers(std::move(layers)));
        return capture();
    }

    static desktop::Layers fresh_layers() {
        desktop::Layers layers;
        layers.scene_view = desktop::default_scene_view();
        return layers;
    }

    // The UI comes in by value, so whatever drawing changes in it stays in the copy and a second
    // call starts from the same state. The candidate is looked up in that copy, so the row and the
    // UI handed to the drawer belong together.
    std::vector<std::uint8_t> compare_frame(fieldui::FieldUi ui) {
        desktop::Layers layers = fresh_layers();
        const fieldui::InventoryRow* candidate = fieldui::selected_equipment_row(ui);
        fieldui::draw_item_compare_window(ui, *ui.window_skins, layers, 128, support::inventory_catalog(), candidate,
                                          fieldui::draw_compare_skills);
        return render(std::move(layers));
    }

    std::vector<std::uint8_t> chain_frame(fieldui::FieldUi ui) {
        desktop::Layers layers = fresh_layers();
        fieldui::draw_town_field_ui(ui, layers);
        return render(std::move(layers));
    }
};

TEST_F(ItemsFrame, CompareWindowWithACandidate) {
    fieldui::FieldUi ui = character_ui();
    // The window is drawn directly here and not through the menu chain, so the test supplies the
    // layout itself.
    ui.item_window_layout = {.frame_x = 24, .frame_y = 56, .frame_width = 26, .body_rows = 12,
                             .row_bar = {40, 80, 24}, .dividers = {{{40, 128, 24}, {40, 224, 24}}}, .name_x = 70,
                             .section_divider_x = 40, .section_divider_width = 12};
    ui.windows.equipment_focus = 1;  // the carried weapons of the slot list
    ui.list_cursor.index = 1;
    ui.windows.equipment_detail_cursor = {1, 4};
    const fieldui::InventoryRow* candidate = fieldui::selected_equipment_row(ui);
    ASSERT_NE(candidate, nullptr);
    // Without a worn counterpart the frame would have nothing beside the candidate, and the
    // comparison below would prove little.
    ASSERT_NE(fieldui::equipped_counterpart(ui, support::inventory_catalog(), candidate), nullptr);

    const auto blank = render(fresh_layers());
    const auto first = compare_frame(ui);
    EXPECT_EQ(first, compare_frame(ui));
    EXPECT_NE(first, blank);
    expect_checked_png("gs-fieldui-items", first);

    // Only the focus differs from ui; the list index stays at 1, so a changed picture comes from
    // the focus alone.
    fieldui::FieldUi worn = ui;
    worn.windows.equipment_focus = 0;  // the worn piece alone: no "Equipped" section
    EXPECT_NE(compare_frame(worn), first);
}

TEST_F(ItemsFrame, DiscardConfirmation) {
    fieldui::FieldUi ui = character_ui();
    ui.personal_page = fieldui::PAGE_ITEMS;
    ui.menu_mode = 2;
    fieldui::start_item_discard(ui);
    ASSERT_EQ(ui.item_discard.state, 0);
    const auto& catalog = support::inventory_catalog();
    // Each call is one step, with the same button in both pad arguments: two ups at the count,
    // then circle to accept it.
    fieldui::step_item_discard(ui, catalog, fieldui::PAD_UP, fieldui::PAD_UP);
    fieldui::step_item_discard(ui, catalog, fieldui::PAD_UP, fieldui::PAD_UP);
    fieldui::step_item_discard(ui, catalog, fieldui::PAD_CIRCLE, fieldui::PAD_CIRCLE);
    ui.menu_mode = 0;  // the menu has faded out
    // A step without buttons is enough to move on once the menu mode is 0; state 2 is the question
    // that the loop below draws.
    fieldui::step_item_discard(ui, catalog, 0, 0);
    ASSERT_EQ(ui.item_discard.state, 2);

    const auto blank = render(fresh_layers());
    std::vector<std::vector<std::uint8_t>> frames;
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        // chain_frame works on copies, so these two draws do not advance the fade in ui, however
        // often the frame is compared.
        const auto first = chain_frame(ui);
        EXPECT_EQ(first, chain_frame(ui));
        EXPECT_NE(first, blank);
        expect_checked_png("gs-fieldui-items", first);
        frames.push_back(first);
        // The question's window fades in under the chain's own steps.
        desktop::Layers scratch;
        // This draw takes ui itself, so the fade progress is kept; the scratch layers are never
        // rendered. With one draw and one step per pass, frames[0] shows the window after no
        // advances, frames[1] after one and frames[2] after two.
        fieldui::draw_town_field_ui(ui, scratch);
        fieldui::step_item_discard(ui, catalog, 0, 0);
    }
    // The first and last frames are two advances apart; neighbouring frames are not required to
    // differ.
    EXPECT_NE(frames[0], frames[2]);
}

}  // namespace
}  // namespace ostwend::gs
