/*
 * Checks the single request slot of the field interface, from the setters that fill it to the code
 * that takes, converts and dispatches its content. A setter may refuse, or may replace what is
 * held. Taking empties the slot or, when nothing is pending, may build a gate report from the
 * window state. The request then becomes a wire request or a scene action. The remaining tests
 * cover the sound queue, the busy predicates, chat entry, party stepping and the battle step,
 * which work on the same FieldUi state and in part depend on or change the slot.
 */
#include "fieldui/core/ui_requests.hpp"

#include "fieldui/state/field_ui.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ostwend::fieldui {
namespace {

// Fills the whole id with one value, so two ids differ in every byte and a partly copied id would
// not compare equal.
MemberId member(std::uint8_t n) {
    MemberId id{};
    id.fill(n);
    return id;
}

// Leaves the other fields at their defaults, so comparing against the result also shows that
// nothing else was set.
UiRequest of_kind(std::uint8_t kind) { return UiRequest{.kind = kind}; }

TEST(UiRequestSlot, SettersFollowTheirWriteRules) {
    // Status, shortcut, message shortcut and window requests need an empty slot, written here as
    // held kind 255, except that a status request may also replace kind 0. The chat, Card,
    // confirm, loot and favourite setters overwrite the kinds held in their rows. The chat and
    // confirm setters also check the kind they are given: a confirm passes 12 and 15 but not 9.
    const struct {
        const char* name;
        UiRequestSetter setter;
        std::uint8_t kind;
        std::uint8_t held;
        // Applied before the write, for the setters that a window flag can block even while the
        // slot is empty.
        std::function<void(UiWindowStates&)> flags;
        bool written;
    } cases[] = {
        {"status member into empty", UiRequestSetter::StatusMember, 0, 255, {}, true},
        {"status member over kind 0", UiRequestSetter::StatusMember, 0, 0, {}, true},
        {"status member over a chat line", UiRequestSetter::StatusMember, 0, 9, {}, false},
        {"shortcut change into empty", UiRequestSetter::ShortcutChange, 7, 255, {}, true},
        {"shortcut change over kind 0", UiRequestSetter::ShortcutChange, 7, 0, {}, false},
        {"shortcut change while one waits", UiRequestSetter::ShortcutChange, 7, 255,
         [](UiWindowStates& w) { w.shortcut_change_waiting = true; }, false},
        {"message shortcut into empty", UiRequestSetter::MessageShortcut, 8, 255, {}, true},
        {"message shortcut while busy", UiRequestSetter::MessageShortcut, 8, 255,
         [](UiWindowStates& w) { w.action_busy = true; }, false},
        {"message shortcut over kind 7", UiRequestSetter::MessageShortcut, 8, 7, {}, false},
        {"chat line over a trade", UiRequestSetter::ChatLine, 9, 2, {}, true},
        {"card text over a chat line", UiRequestSetter::CardText, 10, 9, {}, true},
        {"confirmed removal over a chat line", UiRequestSetter::ConfirmYes, 15, 9, {}, true},
        {"confirmed Card answer", UiRequestSetter::ConfirmYes, 12, 255, {}, true},
        {"confirm may not write a chat line", UiRequestSetter::ConfirmYes, 9, 255, {}, false},
        {"loot rule over kind 0", UiRequestSetter::LootRule, 16, 0, {}, true},
        {"favourite flag over kind 33", UiRequestSetter::FavouriteFlag, 20, 33, {}, true},
        {"chat setter with another kind", UiRequestSetter::ChatLine, 10, 255, {}, false},
        {"window into empty", UiRequestSetter::Window, 32, 255, {}, true},
        {"window over kind 0", UiRequestSetter::Window, 13, 0, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui;
        ui.request = of_kind(c.held);
        // Rows without flags hold an empty std::function, and calling one would throw.
        if (c.flags) c.flags(ui.windows);
        UiRequest request = of_kind(c.kind);
        // Makes the new request differ from a held one of the same kind. Without it, the slot
        // comparison for kind 0 over kind 0 would pass whether or not the write happened.
        request.value = 5;
        EXPECT_EQ(set_ui_request(ui, c.setter, request), c.written);
        EXPECT_EQ(ui.request, c.written ? request : of_kind(c.held));
    }
}

TEST(UiRequestSlot, ShortcutChangeMarksOneWaiting) {
    FieldUi ui;
    ASSERT_TRUE(set_ui_request(ui, UiRequestSetter::ShortcutChange, of_kind(7)));
    EXPECT_TRUE(ui.windows.shortcut_change_waiting);
    EXPECT_EQ(take_ui_request(ui).kind, 7);
    // Taking the request emptied the slot but left the waiting flag set, so this second change is
    // refused although nothing is pending.
    EXPECT_FALSE(set_ui_request(ui, UiRequestSetter::ShortcutChange, of_kind(7)));
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
}

TEST(TakeUiRequest, MovesThePendingRequestOut) {
    FieldUi ui;
    ui.windows.gate.window_state = 1;  // a synthesised report waits, but the pending request comes first
    ui.request = UiRequest{.kind = 11, .player = member(3)};
    EXPECT_EQ(take_ui_request(ui), (UiRequest{.kind = 11, .player = member(3)}));
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    // The opening report is neither returned nor marked as made, so it is still due on a later
    // call.
    EXPECT_FALSE(ui.windows.gate.opening_reported);
}

TEST(TakeUiRequest, EmptySlotWithNothingToReportChangesNothing) {
    FieldUi ui;
    ui.windows.gate.selection_state = WORD_SELECTION_COMPLETE;  // words chosen, but no word page shown
    // Taking from an empty slot can update the report marks, so they are compared with a copy made
    // beforehand.
    const UiWindowStates before = ui.windows;
    EXPECT_EQ(take_ui_request(ui), UiRequest{});
    EXPECT_EQ(ui.windows.gate.last_reported, before.gate.last_reported);
    EXPECT_EQ(ui.windows.gate.opening_reported, before.gate.opening_reported);
    EXPECT_EQ(ui.rift_gate.server_lists_requested, 0);
}

TEST(TakeUiRequest, ReportsGateOpeningThenServerEachOnce) {
    FieldUi ui;
    ui.windows.roster_received = false;
    ui.windows.gate.window_state = 1;
    // The opening and the server report are now both due. The calls below show their order: kind 3
    // first, then kind 4, one per call, and nothing until the roster is there.
    ui.windows.gate.chosen_server = 0x1234;
    EXPECT_EQ(take_ui_request(ui).kind, UI_REQUEST_EMPTY);  // the roster has not arrived

    ui.windows.roster_received = true;
    EXPECT_EQ(take_ui_request(ui), UiRequest{.kind = 3});
    EXPECT_EQ(take_ui_request(ui), (UiRequest{.kind = 4, .area_server = 0x1234}));
    EXPECT_EQ(take_ui_request(ui).kind, UI_REQUEST_EMPTY);

    // A new opening clears the marks; an acknowledged opening is not reported again.
    ui.windows.gate.opening_reported = false;
    // The server report has its own mark, separate from the opening's, and it must be cleared too
    // before kind 4 can come again.
    ui.rift_gate.server_lists_requested = 0;
    ui.windows.gate.opening_acknowledged = true;
    // The acknowledged opening is skipped, so kind 4 comes on the first call instead of the
    // second.
    EXPECT_EQ(take_ui_request(ui).kind, 4);
}

TEST(TakeUiRequest, ReportsAChangedWordSelectionOnce) {
    const AreaWords words{7, 8, 9};
    const auto words_chosen = [&](FieldUi& ui) {
        // Marks the opening and server reports as already made, so that kinds 3 and 4 cannot come
        // ahead of the word report under test.
        ui.windows.gate.opening_acknowledged = ui.windows.gate.opening_reported = true;
        ui.rift_gate.server_lists_requested = 1;
        ui.windows.gate.chosen_server = 2;
        ui.windows.gate.selected_words = words;
        ui.windows.gate.selection_state = WORD_SELECTION_COMPLETE;
    };
    const UiRequest report{.kind = 6, .area_server = 2, .words = words};
    // A word report needs the words on show, either on the word list page or in the gate window,
    // as at state 2 with sub-step 1. State 3, sub-step 0, an incomplete selection, selection kind
    // 2 or a waiting shortcut change holds it back.
    const struct {
        const char* name;
        std::function<void(FieldUi&)> set;
        bool reported;
    } cases[] = {
        {"word list page", [](FieldUi& ui) { ui.personal_page = WORD_LIST_PAGE; }, true},
        {"gate window state 2, sub-step 1",
         [](FieldUi& ui) { ui.windows.gate.window_state = 2, ui.windows.gate.sub_step = 1; }, true},
        {"gate window state 3", [](FieldUi& ui) { ui.windows.gate.window_state = 3, ui.windows.gate.sub_step = 1; },
         false},
        {"gate window sub-step 0", [](FieldUi& ui) { ui.windows.gate.window_state = 1; }, false},
        {"selection not complete",
         [](FieldUi& ui) { ui.personal_page = WORD_LIST_PAGE, ui.windows.gate.selection_state = 3; }, false},
        {"selection kind 2",
         [](FieldUi& ui) { ui.personal_page = WORD_LIST_PAGE, ui.windows.gate.selection_kind = 2; }, false},
        {"shortcut change waiting",
         [](FieldUi& ui) { ui.personal_page = WORD_LIST_PAGE, ui.windows.shortcut_change_waiting = true; }, false},
        {"the area the player stands in",
         [&](FieldUi& ui) {
             ui.personal_page = WORD_LIST_PAGE;
             // Server and words both match the chosen area, so no report is made.
             ui.windows.gate.current_area = AreaSelection{2, words};
         },
         false},
        {"another current area",
         [&](FieldUi& ui) {
             ui.personal_page = WORD_LIST_PAGE;
             // The same words on server 3 are a different area from server 2, so the report goes
             // out. Comparing the words alone would wrongly hold it back.
             ui.windows.gate.current_area = AreaSelection{3, words};
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui;
        words_chosen(ui);
        c.set(ui);
        EXPECT_EQ(take_ui_request(ui), c.reported ? report : UiRequest{});
        EXPECT_EQ(take_ui_request(ui), UiRequest{});  // never twice for one selection
        // The selection is remembered as server plus words, so a later change of either one can be
        // told apart from what was already reported.
        if (c.reported) EXPECT_EQ(ui.windows.gate.last_reported, (AreaSelection{2, words}));
    }
}

TEST(UiEvents, DrainStopsAtTheBatchEndAndSkipsUnknownKinds) {
    FieldUi ui;
    push_ui_event(ui, SOUND_WINDOW_OPEN);
    // Sits between two sounds, so skipping it must not end the drain early.
    ui.events.push_back({7, 99});
    push_ui_event(ui, SOUND_CURSOR);
    ui.events.push_back({UI_EVENT_END, 0});
    push_ui_event(ui, SOUND_BACK);
    // The result keeps the push order: SOUND_WINDOW_OPEN is 16 and SOUND_CURSOR is 17. The sound
    // queued behind the end marker is discarded with the rest of the queue, not kept for the next
    // drain.
    EXPECT_EQ(drain_ui_events(ui), (std::vector<std::uint32_t>{16, 17}));
    EXPECT_TRUE(ui.events.empty());
    EXPECT_TRUE(drain_ui_events(ui).empty());
}

TEST(UiRequestWire, ConvertsEachPayloadShape) {
    // The array elements not listed are zero, so the text is followed by zero padding. The ASSERT
    // below guards the places where the table dereferences chat.
    const auto chat = protocol::chat_text_from_wire(std::array<std::uint8_t, protocol::CHAT_TEXT_BYTES>{'H', 'i'});
    ASSERT_TRUE(chat.has_value());
    const protocol::ShortcutSlot shortcut = protocol::ShortcutAction{2, 4, 0x0506};
    // Conversion picks the fields a kind uses and drops the rest: kind 0 sends the player, kind 1
    // does not. For kind 9 the channel becomes the value, and the recipient goes along on channel
    // 3 but is dropped on channel 0. A trade ask spreads first and second over 16 bytes, low byte
    // first, so 0x0807060504030201 becomes 1 to 8. A trade end keeps first and drops second. Kinds
    // 24 and 31 and trade type 9 give no wire request.
    const struct {
        const char* name;
        UiRequest request;
        std::optional<protocol::UiRequest> wire;
    } cases[] = {
        {"status of a member", {.kind = 0, .player = member(1)}, protocol::UiRequest{.kind = 0, .bytes = member(1)}},
        {"storage contents", {.kind = 1, .player = member(1)}, protocol::UiRequest{.kind = 1}},
        {"warp with words",
         {.kind = 5, .value = 1, .area_server = 9, .words = {1, 2, 3}},
         protocol::UiRequest{.kind = 5, .area_server = 9, .words = {1, 2, 3}, .value = 1}},
        {"set a shortcut", {.kind = 7, .value = 3, .shortcut = shortcut},
         protocol::UiRequest{.kind = 7, .value = 3, .shortcut = shortcut}},
        {"Tell line",
         {.kind = 9, .chat = *chat, .chat_target = {.channel = 3, .tell = member(4)}},
         protocol::UiRequest{.kind = 9, .bytes = member(4), .value = 3, .chat = *chat}},
        {"Area line keeps no recipient",
         {.kind = 9, .chat = *chat, .chat_target = {.channel = 0, .tell = member(4)}},
         protocol::UiRequest{.kind = 9, .value = 0, .chat = *chat}},
        {"answer a Card offer", {.kind = 12, .player = member(2), .value = 1},
         protocol::UiRequest{.kind = 12, .bytes = member(2), .value = 1}},
        {"switch area server", {.kind = 22, .area_server = 77}, protocol::UiRequest{.kind = 22, .area_server = 77}},
        {"warp by words", {.kind = 23, .words = {4, 5, 6}}, protocol::UiRequest{.kind = 23, .words = {4, 5, 6}}},
        {"ask to trade",
         {.kind = 2, .trade = {.type = TRADE_ASK, .first = 0x0807060504030201, .second = 0x100F0E0D0C0B0A09}},
         protocol::UiRequest{.kind = 2,
                             .kind2 = {.form = 0, .bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}}},
        {"end the trade", {.kind = 2, .trade = {.type = TRADE_END, .first = 44, .second = 5}},
         protocol::UiRequest{.kind = 2, .kind2 = {.form = 6, .first = 44}}},
        {"offer change",
         {.kind = 2, .trade = {.type = 4, .first = 1, .second = 2, .word = 300, .slots = {protocol::UiItemSlot{{3, 7}, 4}}}},
         protocol::UiRequest{.kind = 2,
                             .kind2 = {.form = 2, .first = 1, .second = 2, .word = 300,
                                       .slots = {protocol::UiItemSlot{{3, 7}, 4}}}}},
        {"trade type without a wire form", {.kind = 2, .trade = {.type = 9}}, std::nullopt},
        {"kind 31", {.kind = 31}, std::nullopt},
        {"Gate Out", {.kind = 24}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto wire = to_protocol_request(c.request);
        EXPECT_EQ(wire, c.wire);
        if (wire) {
            std::vector<std::uint8_t> out;
            // A converted request must also be one the encoder accepts, which comparing the
            // structs alone would not show.
            EXPECT_TRUE(protocol::encode_ui_request(out, *wire).has_value());
        }
    }
}

TEST(UiRequestDispatch, EachSceneHandlesItsKinds) {
    // Kinds 32 and 33 hand this on unchanged, so it just has to be recognisable in the result.
    const protocol::ItemUseRequest action{.form = 9, .id = 77};
    // A default dispatch is the answer for a request the scene does not act on.
    const UiDispatch nothing;
    const auto scene_request = [](protocol::UiRequest r) { return UiDispatch{BecomeSceneRequest{r}}; };
    // Kinds 16, 19 and 32 act alike in both scenes. Kinds 25 to 30 act in the town alone: 25 and
    // 29 begin a departure, 26 and 30 end one, and 27 and 28 become scene requests 22 and 23. Kind
    // 33 is stored in the field alone. Kind 24 turns into a server switch in the field but a
    // departure without destination in the town.
    const struct {
        UiRequest request;
        UiDispatch field;
        UiDispatch town;
    } cases[] = {
        {{.kind = 16, .value = 2}, scene_request({.kind = 16, .value = 2}), scene_request({.kind = 16, .value = 2})},
        {{.kind = 19, .player = member(2), .value = 1}, scene_request({.kind = 19, .bytes = member(2), .value = 1}),
         scene_request({.kind = 19, .bytes = member(2), .value = 1})},
        {{.kind = 31}, nothing, nothing},
        {{.kind = 24}, scene_request({.kind = 22, .area_server = 40}), DepartWithoutDestination{}},
        {{.kind = 25, .area_server = 5}, nothing, DepartureBegins{std::uint16_t{5}}},
        {{.kind = 26, .area_server = 5}, nothing, DepartureEnds{std::uint16_t{5}}},
        {{.kind = 27, .area_server = 6}, nothing, scene_request({.kind = 22, .area_server = 6})},
        {{.kind = 28, .words = {1, 2, 3}}, nothing, scene_request({.kind = 23, .words = {1, 2, 3}})},
        {{.kind = 29, .words = {1, 2, 3}}, nothing, DepartureBegins{AreaWords{1, 2, 3}}},
        {{.kind = 30, .words = {1, 2, 3}}, nothing, DepartureEnds{AreaWords{1, 2, 3}}},
        {{.kind = 32, .action = action}, StoreItemAction{action}, StoreItemAction{action}},
        {{.kind = 33, .action = action}, StoreSkillAction{action}, nothing},
        {{.kind = 34}, nothing, nothing},
        {{.kind = 254}, nothing, nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.request.kind});
        // The last argument, 40, shows up in one expected result: kind 24 in the field becomes
        // kind 22 for server 40. Kinds that carry their own server keep it.
        EXPECT_EQ(dispatch_ui_request(c.request, UiScene::Field, 40), c.field);
        EXPECT_EQ(dispatch_ui_request(c.request, UiScene::Town, 40), c.town);
    }
}

TEST(FieldUiBusy, EachOpenWindowAnswersTheFourTests) {
    // The four answers are not opposites of one another, so one cannot be replaced by negating
    // another. A trade makes both any and none true, and a target action makes both false. The
    // notification log counts as an open window while the interface stays idle. A use refusal or
    // queued receipts leave it idle too, yet none is false. The prompt is hidden by the menu, the
    // list page, the social list, the list picker, the party call and the gate window at sub-step
    // 1.
    const struct {
        const char* name;
        std::function<void(FieldUi&)> open;
        bool idle, any, none, prompt;
    } cases[] = {
        {"nothing open", [](FieldUi&) {}, true, false, true, true},
        {"pending request", [](FieldUi& ui) { ui.request.kind = 9; }, false, false, true, true},
        {"target action", [](FieldUi& ui) { ui.dialog = 3; }, false, false, false, true},
        {"roster not received", [](FieldUi& ui) { ui.windows.roster_received = false; }, false, false, true, true},
        {"menu shown", [](FieldUi& ui) { ui.menu_mode = 1; }, false, true, false, false},
        {"list page", [](FieldUi& ui) { ui.personal_page = 3; }, false, true, false, false},
        {"social list", [](FieldUi& ui) { ui.windows.social_list.kind = SocialListKind::SendCard; }, false, true, false,
         false},
        {"list picker", [](FieldUi& ui) { ui.list_page = 0; }, false, true, false, false},
        {"target picker", [](FieldUi& ui) { ui.action.kind = 1; }, false, true, false, true},
        {"gate window at sub-step 0", [](FieldUi& ui) { ui.windows.gate.window_state = 1; }, false, true, false,
         true},
        {"gate window at sub-step 1",
         [](FieldUi& ui) { ui.windows.gate.window_state = 1, ui.windows.gate.sub_step = 1; }, false, true, false,
         false},
        {"menu message", [](FieldUi& ui) { ui.windows.menu_message.frame_state = 1; }, false, true, false, true},
        {"talk sequence", [](FieldUi& ui) { ui.windows.talk_sequence = true; }, false, true, false, true},
        {"notification log", [](FieldUi& ui) { ui.notification_menu_open = true; }, true, true, true, true},
        {"party call", [](FieldUi& ui) { ui.windows.party_call = PartyCall{Closing{}}; }, false, true, false, false},
        {"trade", [](FieldUi& ui) { ui.windows.trade = 1; }, false, true, true, true},
        {"interaction menu", [](FieldUi& ui) { ui.windows.interaction_menu = true; }, false, true, true, true},
        {"pond", [](FieldUi& ui) { ui.windows.pond = true; }, false, true, false, true},
        {"shop", [](FieldUi& ui) { ui.windows.shop = true; }, false, true, false, true},
        {"idol", [](FieldUi& ui) { ui.windows.idol = true; }, false, true, false, true},
        {"item use pending", [](FieldUi& ui) { ui.windows.item_use_pending = true; }, false, true, true, true},
        {"return dialog", [](FieldUi& ui) { ui.windows.return_dialog = ReturnDialog{}; }, false, true, true, true},
        {"Gate Out choice", [](FieldUi& ui) { ui.gate_out_choice = 1; }, false, true, false, true},
        {"trap notice", [](FieldUi& ui) { ui.windows.trap_notice = true; }, false, true, true, true},
        {"use refusal", [](FieldUi& ui) { ui.overlay = 1; }, true, false, false, true},
        {"item receipts queued", [](FieldUi& ui) { ui.windows.receipts_queued = true; }, true, false, false, true},
        {"departure waiting", [](FieldUi& ui) { ui.windows.departure_waiting = true; }, false, false, true, true},
        {"gate busy", [](FieldUi& ui) { ui.gate_busy.countdown = 3; }, false, false, true, true},
        {"Card being edited", [](FieldUi& ui) { ui.card_editing = true; }, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui;
        // The prompt needs a nonzero fade. With the default it would be hidden in each row, and
        // the last column would test nothing.
        ui.windows.gate_prompt_fade = 1;
        c.open(ui);
        EXPECT_EQ(field_ui_idle(ui), c.idle);
        EXPECT_EQ(any_window_open(ui), c.any);
        EXPECT_EQ(no_window_open(ui), c.none);
        EXPECT_EQ(gate_prompt_visible(ui), c.prompt);
    }
    // Nothing is open here, so the default fade alone hides the prompt.
    FieldUi faded;
    EXPECT_FALSE(gate_prompt_visible(faded));
}

TEST(BeginChatEntry, OpensWithTheEntryStateReset) {
    FieldUi ui;
    // Leftovers of an earlier entry, chosen to differ from what opening must leave: pointer state
    // 2, no Tell query and no cancelled line.
    ui.chat.pointer_state = 0;
    ui.chat_log.tell_query = "Ba";
    ui.chat.cancelled_line = "kept";
    ASSERT_TRUE(begin_chat_entry(ui));
    // An open line with no text yet is an empty string, which is not the same as having no line.
    EXPECT_EQ(ui.chat.line, "");
    EXPECT_EQ(ui.chat.pointer_state, 2);
    EXPECT_FALSE(ui.chat_log.tell_query.has_value());
    EXPECT_FALSE(ui.chat.cancelled_line.has_value());
}

TEST(BeginChatEntry, TellNeedsDirectInput) {
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct);
        FieldUi ui;
        ui.chat_log.layout.direct_input = direct;
        ui.chat_log.channel = {.channel = ChatChannel::Tell};
        ASSERT_TRUE(begin_chat_entry(ui));
        // Without direct input the entry still opens, but the channel falls back from Tell to
        // Area.
        EXPECT_EQ(ui.chat_log.channel.channel, direct ? ChatChannel::Tell : ChatChannel::Area);
    }
}

TEST(BeginChatEntry, RefusesWithoutChangingAnything) {
    // A pending request leaves any_window_open false, and the notification log leaves
    // field_ui_idle true, as the busy table above shows. Neither of those tests alone would refuse
    // both rows.
    const struct {
        const char* name;
        std::function<void(FieldUi&)> set;
    } cases[] = {
        {"chat log disabled", [](FieldUi& ui) { ui.chat_log.layout.enabled = false; }},
        {"a window open", [](FieldUi& ui) { ui.windows.shop = true; }},
        {"a request pending", [](FieldUi& ui) { ui.request.kind = 9; }},
        {"a line open", [](FieldUi& ui) { ui.chat.line = "typing"; }},
        {"notification log open", [](FieldUi& ui) { ui.notification_menu_open = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui;
        c.set(ui);
        // Set after the row's change, so that a refusal which had already begun clearing the old
        // entry would be caught.
        ui.chat.cancelled_line = "kept";
        ui.chat_log.tell_query = "Ba";
        // Read after the row's change, because one row leaves a line open with text in it.
        const std::optional<std::string> line = ui.chat.line;
        EXPECT_FALSE(begin_chat_entry(ui));
        EXPECT_EQ(ui.chat.line, line);
        EXPECT_EQ(ui.chat.cancelled_line, "kept");
        EXPECT_EQ(ui.chat_log.tell_query, "Ba");
    }
}

// The player is the middle member. Forward steps therefore reach 3, wrap to 1 and return to 2, and
// a backward step from the player goes to 1.
FieldUi party_of_three() {
    FieldUi ui;
    ui.windows.party = {member(1), member(2), member(3)};
    ui.windows.own_id = member(2);
    return ui;
}

TEST(CycleStatusMember, StepsThroughThePartyAndBackToThePlayer) {
    FieldUi ui = party_of_three();
    // State that belongs to the previous view. A step must reset the scroll, bring the message to
    // rest and close the member list.
    ui.windows.status_scroll = 4;
    ui.windows.menu_message.text_state = 2;
    ui.windows.social_list.kind = SocialListKind::MemberActions;

    cycle_status_member(ui, true);
    EXPECT_EQ(ui.windows.viewed_member, member(3));
    EXPECT_TRUE(ui.windows.viewing_member);
    EXPECT_EQ(ui.request, (UiRequest{.kind = 0, .player = member(3)}));
    EXPECT_EQ(ui.windows.status_scroll, 0u);
    EXPECT_TRUE(menu_message_at_rest(ui.windows.menu_message));
    EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::None);

    cycle_status_member(ui, true);  // wraps to the first member, over the kind-0 request
    EXPECT_EQ(ui.request, (UiRequest{.kind = 0, .player = member(1)}));

    cycle_status_member(ui, true);  // back to the player: nothing to ask
    EXPECT_FALSE(ui.windows.viewing_member);
    // The request for member 1, which nothing has taken yet, is withdrawn and does not go out
    // after the view has returned to the player.
    EXPECT_EQ(ui.request, UiRequest{});

    cycle_status_member(ui, false);
    EXPECT_EQ(ui.request, (UiRequest{.kind = 0, .player = member(1)}));
    // One cursor sound per step, including the step back to the player that asks for nothing.
    EXPECT_EQ(drain_ui_events(ui), (std::vector<std::uint32_t>(4, SOUND_CURSOR)));
}

TEST(CycleStatusMember, DoesNothingWhenItMayNot) {
    // Stepping needs a second member, the player's own id among the party, a received roster and a
    // slot free of other kinds of request.
    const struct {
        const char* name;
        std::function<void(FieldUi&)> set;
    } cases[] = {
        {"only the player", [](FieldUi& ui) { ui.windows.party = {member(2)}; }},
        {"player not in the party", [](FieldUi& ui) { ui.windows.own_id = member(9); }},
        {"no own id", [](FieldUi& ui) { ui.windows.own_id.reset(); }},
        {"roster not received", [](FieldUi& ui) { ui.windows.roster_received = false; }},
        {"another request held", [](FieldUi& ui) { ui.request.kind = 9; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = party_of_three();
        c.set(ui);
        // Copied after the row's change, since the last row puts a request in the slot.
        const UiRequest held = ui.request;
        cycle_status_member(ui, true);
        EXPECT_EQ(ui.request, held);
        // A refused step is silent as well: no member becomes the viewed one and no cursor sound
        // is queued.
        EXPECT_FALSE(ui.windows.viewed_member.has_value());
        EXPECT_TRUE(ui.events.empty());
    }
}

TEST(SetBattleState, NoEnemiesOnlyStoresTheNumbers) {
    FieldUi ui;
    ui.windows.trade = 5;
    ui.windows.interaction_menu = true;
    ui.request = of_kind(13);
    // With a count of zero the trade, the interaction menu and the held kind 13 survive. The tests
    // below show a nonzero count ending, closing or dropping them.
    set_battle_state(ui, 0, -7);
    EXPECT_EQ(ui.windows.engaged_count, 0);
    EXPECT_EQ(ui.windows.battle_value, -7);
    EXPECT_TRUE(ui.windows.interaction_menu);
    EXPECT_EQ(ui.request.kind, 13);
    EXPECT_EQ(ui.windows.trade, 5u);
}

TEST(SetBattleState, DropsPartyAndTradeRequests) {
    // Kind 2 alone does not decide: a trade ask is dropped but a trade end is kept, so the trade
    // type must be looked at too.
    const UiRequest end_other{.kind = 2, .trade = {.type = TRADE_END, .first = 9}};
    const struct {
        const char* name;
        UiRequest held;
        // An empty value here means the request was dropped and the slot is free again.
        UiRequest kept;
    } cases[] = {
        {"invite", {.kind = 13, .player = member(1)}, {}},
        {"leave", of_kind(18), {}},
        {"loot rule", of_kind(16), {}},
        {"trade ask", {.kind = 2, .trade = {.type = TRADE_ASK}}, {}},
        {"trade end", end_other, end_other},
        {"favourite flag", of_kind(20), of_kind(20)},
        {"status", of_kind(0), of_kind(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui;
        ui.request = c.held;
        set_battle_state(ui, 1, 0);
        EXPECT_EQ(ui.request, c.kept);
    }
}

TEST(SetBattleState, ClosesTheMenusThatMayNotStayOpen) {
    // One matching menu is enough to close them all. The Party page, number 12, counts while the
    // menu is shown but not when menu_mode is 0. A Confirm list depends on the request it holds:
    // kind 12, about a Card offer, closes it, while kind 15, a removal, lets it stay.
    const struct {
        const char* name;
        std::function<void(FieldUi&)> set;
        bool closed;
    } cases[] = {
        {"party call", [](FieldUi& ui) { ui.windows.party_call = PartyCall{Closing{}}, ui.windows.party_call_quick_confirm = true; }, true},
        {"Party page shown", [](FieldUi& ui) { ui.menu_mode = 2, ui.windows.menu_page = 12; }, true},
        {"Party page hidden", [](FieldUi& ui) { ui.menu_mode = 0, ui.windows.menu_page = 12; }, false},
        {"root page", [](FieldUi& ui) { ui.menu_mode = 2; }, false},
        {"Send Card list", [](FieldUi& ui) { ui.menu_mode = 2, ui.windows.social_list.kind = SocialListKind::SendCard; },
         true},
        {"party requests", [](FieldUi& ui) { ui.windows.social_list.kind = SocialListKind::PartyRequests; }, true},
        {"member actions", [](FieldUi& ui) { ui.windows.social_list.kind = SocialListKind::MemberActions; }, false},
        {"Confirm of a Card offer",
         [](FieldUi& ui) { ui.windows.social_list = {.kind = SocialListKind::Confirm, .request = of_kind(12)}; }, true},
        {"Confirm of a removal",
         [](FieldUi& ui) { ui.windows.social_list = {.kind = SocialListKind::Confirm, .request = of_kind(15)}; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui;
        // Moves the message away from rest, so the check that closing brought it back can fail.
        ui.windows.menu_message.text_state = 2;
        ui.windows.menu_message.frame_state = 2;
        c.set(ui);
        // Copied between the row's change and the call, so rows that stay open are compared with
        // their own state. menu_mode lies outside windows and needs its own copy.
        const UiWindowStates before = ui.windows;
        const std::uint16_t menu_before = ui.menu_mode;
        set_battle_state(ui, 2, 0);
        const UiWindowStates& w = ui.windows;
        if (c.closed) {
            // Whichever menu triggered the closing, the party call, list, message and menu are all
            // cleared together and a refresh is requested.
            EXPECT_FALSE(w.party_call);
            EXPECT_FALSE(w.party_call_quick_confirm);
            EXPECT_EQ(w.social_list.kind, SocialListKind::None);
            EXPECT_TRUE(menu_message_at_rest(w.menu_message));
            EXPECT_EQ(ui.menu_mode, 0);
            EXPECT_EQ(w.menu_refresh, 1);
        } else {
            // Compared field by field, because the call also stores the new battle numbers in
            // windows and the whole struct would differ.
            EXPECT_EQ(w.social_list, before.social_list);
            EXPECT_EQ(ui.menu_mode, menu_before);
            EXPECT_EQ(w.menu_message.frame_state, before.menu_message.frame_state);
            EXPECT_EQ(w.menu_refresh, 0);
        }
    }
}

TEST(SetBattleState, ClosesTheInteractionMenu) {
    FieldUi ui;
    ui.windows.interaction_menu = true;
    ui.windows.investigated_player = true;
    // A count of zero left this menu open above. A count of one closes it and clears the
    // investigated player with it.
    set_battle_state(ui, 1, 0);
    EXPECT_FALSE(ui.windows.interaction_menu);
    EXPECT_FALSE(ui.windows.investigated_player);
    EXPECT_EQ(ui.windows.menu_refresh, 1);
}

TEST(SetBattleState, EndsAnOpenTrade) {
    FieldUi ui;
    ui.windows.trade = 44;
    ui.request = of_kind(14);  // dropped, so the end of the trade takes the slot
    set_battle_state(ui, 1, 0);
    EXPECT_FALSE(ui.windows.trade.has_value());
    EXPECT_EQ(ui.windows.menu_refresh, 1);
    EXPECT_EQ(ui.request, (UiRequest{.kind = 2, .trade = {.type = TRADE_END, .first = 44}}));
    // The end of the trade went straight into the freed slot, so none is left waiting.
    EXPECT_FALSE(ui.windows.end_trade_waiting.has_value());
}

TEST(SetBattleState, EndsTheTradeOnceTheKeptRequestHasGone) {
    FieldUi ui;
    ui.windows.trade = 44;
    UiRequest line{.kind = 9};
    // A set channel makes the comparisons below check that the line survives whole, not just its
    // kind.
    line.chat_target.channel = 1;
    ui.request = line;
    set_battle_state(ui, 1, 0);
    EXPECT_EQ(ui.request, line);
    // The trade closes at once although its end cannot be sent yet, so the number 44 has to be
    // remembered apart from the trade.
    EXPECT_FALSE(ui.windows.trade.has_value());

    // A repeated step must neither overwrite the line nor lose the end that is waiting.
    set_battle_state(ui, 1, 0);  // the chat line is still pending
    EXPECT_EQ(ui.request, line);
    EXPECT_EQ(take_ui_request(ui), line);

    // A count of zero still sends the waiting end, even though it closes no menus and drops no
    // requests. Sending must therefore not depend on the count.
    set_battle_state(ui, 0, 0);  // the next step sends the end of the trade, once
    const UiRequest end{.kind = 2, .trade = {.type = TRADE_END, .first = 44}};
    EXPECT_EQ(take_ui_request(ui), end);
    // The trade and its waiting end are both gone by now, so another battle step has nothing to
    // send.
    set_battle_state(ui, 1, 0);
    EXPECT_EQ(take_ui_request(ui), UiRequest{});
}

}  // namespace
}  // namespace ostwend::fieldui
