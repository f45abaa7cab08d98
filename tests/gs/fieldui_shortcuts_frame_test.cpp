// The shortcut palette and the chat entry line through the real headless frame: a character holding L1 with its
// four shortcuts (a skill, items, a message) while "/p hi" stands typed in the direct input row, and the
// Shortcuts page's editor on its targeting choice. Each frame is a valid PNG and the same when drawn again.

#include "fieldui/chat/chat_window.hpp"
#include "fieldui/chat/text_entry.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/shortcuts.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/inventory_catalog.hpp"
#include "support/inventory_records.hpp"

#include "fieldui_frame_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

// Draws the shortcut palette, the chat entry line and the shortcut editor, and compares the
// captured frames. character_ui fills the four palette entries from a built inventory, and
// frame_of renders a copy of the UI together with the chat. The first test drives the palette and
// the text entry through their own step functions, while the second opens the editor and then sets
// its fields directly to reach the wanted step.
class ShortcutsFrame : public fixture::FieldUiFrameTest {
protected:
    ShortcutsFrame() : FieldUiFrameTest(fixture::chat_frame_archive()) {}

    // Hides the fixture's own frame_of, so each frame in these tests goes through the chat drawing
    // with the personal menu's drawers.
    std::vector<std::uint8_t> frame_of(fieldui::FieldUi ui) {
        return frame_with_chat(std::move(ui), fieldui::personal_menu_drawers());
    }

    fieldui::FieldUi character_ui() {
        fieldui::FieldUi ui = wren_ui();
        auto lists =
            fieldui::build_inventory_rows(support::inventory_catalog(), support::full_character_inventory(1), 1);
        EXPECT_TRUE(lists.has_value()) << lists.error();
        ui.inventory = std::move(*lists);
        // Only the address is stored, so copies of the UI share one catalogue, which has to
        // outlive them.
        ui.catalog = &support::inventory_catalog();
        // This refers into ui.inventory, so the lists must be moved in first and hold at least one
        // item row.
        const fieldui::InventoryRow& item = ui.inventory->item_rows.front();
        auto& entries = ui.shortcut_palette.entries;
        entries[0] = {.type = 3, .id = item.id, .category = item.category};
        entries[1] = {.type = 1, .text = fieldui::shortcut_text_from("Over here!")};
        // With no skill rows, entry 2 keeps its default and the other three are still filled.
        if (!ui.inventory->skill_rows.empty()) entries[2] = {.type = 2, .id = ui.inventory->skill_rows.front().id};
        entries[3] = {.type = 5, .id = 999, .category = 11};
        return ui;
    }
};

TEST_F(ShortcutsFrame, PaletteAndChatEntryLine) {
    fieldui::FieldUi ui = character_ui();
    // Starting from the current layout keeps its other options; only direct input is switched on.
    fieldui::ChatLogLayout layout = ui.chat_log.layout;
    layout.direct_input = true;
    fieldui::apply_chat_view_options(ui, layout);
    fieldui::step_shortcut_palette(ui, fieldui::PAD_L1, fieldui::PAD_SQUARE);
    ASSERT_TRUE(ui.shortcut_palette.open);
    ASSERT_TRUE(fieldui::begin_chat_entry(ui));
    fieldui::insert_text_input(ui, "/p hi");
    // The "/p " prefix does not stay in the line: of "/p hi" only "hi" is left.
    ASSERT_EQ(ui.chat.line, "hi");
    ui.chat.entry_fade = 128;
    ui.chat.caret_blink = 50;
    {
        // Draws the log once on ui itself, into layers that are never rendered, so what this draw
        // changes in ui carries over to the frames below.
        desktop::Layers warm;
        fieldui::draw_chat_log(ui, *ui.window_skins, warm, std::nullopt);
    }
    // The clock moves once, before the frames, and the test leaves it alone between the two that
    // must match.
    clock.seconds += 1.0;
    const auto blank = frame_of(fieldui::FieldUi{});
    const auto first = frame_of(ui);
    EXPECT_EQ(frame_of(ui), first);
    EXPECT_NE(first, blank);
    expect_checked_png("gs-fieldui-shortcuts", first);

    // Let go of L1: the palette fades and then draws nothing.
    fieldui::FieldUi closed = ui;
    // Six steps with nothing held must be enough to finish the fade, since closing has to be false
    // afterwards.
    for (int i = 0; i < 6; ++i) fieldui::step_shortcut_palette(closed, 0, 0);
    EXPECT_FALSE(closed.shortcut_palette.closing);
    EXPECT_NE(frame_of(closed), first);
}

TEST_F(ShortcutsFrame, ShortcutsPageOnTheTargetingChoice) {
    fieldui::FieldUi ui = character_ui();
    ui.menu_mode = 2;
    ui.menu_alpha = {128, 128};
    ui.personal_page = fieldui::PAGE_SHORTCUTS;
    // The editor must be open before its fields are reached through shortcut_editor. The pending
    // entry has type 2, the type character_ui gives the skill entry.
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
    // The panels get the same eight steps after this change as before the first capture, so both
    // frames are taken equally long after their step was set.
    for (int i = 0; i < 8; ++i) fieldui::step_shortcut_panels(ui);
    const auto message = frame_of(ui);
    EXPECT_NE(message, targeting);
    expect_checked_png("gs-fieldui-shortcuts", message);
}

}  // namespace
}  // namespace ostwend::gs
