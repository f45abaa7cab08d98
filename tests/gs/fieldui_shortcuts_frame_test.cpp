// The shortcut palette and the chat entry line through the real headless frame: a character holding L1 with its
// four shortcuts (a skill, items, a message) while "/p hi" stands typed in the direct input row, and the
// Shortcuts page's editor on its targeting choice. Each frame is a valid PNG and the same when drawn again.

#include "gs/asset_services.hpp"

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/chat/chat_window.hpp"
#include "fieldui/chat/text_entry.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/hud/hub.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/shortcuts.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/chat_clock.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/inventory_records.hpp"
#include "support/town_disc.hpp"
#include "support/window_skins.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

const std::shared_ptr<const data::Archive>& shortcuts_frame_archive() {
    static const auto archive = [] {
        auto members = support::window_skin_members();
        for (auto& portrait : support::portrait_members(1, 3, 2, 1)) members.push_back(std::move(portrait));
        return support::scanned_archive("gs-fieldui-shortcuts", members);
    }();
    return archive;
}

class ShortcutsFrame : public fixture::GsDrawTest {
protected:
    AssetServices services{GsAssets{.base_archive = shortcuts_frame_archive()}};
    GsFrameState state;
    support::FakeChatClock clock;

    std::vector<std::uint8_t> frame_of(fieldui::FieldUi ui) {
        ui.chat_log.clock = &clock;
        desktop::Layers layers;
        layers.scene_view = desktop::default_scene_view();
        fieldui::FieldUiDrawers drawers = fieldui::personal_menu_drawers();
        drawers.chat_log = [](fieldui::FieldUi& u, desktop::Layers& l, const fieldui::HudBounds& bounds) {
            fieldui::draw_chat_log(u, *u.window_skins, l, bounds.valid ? std::optional(bounds.box) : std::nullopt);
        };
        fieldui::draw_field_ui(ui, layers, drawers, nullptr);
        render_gs_frame(*renderer, state, services, desktop::finish_layers(std::move(layers)));
        return capture();
    }

    fieldui::FieldUi character_ui() {
        fieldui::CharacterUiRecord character;
        character.appearance = {.character_class = 1, .colour = 1, .variant = 2, .model = 3};
        character.name = "Wren";
        auto built = fieldui::build_field_ui(*shortcuts_frame_archive(), support::inventory_catalog(),
                                             support::synthetic_font_bundle(), support::synthetic_font_bundle(),
                                             character, 0);
        EXPECT_TRUE(built.has_value()) << built.error();
        fieldui::FieldUi ui = std::move(*built);
        auto lists =
            fieldui::build_inventory_rows(support::inventory_catalog(), support::full_character_inventory(1), 1);
        EXPECT_TRUE(lists.has_value()) << lists.error();
        ui.inventory = std::move(*lists);
        ui.catalog = &support::inventory_catalog();
        ui.chat_log.clock = &clock;
        const fieldui::InventoryRow& item = ui.inventory->item_rows.front();
        auto& entries = ui.shortcut_palette.entries;
        entries[0] = {.type = 3, .id = item.id, .category = item.category};
        entries[1] = {.type = 1, .text = fieldui::shortcut_text_from("Over here!")};
        if (!ui.inventory->skill_rows.empty()) entries[2] = {.type = 2, .id = ui.inventory->skill_rows.front().id};
        entries[3] = {.type = 5, .id = 999, .category = 11};
        return ui;
    }
};

TEST_F(ShortcutsFrame, PaletteAndChatEntryLine) {
    fieldui::FieldUi ui = character_ui();
    fieldui::ChatLogLayout layout = ui.chat_log.layout;
    layout.direct_input = true;
    fieldui::apply_chat_view_options(ui, layout);
    fieldui::step_shortcut_palette(ui, fieldui::PAD_L1, fieldui::PAD_SQUARE);
    ASSERT_TRUE(ui.shortcut_palette.open);
    ASSERT_TRUE(fieldui::begin_chat_entry(ui));
    fieldui::insert_text_input(ui, "/p hi");
    ASSERT_EQ(ui.chat.line, "hi");
    ui.chat.entry_fade = 128;
    ui.chat.caret_blink = 50;
    {
        desktop::Layers warm;
        fieldui::draw_chat_log(ui, *ui.window_skins, warm, std::nullopt);
    }
    clock.seconds += 1.0;
    const auto blank = frame_of(fieldui::FieldUi{});
    const auto first = frame_of(ui);
    EXPECT_EQ(frame_of(ui), first);
    EXPECT_NE(first, blank);
    expect_checked_png("gs-fieldui-shortcuts", first);

    // Let go of L1: the palette fades and then draws nothing.
    fieldui::FieldUi closed = ui;
    for (int i = 0; i < 6; ++i) fieldui::step_shortcut_palette(closed, 0, 0);
    EXPECT_FALSE(closed.shortcut_palette.closing);
    EXPECT_NE(frame_of(closed), first);
}

TEST_F(ShortcutsFrame, ShortcutsPageOnTheTargetingChoice) {
    fieldui::FieldUi ui = character_ui();
    ui.menu_mode = 2;
    ui.menu_alpha = {128, 128};
    ui.personal_page = fieldui::PAGE_SHORTCUTS;
    fieldui::open_shortcut_editor(ui);
    ui.shortcut_editor->slot = 2;
    ui.shortcut_editor->step = fieldui::SHORTCUT_STEP_TARGETING;
    ui.shortcut_editor->pending = fieldui::ShortcutEntry{.type = 2, .id = 150};
    for (int i = 0; i < 8; ++i) fieldui::step_shortcut_panels(ui);
    const auto targeting = frame_of(ui);
    EXPECT_EQ(frame_of(ui), targeting);
    expect_checked_png("gs-fieldui-shortcuts", targeting);

    ui.shortcut_editor->step = fieldui::SHORTCUT_STEP_MESSAGE;
    ui.shortcut_editor->text = "On my way";
    for (int i = 0; i < 8; ++i) fieldui::step_shortcut_panels(ui);
    const auto message = frame_of(ui);
    EXPECT_NE(message, targeting);
    expect_checked_png("gs-fieldui-shortcuts", message);
}

}  // namespace
}  // namespace ostwend::gs
