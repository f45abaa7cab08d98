/*
 * Feeds the field UI one frame at a time and checks what each step took from the player, which
 * stage ended it, which cues it queued and what request it left behind. Most tests follow one
 * path: build a UI, press buttons through update_field_ui, then read the page, cursor, list and
 * request fields. State carries over from press to press on the same FieldUi, so the order of
 * presses matters within a test but not between tests. Many tests write a page, cursor or open
 * list directly to start in the middle of a flow.
 */
#include "fieldui/menu/input_driver.hpp"

#include "desktop/message.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/list_pickers.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/notices/item_receipts.hpp"
#include "support/personal_menu.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

// Taken means the pad, camera and action flags are all set while the menu stays open; MenuClosed
// means that only the closed flag is set; Zero means that none is set. The tests accept no other
// combination.
enum class Shape { Zero, Taken, MenuClosed };

// A mixed result, such as the pad taken without the camera, records a failure through the EXPECT
// and still returns Zero. A test that expects Zero therefore fails on the message here even though
// its own comparison holds.
Shape shape_of(const UiStepResult& r) {
    if (r.pad_taken && r.camera_taken && r.action_taken && !r.menu_closed) return Shape::Taken;
    if (!r.pad_taken && !r.camera_taken && !r.action_taken && r.menu_closed) return Shape::MenuClosed;
    EXPECT_FALSE(r.pad_taken || r.camera_taken || r.action_taken || r.menu_closed) << "a shape of its own";
    return Shape::Zero;
}

// Runs one frame. The pressed bits are also merged into held and copied to repeat, so a new press
// looks the same to code that reads any of the three; the held argument adds buttons that were
// down already. When ended is given, it receives the stage at which the step stopped.
UiStepResult press(FieldUi& ui, std::uint32_t pressed, std::uint32_t held = 0, DriverStage* ended = nullptr) {
    return update_field_ui(ui, FrameInput{.held = held | pressed, .pressed = pressed, .repeat = pressed}, {}, ended);
}

// Draining empties the queue, so each call returns only the cues since the last one. Tests also
// call it and drop the result, to keep the cues of their setup out of a later check.
std::vector<std::uint32_t> sounds(FieldUi& ui) { return drain_ui_events(ui); }

// The menu opened and faded in, the cues of the opening drained.
FieldUi shown_menu(bool in_field = false) {
    FieldUi ui = support::menu_field_ui(in_field);
    press(ui, PAD_TRIANGLE);
    // Mode 2 is the fully shown menu, reached by idle steps. The limit of 8 turns a menu that
    // never gets there into a failed check instead of an endless loop.
    for (int i = 0; i < 8 && ui.menu_mode != 2; ++i) press(ui, 0);
    // This is an EXPECT because the function returns a value, and a gtest ASSERT compiles only in
    // functions returning void.
    EXPECT_EQ(ui.menu_mode, 2);
    sounds(ui);
    return ui;
}

// With no button and nothing open, no stage claims the step, so it runs on to WordListBookkeeping,
// and the pointer stays allowed.
TEST(InputDriver, IdleStepsTakeNothing) {
    FieldUi ui = support::menu_field_ui();
    DriverStage ended{};
    EXPECT_EQ(shape_of(press(ui, 0, 0, &ended)), Shape::Zero);
    EXPECT_EQ(ended, DriverStage::WordListBookkeeping);
    EXPECT_TRUE(ui.events.empty());
    EXPECT_TRUE(press(ui, 0).pointer.allowed);
}

// A nonzero trade ends the step at PlayerTrade, before triangle can open the menu: the press is
// taken, yet the mode stays 0 and no cue sounds.
TEST(InputDriver, ATradeHoldsEveryButton) {
    FieldUi ui = support::menu_field_ui();
    ui.windows.trade = 7;
    DriverStage ended{};
    EXPECT_EQ(shape_of(press(ui, PAD_TRIANGLE, 0, &ended)), Shape::Taken);
    EXPECT_EQ(ended, DriverStage::PlayerTrade);
    EXPECT_EQ(ui.menu_mode, 0);
    EXPECT_TRUE(ui.events.empty());
}

// The shape alone can't tell the two presses apart, since both are Taken. The mode shows the
// difference: it stays 0 while the target window is busy and becomes 1, the start of the fade-in,
// once it is free.
TEST(InputDriver, TriangleOpensTheMenuUnlessTheTargetWindowIsBusy) {
    FieldUi ui = support::menu_field_ui(true);
    ui.target_window_busy = true;
    EXPECT_EQ(shape_of(press(ui, PAD_TRIANGLE)), Shape::Taken);  // the pointer gate refuses while busy
    EXPECT_EQ(ui.menu_mode, 0);
    ui.target_window_busy = false;
    // A cursor other than 0 is set before opening, so that a menu which reset it would be caught
    // by the last check.
    ui.menu_cursors[0] = 3;
    EXPECT_EQ(shape_of(press(ui, PAD_TRIANGLE)), Shape::Taken);
    EXPECT_EQ(ui.menu_mode, 1);
    EXPECT_EQ(ui.windows.menu_refresh, 3);
    EXPECT_EQ(sounds(ui), std::vector<std::uint32_t>{SOUND_WINDOW_OPEN});
    EXPECT_EQ(ui.menu_cursors[0], 3u);  // the page remembers its cursor
}

// The rows run in order on one UI, and each starts where the row before it ended, so adding or
// moving a row changes what the later ones must expect. A town root has nine entries, 0 to 8, so
// up from 0 lands on 8 and down from 8 on 0. The cursor column is the root's own slot; it stays at
// 7 through Social and Card, and that is how cross finds its way back to the Social entry.
TEST(InputDriver, ScriptedWalkThroughTheRootAndSocialPages) {
    // pressed buttons, held buttons, the result's shape, the page, the root cursor, the cues of the step
    const struct {
        const char* name;
        std::uint32_t pressed;
        std::uint32_t held;
        Shape shape;
        std::uint16_t page;
        std::uint64_t cursor;
        std::vector<std::uint32_t> cues;
    } script[] = {
        {"up wraps to Log Out", PAD_UP, 0, Shape::Taken, 0, 8, {SOUND_CURSOR}},
        {"down wraps to Skills", PAD_DOWN, 0, Shape::Taken, 0, 0, {SOUND_CURSOR}},
        {"right with down moves nothing", PAD_RIGHT | PAD_DOWN, 0, Shape::Taken, 0, 0, {}},
        {"R1 with circle does nothing", PAD_R1 | PAD_CIRCLE, 0, Shape::Taken, 0, 0, {}},
        {"up to Log Out", PAD_UP, 0, Shape::Taken, 0, 8, {SOUND_CURSOR}},
        {"up to Social", PAD_UP, 0, Shape::Taken, 0, 7, {SOUND_CURSOR}},
        {"circle opens Social", PAD_CIRCLE, 0, Shape::Taken, 98, 7, {SOUND_DECIDE}},
        {"circle on Card", PAD_CIRCLE, 0, Shape::Taken, 9, 7, {SOUND_DECIDE}},
        {"cross from Card goes to Social", PAD_CROSS, 0, Shape::Taken, 98, 7, {}},
        {"cross from Social goes to the root", PAD_CROSS, 0, Shape::Taken, 0, 7, {}},
    };
    FieldUi ui = shown_menu();
    for (const auto& s : script) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(shape_of(press(ui, s.pressed, s.held)), s.shape);
        EXPECT_EQ(ui.windows.menu_page, s.page);
        EXPECT_EQ(ui.menu_cursors[0], s.cursor);
        // Draining after every row ties the cues to that row alone; an empty list in the table
        // means that the step must be silent.
        EXPECT_EQ(sounds(ui), s.cues);
    }
    // Cross on the root fades the menu out; the step it reaches 0 reports the menu closed, then nothing.
    EXPECT_EQ(shape_of(press(ui, PAD_CROSS)), Shape::Taken);
    // Mode 3 is the fade-out. The menu still owns the buttons during it, so the step that starts
    // it is Taken.
    EXPECT_EQ(ui.menu_mode, 3);
    std::vector<Shape> shapes;
    for (int i = 0; i < 8; ++i) shapes.push_back(shape_of(press(ui, 0)));
    // Four idle steps are still taken, the fifth reports the close and the last three take
    // nothing, which shows that the close is reported exactly once.
    const std::vector<Shape> want{Shape::Taken, Shape::Taken, Shape::Taken, Shape::Taken,
                                  Shape::MenuClosed, Shape::Zero, Shape::Zero, Shape::Zero};
    EXPECT_EQ(shapes, want);
}

// The last root entry depends on the place. In a town it is index 8, Log Out, which sends request
// kind 24 at once; in a field it is index 9, Gate Out, which first opens a choice and sends the
// same kind only when that is confirmed.
TEST(InputDriver, LogOutInATownLeavesAndGateOutInAFieldAsks) {
    {
        FieldUi ui = shown_menu();
        ui.menu_cursors[0] = 8;
        press(ui, PAD_CIRCLE);
        EXPECT_EQ(ui.request.kind, 24);
        EXPECT_EQ(ui.menu_mode, 3);
        EXPECT_EQ(ui.menu_slide, -24);
        EXPECT_TRUE(sounds(ui).empty());
    }
    {
        FieldUi ui = shown_menu(true);
        // A party member may not use Gate Out: the choice never opens, so gate_out_choice stays 0
        // and no request is made.
        ui.social.role = PARTY_ROLE_MEMBER;
        ui.menu_cursors[0] = 9;
        press(ui, PAD_CIRCLE);
        EXPECT_EQ(ui.gate_out_choice, 0u);  // refused without a sound
        EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
        EXPECT_TRUE(sounds(ui).empty());
    }
    FieldUi ui = shown_menu(true);
    ui.menu_cursors[0] = 9;
    press(ui, PAD_CIRCLE);
    // The choice must be open for the rest of the test to mean anything, so a failure stops here.
    ASSERT_NE(ui.gate_out_choice, 0u);
    // Because the choice starts on entry 1, Cancel, pressing circle twice in a row on Gate Out
    // cancels instead of leaving.
    EXPECT_EQ(ui.gate_out_selection, 1);  // on the second entry
    ASSERT_TRUE(ui.windows.menu_message.lines[0]);
    EXPECT_EQ(*ui.windows.menu_message.lines[0], message_bytes("Return to Town."));
    DriverStage ended{};
    press(ui, PAD_CIRCLE, 0, &ended);  // circle on Cancel only closes
    // The choice reads the button ahead of the menu. Otherwise the same circle would reach the
    // root entry again, whose cursor still stands on Gate Out.
    EXPECT_EQ(ended, DriverStage::GateOutChoice);
    EXPECT_EQ(ui.gate_out_choice, 0u);
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    EXPECT_EQ(ui.menu_mode, 2);

    // The root cursor has not moved, so circle opens the choice again, down goes from entry 1 to
    // entry 0, and the second circle sends the request and fades the menu out.
    press(ui, PAD_CIRCLE);
    press(ui, PAD_DOWN);
    EXPECT_EQ(ui.gate_out_selection, 0);
    press(ui, PAD_CIRCLE);
    EXPECT_EQ(ui.request.kind, 24);
    EXPECT_EQ(ui.menu_mode, 3);
}

// The role decides what a cursor value means on this page. Index 1 is Disband for a leader but
// Loot Settings for a member, whose index 0 is Leave.
TEST(InputDriver, PartyPageEntriesAndConfirmations) {
    const PlayerId ally = support::player_id(5);
    // Builds a two-player party and jumps straight to the party page without walking through
    // Social. The page's own cursor slot is left alone, so it points at the first entry unless a
    // case sets it.
    const auto party_ui = [&](std::uint8_t role) {
        FieldUi ui = shown_menu();
        ui.social.role = role;
        ui.social.party = std::vector<PlayerCard>{{.name = "Lead", .player_id = support::player_id(1)},
                                                  {.name = "Ally", .player_id = ally}};
        // Rule 1 rather than 0, so the later check that Loot Settings opens on the current rule
        // can't pass on a cursor that was merely reset.
        ui.social.loot_rule = 1;
        ui.windows.menu_page = MENU_PARTY;
        return ui;
    };
    {
        SCOPED_TRACE("Disband with a statue treasure pending");
        FieldUi ui = party_ui(PARTY_ROLE_LEADER);
        // The pending treasure stops Disband before any confirmation opens; the player gets a
        // notice and the refusal cue instead.
        ui.statue_treasure_pending = true;
        ui.menu_cursors[MENU_PARTY] = 1;
        press(ui, PAD_CIRCLE);
        EXPECT_FALSE(ui.windows.social_list.is_open());
        ASSERT_TRUE(ui.notice_line);
        EXPECT_EQ(ui.notice_line->text, "Claim the Hald Statue treasure before disbanding.");
        EXPECT_EQ(sounds(ui), std::vector<std::uint32_t>{SOUND_REFUSED});
    }
    {
        SCOPED_TRACE("No on Leave closes the list and the page stays");
        FieldUi ui = party_ui(PARTY_ROLE_MEMBER);
        press(ui, PAD_CIRCLE);
        ASSERT_EQ(ui.windows.social_list.kind, SocialListKind::Confirm);
        EXPECT_EQ(ui.windows.social_list.message, "Leave the party?");
        // The prompt carries its request inside the list. It is copied to ui.request only on Yes,
        // which is why ui.request is still empty after No.
        EXPECT_EQ(ui.windows.social_list.request.kind, 18);
        EXPECT_EQ(ui.social_cursor, 0u);
        // This prompt starts on row 0, Yes, so one step down selects No.
        press(ui, PAD_DOWN);
        press(ui, PAD_CIRCLE);
        EXPECT_FALSE(ui.windows.social_list.is_open());
        EXPECT_EQ(ui.windows.menu_page, MENU_PARTY);
        EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    }
    {
        SCOPED_TRACE("Loot Settings opens on the current rule; Yes on Leave sends kind 18");
        FieldUi ui = party_ui(PARTY_ROLE_MEMBER);
        ui.menu_cursors[MENU_PARTY] = 1;
        press(ui, PAD_CIRCLE);
        EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::LootSettings);
        EXPECT_EQ(ui.social_cursor, 1u);
        press(ui, PAD_CROSS);
        EXPECT_FALSE(ui.windows.social_list.is_open());
        ui.menu_cursors[MENU_PARTY] = 0;
        press(ui, PAD_CIRCLE);
        // The first circle opens the Leave prompt and the second answers it at its starting row,
        // Yes.
        press(ui, PAD_CIRCLE);
        EXPECT_EQ(ui.request.kind, 18);
    }
    {
        SCOPED_TRACE("No on a removal returns to the removal list at that member");
        FieldUi ui = party_ui(PARTY_ROLE_LEADER);
        UiRequest removal;
        // Where No leads depends on the request in the prompt: kind 15 goes back to the removal
        // list, while kind 18 above closes the list altogether. Ally is second in the party
        // vector, but the cursor expected for that row is 0.
        removal.kind = 15;
        removal.player = ally;
        open_confirm_prompt(ui, removal, "Remove Ally from the party?");
        press(ui, PAD_DOWN);
        press(ui, PAD_CIRCLE);
        EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::PartyRemoval);
        EXPECT_EQ(ui.social_cursor, 0u);
        EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    }
}

// A Card answer differs from the other prompts here in that No is also sent, as kind 12 with value
// 0, so that both answers reach the request slot. Cross sends nothing, and in all three cases the
// list closes and the Card page stays.
TEST(InputDriver, ACardAnswerIsSentEitherWayButNotOnCross) {
    const struct {
        const char* name;
        std::vector<std::uint32_t> presses;
        std::uint8_t kind;
        std::uint8_t answer;
    } cases[] = {
        {"Yes", {PAD_CIRCLE}, 12, 1},
        {"No", {PAD_DOWN, PAD_CIRCLE}, 12, 0},
        {"cross", {PAD_CROSS}, UI_REQUEST_EMPTY, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = shown_menu();
        ui.windows.menu_page = MENU_CARD;
        UiRequest accept;
        accept.kind = 12;
        accept.player = support::player_id(9);
        // The prompt is prepared with the value for Yes. The No case therefore proves that
        // answering rewrites the value from 1 to 0.
        accept.value = 1;
        open_confirm_prompt(ui, accept, "Accept Kit's Card?");
        for (const std::uint32_t p : c.presses) press(ui, p);
        EXPECT_EQ(ui.request.kind, c.kind);
        // The value has a meaning only when a request was sent, so the answer in the cross row is
        // never compared.
        if (c.kind == 12) EXPECT_EQ(ui.request.value, c.answer);
        EXPECT_FALSE(ui.windows.social_list.is_open());
        EXPECT_EQ(ui.windows.menu_page, MENU_CARD);
    }
}

// The conditions for a removal are tested again when Yes is pressed, since they can change while
// the prompt is open. An invitation to Ivy in the meantime blocks it: no request, a refusal cue,
// and a return to the actions of that member.
TEST(InputDriver, ARemovalThatNoLongerHoldsIsRefusedAtYes) {
    FieldUi ui = shown_menu();
    const PlayerId ivy = support::player_id(4);
    ui.member_addresses = {support::address("Ivy", 4)};
    ui.windows.menu_page = MENU_MEMBER_ADDRESS;
    UiRequest removal;
    removal.kind = 21;
    removal.player = ivy;
    // Assigning the list directly skips open_confirm_prompt and leaves social_cursor as it was,
    // here on Yes. The from_member_actions flag marks that the prompt came from the member's
    // actions.
    ui.windows.social_list = {.kind = SocialListKind::Confirm, .member = ivy,
                              .message = "Remove Ivy from both address lists?", .request = removal,
                              .from_member_actions = true};
    ui.social.invited_ids = {ivy};  // invited meanwhile
    press(ui, PAD_CIRCLE);
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    EXPECT_EQ(sounds(ui), std::vector<std::uint32_t>{SOUND_REFUSED});
    EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::MemberActions);
    EXPECT_EQ(ui.social_cursor, 1u);  // on "Remove"

    ui.social.invited_ids.clear();
    // Replacing the list does not touch social_cursor, which is still 1 from the refusal above. In
    // a prompt, row 1 is No.
    ui.windows.social_list = {.kind = SocialListKind::Confirm, .member = ivy, .request = removal,
                              .from_member_actions = true};
    press(ui, PAD_CIRCLE);  // the removal opens on "No": back to the actions
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    ui.windows.social_list = {.kind = SocialListKind::Confirm, .member = ivy, .request = removal,
                              .from_member_actions = true};
    press(ui, PAD_UP);
    press(ui, PAD_CIRCLE);
    EXPECT_EQ(ui.request.kind, 21);
    // After a removal is sent, the flow goes to the address list and not to the member's actions,
    // as that member is on the way out.
    EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::MemberAddresses);
    EXPECT_EQ(ui.windows.menu_page, MENU_MEMBER_ADDRESS);
}

// With no entries, cursor 0 points at nothing, so circle must do nothing rather than look up an
// entry in an empty list.
TEST(InputDriver, AnEmptyPageIgnoresCircle) {
    FieldUi ui = shown_menu();
    ui.windows.menu_page = MENU_PARTY;  // no party: no entries
    press(ui, PAD_CIRCLE);
    EXPECT_TRUE(sounds(ui).empty());
    EXPECT_FALSE(ui.windows.social_list.is_open());
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
}

TEST(InputDriver, TheStatusPageWithoutAPartyIgnoresTheShoulders) {
    FieldUi ui = shown_menu();
    ui.menu_cursors[0] = 4;
    press(ui, PAD_CIRCLE);
    ASSERT_EQ(ui.personal_page, 6);
    // Drops the cues of opening the page, so the next check sees only what L1 did.
    sounds(ui);
    press(ui, PAD_L1);
    EXPECT_TRUE(sounds(ui).empty());
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    press(ui, PAD_CROSS);
    // 255 stands for no personal page. Leaving one plays SOUND_BACK, whereas cross on the Card and
    // Social pages is silent.
    EXPECT_EQ(ui.personal_page, 255);
    EXPECT_EQ(sounds(ui), std::vector<std::uint32_t>{SOUND_BACK});
}

// Choosing Items doesn't open the page at once. The choice is stored in list_page and
// list_picker_list while the menu fades out, and it is applied when the fade ends; then list_page
// returns to 255 and the menu fades in on the new page.
TEST(InputDriver, ListPickersApplyOnceTheMenuHasFadedOut) {
    FieldUi ui = shown_menu();
    ui.menu_cursors[0] = 1;  // Items
    press(ui, PAD_CIRCLE);
    EXPECT_EQ(ui.list_page, PICKER_OPEN_PAGE);
    EXPECT_EQ(ui.list_picker_list, 3);
    EXPECT_EQ(ui.menu_mode, 3);
    for (int i = 0; i < 10 && ui.personal_page == 255; ++i) press(ui, 0);
    EXPECT_EQ(ui.personal_page, 3);
    EXPECT_EQ(ui.list_page, 255);
    EXPECT_EQ(ui.menu_mode, 1);  // fading back in on the item page
}

// At dialog 5, with the disarmed trap matching the result, the step shows the message and moves to
// 6. With trap_notices off it goes to 7 instead, and within the next five steps everything closes
// and dialog becomes -1.
TEST(InputDriver, TheTrapDisarmMessage) {
    FieldUi ui = support::menu_field_ui(true);
    ui.dialog = 5;
    ui.disarm_trap = 7;
    ui.disarm_result = 7;
    DriverStage ended{};
    press(ui, 0, 0, &ended);
    EXPECT_EQ(ended, DriverStage::AnnouncementSequenceAndTargetAction);
    EXPECT_EQ(ui.dialog, 6);
    ASSERT_TRUE(ui.windows.menu_message.lines[0]);
    EXPECT_EQ(*ui.windows.menu_message.lines[0], message_bytes("The trap has been succesfully disarmed."));

    FieldUi quiet = support::menu_field_ui(true);
    quiet.trap_notices = false;
    quiet.dialog = 5;
    quiet.disarm_trap = 7;
    quiet.disarm_result = 7;
    // The menu is put in its shown state so that the closing of all windows can be seen as a
    // change to mode 3.
    quiet.menu_mode = 2;
    press(quiet, 0);
    EXPECT_EQ(quiet.dialog, 7);
    for (int i = 0; i < 5; ++i) press(quiet, 0);
    EXPECT_EQ(quiet.dialog, -1);  // every window closed
    EXPECT_EQ(quiet.menu_mode, 3);
}

// The valid rows fit one formula, the shoulder's place times four plus the button's place: L1, R1,
// L2, R2 count 0 to 3, and so do circle, triangle, square, cross. R1 with triangle gives 1 * 4 + 1
// = 5. Two shoulders, two buttons or no shoulder give no slot.
TEST(InputDriver, ShortcutChords) {
    const struct {
        std::uint32_t held;
        std::uint32_t pressed;
        std::optional<std::uint8_t> slot;
    } cases[] = {
        {PAD_L1, PAD_CIRCLE, 0},  {PAD_R1, PAD_TRIANGLE, 5}, {PAD_L2, PAD_SQUARE, 10},
        {PAD_R2, PAD_CROSS, 15},  {PAD_L1 | PAD_R1, PAD_CIRCLE, std::nullopt},
        {PAD_L1, PAD_CIRCLE | PAD_CROSS, std::nullopt}, {0, PAD_CIRCLE, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << " " << c.pressed);
        EXPECT_EQ(shortcut_chord(c.held, c.pressed), c.slot);
    }
}

// The top follows the cursor so that it stays among the eight visible rows. Up from 0 in 12 rows
// wraps to 11 with top 12 - 8 = 4, and down from 7 goes to 8 with top 1. A cursor past the end, 3
// with one row, comes back to 0. No rows or no button counts as no move.
TEST(InputDriver, ListCursorStepsInAnEightRowWindow) {
    const struct {
        std::uint64_t cursor, top, rows;
        std::uint32_t repeat;
        std::uint64_t cursor_after, top_after;
        bool moved;
    } cases[] = {
        {0, 0, 12, PAD_UP, 11, 4, true},   {11, 4, 12, PAD_DOWN, 0, 0, true}, {7, 0, 12, PAD_DOWN, 8, 1, true},
        {3, 0, 1, PAD_DOWN, 0, 0, true},   {0, 0, 0, PAD_DOWN, 0, 0, false},  {2, 0, 5, 0, 2, 0, false},
    };
    for (const auto& c : cases) {
        std::uint64_t cursor = c.cursor;
        std::uint64_t top = c.top;
        bool highlight = false;
        EXPECT_EQ(step_list_cursor(cursor, top, highlight, c.rows, c.repeat), c.moved);
        EXPECT_EQ(cursor, c.cursor_after);
        EXPECT_EQ(top, c.top_after);
    }
    std::uint64_t cursor = 0, top = 0;
    bool highlight = true;
    EXPECT_TRUE(step_list_cursor(cursor, top, highlight, 3, PAD_L1));
    // A shoulder button counts as a move as well, and a move clears the highlight.
    EXPECT_FALSE(highlight);
}

// While a refusal is up, the step ends at GateAndNotices, so down never reaches the root cursor.
TEST(InputDriver, ARefusalHoldsTheInputUntilConfirmed) {
    FieldUi ui = shown_menu();
    show_use_refusal(ui, 6, 0);
    DriverStage ended{};
    press(ui, PAD_DOWN, 0, &ended);
    EXPECT_EQ(ended, DriverStage::GateAndNotices);
    EXPECT_EQ(ui.menu_cursors[0], 0u);  // the menu did not see the press
    // One circle isn't enough: the message has to finish and a pause follows before overlay
    // returns to 255, hence the loop with a limit.
    for (int i = 0; i < 40 && ui.overlay != 255; ++i) press(ui, PAD_CIRCLE);
    EXPECT_EQ(ui.overlay, 255);
    EXPECT_EQ(ui.menu_mode, 1);  // back to the menu
}

}  // namespace

namespace {

// Circle starts a talk only when the scene has set a conversation; without one the press is left
// for others. Each page fills the message from lines[1] on, and circle moves to the next page and
// ends the talk after the last.
TEST(InputDriver, ALocalNpcTalksPageByPage) {
    FieldUi ui = support::menu_field_ui();
    EXPECT_EQ(shape_of(press(ui, PAD_CIRCLE)), Shape::Zero);  // nobody to talk to
    ui.local_npc = LocalNpcConversation{
        .speaker = "Old Sailor",
        .pages = {{"Fair winds.", std::nullopt, std::nullopt}, {"Mind the reef.", "It bites.", std::nullopt}}};
    DriverStage ended{};
    EXPECT_EQ(shape_of(press(ui, PAD_CIRCLE, 0, &ended)), Shape::Taken);
    EXPECT_EQ(ended, DriverStage::DepartureAndTalk);
    EXPECT_TRUE(ui.windows.talk_sequence);
    EXPECT_EQ(ui.windows.menu_message.lines[1], message_bytes("Fair winds."));
    EXPECT_EQ(sounds(ui), (std::vector<std::uint32_t>{SOUND_WINDOW_OPEN}));

    // Triangle is not read while the talk holds the pad.
    press(ui, PAD_TRIANGLE, 0, &ended);
    EXPECT_EQ(ended, DriverStage::DepartureAndTalk);
    EXPECT_EQ(ui.menu_mode, 0);
    for (int i = 0; i < 40 && ui.local_npc_page == 0; ++i) press(ui, PAD_CIRCLE);
    ASSERT_EQ(ui.local_npc_page, 1u);
    EXPECT_EQ(ui.windows.menu_message.lines[1], message_bytes("Mind the reef."));
    EXPECT_EQ(ui.windows.menu_message.lines[2], message_bytes("It bites."));
    for (int i = 0; i < 40 && ui.windows.talk_sequence; ++i) press(ui, PAD_CIRCLE);
    // The talk ends before its window is gone, so the text is still fading out at this point.
    EXPECT_FALSE(ui.windows.talk_sequence);
    EXPECT_EQ(ui.windows.menu_message.text_state, desktop::WINDOW_FADING_OUT);

    // Cross ends a talk at once; a talk whose conversation the scene dropped ends without a sound.
    ui.windows.menu_message = desktop::MessageWindow{};
    press(ui, PAD_CIRCLE);
    sounds(ui);
    press(ui, PAD_CROSS);
    EXPECT_FALSE(ui.windows.talk_sequence);
    EXPECT_EQ(sounds(ui), (std::vector<std::uint32_t>{SOUND_CURSOR}));
    ui.windows.menu_message = desktop::MessageWindow{};
    press(ui, PAD_CIRCLE);
    sounds(ui);
    // The conversation disappears in the middle of a talk. The next step must end the talk without
    // reading its pages, and that step still takes the input.
    ui.local_npc.reset();
    EXPECT_EQ(shape_of(press(ui, 0)), Shape::Taken);
    EXPECT_FALSE(ui.windows.talk_sequence);
    EXPECT_TRUE(sounds(ui).empty());
}

}  // namespace
