#include "fieldui/state/field_ui.hpp"

#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/town_disc.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

const protocol::Appearance LOOK{.character_class = 1, .colour = 1, .variant = 2, .model = 3};

// The window skins (less `omit_skin`) and the look's portraits (less those whose object starts with
// `omit_portrait`).
std::shared_ptr<const data::Archive> ui_archive(const std::string& dir, std::string_view omit_skin = {},
                                                std::string_view omit_portrait = {}) {
    auto members = support::window_skin_members(omit_skin);
    for (auto& portrait : support::portrait_members(1, 3, 2, 1)) {
        if (omit_portrait.empty() || !portrait.first.starts_with(omit_portrait)) members.push_back(std::move(portrait));
    }
    return support::scanned_archive(dir, members);
}

CharacterUiRecord wren(protocol::Appearance look = LOOK) {
    CharacterUiRecord c;
    c.appearance = look;
    c.name = "Wren";
    c.record_tail = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    c.card_text = "Hello there";
    c.loadout.items.push_back({.slot = 0, .category = 10, .id = 5, .count = 3});
    return c;
}

std::expected<FieldUi, std::string> built(const data::Archive& archive, const CharacterUiRecord& character) {
    return build_field_ui(archive, support::synthetic_font_bundle(), support::synthetic_font_bundle(), character,
                          0x1122334455667788ull);
}

TEST(BuildFieldUi, FillsTheSkinsPortraitsPlayerAndInventory) {
    const auto ui = built(*ui_archive("field_ui_build"), wren());
    ASSERT_TRUE(ui.has_value()) << ui.error();
    ASSERT_TRUE(ui->window_skins.has_value());
    EXPECT_EQ(ui->window_skins->portraits.size(), 2u);
    EXPECT_TRUE(ui->window_skins->window_sheet.has_value());
    ASSERT_TRUE(ui->player_slot.has_value());
    EXPECT_EQ(ui->player_slot->name, "Wren");
    EXPECT_EQ(ui->player_slot->status,
              (std::array<std::uint8_t, 16>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    // Class, model, variant and colour in wire order, then the record's 64-bit value and byte.
    EXPECT_EQ(ui->identity_bytes, (std::array<std::uint8_t, 13>{1, 3, 2, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(ui->card_text, "Hello there");
    EXPECT_EQ(ui->card_edit, "Hello there");
    ASSERT_EQ(ui->inventory.items.size(), 1u);
    EXPECT_EQ(ui->inventory.class_index, 1);
    EXPECT_EQ(ui->request.kind, UI_REQUEST_EMPTY);
}

TEST(BuildFieldUi, EachBrokenInputGivesItsText) {
    protocol::Appearance unknown = LOOK;
    unknown.character_class = 40;
    const auto names = protocol::appearance_texture_name(LOOK, 'f');
    const auto card_names = protocol::appearance_texture_name(LOOK, 'p');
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ui = built(*c.archive, wren(c.look));
        ASSERT_FALSE(ui.has_value());
        EXPECT_EQ(ui.error(), c.text);
    }
}

// Every field another window or the hub tests starts at its rest value.
TEST(BuildFieldUi, StartsWithEveryWindowClosed) {
    const FieldUi ui;
    const struct {
        const char* field;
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
        {"slot style colour", ui.slot_styles[2].colours[7], 0x80},
        {"banner active", ui.notices.banner.active, 0},
        {"receipt state", ui.notices.receipts.state, 0},
    };
    for (const auto& f : fields) EXPECT_EQ(f.value, f.rest) << f.field;
    EXPECT_FALSE(ui.target || ui.shortcut_label || ui.party_roster || ui.local_identity || ui.window_skins);
    EXPECT_EQ(ui.hud_scales, (HudScales{0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f}));
}

TEST(FieldUiChat, ViewOptionsCloseTheTextEntryOnlyWhenTheLogTurnsOff) {
    FieldUi ui;
    ui.chat.line = "typing";
    ui.chat.cancelled_line = "earlier";
    ui.chat_log.pointer_present = 1;
    ChatLogLayout layout = ui.chat_log.layout;
    layout.font_size = 13;
    apply_chat_view_options(ui, layout);
    EXPECT_EQ(ui.chat.line, "typing");
    EXPECT_EQ(ui.chat_log.wrap_layout.font_size, 13);

    layout.enabled = false;
    apply_chat_view_options(ui, layout);
    EXPECT_FALSE(ui.chat.line);
    EXPECT_FALSE(ui.chat.cancelled_line);
    EXPECT_EQ(ui.chat_log.pointer_present, 0u);
    EXPECT_FALSE(ui.chat_log.layout.enabled);
}

}  // namespace
