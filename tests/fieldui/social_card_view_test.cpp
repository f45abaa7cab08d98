/*
 * Checks the texts, places and colours of the member card in its two forms: the panel for the
 * player selected in a social list, and the editor for the user's own card. The layout tests build
 * view data from a FieldUi with card_panel_texts or card_editor_view and compare it without
 * drawing; only the portrait test goes through draw_card_panel and reads a text dump of the
 * layers. step_card_editor moves the animation counters that the editor view reads, and
 * submit_card_edit ends the edit by leaving a request in the UI state.
 */
#include "fieldui/social/card_view.hpp"

#include "desktop/layers.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/social/member_addresses.hpp"
#include "protocol/identity/member_code.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/layer_dump.hpp"
#include "support/personal_menu.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

const std::array<std::string, 6>& class_names() {
    static const auto names = support::synthetic_class_names();
    return names;
}

const WindowSkins& card_skins() {
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_card_view", support::window_skin_members());
        return *load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
    }();
    return skins;
}

protocol::MemberCode code_of(std::string_view text) { return *protocol::parse_member_code(text); }

MemberAddress carded(std::string name, std::uint8_t n, std::uint8_t online, std::string_view about) {
    return support::carded_address(std::move(name), n, online, 0, about);
}

TEST(CardPanel, TheSelectedAddressAsItsTextsStand) {
    FieldUi ui = support::menu_field_ui();
    ui.class_names = class_names();
    ui.member_addresses = {carded("Ivy", 3, 0, "Twenty-five characters!!")};
    ui.windows.social_list.kind = SocialListKind::MemberAddresses;
    const auto texts = card_panel_texts(ui);
    ASSERT_TRUE(texts);
    const std::string code = protocol::format_member_code(code_of("0123-4567-8"));
    // A value starts one 7-pixel cell after its label: "Level:" has 6 characters, so 230 + 7 * 7 =
    // 279, and "Treasures:" has 10, so 230 + 11 * 7 = 307. The description breaks after 20
    // characters, even inside a word, and its lines are 16 pixels apart instead of 17.
    const std::vector<CardText> expected{
        {230, 200, "Offline", CARD_GREY},
        {230, 217, "ShortID:", CARD_WHITE},
        {293, 217, code, CARD_YELLOW},
        {230, 234, "Level:", CARD_WHITE},
        {279, 234, "-3", CARD_WHITE},
        {230, 251, "Class:", CARD_WHITE},
        {279, 251, "Mystic", CARD_WHITE},  // class 3
        {230, 268, "Treasures:", CARD_WHITE},
        {307, 268, "12", CARD_WHITE},
        {230, 285, "About me:", CARD_LABEL_BLUE},
        {230, 319, "Twenty-five characte", CARD_WHITE},
        {230, 335, "rs!!", CARD_WHITE},
    };
    EXPECT_EQ(*texts, expected);
}

TEST(CardPanel, ShownOnlyWithASelectedPlayer) {
    FieldUi ui = support::menu_field_ui();
    ui.member_addresses = {carded("Ivy", 1, 1, "")};
    // Player 9 is not in the book; the party request carries a card of its own, so the panel can
    // still be shown.
    PlayerCard asking{.name = "Req", .player_id = support::player_id(9)};
    ui.social.party_requests = {asking};
    const struct {
        SocialListKind list;
        std::uint64_t cursor;
        bool shown;
    } cases[] = {
        {SocialListKind::MemberAddresses, 0, true}, {SocialListKind::MemberActions, 0, false},
        {SocialListKind::PartyRequests, 0, true},   {SocialListKind::PartyRequests, 1, false},
        {SocialListKind::CardRequests, 0, false},   {SocialListKind::SendCard, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.list) << " row " << c.cursor);
        // A fresh SocialList names no member, which is why MemberActions shows nothing here; the
        // check after the loop names player 1 and gets the panel.
        ui.windows.social_list = SocialList{.kind = c.list};
        ui.social_cursor = c.cursor;
        EXPECT_EQ(card_panel_texts(ui).has_value(), c.shown);
    }
    ui.windows.social_list = SocialList{.kind = SocialListKind::MemberActions, .member = support::player_id(1)};
    const auto texts = card_panel_texts(ui);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->front(), (CardText{230, 200, "Online", CARD_GREEN}));
    EXPECT_EQ(texts->back(), (CardText{230, 285, "About me:", CARD_LABEL_BLUE}));  // no description lines
}

TEST(CardPanel, APartyRequestOutsideTheBookDrawsWithoutAPortrait) {
    FieldUi ui = support::menu_field_ui();
    WindowSkins skins = card_skins();
    // The window sheet serves as the picture, since only the key matters. It belongs to player 1,
    // so the request from player 9 finds no portrait.
    skins.member_portraits[support::player_id(1)] = *skins.window_sheet;
    ui.member_addresses = {carded("Ivy", 1, 1, "")};
    ui.social.party_requests = {PlayerCard{.name = "Req", .player_id = support::player_id(9)}};
    const auto dump_of = [&](SocialListKind list) {
        ui.windows.social_list = SocialList{.kind = list};
        desktop::Layers layers;
        draw_card_panel(ui, skins, layers, 128, 128);
        return support::dump_layers(layers);
    };
    const auto has_portrait = [](const std::vector<std::string>& lines) {
        // The portrait is the one 96 x 96 cell at (220, 96).
        return std::ranges::any_of(lines, [](const std::string& l) {
            // Opposite corners of the cell: 220 + 96 = 316 and 96 + 96 = 192. The space after each
            // pair ends the number, so 192 can't match the start of a longer one.
            return l.find("(220,96 ") != std::string::npos && l.find("(316,192 ") != std::string::npos;
        });
    };
    EXPECT_TRUE(has_portrait(dump_of(SocialListKind::MemberAddresses)));
    EXPECT_FALSE(has_portrait(dump_of(SocialListKind::PartyRequests)));
    // Without this, a missing portrait could also mean that nothing was drawn.
    EXPECT_FALSE(dump_of(SocialListKind::PartyRequests).empty());
}

TEST(CardEditor, CaretPlacesAndTheTownsMissingOwnCard) {
    // With n > 0 characters the caret is at x = 109 + 7 * (column of the last character, 1 to 20)
    // and y = 180 + 16 * ((n - 1) / 20). So 20 characters keep it at the end of the first line,
    // 109 + 140 = 249, and the 21st moves it to 116, 196.
    const struct {
        std::size_t length;
        std::int32_t x;
        std::int32_t y;
    } cases[] = {{0, 109, 180}, {1, 116, 180}, {20, 249, 180}, {21, 116, 196}, {40, 249, 196}, {60, 249, 212}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        FieldUi ui;
        ui.card_edit = std::string(c.length, 'a');
        ui.chat.caret_blink = 30;
        const CardEditorView view = card_editor_view(ui, 128);
        EXPECT_TRUE(view.caret_shown);
        EXPECT_EQ(view.caret_x, c.x);
        EXPECT_EQ(view.caret_y, c.y);
        // Two labels plus one text for each started line of 20: 21 characters give 2 + 40 / 20 =
        // 4.
        EXPECT_EQ(view.texts.size(), 2 + (c.length + 19) / 20);
    }
    FieldUi town;  // no own Card data: the labels only, an empty plate
    // One below the 30 used above: the caret shows at 30 and no longer at 29.
    town.chat.caret_blink = 29;
    const CardEditorView view = card_editor_view(town, 128);
    EXPECT_FALSE(view.caret_shown);
    EXPECT_EQ(view.name_plate_cells, 0);
    EXPECT_EQ(view.texts, (std::vector<CardText>{{135, 124, "Class:", CARD_LABEL_BLUE},
                                                {114, 164, "About me:", CARD_LABEL_BLUE}}));
}

TEST(CardEditor, TheOwnCardWithClassCodeAndName) {
    FieldUi ui;
    ui.class_names = class_names();
    ui.class_index = 5;
    ui.own_member_code = code_of("0123-4567-8");
    ui.player = PlayerRecord{.name = "Rowan"};
    ui.card_edit = "Hi";
    const CardEditorView view = card_editor_view(ui, 128);
    EXPECT_EQ(view.name_plate_cells, 3);
    // The order counts too: two labels come first, then the class, the code with its label, the
    // name and the description.
    const std::vector<CardText> expected{
        {135, 124, "Class:", CARD_LABEL_BLUE},
        {114, 164, "About me:", CARD_LABEL_BLUE},
        {184, 124, "Bard", CARD_WHITE},
        {114, 148, "Code:", CARD_LABEL_BLUE},
        {156, 148, protocol::format_member_code(*ui.own_member_code), CARD_YELLOW},
        {48, 97, "Rowan", CARD_WHITE},
        {114, 180, "Hi", CARD_WHITE},
    };
    EXPECT_EQ(view.texts, expected);
}

TEST(CardEditor, FramePulseAndCaretBlink) {
    FieldUi ui;
    ui.chat.caret_blink = 2;
    std::vector<std::int32_t> pulse;
    // The limit of 100 steps ends the loop even if the pulse never reaches 47.
    for (int i = 0; i < 100 && (pulse.empty() || pulse.back() != 47); ++i) {
        step_card_editor(ui);
        pulse.push_back(ui.card_pulse);
    }
    EXPECT_EQ(pulse.front(), 96);
    // 49 is the distance from 96 down to 47; ceil(49 / 16) is 4, and half of that is the step of
    // 2.
    EXPECT_EQ(pulse[1], 94);  // 96 - ceil(49 / 16) / 2
    EXPECT_EQ(pulse.back(), 47);
    EXPECT_TRUE(std::ranges::is_sorted(pulse, std::greater<>{}));
    step_card_editor(ui);
    EXPECT_EQ(ui.card_pulse, 96);  // and again
    ui.chat.caret_blink = 1;
    step_card_editor(ui);
    EXPECT_EQ(ui.chat.caret_blink, 60);  // never 0
    ui.card_pulse = 100;
    EXPECT_EQ(card_editor_view(ui, 64).frame_alpha, 64);  // the lower of the two
}

TEST(CardEditor, EnterSendsTheDescriptionAndClosesTheList) {
    FieldUi ui;
    ui.windows.social_list.kind = SocialListKind::EditCard;
    ui.social_cursor = 3;
    ui.request.kind = 9;  // replaced
    ui.card_edit = "About";
    // One call does it all: the edit becomes card_text, the request slot is overwritten even when
    // taken, and the list closes with its cursor back on row 0.
    submit_card_edit(ui);
    EXPECT_EQ(ui.card_text, "About");
    EXPECT_EQ(ui.request.kind, 10);
    EXPECT_EQ(protocol::card_description_as_str(ui.request.card), "About");
    EXPECT_EQ(ui.request.card.length(), 5);
    EXPECT_FALSE(ui.windows.social_list.is_open());
    EXPECT_EQ(ui.social_cursor, 0u);
    EXPECT_EQ(drain_ui_events(ui), std::vector<std::uint32_t>{SOUND_CURSOR});
}

TEST(CardEditorDeathTest, OurOwnBrokenBuffersStop) {
    FieldUi ui;
    // One byte over the limit of 60, which is three full lines of 20.
    ui.card_edit = std::string(61, 'a');
    EXPECT_DEATH(submit_card_edit(ui), "Edit Card accepts only the recovered 60-byte printable ASCII field");
    EXPECT_DEATH(card_description_from_text("tab\there"), "CardDescription construction validates ASCII");
    EXPECT_DEATH(card_description_lines(0, 0, std::string(61, 'b')), "CardDescription validates printable ASCII");
}

}  // namespace
