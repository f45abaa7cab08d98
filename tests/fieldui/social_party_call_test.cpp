/*
 * Drives the field UI's party call frame by frame and checks which state it stands in, what the
 * message window says and which request it leaves behind. Starting a question, a loot-rule choice
 * or an offline call fills ui.windows.party_call, and later frames move that variant on until it
 * is empty again. The tests wait for a state, give the box six frames to fade in where a button
 * must count, press, and then read ui.request, the page or list returned to and the queued events.
 * Helpers and checks share one FieldUi, so the order of frames, presses and drains matters.
 */
#include "fieldui/social/party_call.hpp"

#include "data/native/native_float.hpp"
#include "desktop/message.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/social/member_addresses.hpp"
#include "support/personal_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;
using support::player_id;

// One frame as the scene runs it: the input step, then the menu message window stepped as the chain draws it.
void frame(FieldUi& ui, std::uint32_t pressed = 0, std::uint32_t repeat = 0) {
    // A pressed button is also reported as held and as a repeat, while a button passed in `repeat`
    // alone is not a fresh press. The cursor moves below use that second form.
    update_field_ui(ui, FrameInput{.held = pressed, .pressed = pressed, .repeat = repeat | pressed}, {});
    desktop::step_message_window(ui.windows.menu_message, 2, 0x8080808080808080ull, data::NATIVE_ZERO);
}

// Frames until the call reaches a state of type T (or leaves none); false after 400 frames.
template <typename T>
bool run_until(FieldUi& ui, std::uint32_t pressed = 0) {
    for (int i = 0; i < 400; ++i) {
        // Tested before the frame runs, so a call already in T uses no frame and the caller can
        // count frames from the moment the state is first seen.
        if (ui.windows.party_call && std::holds_alternative<T>(*ui.windows.party_call)) return true;
        // The button goes down on even passes and is released on odd ones, so a later press is a
        // new one instead of a button still held.
        frame(ui, i % 2 == 0 ? pressed : 0);
    }
    return false;
}

bool run_until_ended(FieldUi& ui, std::uint32_t pressed = 0) {
    // Returns at once, without a frame, if no call is up. Otherwise it taps the button on every
    // other frame until the call is gone or 400 frames have passed.
    for (int i = 0; i < 400 && ui.windows.party_call; ++i) frame(ui, i % 2 == 0 ? pressed : 0);
    return !ui.windows.party_call;
}

std::string first_line(const FieldUi& ui) {
    // A line that is not set reads as an empty string, so a missing message shows up as a failed
    // text comparison.
    const auto& line = ui.windows.menu_message.lines[0];
    return line ? std::string(line->begin(), line->end()) : std::string();
}

// A book of two with Bo online, reachable and invitable.
FieldUi invitable_book() {
    FieldUi ui = support::menu_field_ui();
    // Al comes first in the book but is offline, and the list puts online members first: Bo is at
    // cursor 0 and Al at 1. The cursor checks after a refusal and after an offline call depend on
    // this.
    ui.member_addresses = {support::address("Al", 1, 0), support::address("Bo", 2)};
    ui.social.reachable_ids = {player_id(2)};
    return ui;
}

TEST(PartyCall, QuestionLines) {
    EXPECT_EQ(party_question_line(QUESTION_INVITE, "Bo"), "Bo: Add this PC to your party?");
    EXPECT_EQ(party_question_line(QUESTION_JOIN, "Bo"), "Join Bo's party?");
    EXPECT_EQ(party_question_line(QUESTION_CARD, "Bo"), "Accept Bo's Card?");
}

// Without a party there is no rule to take over, so the yes leads to ChooseLootRule and the
// request is held back until a rule is picked.
TEST(PartyCall, InviteWithoutAPartyAsksTheLootRuleThenCalls) {
    FieldUi ui = invitable_book();
    ui.social_cursor = 0;
    start_party_question(ui, QUESTION_INVITE, player_id(2), "Bo");
    ASSERT_TRUE(run_until<QuestionShown>(ui));
    EXPECT_EQ(first_line(ui), "Bo: Add this PC to your party?");
    for (int i = 0; i < 6; ++i) frame(ui);  // the box fades in
    frame(ui, PAD_CIRCLE);                  // OK
    ASSERT_TRUE(run_until<ChooseLootRule>(ui));
    EXPECT_EQ(first_line(ui), "Choose loot rules for the new party.");
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);  // nothing sent yet

    // Three rules, and the cursor wraps both ways: Down gives 1, 2 and then 0 again, and Up from 0
    // gives 2. The last move leaves the cursor on 2, the value expected in the request below.
    const struct {
        std::uint32_t repeat;
        std::uint8_t cursor;
    } moves[] = {{PAD_DOWN, 1}, {PAD_DOWN, 2}, {PAD_DOWN, 0}, {PAD_UP, 2}};
    for (const auto& m : moves) {
        frame(ui, 0, m.repeat);
        EXPECT_EQ(std::get<ChooseLootRule>(*ui.windows.party_call).cursor, m.cursor);
    }
    frame(ui, PAD_CIRCLE);
    EXPECT_EQ(ui.request.kind, 13);
    EXPECT_EQ(ui.request.player, player_id(2));
    EXPECT_EQ(ui.request.value, 2);  // Each Take
    // The invited id is recorded in the same frame that sends the request; the interaction menu
    // reads this list to show "Invite Sent".
    EXPECT_EQ(ui.social.invited_ids, std::vector<PlayerId>{player_id(2)});
    ASSERT_TRUE(std::holds_alternative<Calling>(*ui.windows.party_call));
    EXPECT_EQ(first_line(ui), "Calling party member.");
    ui.request = UiRequest{};  // the scene took it
    EXPECT_TRUE(run_until_ended(ui, PAD_CIRCLE));
    EXPECT_EQ(ui.hud_fade, 1);
}

TEST(PartyCall, ALeaderInvitesAtOnceWithThePartysRule) {
    FieldUi ui = invitable_book();
    ui.social.role = PARTY_ROLE_LEADER;
    ui.social.party = std::vector<PlayerCard>{{.name = "Me", .player_id = player_id(7)}};
    ui.social.loot_rule = 1;
    start_party_question(ui, QUESTION_INVITE, player_id(2), "Bo");
    ASSERT_TRUE(run_until<QuestionShown>(ui));
    for (int i = 0; i < 6; ++i) frame(ui);
    frame(ui, PAD_CIRCLE);
    // No button is pressed while waiting, so the call has to get from the answer to Calling
    // without input. The request then carries 1, the loot_rule set above.
    ASSERT_TRUE(run_until<Calling>(ui));
    EXPECT_EQ(ui.request.kind, 13);
    EXPECT_EQ(ui.request.value, 1);
    EXPECT_EQ(first_line(ui), "Calling party member.");
}

TEST(PartyCall, AnInvitationFromTheInteractionMenuSendsAsSoonAsARuleIsChosen) {
    FieldUi ui = invitable_book();
    // The last argument makes the choice direct: confirming it sends the request and ends the call
    // in the same frame, with no Calling state in between.
    choose_loot_rules(ui, player_id(2), 0, true);
    for (int i = 0; i < 6; ++i) frame(ui);
    frame(ui, 0, PAD_DOWN);
    frame(ui, PAD_CIRCLE);
    EXPECT_EQ(ui.request.kind, 13);
    EXPECT_EQ(ui.request.value, 1);
    EXPECT_FALSE(ui.windows.party_call);  // no calling window
    EXPECT_EQ(ui.menu_mode, 0);
    EXPECT_EQ(ui.hud_fade, 1);

    FieldUi gone = invitable_book();  // no longer invitable: cancelled as Cross would
    choose_loot_rules(gone, player_id(2), 0, true);
    gone.social.reachable_ids.clear();
    // Throws away the events queued by opening the choice, so the single SOUND_BACK below can only
    // come from the cancel.
    drain_ui_events(gone);
    frame(gone);
    EXPECT_FALSE(gone.windows.party_call);
    EXPECT_EQ(drain_ui_events(gone), std::vector<std::uint32_t>{SOUND_BACK});
}

TEST(PartyCall, TheOfflineCallEndsInNoResponseAndTheBook) {
    FieldUi ui = invitable_book();
    ui.menu_mode = 0;
    start_offline_call(ui, player_id(1));
    ASSERT_TRUE(run_until<OfflineCalling>(ui));
    EXPECT_EQ(first_line(ui), "Calling party member.");
    int steps = 0;
    // run_until stopped without a further frame, so this counts exactly the frames spent in
    // OfflineCalling. The limit of 200 keeps a call that never moves on from hanging the test.
    while (std::holds_alternative<OfflineCalling>(*ui.windows.party_call) && steps < 200) {
        frame(ui);
        ++steps;
    }
    EXPECT_EQ(steps, 90);
    ASSERT_TRUE(std::holds_alternative<NoResponse>(*ui.windows.party_call));
    EXPECT_EQ(first_line(ui), "No response.");
    EXPECT_TRUE(run_until_ended(ui, PAD_CROSS));
    EXPECT_EQ(ui.windows.menu_page, MENU_MEMBER_ADDRESS);
    EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::MemberAddresses);
    EXPECT_EQ(ui.social_cursor, 1u);  // Al, offline, after Bo
    EXPECT_EQ(ui.menu_mode, 1);
}

TEST(PartyCall, AnswersFromAListAndFromTheInteractionMenu) {
    // A yes sends the request in both forms. A no from a list sends nothing and returns to that
    // list, while a no to a quick question from the interaction menu is itself sent, with value 0.
    const struct {
        const char* name;
        std::uint8_t kind;
        bool quick;
        std::uint32_t answer;  // Circle on OK, or Cross
        std::uint8_t request;
        std::uint8_t value;
        SocialListKind back_to;
    } cases[] = {
        {"join from the list, yes", QUESTION_JOIN, false, PAD_CIRCLE, 14, 1, SocialListKind::None},
        {"join from the list, no", QUESTION_JOIN, false, PAD_CROSS, UI_REQUEST_EMPTY, 0, SocialListKind::PartyRequests},
        {"join from the menu, no", QUESTION_JOIN, true, PAD_CROSS, 14, 0, SocialListKind::None},
        {"a Card from the menu, yes", QUESTION_CARD, true, PAD_CIRCLE, 12, 1, SocialListKind::None},
        {"a Card from the menu, no", QUESTION_CARD, true, PAD_CROSS, 12, 0, SocialListKind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = support::menu_field_ui();
        ui.social.party_requests = {{.name = "Cy", .player_id = player_id(3)}};
        ui.social.unseen_party_requests = {player_id(3)};
        ui.social.unseen_card_requests = {player_id(3)};
        // Out of range for a list of one request, so the return to the list has to pull the cursor
        // back to 0.
        ui.social_cursor = 4;
        start_party_question(ui, c.kind, player_id(3), "Cy");
        ui.windows.party_call_quick_confirm = c.quick;
        ASSERT_TRUE(run_until<QuestionShown>(ui));
        for (int i = 0; i < 6; ++i) frame(ui);
        frame(ui, c.answer);
        ASSERT_TRUE(run_until_ended(ui));
        EXPECT_EQ(ui.request.kind, c.request);
        if (c.request != UI_REQUEST_EMPTY) {
            EXPECT_EQ(ui.request.player, player_id(3));
            EXPECT_EQ(ui.request.value, c.value);
        }
        EXPECT_EQ(ui.windows.social_list.kind, c.back_to);
        if (c.back_to == SocialListKind::PartyRequests) {
            EXPECT_EQ(ui.windows.menu_page, MENU_SOCIAL);
            EXPECT_EQ(ui.social_cursor, 0u);  // held to the one request
        }
        // The flag must not outlive the call, or the next question from a list would be answered
        // as a quick one.
        EXPECT_FALSE(ui.windows.party_call_quick_confirm);
    }
}

// With the lock on, the two party questions leave no call and queue one event, while the Card
// question starts and queues none.
TEST(PartyCall, ThePartyLockRefusesInvitationsButNotCards) {
    const struct {
        std::uint8_t kind;
        bool started;
    } cases[] = {{QUESTION_INVITE, false}, {QUESTION_JOIN, false}, {QUESTION_CARD, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        FieldUi ui = support::menu_field_ui();
        ui.social.party_lock = true;
        start_party_question(ui, c.kind, player_id(3), "Cy");
        EXPECT_EQ(ui.windows.party_call.has_value(), c.started);
        EXPECT_EQ(drain_ui_events(ui).size(), c.started ? 0u : 1u);
    }
}

TEST(PartyCall, CircleOnCancelAnswersNo) {
    FieldUi ui = invitable_book();
    start_party_question(ui, QUESTION_INVITE, player_id(2), "Bo");
    ASSERT_TRUE(run_until<QuestionShown>(ui));
    for (int i = 0; i < 6; ++i) frame(ui);
    frame(ui, 0, PAD_UP);  // to Cancel
    frame(ui, PAD_CIRCLE);
    // The answer stays in its own state for a while, so `yes` can be read here, before the call
    // ends and the book comes back.
    ASSERT_TRUE(std::holds_alternative<QuestionAnswered>(*ui.windows.party_call));
    EXPECT_FALSE(std::get<QuestionAnswered>(*ui.windows.party_call).yes);
    ASSERT_TRUE(run_until_ended(ui));
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::MemberAddresses);
    EXPECT_EQ(ui.social_cursor, 0u);  // on Bo
}

TEST(PartyCall, ClosingDropsTheBoxAtOnce) {
    FieldUi ui = invitable_book();
    // draw_loot_rule_window takes *ui.window_skins, so the optional must hold a value, even a
    // default one, before the call below.
    ui.window_skins = WindowSkins{};
    desktop::Layers layers;
    choose_loot_rules(ui, player_id(2), 0, true);
    frame(ui);
    EXPECT_GT(ui.party_window_alpha, 0);
    // Replaces the state from outside while the box is still partly visible. Drawing must already
    // report false here, before a frame has had the chance to bring party_window_alpha down to 0.
    ui.windows.party_call = PartyCall{Closing{}};
    EXPECT_FALSE(draw_loot_rule_window(ui, *ui.window_skins, layers));
    ask_message_close(ui.windows.menu_message);  // as a transfer does
    for (int i = 0; i < 30 && ui.windows.party_call; ++i) frame(ui);
    EXPECT_FALSE(ui.windows.party_call);
    EXPECT_EQ(ui.party_window_alpha, 0);
}

}  // namespace
