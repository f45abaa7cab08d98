/*
 * Checks the menu opened on a nearby player and the label drawn over a target, from the choice of
 * a row's text and request down to the drawn cells. interaction_option decides what a row offers
 * from the social state; the menu fades in, then a press sends that row's request, hands over to
 * the party call or is refused. The label is tested as cells, as layers and through the HUD
 * drawers. A UI at rest with Rin online nearby is the common starting point, and each case changes
 * just what it needs. Events are drained before an action so that the sounds checked belong to it.
 */
#include "fieldui/social/player_interaction.hpp"

#include "desktop/layers.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/hud/hub.hpp"
#include "fieldui/hud/party_hud_drawers.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "support/archive_fixture.hpp"
#include "support/cell_lines.hpp"
#include "support/font_bundle.hpp"
#include "support/layer_dump.hpp"
#include "support/personal_menu.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;
using support::player_id;

const PlayerId RIN = player_id(5);

PlayerCard nearby(std::string name, const PlayerId& id, std::uint8_t online = 1) {
    // Online unless told otherwise, because an offline player can neither be opened nor be sent a
    // Card or an invitation.
    PlayerCard p{.name = std::move(name), .player_id = id, .online = online};
    p.card.status = {30, 60, 5, 10};
    return p;
}

// A town field UI at rest with Rin nearby.
FieldUi with_rin() {
    FieldUi ui = support::menu_field_ui();
    ui.social.players = {nearby("Rin", RIN)};
    return ui;
}

void step(FieldUi& ui, std::uint32_t pressed = 0) {
    // One press is reported as held, pressed and repeated together, so the same helper serves both
    // decisions and cursor moves. The message window is not stepped here.
    update_field_ui(ui, FrameInput{.held = pressed, .pressed = pressed, .repeat = pressed}, {});
}

// Several conditions can hold for one row, and the earlier one sets the label. In the first case
// Rin has offered a Card and is also in the book: "Receive Card" wins over "Card Exchanged". A
// kind of UI_REQUEST_EMPTY means the row keeps its label but cannot be chosen.
TEST(InteractionRows, FirstMatchWins) {
    const struct {
        const char* name;
        std::uint8_t row;
        void (*setup)(FieldUi&);
        const char* label;
        std::uint8_t kind;
        std::uint8_t value;
    } cases[] = {
        {"Card offered by a member address", 0,
         [](FieldUi& ui) {
             ui.social.card_requests = {nearby("Rin", RIN)};
             ui.member_addresses = {support::address("Rin", 5)};
         },
         "Receive Card", 12, 1},
        {"a member address", 0, [](FieldUi& ui) { ui.member_addresses = {support::address("Rin", 5)}; },
         "Card Exchanged", UI_REQUEST_EMPTY, 0},
        {"Card given", 0, [](FieldUi& ui) { ui.social.sent_card_ids = {RIN}; }, "Card Sent", UI_REQUEST_EMPTY, 0},
        {"a stranger", 0, [](FieldUi&) {}, "Send Card", 11, 0},
        {"a stranger in battle", 0, [](FieldUi& ui) { ui.windows.engaged_count = 1; }, "Send Card", UI_REQUEST_EMPTY,
         0},
        {"a stranger offline", 0, [](FieldUi& ui) { ui.social.players[0].online = 0; }, "Send Card",
         UI_REQUEST_EMPTY, 0},
        {"invited by them", 1, [](FieldUi& ui) { ui.social.party_requests = {nearby("Rin", RIN)}; }, "Accept Invite",
         14, 1},
        {"invited by them while leading", 1,
         [](FieldUi& ui) {
             ui.social.party_requests = {nearby("Rin", RIN)};
             ui.social.role = PARTY_ROLE_LEADER;
         },
         "Accept Invite", UI_REQUEST_EMPTY, 1},
        {"in the party", 1,
         [](FieldUi& ui) { ui.social.party = std::vector<PlayerCard>{nearby("Me", player_id(1)), nearby("Rin", RIN)}; },
         "In Party", UI_REQUEST_EMPTY, 0},
        {"invited by us", 1, [](FieldUi& ui) { ui.social.invited_ids = {RIN}; }, "Invite Sent", UI_REQUEST_EMPTY, 0},
        {"an address without a party", 1, [](FieldUi& ui) { ui.member_addresses = {support::address("Rin", 5)}; },
         "Party Invite", 13, 2},
        {"an address, a leader of two", 1,
         [](FieldUi& ui) {
             // A leader's invitation carries the party's own loot_rule, here 1, where the case
             // without a party gives 2. With two in the party there is still room; the next case
             // has three, and the row can no longer be chosen.
             ui.member_addresses = {support::address("Rin", 5)};
             ui.social.role = PARTY_ROLE_LEADER;
             ui.social.loot_rule = 1;
             ui.social.party = std::vector<PlayerCard>(2, nearby("x", player_id(9)));
         },
         "Party Invite", 13, 1},
        {"an address, a leader of three", 1,
         [](FieldUi& ui) {
             ui.member_addresses = {support::address("Rin", 5)};
             ui.social.role = PARTY_ROLE_LEADER;
             ui.social.party = std::vector<PlayerCard>(3, nearby("x", player_id(9)));
         },
         "Party Invite", UI_REQUEST_EMPTY, 0},
        {"an address, a member", 1,
         [](FieldUi& ui) {
             // Being in the book is not enough: a plain member of a party cannot invite, whereas a
             // leader or a player without a party can.
             ui.member_addresses = {support::address("Rin", 5)};
             ui.social.role = PARTY_ROLE_MEMBER;
         },
         "Party Invite", UI_REQUEST_EMPTY, 0},
        {"a stranger's party row", 1, [](FieldUi&) {}, "Party Invite", UI_REQUEST_EMPTY, 0},
        {"trade", 2, [](FieldUi&) {}, "Trade", 2, 0},
        {"trade, any row above", 7, [](FieldUi& ui) { ui.own_status_word = 0x0001; }, "Trade", 2, 0},
        {"trade while one is open", 2, [](FieldUi& ui) { ui.windows.trade = 4; }, "Trade", UI_REQUEST_EMPTY, 0},
        {"trade with a zero status", 2, [](FieldUi& ui) { ui.own_status_word = 0x10000; }, "Trade",
         UI_REQUEST_EMPTY, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = with_rin();
        c.setup(ui);
        const InteractionRow row = interaction_option(ui, RIN, c.row);
        EXPECT_EQ(row.label, c.label);
        EXPECT_EQ(row.kind, c.kind);
        // A row that cannot be chosen has no request worth checking, so the value given for such
        // cases in the table is not compared.
        if (row.kind == UI_REQUEST_EMPTY) continue;
        EXPECT_EQ(row.request.kind, c.kind);
        // A trade request is checked through its own trade record instead of player and value. Its
        // first word is the id as 64 bits, which for Rin is the byte 05 eight times over.
        if (c.kind == 2) {
            EXPECT_EQ(row.request.trade.type, TRADE_ASK);
            EXPECT_EQ(row.request.trade.first, 0x0505050505050505ull);
        } else {
            EXPECT_EQ(row.request.player, RIN);
            EXPECT_EQ(row.request.value, c.value);
        }
    }
}

TEST(InteractionMenu, OpensOnlyAtRestOverANearbyOnlinePlayer) {
    const struct {
        const char* name;
        void (*setup)(FieldUi&);
    } refusals[] = {
        {"the menu is up", [](FieldUi& ui) { ui.menu_mode = 2; }},
        {"a request is pending", [](FieldUi& ui) { ui.request.kind = 9; }},
        {"in battle", [](FieldUi& ui) { ui.windows.engaged_count = 1; }},
        {"not allowed", [](FieldUi& ui) { ui.interaction_allowed = false; }},
        {"offline", [](FieldUi& ui) { ui.social.players[0].online = 0; }},
        {"not nearby", [](FieldUi& ui) { ui.social.players.clear(); }},
        {"a chat line is open", [](FieldUi& ui) { ui.chat.line = ""; }},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        FieldUi ui = with_rin();
        c.setup(ui);
        // A refusal leaves no trace: no menu flag and no sound, so the caller learns of it from
        // the return value alone.
        EXPECT_FALSE(open_player_interaction(ui, RIN));
        EXPECT_FALSE(ui.windows.interaction_menu);
        EXPECT_TRUE(ui.events.empty());
    }
    FieldUi ui = with_rin();
    ASSERT_TRUE(open_player_interaction(ui, RIN));
    EXPECT_TRUE(ui.windows.interaction_menu);
    EXPECT_TRUE(ui.windows.investigated_player);
    EXPECT_EQ(ui.investigated_id, RIN);
    // 3 is the value kept while the menu or a call started from it is up; closing the menu sets 1.
    // The alpha starts at 0 and grows with the steps that follow.
    EXPECT_EQ(ui.hud_fade, 3);
    EXPECT_EQ(ui.interaction.alpha, 0);
    EXPECT_EQ(drain_ui_events(ui), std::vector<std::uint32_t>{SOUND_WINDOW_OPEN});
}

TEST(InteractionMenu, DecideWaitsForTheFadeThenSendsTheCard) {
    FieldUi ui = with_rin();
    ASSERT_TRUE(open_player_interaction(ui, RIN));
    drain_ui_events(ui);
    // The alpha rises by 24 a step, and Circle is pressed on all of these steps without effect.
    // The sixth step would give 144, is held at 128, and is the first on which the press counts.
    for (const std::int32_t alpha : {24, 48, 72, 96, 120}) {
        step(ui, PAD_CIRCLE);
        EXPECT_EQ(ui.interaction.alpha, alpha);
        EXPECT_TRUE(ui.windows.interaction_menu);
        EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    }
    step(ui, PAD_CIRCLE);  // the sixth: alpha 128
    EXPECT_FALSE(ui.windows.interaction_menu);
    EXPECT_EQ(ui.request.kind, 11);
    EXPECT_EQ(ui.request.player, RIN);
    EXPECT_EQ(ui.social.sent_card_ids, std::vector<PlayerId>{RIN});  // added before sending
    EXPECT_EQ(ui.hud_fade, 1);
    EXPECT_EQ(drain_ui_events(ui), std::vector<std::uint32_t>{SOUND_DECIDE});
}

// Opens the menu, fades it in and moves to `row`.
void open_on_row(FieldUi& ui, std::uint8_t row) {
    ASSERT_TRUE(open_player_interaction(ui, RIN));
    // Five steps reach only alpha 120, so six are needed before the menu takes input.
    for (int i = 0; i < 6; ++i) step(ui);
    for (std::uint8_t r = 0; r < row; ++r) step(ui, PAD_DOWN);
    // Removes the sounds of opening and moving, so that a test sees only what its own press or
    // change queued.
    drain_ui_events(ui);
}

// These rows do not send their request directly. They close the menu and start a loot-rule choice
// or a quick question, which then owns the screen, so hud_fade stays at 3 where sending a Card
// sets it to 1.
TEST(InteractionMenu, ChoicesThatStartTheCallKeepTheHudHidden) {
    const struct {
        const char* name;
        void (*setup)(FieldUi&);
        std::uint8_t row;
        bool loot_choice;  // else a quick question of `kind`
        std::uint8_t kind;
    } cases[] = {
        {"Party Invite without a party", [](FieldUi& ui) { ui.member_addresses = {support::address("Rin", 5)}; }, 1,
         true, 0},
        {"Receive Card", [](FieldUi& ui) { ui.social.card_requests = {nearby("Rin", RIN)}; }, 0, false, QUESTION_CARD},
        {"Accept Invite", [](FieldUi& ui) { ui.social.party_requests = {nearby("Rin", RIN)}; }, 1, false,
         QUESTION_JOIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = with_rin();
        c.setup(ui);
        // The loot-rule choice cancels itself when its player is no longer reachable, so Rin has
        // to be listed here for the invitation case.
        ui.social.reachable_ids = {RIN};
        open_on_row(ui, c.row);
        step(ui, PAD_CIRCLE);
        EXPECT_FALSE(ui.windows.interaction_menu);
        EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);  // nothing sent yet
        EXPECT_EQ(ui.hud_fade, 3);
        ASSERT_TRUE(ui.windows.party_call);
        if (c.loot_choice) {
            ASSERT_TRUE(std::holds_alternative<ChooseLootRule>(*ui.windows.party_call));
            EXPECT_TRUE(std::get<ChooseLootRule>(*ui.windows.party_call).direct);
        } else {
            // The question is still pending in the step that starts it, as its text has yet to be
            // shown; kind, name and the quick flag are already set.
            ASSERT_TRUE(std::holds_alternative<QuestionPending>(*ui.windows.party_call));
            EXPECT_EQ(std::get<QuestionPending>(*ui.windows.party_call).kind, c.kind);
            EXPECT_EQ(std::get<QuestionPending>(*ui.windows.party_call).name, "Rin");
            EXPECT_TRUE(ui.windows.party_call_quick_confirm);
        }
        EXPECT_EQ(drain_ui_events(ui), std::vector<std::uint32_t>{SOUND_DECIDE});
    }
}

TEST(InteractionMenu, ClosesWhenThePlayerLeavesOrOnCancel) {
    FieldUi ui = with_rin();
    open_on_row(ui, 2);
    EXPECT_EQ(ui.interaction.row, 2);
    // Both directions arrive in one step and only Up is applied: row 2 becomes 1, not 2 again.
    step(ui, PAD_UP | PAD_DOWN);  // up wins
    EXPECT_EQ(ui.interaction.row, 1);
    // The menu looks the player up again on each step, so going offline closes it even without a
    // button. The events are drained first, because the move above may have queued a sound.
    ui.social.players[0].online = 0;
    drain_ui_events(ui);
    step(ui);
    EXPECT_FALSE(ui.windows.interaction_menu);
    EXPECT_EQ(ui.hud_fade, 1);
    EXPECT_TRUE(ui.events.empty());  // without a sound

    FieldUi back = with_rin();
    open_on_row(back, 0);
    step(back, PAD_CROSS);
    EXPECT_FALSE(back.windows.interaction_menu);
    EXPECT_EQ(back.hud_fade, 1);
    EXPECT_EQ(drain_ui_events(back), std::vector<std::uint32_t>{SOUND_BACK});

    // Rin already has the Card, so row 0 reads "Card Sent" and has no request; the press gives the
    // refusal sound and nothing else changes.
    FieldUi refused = with_rin();  // a row that cannot be chosen keeps the menu
    refused.social.sent_card_ids = {RIN};
    open_on_row(refused, 0);
    step(refused, PAD_CIRCLE);
    EXPECT_TRUE(refused.windows.interaction_menu);
    EXPECT_EQ(drain_ui_events(refused), std::vector<std::uint32_t>{SOUND_REFUSED});
}

// A gauge frame is 84 wide and its bar 56, split into a filled and an empty part; a part of width
// 0 is left out. 12000 of 12345 gives 56 * 12000 / 12345 = 54.4, drawn as 54 and 2. A maximum of 0
// counts as 1, so the division is defined: 1 of 0 shows a full bar and 0 of 0 an empty one, both
// 56 wide.
TEST(TargetLabel, GaugesAndNumbers) {
    const struct {
        const char* name;
        TargetLabel label;
        std::vector<std::string> numbers;  // the text items
        std::vector<std::int32_t> gauge_widths;  // HP frame, then fill and empty part as drawn
    } cases[] = {
        {"HP maximum 0 with current 1", {.hp = 1, .hp_max = 0}, {" 1", "/", " 1"}, {84, 56}},
        {"HP maximum 0 with current 0", {.hp = 0, .hp_max = 0}, {" 0", "/", " 1"}, {84, 56}},
        {"five digits", {.hp = 12000, .hp_max = 12345}, {"*000", "/", "*#4>"}, {84, 54, 2}},
        {"SP half full", {.hp = 5, .hp_max = 10, .second_gauge = true, .sp = 30, .sp_max = 60},
         {" 5", "/", "10", "30", "/", "60"}, {84, 84, 28, 28, 28, 28}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TargetLabelCells cells = target_label_cells(c.label, 128);
        std::vector<std::string> texts;
        // Small numbers come as plain text padded to two places. Five-digit ones come as four
        // sheet glyphs for their last four digits, so 12000 reads "*000".
        for (const CellItem& i : cells.numbers) texts.emplace_back(i.payload.text.begin(), i.payload.text.end());
        EXPECT_EQ(texts, c.numbers);
        std::vector<std::int32_t> widths;
        // The width is held as a native float and has to be converted to a host float before the
        // cast to an integer.
        for (const CellItem& i : cells.gauges) widths.push_back(static_cast<std::int32_t>(data::host_single(i.cell_width)));
        EXPECT_EQ(widths, c.gauge_widths);
    }
    const TargetLabelCells half = target_label_cells({.hp = 1, .hp_max = 2, .second_gauge = true, .sp = 30, .sp_max = 60}, 128);
    // The SP pieces come last, so back() is the empty half of the SP bar. The cut at 16 characters
    // keeps colour, position and width, and drops the rest of the line.
    EXPECT_EQ(support::cell_line(half.gauges.back()).substr(0, 16), "c0 (113,146) 28x");  // SP's empty part
}

// The sheet places some digits on punctuation: 2 is *, 3 is #, 5 is >, 8 is % and 9 is :. The
// fifth digit is dropped, so 12000 becomes 2000, and short numbers are filled with zeros, so 5
// becomes 0005.
TEST(TargetLabel, DigitGlyphsShowTheLastFourDigits) {
    EXPECT_EQ(digit_glyphs(NUMBER_SHEET_DIGITS, 12000), (std::array<std::uint8_t, 4>{'*', '0', '0', '0'}));
    EXPECT_EQ(digit_glyphs(NUMBER_SHEET_DIGITS, 9876), (std::array<std::uint8_t, 4>{':', '%', '7', '6'}));
    EXPECT_EQ(digit_glyphs(NUMBER_SHEET_DIGITS, 5), (std::array<std::uint8_t, 4>{'0', '0', '0', '>'}));
}

const WindowSkins& label_skins() {
    // Built on first use and then shared by the drawing tests, so the archive is scanned and the
    // skins are loaded once. Callers get a const reference, and a test that needs skins inside its
    // FieldUi takes a copy.
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_target_label", support::window_skin_members());
        return *load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
    }();
    return skins;
}

TEST(TargetLabel, TheLayerFormIsAScaledHudOverlay) {
    desktop::Layers layers;
    const TargetLabel label{.name = "Rin", .hp = 3, .hp_max = 9};
    draw_target_label_layer(label_skins(), label, layers, 128, 0.5f, false);
    const std::vector<std::string> lines = support::dump_layers(layers);
    // Needed before the loop, which would pass without checking anything if the label had drawn no
    // lines.
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        if (line.starts_with("texture")) continue;
        EXPECT_NE(line.find(" hud:"), std::string::npos) << line;
        EXPECT_NE(line.find(" c2"), std::string::npos) << line;
    }
    // The HP frame's corner at (59, 120) scaled by 0.5 about (256, 224).
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) { return l.find("(157.5,172 ") != std::string::npos; }));
}

// The HUD's target record draws as the label: an enemy's gauges and element icon, an object's investigate hint.
TEST(TargetLabel, TheTargetRecordDrawsThroughTheHub) {
    const TargetMarker enemy{.name = "Slime", .timer = 5, .status_cells = 3, .hp = 40, .hp_max = 90,
                             .class_icon = 1, .class_index = 4};
    // The record's timer becomes the label's pulse and its numeric class_icon a flag, while name,
    // status cells, HP and class index pass through unchanged.
    EXPECT_EQ(target_record_label(enemy),
              (TargetLabel{.name = "Slime", .status_cells = 3, .hp = 40, .hp_max = 90, .class_icon = true,
                           .class_index = 4, .pulse = 5}));
    // Either an object or a friendly_kind of 2 is enough for the investigate hint; neither record
    // needs a name or HP for it.
    EXPECT_TRUE(target_record_label(TargetMarker{.object = 1}).investigate);
    EXPECT_TRUE(target_record_label(TargetMarker{.friendly_kind = 2}).investigate);

    FieldUiDrawers drawers;
    add_party_hud_drawers(drawers);
    FieldUi ui;
    ui.window_skins = label_skins();
    desktop::Layers none;
    // The drawer is called even when there is no target, so it has to leave the layers empty by
    // itself.
    drawers.target_label(ui, none, 128, 1.0f);
    EXPECT_TRUE(support::dump_layers(none).empty()) << "no target, no label";
    ui.target = enemy;
    desktop::Layers drawn;
    drawers.target_label(ui, drawn, 128, 1.0f);
    const std::vector<std::string> lines = support::dump_layers(drawn);
    desktop::Layers direct;
    draw_target_label_layer(label_skins(), target_record_label(enemy), direct, 128, 1.0f, false);
    // Drawing through the hub must give the same layers as drawing the converted record directly,
    // so the two paths cannot drift apart unnoticed.
    EXPECT_EQ(lines, support::dump_layers(direct));
    // The HP frame at (59, 120), unscaled.
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) { return l.find("(59,120 ") != std::string::npos; }));
}

TEST(InteractionMenu, TheHintAndTheOpenMenuDraw) {
    FieldUi ui = with_rin();
    ui.windows.investigated_player = true;
    ui.investigated_id = RIN;
    desktop::Layers hint;
    // The return value tells whether the menu itself is up, not whether anything was drawn: the
    // hint alone fills the layers and still gives false.
    EXPECT_FALSE(draw_interaction_menu(ui, label_skins(), hint));
    EXPECT_FALSE(support::dump_layers(hint).empty());
    ASSERT_TRUE(open_player_interaction(ui, RIN));
    desktop::Layers menu;
    EXPECT_TRUE(draw_interaction_menu(ui, label_skins(), menu));
    // No step runs between this change and the next draw, so the draw has to check the player's
    // presence itself and cannot rely on the update having closed the menu.
    ui.social.players[0].online = 0;  // gone at once
    desktop::Layers none;
    EXPECT_FALSE(draw_interaction_menu(ui, label_skins(), none));
    EXPECT_TRUE(support::dump_layers(none).empty());
}

}  // namespace
