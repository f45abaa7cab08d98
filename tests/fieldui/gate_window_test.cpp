/*
 * Drives the gate window one frame at a time and checks what each frame leaves behind: the state
 * in FieldUi, the sound cues and the request for the server. The step helper runs the window's
 * update, then drains the cues and takes out the request, and open uses it to reach the fully
 * shown state from which most page tests start. The tests play the server's part themselves, by
 * calling the accept functions or by clearing the pending mark. Several write the page, stage and
 * cursor directly, so those fields have to be set to a combination that input could reach.
 */
#include "fieldui/gate/gate_window.hpp"

#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/notices/notification_log.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/gate_words.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace ostwend::fieldui {
namespace {

using Bytes16 = std::array<std::uint8_t, GATE_REQUEST_BYTES>;

struct Frame {
    bool consumed = false;
    std::vector<std::uint32_t> events;
    std::optional<Bytes16> request;
};

// One frame as the scene sees it: the window's step, its cues, and the request it raised (taken out).
Frame step(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat = 0) {
    Frame f;
    f.consumed = update_gate_window(ui, pressed, repeat);
    f.events = drain_ui_events(ui);
    // Taking the request out ties it to the frame that raised it. Left in place, it would be
    // reported again on later frames, and the countdown tests could not number them.
    if (ui.request.kind != UI_REQUEST_EMPTY) {
        f.request = gate_request_bytes(ui.request);
        ui.request = UiRequest{};
    }
    return f;
}

// The expected value goes through the same encoder as the actual one; the byte order itself is
// pinned by the literal bytes in the first test.
Bytes16 bytes(std::uint8_t kind, std::uint8_t byte, std::uint16_t value, KeywordTriple words = {}) {
    UiRequest r;
    r.kind = kind;
    r.value = byte;
    r.area_server = value;
    r.words = words;
    return gate_request_bytes(r);
}

using Events = std::vector<std::uint32_t>;

// Opens the window and lets it fade in.
void open(FieldUi& ui) {
    // The alpha rises by 24 a frame after the press, reaching 120 in five frames; the sixth is
    // capped at 128 and sets state 2. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    step(ui, PAD_CIRCLE);
    for (int i = 0; i < 6; ++i) step(ui, 0);
    ASSERT_EQ(ui.gate_list_open, 2);
}

TEST(GateWindow, RequestBytesAreKindByteValueAndTheThreeWords) {
    // Numbers are written low byte first: 0x0203 becomes 3, 2 and 0x04030201 becomes 1, 2, 3, 4.
    // The record is 1 + 1 + 2 + 3 * 4 = 16 bytes.
    EXPECT_EQ(bytes(5, 1, 0x0203, {0x04030201, 5, 0xFFFFFFFF}),
              (Bytes16{5, 1, 3, 2, 1, 2, 3, 4, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(GateWindow, OpensAtTheGateAndFadesIn) {
    FieldUi ui = support::gate_field_ui();
    EXPECT_FALSE(step(ui, PAD_CROSS).consumed);  // closed: only confirm opens
    const Frame opened = step(ui, PAD_CIRCLE);
    EXPECT_TRUE(opened.consumed);
    EXPECT_EQ(opened.events, Events{SOUND_WINDOW_OPEN});
    EXPECT_EQ(ui.gate_list_open, 1);
    EXPECT_EQ(ui.rift_gate.gate_event_request, (std::array<std::uint16_t, 2>{1, GATE_RING_OPEN}));
    EXPECT_EQ(ui.menu_mode_next, 3);
    EXPECT_EQ(ui.windows.gate.window_state, 1);  // published for the busy tests
    const std::array<std::pair<std::int32_t, std::uint16_t>, 6> fade{{{24, 1}, {48, 1}, {72, 1}, {96, 1}, {120, 1}, {128, 2}}};
    for (const auto& [alpha, state] : fade) {
        EXPECT_TRUE(step(ui, 0).consumed);
        EXPECT_EQ(ui.rift_gate.gate_alpha, (std::array<std::int32_t, 2>{alpha, alpha}));
        EXPECT_EQ(ui.gate_list_open, state);
    }
    // Cancel on the command menu closes: the ring's closing code, the party slots fading back in.
    EXPECT_EQ(step(ui, PAD_CROSS).events, Events{SOUND_BACK});
    EXPECT_EQ(ui.gate_list_open, 3);
    EXPECT_EQ(ui.rift_gate.gate_event_request, (std::array<std::uint16_t, 2>{1, GATE_RING_CLOSED}));
    EXPECT_EQ(ui.menu_mode_next, 1);
    EXPECT_EQ(ui.hud_alpha, -24);
    for (int i = 0; i < 5; ++i) step(ui, 0);
    EXPECT_EQ(ui.gate_list_open, 0);
    // Closing also clears at_gate, so the window cannot be opened again until that is set anew.
    EXPECT_EQ(ui.rift_gate.at_gate, 0);
}

TEST(GateWindow, EachOpeningAsksForTheServersListsAgain) {
    FieldUi ui = support::gate_field_ui();
    for (int opening = 0; opening < 2; ++opening) {
        open(ui);
        // The step helper has already emptied ui.request, so these two must be formed from marks
        // kept elsewhere. They come one a call, kind 3 before kind 4, and then the empty request.
        EXPECT_EQ(take_ui_request(ui).kind, 3) << opening;
        EXPECT_EQ(take_ui_request(ui).kind, 4) << opening;
        EXPECT_EQ(take_ui_request(ui).kind, UI_REQUEST_EMPTY) << opening;
        step(ui, PAD_CROSS);
        for (int i = 0; i < 6; ++i) step(ui, 0);
        ASSERT_EQ(ui.gate_list_open, 0);
        ui.rift_gate.at_gate = 1;  // the town frame's, every frame
    }
}

TEST(GateWindow, OnlyThePartyLeaderOrAPlayerAloneOpensIt) {
    const struct {
        std::uint8_t role;
        bool opens;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const auto& c : cases) {
        FieldUi ui = support::gate_field_ui();
        ui.social.role = c.role;
        const Frame f = step(ui, PAD_CIRCLE);
        // The press is reported as consumed even when it is refused; role 2 gets a notice in the
        // queue and no sound.
        EXPECT_TRUE(f.consumed) << int{c.role};
        EXPECT_EQ(ui.gate_list_open, c.opens ? 1 : 0) << int{c.role};
        EXPECT_EQ(ui.field_notices.queue.empty(), c.opens) << int{c.role};
        if (!c.opens) {
            EXPECT_TRUE(f.events.empty());
            EXPECT_EQ(notice_lines(ui.field_notices.queue.front()).first,
                      "Only the party leader can use the Rift Gate at this time.");
        }
    }
}

TEST(GateWindow, NotUsableAwayFromTheGateOrUnderTheMenu) {
    const struct {
        const char* name;
        void (*set)(FieldUi&);
    } cases[] = {
        {"away", [](FieldUi& ui) { ui.rift_gate.at_gate = 0; }},
        {"menu", [](FieldUi& ui) { ui.menu_mode = 2; }},
        {"loot rule", [](FieldUi& ui) { ui.rift_gate.loot_rule_open = true; }},
        {"message", [](FieldUi& ui) { ui.windows.menu_message.frame_state = 2; }},
        {"no layout", [](FieldUi& ui) { ui.rift_gate.gate_menu_layout.reset(); }},
    };
    for (const auto& c : cases) {
        FieldUi ui = support::gate_field_ui();
        // 100 leaves room for a step either way: a usable prompt rises by 24 to 124, short of the
        // cap at 128, and otherwise it falls by 28 to 72.
        ui.rift_gate.gate_prompt_alpha = 100;
        c.set(ui);
        EXPECT_FALSE(step(ui, PAD_CIRCLE).consumed) << c.name;
        EXPECT_EQ(ui.gate_list_open, 0) << c.name;
        // The prompt fades out unless only the layout is missing.
        EXPECT_EQ(ui.rift_gate.gate_prompt_alpha, std::strcmp(c.name, "no layout") == 0 ? 124 : 72) << c.name;
    }
}

TEST(GateWindow, NewKeywordPartsAToCThenWarp) {
    FieldUi ui = support::gate_field_ui();
    open(ui);
    EXPECT_EQ(step(ui, 0, PAD_DOWN).events, Events{SOUND_CURSOR});
    EXPECT_EQ(step(ui, PAD_CIRCLE).events, Events{SOUND_DECIDE});  // New Keyword
    ASSERT_EQ(ui.rift_gate.gate_page, 1);
    EXPECT_EQ(ui.rift_gate.keyword_stage, 0);
    // The word under the cursor is published before it is confirmed: A already shows 3, while B
    // and C are empty.
    EXPECT_EQ(ui.selected_gate_word_ids, (std::array<std::optional<std::uint32_t>, 3>{3u, std::nullopt, std::nullopt}));

    // Directions come in through repeat, confirm and cancel through pressed. Going back from B
    // keeps the cursor of A on 5, so the next confirm picks it again without a move. After C the
    // stage goes from 2 straight to 4.
    const struct {
        std::uint32_t pressed;
        std::uint32_t repeat;
        Events events;
        std::uint8_t stage;
    } script[] = {
        {0, PAD_DOWN, {SOUND_CURSOR}, 0},    // A: 3 -> 5
        {PAD_CIRCLE, 0, {SOUND_DECIDE}, 1},  // A = 5
        {PAD_CROSS, 0, {SOUND_BACK}, 0},     // back to A
        {PAD_CIRCLE, 0, {SOUND_DECIDE}, 1},  // A = 5 again
        {PAD_CIRCLE, 0, {SOUND_DECIDE}, 2},  // B = 2
        {0, PAD_UP, {SOUND_CURSOR}, 2},      // C: 7 -> 11 (wraps)
        {PAD_CIRCLE, 0, {SOUND_DECIDE}, 4},  // C = 11
    };
    for (const auto& s : script) {
        const Frame f = step(ui, s.pressed, s.repeat);
        EXPECT_EQ(f.events, s.events);
        EXPECT_FALSE(f.request);
        EXPECT_EQ(ui.rift_gate.keyword_stage, s.stage);
    }
    EXPECT_EQ(ui.rift_gate.keyword_words, (KeywordTriple{5, 2, 11}));
    EXPECT_TRUE(ui.rift_gate.keyword_attrs.has_value());
    EXPECT_EQ(ui.selected_gate_word_ids, (std::array<std::optional<std::uint32_t>, 3>{5u, 2u, 11u}));

    const Frame warp = step(ui, PAD_CIRCLE);
    EXPECT_EQ(warp.events, Events{SOUND_DECIDE});
    EXPECT_EQ(warp.request, bytes(28, 0, 0, {5, 2, 11}));
    EXPECT_EQ(ui.rift_gate.gate_page, 5);
    // Waiting for the server takes the input and changes nothing.
    const Frame waiting = step(ui, PAD_CROSS, PAD_DOWN);
    EXPECT_TRUE(waiting.consumed);
    EXPECT_TRUE(waiting.events.empty());
    EXPECT_EQ(ui.rift_gate.gate_page, 5);
}

TEST(GateWindow, CancelOnACompleteKeywordGoesBackByItsOrigin) {
    // Origin 0, a keyword put together by hand, stays on page 1 and returns to part C, stage 2.
    // Origin 1, a random one, returns to the command menu, and 2 and 3 to the saved lists. Only
    // the first case changes the stage.
    const struct {
        std::uint8_t origin;
        std::uint8_t page;
        std::uint8_t stage;
    } cases[] = {{0, 1, 2}, {1, 0, 4}, {2, 2, 4}, {3, 2, 4}};
    for (const auto& c : cases) {
        FieldUi ui = support::gate_field_ui();
        open(ui);
        ui.rift_gate.gate_page = 1;
        ui.rift_gate.keyword_stage = 4;
        ui.rift_gate.keyword_origin = c.origin;
        ui.rift_gate.keyword_confirm_cursor = 1;
        EXPECT_EQ(step(ui, PAD_CIRCLE).events, Events{SOUND_BACK}) << int{c.origin};  // the Cancel row
        EXPECT_EQ(ui.rift_gate.gate_page, c.page) << int{c.origin};
        EXPECT_EQ(ui.rift_gate.keyword_stage, c.stage) << int{c.origin};
    }
}

TEST(GateWindow, WordListAddAndRemoveWaitForTheAnswer) {
    FieldUi ui = support::gate_field_ui(2);
    open(ui);
    ui.rift_gate.saved_keywords = SavedKeywords{.word_list = {{5, 2, 11}}, .warp_history = {}};
    ui.rift_gate.gate_cursor = 2;
    EXPECT_EQ(step(ui, PAD_CIRCLE).events, Events{SOUND_DECIDE});  // Word List
    ASSERT_EQ(ui.rift_gate.gate_page, 2);
    EXPECT_EQ(step(ui, 0, PAD_UP).events, Events{SOUND_CURSOR});  // one entry still sounds
    EXPECT_EQ(step(ui, PAD_CIRCLE).events, Events{SOUND_DECIDE});
    ASSERT_EQ(ui.rift_gate.keyword_stage, 4);
    // Two moves down reach row 2, which removes the keyword while it is in the list and adds it
    // otherwise. In the request the byte is 0 for removing and 1 for adding, and the value is the
    // server, 2.
    step(ui, 0, PAD_DOWN);
    step(ui, 0, PAD_DOWN);
    const Frame remove = step(ui, PAD_CIRCLE);
    EXPECT_EQ(remove.events, Events{SOUND_DECIDE});
    EXPECT_EQ(remove.request, bytes(5, 0, 2, {5, 2, 11}));
    // Until the answer comes, input is taken without a sound, a request or a move of the cursor,
    // so a second press cannot send the removal twice.
    for (const std::uint32_t pad : {PAD_CIRCLE, PAD_CROSS}) {
        const Frame ignored = step(ui, pad, PAD_UP);
        EXPECT_TRUE(ignored.consumed);
        EXPECT_TRUE(ignored.events.empty());
        EXPECT_FALSE(ignored.request);
    }
    EXPECT_EQ(ui.rift_gate.keyword_confirm_cursor, 2u);

    // The answer: the keyword is gone from the list, so the row now adds it.
    ui.rift_gate.word_list_request_pending = 0;
    ui.rift_gate.saved_keywords->word_list.clear();
    EXPECT_EQ(step(ui, PAD_CIRCLE).request, bytes(5, 1, 2, {5, 2, 11}));

    // Before the lists arrive the row is refused.
    ui.rift_gate.word_list_request_pending = 0;
    // The add request above left the window waiting again. Had the pending mark not been cleared
    // first, this press would be swallowed in silence and the refusal would not sound.
    ui.rift_gate.saved_keywords.reset();
    const Frame refused = step(ui, PAD_CIRCLE);
    EXPECT_EQ(refused.events, Events{SOUND_BACK});
    EXPECT_FALSE(refused.request);
}

TEST(GateWindow, EmptyOrMissingSavedListsAreRefused) {
    FieldUi ui = support::gate_field_ui();
    open(ui);
    // The saved keywords are not set at all here. The row sounds as accepted and then as refused
    // within the same frame, and the page stays 0.
    for (const std::uint64_t row : {2u, 3u}) {
        ui.rift_gate.gate_cursor = row;
        EXPECT_EQ(step(ui, PAD_CIRCLE).events, (Events{SOUND_DECIDE, SOUND_BACK})) << row;
        EXPECT_EQ(ui.rift_gate.gate_page, 0);
    }
    // An empty list on page 2 returns to its own row of the menu.
    ui.rift_gate.saved_keywords = SavedKeywords{};
    // The list is now set but empty, unlike the unset one above. Page 2 leaves by itself on a
    // frame without input, and the cursor takes its row from keyword_origin.
    ui.rift_gate.gate_page = 2;
    ui.rift_gate.keyword_origin = 3;
    EXPECT_EQ(step(ui, 0).events, Events{SOUND_BACK});
    EXPECT_EQ(ui.rift_gate.gate_page, 0);
    EXPECT_EQ(ui.rift_gate.gate_cursor, 3u);
}

TEST(GateWindow, ServerRowsFollowTheLevel) {
    const struct {
        std::int16_t level;
        std::vector<std::uint16_t> rows;
    } cases[] = {{98, {2, 3, 4, 5}}, {99, {2, 3, 4, 5, 6}}};
    for (const auto& c : cases) {
        FieldUi ui = support::gate_field_ui(1, c.level);
        EXPECT_EQ(ui.rift_gate.server_rows, c.rows) << c.level;
    }
    // Rebuilt while shown, the cursor stays on its server, or goes to the top when its server left.
    FieldUi ui = support::gate_field_ui(1, 99);
    ui.rift_gate.gate_page = 3;
    // Level 98 takes server 6 off the end of the rows, so server 5 remains row 3. Back at 99, row
    // 4 is server 6, and losing it sends the cursor to 0.
    ui.rift_gate.gate_cursor = 3;  // server 5
    ui.rift_gate.character_level = 98;
    refresh_server_rows(ui);
    EXPECT_EQ(ui.rift_gate.gate_cursor, 3u);
    ui.rift_gate.character_level = 99;
    refresh_server_rows(ui);
    ui.rift_gate.gate_cursor = 4;  // server 6
    ui.rift_gate.character_level = 98;
    refresh_server_rows(ui);
    EXPECT_EQ(ui.rift_gate.gate_cursor, 0u);
    // Only the allowed servers other than the current one are candidates.
    const std::array<std::uint16_t, 3> allowed{2, 3, 6};
    // 3 is dropped as the current server. 6 stays a candidate although the level is 98, so the
    // level limits server_rows and not this list.
    set_current_area_server(ui, 3, allowed);
    EXPECT_EQ(ui.rift_gate.server_candidates, (std::vector<std::uint16_t>{2, 6}));
}

TEST(GateWindow, SwitchServerConfirmAcceptAndCountdown) {
    FieldUi ui = support::gate_field_ui(1, 20);
    open(ui);
    ui.rift_gate.gate_cursor = 4;
    step(ui, PAD_CIRCLE);
    ASSERT_EQ(ui.rift_gate.gate_page, 3);
    EXPECT_EQ(step(ui, 0, PAD_DOWN).events, Events{SOUND_CURSOR});  // server 3, entry level 30
    const Frame low = step(ui, PAD_CIRCLE);
    EXPECT_EQ(low.events, Events{SOUND_REFUSED});
    EXPECT_EQ(ui.rift_gate.gate_page, 3);
    step(ui, 0, PAD_UP);  // server 2, entry level 15
    EXPECT_EQ(step(ui, PAD_CIRCLE).events, Events{SOUND_DECIDE});
    EXPECT_EQ(ui.rift_gate.gate_page, 4);
    EXPECT_EQ(ui.rift_gate.chosen_server, std::uint16_t{2});
    // Cancel returns to the list on the chosen server.
    step(ui, 0, PAD_DOWN);
    // The move before this put the cursor on the second row, so row 0 after the cancel comes from
    // finding chosen server 2 in the list and not from an untouched cursor.
    EXPECT_EQ(step(ui, PAD_CROSS).events, Events{SOUND_BACK});
    EXPECT_EQ(ui.rift_gate.gate_page, 3);
    EXPECT_EQ(ui.rift_gate.gate_cursor, 0u);
    step(ui, PAD_CIRCLE);
    const Frame ok = step(ui, PAD_CIRCLE);
    EXPECT_EQ(ok.events, Events{SOUND_DECIDE});
    EXPECT_EQ(ok.request, bytes(27, 0, 2));
    EXPECT_EQ(ui.rift_gate.gate_page, 5);

    // The server authorises: the window closes while the countdown runs 106 frames.
    accept_server_warp(ui, 2);
    EXPECT_EQ(ui.gate_list_open, 3);
    EXPECT_EQ(ui.rift_gate.gate_event_request, (std::array<std::uint16_t, 2>{1, GATE_RING_CLOSED}));
    EXPECT_TRUE(ui.gate_busy.any());
    std::vector<std::pair<int, Bytes16>> requests;
    // Four frames beyond the end show that nothing more is sent. Kind 25 goes out at frame 3 and
    // kind 26 at 106, and the window stays in its closing state through frame 105, long after a
    // plain close would have ended.
    for (int frame = 1; frame <= 110; ++frame) {
        const Frame f = step(ui, 0);
        if (f.request) requests.emplace_back(frame, *f.request);
        EXPECT_EQ(ui.gate_list_open, frame < 106 ? 3 : 0) << frame;
    }
    EXPECT_EQ(requests, (std::vector<std::pair<int, Bytes16>>{{3, bytes(25, 0, 2)}, {106, bytes(26, 0, 2)}}));
    EXPECT_FALSE(ui.gate_busy.any());
}

TEST(GateWindow, AnAuthorisedWarpWithTheWindowShutClosesFromAlphaZero) {
    FieldUi ui = support::gate_field_ui();
    // No fade-in has run, so closing starts at alpha 0, and the ring gets its opening code, where
    // accepting with the window open sent the closing one. The countdown is as long as for a
    // server switch, sending kind 29 at frame 3 and kind 30 at 106.
    accept_word_warp(ui, {3, 4, 8});
    EXPECT_EQ(ui.gate_list_open, 3);
    EXPECT_EQ(ui.rift_gate.gate_alpha, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_EQ(ui.rift_gate.gate_event_request, (std::array<std::uint16_t, 2>{1, GATE_RING_OPEN}));
    std::vector<std::pair<int, Bytes16>> requests;
    for (int frame = 1; frame <= 106; ++frame) {
        if (const Frame f = step(ui, 0); f.request) requests.emplace_back(frame, *f.request);
    }
    EXPECT_EQ(requests, (std::vector<std::pair<int, Bytes16>>{{3, bytes(29, 0, 0, {3, 4, 8})},
                                                               {106, bytes(30, 0, 0, {3, 4, 8})}}));
}

TEST(GateWindow, AWarpUnderTheMenuWaitsUntilTheMenusAreGone) {
    FieldUi ui = support::gate_field_ui();
    // A menu, a list page and a trade are all open. Accepting starts to close them and sets
    // gate_step_pending in place of the countdown; the words are kept until the countdown can
    // start.
    ui.menu_mode = 2;
    ui.list_page = 3;
    ui.windows.trade = 77;
    accept_word_warp(ui, {3, 4, 8});
    EXPECT_EQ(ui.gate_step_pending, 1);
    EXPECT_EQ(ui.rift_gate.warp_countdown_active, 0);
    EXPECT_EQ(ui.menu_mode, 3);
    EXPECT_EQ(ui.menu_mode_next, 1);
    EXPECT_EQ(ui.hud_alpha, -24);
    EXPECT_EQ(ui.list_page, 255);
    EXPECT_EQ(ui.request.kind, 2);  // the open trade ends
    EXPECT_EQ(ui.request.trade.type, TRADE_END);
    EXPECT_EQ(ui.request.trade.first, 77u);
    // The menu mode is still 3, closing, so this call has to leave the warp pending. The next one
    // runs after the mode is set to 0 by hand, and starts the countdown with the kept words.
    start_deferred_gate_warps(ui);
    EXPECT_EQ(ui.gate_step_pending, 1);  // the menu is still fading
    ui.menu_mode = 0;
    start_deferred_gate_warps(ui);
    EXPECT_EQ(ui.gate_step_pending, 0);
    EXPECT_EQ(ui.rift_gate.warp_countdown_active, 1);
    EXPECT_EQ(ui.rift_gate.warp_words, (KeywordTriple{3, 4, 8}));
}

// Writes three 64-bit numbers, low byte first, one for each part, so the span must hold at least
// 24 bytes. As 256 leaves 1 when divided by 3, r2 has the same remainder as the sum of its bytes,
// 36, which is 0.
bool fill_fixed(std::span<std::uint8_t> out) {
    // r0 = 4, r1 = 3, r2 = 0x0102030405060708 (mod 3 = 0)
    const std::array<std::uint8_t, 24> bytes{4, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
                                             8, 7, 6, 5, 4, 3, 2, 1};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return true;
}
bool fill_fails(std::span<std::uint8_t>) { return false; }

TEST(GateWindow, RandomWordTakesEachPartModuloItsList) {
    FieldUi ui = support::gate_field_ui();
    ui.rift_gate.secure_fill = fill_fixed;
    open(ui);
    EXPECT_EQ(step(ui, PAD_CIRCLE).events, Events{SOUND_DECIDE});
    // r0 = 4 falls on 5, the second word of A, and the remainder 0 of r2 on 7, the first word of
    // C. The draw skips the part pages and lands on the complete keyword.
    EXPECT_EQ(ui.rift_gate.keyword_words, (KeywordTriple{5, 4, 7}));
    EXPECT_EQ(ui.rift_gate.keyword_origin, 1);
    EXPECT_EQ(ui.rift_gate.keyword_stage, 4);
    EXPECT_EQ(ui.rift_gate.gate_page, 1);
}

TEST(GateWindow, RandomWordRefusedChangesNothing) {
    // A refusal can come from the random source, from a part without words or from a server
    // without a table. In the second case the only word of B has false as its third value, which
    // leaves that part empty and gives the remainder nothing to divide by.
    const struct {
        const char* name;
        std::uint16_t server;
        bool (*fill)(std::span<std::uint8_t>);
        std::vector<support::GateWord> words;
    } cases[] = {
        {"failed draw", 1, fill_fails, support::default_gate_words()},
        {"empty part B", 1, fill_fixed, {{0, 3}, {1, 2, false}, {2, 7}}},
        {"server 0", 0, fill_fixed, support::default_gate_words()},
        {"server 7", 7, fill_fixed, support::default_gate_words()},
    };
    for (const auto& c : cases) {
        FieldUi ui = support::gate_field_ui(c.server, 99, c.words);
        ui.rift_gate.secure_fill = c.fill;
        open(ui);
        // Set after opening and before the press, so even a partly written draw would show.
        ui.rift_gate.keyword_words = {1, 1, 1};
        EXPECT_EQ(step(ui, PAD_CIRCLE).events, (Events{SOUND_DECIDE, SOUND_BACK})) << c.name;
        EXPECT_EQ(ui.rift_gate.gate_page, 0) << c.name;
        EXPECT_EQ(ui.rift_gate.keyword_words, (KeywordTriple{1, 1, 1})) << c.name;
    }
}

TEST(GateWindow, AServerOutsideOneToSixHasNoWordTable) {
    for (const std::uint16_t server : {0, 7}) {
        FieldUi ui = support::gate_field_ui(server);
        EXPECT_FALSE(gate_word_table_index(ui)) << server;
        for (std::uint8_t p = 0; p < 3; ++p) EXPECT_TRUE(gate_part_words(ui, p).empty()) << server;
        EXPECT_EQ(gate_server_symbol(server), "");
        EXPECT_EQ(gate_server_name(ui, server), "Zere Dezezu");
        // New Keyword opens on an empty part list, which only cancel leaves.
        open(ui);
        ui.rift_gate.gate_cursor = 1;
        step(ui, PAD_CIRCLE);
        ASSERT_EQ(ui.rift_gate.gate_page, 1);
        // Confirm and down arrive in the same frame, and with no rows neither has anything to act
        // on.
        EXPECT_TRUE(step(ui, PAD_CIRCLE, PAD_DOWN).events.empty());
        EXPECT_EQ(step(ui, PAD_CROSS).events, Events{SOUND_BACK});
        EXPECT_EQ(ui.rift_gate.gate_page, 0);
        EXPECT_EQ(ui.rift_gate.gate_cursor, 1u);
    }
    // Servers 5 and 6 share table 4.
    EXPECT_EQ(gate_word_table_index(support::gate_field_ui(6)), std::uint8_t{4});
    EXPECT_EQ(gate_server_name(support::gate_field_ui(), 6), " Town 6");
}

TEST(GateWindow, PartListsScrollInAnEightRowWindow) {
    std::vector<support::GateWord> words;
    for (std::uint32_t id = 0; id < 12; ++id) words.push_back({0, id * 2});
    words.push_back({1, 1});
    words.push_back({2, 1});
    FieldUi ui = support::gate_field_ui(1, 99, words);
    open(ui);
    begin_new_keyword(ui);
    // Cursor 9 has to be the last of eight visible rows, so the scroll becomes 9 - 7 = 2. Three
    // moves up reach row 6, still inside rows 2 to 9, and leave the scroll alone; row 11 then
    // gives 12 - 8 = 4.
    for (int i = 0; i < 9; ++i) step(ui, 0, PAD_DOWN);
    EXPECT_EQ(ui.rift_gate.part_cursor[0], 9u);
    EXPECT_EQ(ui.rift_gate.part_scroll[0], 2u);
    step(ui, 0, PAD_UP);
    step(ui, 0, PAD_UP);
    step(ui, 0, PAD_UP);
    EXPECT_EQ(ui.rift_gate.part_scroll[0], 2u);
    for (int i = 0; i < 5; ++i) step(ui, 0, PAD_DOWN);
    EXPECT_EQ(ui.rift_gate.part_cursor[0], 11u);
    EXPECT_EQ(ui.rift_gate.part_scroll[0], 4u);  // never past n - 8
    step(ui, 0, PAD_DOWN);  // wraps to the top
    EXPECT_EQ(ui.rift_gate.part_cursor[0], 0u);
    EXPECT_EQ(ui.rift_gate.part_scroll[0], 0u);
    // A one-row command menu moves silently.
    ui.rift_gate.gate_page = 0;
    // One label makes one row, so the cursor can only wrap onto itself. Unlike a saved list with
    // one entry, the menu makes no sound for that.
    ui.rift_gate.gate_menu_layout = GateMenuRows{.labels = {4}};
    EXPECT_TRUE(step(ui, 0, PAD_DOWN).events.empty());
}

TEST(GateWindow, ResetAndTransferCloseEverything) {
    FieldUi ui = support::gate_field_ui();
    open(ui);
    // A countdown and a deferred warp are set under way by hand, so the zeros afterwards show that
    // the reset cancels both.
    ui.rift_gate.warp_countdown_active = 1;
    ui.gate_value_pending = 1;
    reset_gate_window(ui);
    EXPECT_EQ(ui.gate_list_open, 0);
    EXPECT_EQ(ui.gate_value_pending, 0);
    EXPECT_EQ(ui.rift_gate.warp_countdown_active, 0);
    EXPECT_EQ(ui.rift_gate.gate_event_request, (std::array<std::uint16_t, 2>{1, GATE_RING_CLOSED}));
    EXPECT_EQ(ui.hud_alpha, -24);
    EXPECT_FALSE(ui.gate_busy.any());

    // What the transfer has to clear is given a value first. The typed line is not lost but moved
    // to cancelled_line, while the waiting request 28 is discarded unsent.
    ui.chat.line = "hello";
    ui.gate_out_choice = 1;
    ui.request.kind = 28;
    ui.menu_mode = 1;
    ui.rift_gate.loot_rule_open = true;
    close_menus_on_transfer(ui);
    EXPECT_EQ(ui.chat.cancelled_line, std::optional<std::string>("hello"));
    EXPECT_FALSE(ui.chat.line);
    EXPECT_EQ(ui.gate_out_choice, 0u);
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    EXPECT_FALSE(ui.rift_gate.loot_rule_open);
    EXPECT_EQ(ui.menu_mode, 3);
}

TEST(GateWindow, InstallingWordTablesDropsTheKeywordNotices) {
    FieldUi ui;
    // One notice of each kind goes in: Potion staying shows that the keyword notices are picked
    // out and the feed is not simply emptied.
    push_keyword_notice(ui.notification_feed, "Mist", 0);
    push_notice(ui.notification_feed, "Potion", 2);
    install_area_word_tables(ui, support::gate_word_tables(support::default_gate_words()));
    ASSERT_EQ(ui.notification_feed.entries.size(), 1u);
    EXPECT_EQ(ui.notification_feed.entries[0].name, "Potion");
}

TEST(GateWindow, ThePersonalMenuInputDrivesTheGateAndItsDeferredWarps) {
    FieldUi ui = support::gate_field_ui();
    DriverStage stage{};
    const UiStepResult opened = update_field_ui(ui, {.pressed = PAD_CIRCLE}, {}, &stage);
    EXPECT_EQ(stage, DriverStage::GateAndNotices);
    EXPECT_TRUE(opened.pad_taken);
    EXPECT_EQ(ui.gate_list_open, 1);
    EXPECT_EQ(drain_ui_events(ui), Events{SOUND_WINDOW_OPEN});

    FieldUi deferred = support::gate_field_ui();
    // No input is given: a single update turns the pending server 4 into the chosen one, clears
    // the mark and puts the window in its closing state, as accept_server_warp does.
    deferred.gate_value_pending = 1;
    deferred.rift_gate.pending_warp_server = 4;
    update_field_ui(deferred, {}, {});
    EXPECT_EQ(deferred.gate_value_pending, 0);
    EXPECT_EQ(deferred.rift_gate.chosen_server, std::uint16_t{4});
    EXPECT_EQ(deferred.gate_list_open, 3);
}

}  // namespace
}  // namespace ostwend::fieldui
