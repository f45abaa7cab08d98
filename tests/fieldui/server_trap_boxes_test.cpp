/*
 * Checks the boxes that report a sprung trap, and how the field UI closes its windows on a reset
 * or a change in the player's state. A server outcome queues a box, and a trap event with the same
 * box id tells what the trap did, arriving before or after it. update_trap_box is then called once
 * per frame and carries the box through its wait, the message and the item outcome.
 * trap_run_to_message and trap_run_to_end run that loop and are used in this order. The tests at
 * the end call the reset and the flag and status handlers directly.
 */
#include "fieldui/server/trap_boxes.hpp"

#include "fieldui/server/server_outcomes.hpp"

#include "fieldui/core/pad_bits.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/inventory_catalog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::fieldui {
namespace {

using protocol::ItemRef;
using protocol::ServerOutcome;

// Sets no player record, identity or party, so a test that depends on one of them adds it itself.
FieldUi trap_ui() {
    FieldUi ui;
    ui.catalog = &support::inventory_catalog();
    return ui;
}

// An unset line reads as an empty string, so this helper cannot tell it from a line that is set
// but empty.
std::string trap_line_shown(const FieldUi& ui, std::size_t line) {
    const auto& text = ui.windows.menu_message.lines[line];
    return text ? std::string(text->begin(), text->end()) : std::string();
}

// Steps the boxes until the message is up (state 3), as the field UI does each frame.
void trap_run_to_message(FieldUi& ui) {
    // Reaching state 3 takes 23 calls for a new box. The limit of 40 leaves room and turns a stuck
    // box into a failed check instead of an endless loop.
    for (int frame = 0; frame < 40 && !(ui.trap_boxes.active && ui.trap_boxes.active->state == 3); ++frame)
        ASSERT_TRUE(update_trap_box(ui, 0, 0));
    ASSERT_TRUE(ui.trap_boxes.active);
    ASSERT_EQ(ui.trap_boxes.active->state, 3);
}

// Confirms the message and steps until the box has finished.
void trap_run_to_end(FieldUi& ui) {
    // The loop needs an active box. With the box still in the queue it would end at once and the
    // check below would pass, so trap_run_to_message has to come first.
    for (int frame = 0; frame < 120 && ui.trap_boxes.active; ++frame) {
        // The window must be shown before it takes the confirm; let it finish its fade and reveal.
        ui.windows.menu_message.delay = 0;
        // The button is passed on every frame, because the loop does not know on which one the
        // message is ready to take it.
        update_trap_box(ui, PAD_CIRCLE, 0);
    }
    ASSERT_FALSE(ui.trap_boxes.active);
}

// An outcome without an event can only say that a trap was triggered, and result 2 reads the same.
// An evasion has one line whatever the trap type, while a hit is worded differently for an
// explosion.
TEST(TrapBoxes, TheMessageSaysWhatTheTrapDid) {
    const struct {
        const char* name;
        std::uint16_t trap;
        std::optional<TrapEvent> event;
        std::string line;
    } cases[] = {
        {"an explosion with no event", TRAP_EXPLOSION, std::nullopt, "An #Yexplosion#W trap was triggered."},
        {"a curse triggered", TRAP_CURSE, TrapEvent{.result = 2}, "A #YCurse#W trap was triggered."},
        {"poison gas triggered", TRAP_POISON_GAS, TrapEvent{.result = 2}, "A #YPoison gas#W trap was triggered."},
        {"evaded", TRAP_CURSE, TrapEvent{.result = 1, .evaded = 1}, "You evaded the trap!"},
        {"an explosion hit", TRAP_EXPLOSION, TrapEvent{.result = 1}, "Received damage from #Yexplosion!"},
        {"a curse hit", TRAP_CURSE, TrapEvent{.result = 0}, "You got hit by #YCurse!"},
        {"poison gas hit", TRAP_POISON_GAS, TrapEvent{.result = 0, .value = 30}, "You got hit by #YPoison gas!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = trap_ui();
        // The event arrives ahead of its box and is kept under id 8, which the outcome below
        // repeats as its outcome_value.
        if (c.event) record_trap_event(ui, 8, *c.event);
        apply_server_outcome(ui, ServerOutcome{.kind = 19, .outcome_value = 8, .outcome_code = c.trap});
        trap_run_to_message(ui);
        EXPECT_EQ(trap_line_shown(ui, 0), "Trap has been activated!");
        EXPECT_EQ(trap_line_shown(ui, 1), c.line);
        // The box must have used up the kept event. Left behind, it could be taken by a later box
        // with the same id.
        EXPECT_TRUE(ui.trap_boxes.early_events.empty());
    }
}

TEST(TrapBoxes, TheBoxWaitsItsFramesThenOpensTheMessage) {
    FieldUi ui = trap_ui();
    // Kind 20 makes a trap box too, as kinds 19 and 23 do in the other tests.
    apply_server_outcome(ui, ServerOutcome{.kind = 20, .outcome_value = 1, .outcome_code = TRAP_CURSE});
    // Held while the menu is shown or a notice waits.
    ui.menu_mode = 2;
    // False means that the box was held. The full count of 21 further down shows that held calls
    // do not advance its wait.
    EXPECT_FALSE(update_trap_box(ui, 0, 0));
    ui.menu_mode = 0;
    ui.field_notices.queue.push_back(FieldNotice{.kind = NoticeKind::InventoryFull});
    EXPECT_FALSE(update_trap_box(ui, 0, 0));
    ui.field_notices.queue.clear();
    // State 1 counts to 21 frames before the message.
    int frames = 0;
    while (update_trap_box(ui, 0, 0) && ui.trap_boxes.active->state == 1) ++frames;
    // The call that moves the box to state 2 ends the loop uncounted, so 21 is the number of calls
    // after which the box was still in state 1.
    EXPECT_EQ(frames, 21);
    EXPECT_EQ(ui.trap_boxes.active->state, 2);
    // State 2 lasts a single call, which opens the message and moves on to state 3.
    EXPECT_TRUE(update_trap_box(ui, 0, 0));
    EXPECT_EQ(ui.trap_boxes.active->state, 3);
    EXPECT_EQ(ui.windows.menu_message.kind, desktop::WINDOW_KIND_MESSAGE);
    EXPECT_EQ(ui.windows.menu_message.text_state, desktop::WINDOW_FADING_IN);
    // The window starts with this delay, which is why trap_run_to_end sets it to 0 before each
    // confirm.
    EXPECT_EQ(ui.windows.menu_message.delay, 10);
}

TEST(TrapBoxes, EventsAheadOfTheirBoxAreKeptAndReplaced) {
    FieldUi ui = trap_ui();
    record_trap_event(ui, 3, TrapEvent{.result = 0});
    record_trap_event(ui, 3, TrapEvent{.result = 1, .evaded = 1});  // replaces the kept one
    // Box 3 finds its event waiting and takes it, while box 4 is queued without one until the next
    // call supplies it.
    apply_server_outcome(ui, ServerOutcome{.kind = 19, .outcome_value = 3, .outcome_code = TRAP_EXPLOSION});
    apply_server_outcome(ui, ServerOutcome{.kind = 19, .outcome_value = 4, .outcome_code = TRAP_EXPLOSION});
    record_trap_event(ui, 4, TrapEvent{.result = 0});  // the queued box takes it
    EXPECT_TRUE(ui.trap_boxes.early_events.empty());
    ASSERT_EQ(ui.trap_boxes.queue.size(), 2u);
    EXPECT_EQ(ui.trap_boxes.queue[0].event, (TrapEvent{.result = 1, .evaded = 1}));
    EXPECT_EQ(ui.trap_boxes.queue[1].event, (TrapEvent{.result = 0}));

    // A changed event for the shown box shows the message again.
    trap_run_to_message(ui);
    EXPECT_EQ(trap_line_shown(ui, 1), "You evaded the trap!");
    // Puts the box past its message by hand, so that the return to state 3 with a counter of 0 can
    // only come from the changed event.
    ui.trap_boxes.active->state = 4;
    record_trap_event(ui, 3, TrapEvent{.result = 0});
    EXPECT_EQ(ui.trap_boxes.active->state, 3);
    EXPECT_EQ(ui.trap_boxes.active->counter, 0);
    EXPECT_EQ(trap_line_shown(ui, 1), "Received damage from #Yexplosion!");
}

// For kind 23, item is the one received and wins when both are set. Only item_2 leads to the carry
// limit notice, and neither to the notice of a full inventory. Kind 19 has no item to settle.
TEST(TrapBoxes, ABoxEndsWithItsItemOutcome) {
    // The elixir appears in the feed as Elixir 98, so a mix-up of item and item_2 would show there
    // as another name.
    const ItemRef elixir{.category = 10, .entry = 2};
    const ItemRef blade{.category = 0, .entry = 4};
    const struct {
        const char* name;
        ServerOutcome outcome;
        std::vector<std::string> received;
        std::vector<NoticeKind> queued;
    } cases[] = {
        {"a chest with both items gives the first", {.kind = 23, .item = elixir, .item_2 = blade, .outcome_value = 2,
                                                     .outcome_code = TRAP_EXPLOSION},
         {"Elixir 98"}, {NoticeKind::ItemObtained}},
        {"a chest with the item that does not fit", {.kind = 23, .item_2 = elixir, .outcome_value = 2,
                                                     .outcome_code = TRAP_EXPLOSION},
         {}, {NoticeKind::CarryLimit}},
        {"a chest with neither", {.kind = 23, .outcome_value = 2, .outcome_code = TRAP_CURSE},
         {}, {NoticeKind::InventoryFull}},
        {"a trap-only box", {.kind = 19, .outcome_value = 2, .outcome_code = TRAP_CURSE}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = trap_ui();
        apply_server_outcome(ui, c.outcome);
        trap_run_to_message(ui);
        trap_run_to_end(ui);
        std::vector<std::string> received;
        for (const auto& entry : ui.notification_feed.entries) received.push_back(entry.name);
        EXPECT_EQ(received, c.received);
        std::vector<NoticeKind> queued;
        for (const FieldNotice& notice : ui.field_notices.queue) queued.push_back(notice.kind);
        EXPECT_EQ(queued, c.queued);
        // The mark is set once a chest's outcome has been handed out, even if nothing was
        // received. A trap-only box leaves it false.
        EXPECT_EQ(ui.trap_boxes.outcome_given, c.outcome.kind == 23);
    }
}

TEST(TrapBoxes, SuppressedMessagesFinishAtOnce) {
    FieldUi ui = trap_ui();
    ui.trap_notices = false;
    apply_server_outcome(ui, ServerOutcome{.kind = 23, .outcome_value = 2, .outcome_code = TRAP_CURSE});
    // These are 21 calls of waiting and one more that moves the box to state 2.
    for (int frame = 0; frame < 22; ++frame) ASSERT_TRUE(update_trap_box(ui, 0, 0));
    ASSERT_EQ(ui.trap_boxes.active->state, 2);
    // With trap notices off, this call finishes the box instead of opening the message. The
    // chest's outcome is still given, as the queued notice shows.
    EXPECT_TRUE(update_trap_box(ui, 0, 0));
    EXPECT_FALSE(ui.trap_boxes.active);
    EXPECT_EQ(ui.windows.menu_message.text_state, desktop::WINDOW_HIDDEN);
    ASSERT_EQ(ui.field_notices.queue.size(), 1u);
    EXPECT_EQ(ui.field_notices.queue[0].kind, NoticeKind::InventoryFull);
}

// Type 7 has no message. After 22 calls the box is in state 2, and the 23rd takes it straight to
// state 6 with the window still hidden.
TEST(TrapBoxes, AnUnknownTrapSkipsTheMessage) {
    FieldUi ui = trap_ui();
    apply_server_outcome(ui, ServerOutcome{.kind = 23, .outcome_value = 2, .outcome_code = 7});
    for (int frame = 0; frame < 23; ++frame) ASSERT_TRUE(update_trap_box(ui, 0, 0));
    EXPECT_EQ(ui.trap_boxes.active->state, 6);
    EXPECT_EQ(ui.windows.menu_message.text_state, desktop::WINDOW_HIDDEN);
}

// A state outside the sequence ends the program with a message instead of being ignored.
// EXPECT_DEATH runs the call in a child process, so the other tests go on.
TEST(TrapBoxesDeathTest, AStateOutsideTheSequenceStops) {
    FieldUi ui = trap_ui();
    ui.trap_boxes.active = TrapBox{.box_id = 1, .trap_type = TRAP_CURSE, .state = 9};
    EXPECT_DEATH(update_trap_box(ui, 0, 0), "TrapBoxMenu state");
}

// The role is worked out from the party and the identity: first place gives leader, a later place
// member, and no party or no place in it gives none.
TEST(FieldUiReset, TheResetClosesWindowsAndSetsTheRoleFromTheParty) {
    const PlayerId me{1};
    const struct {
        const char* name;
        std::optional<std::vector<PlayerCard>> party;
        std::uint8_t role;
    } cases[] = {
        {"no party", std::nullopt, PARTY_ROLE_NONE},
        {"leading", std::vector<PlayerCard>{{.player_id = me}, {.player_id = PlayerId{2}}}, PARTY_ROLE_LEADER},
        {"a member", std::vector<PlayerCard>{{.player_id = PlayerId{2}}, {.player_id = me}}, PARTY_ROLE_MEMBER},
        {"not in it", std::vector<PlayerCard>{{.player_id = PlayerId{2}}}, PARTY_ROLE_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = trap_ui();
        ui.session_identity = me;
        ui.social.party = c.party;
        // A stale value that no case expects, so the role has to be written even where the result
        // is none.
        ui.social.role = 9;
        ui.notification_menu_open = true;
        ui.trap_boxes.queue.push_back(TrapBox{.box_id = 1});
        ui.trap_boxes.early_events[2] = TrapEvent{};
        ui.windows.pond = ui.windows.shop = ui.windows.idol = ui.windows.interaction_menu = true;
        ui.windows.talk_sequence = true;
        ui.item_use_check = 3;
        ui.in_dungeon = 1;
        ui.in_hald_room = true;
        ui.social.party_lock = true;
        ui.windows.engaged_count = 3;
        ui.dialog = 3;
        ui.action.kind = 0;
        ui.request.kind = 9;
        ui.menu_mode = 2;
        ui.menu_alpha = {128, 128};
        ui.personal_page = 3;
        ui.windows.gate.window_state = 2;
        ui.windows.menu_message.text_state = desktop::WINDOW_SHOWN;
        reset_field_ui(ui);
        EXPECT_EQ(ui.social.role, c.role);
        EXPECT_FALSE(ui.notification_menu_open);
        EXPECT_TRUE(ui.trap_boxes.queue.empty());
        EXPECT_TRUE(ui.trap_boxes.early_events.empty());
        EXPECT_FALSE(ui.windows.pond || ui.windows.shop || ui.windows.idol || ui.windows.interaction_menu);
        EXPECT_FALSE(ui.windows.talk_sequence);
        EXPECT_EQ(ui.item_use_check, 0);
        // The reset puts the player in the open field: this mark becomes 1 while those for the
        // dungeon and the room are cleared.
        EXPECT_EQ(ui.in_field, 1);
        EXPECT_EQ(ui.in_dungeon, 0);
        EXPECT_FALSE(ui.in_hald_room || ui.social.party_lock);
        EXPECT_EQ(ui.windows.engaged_count, 0);
        // Empty is -1 for the dialog and 255 for the page, so setting every field to zero would
        // not be a reset.
        EXPECT_EQ(ui.dialog, -1);
        EXPECT_FALSE(ui.action.is_set());
        EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
        EXPECT_EQ(ui.menu_mode, 0);
        EXPECT_EQ(ui.menu_alpha, (std::array<std::int32_t, 2>{}));
        EXPECT_EQ(ui.personal_page, 255);
        EXPECT_EQ(ui.windows.gate.window_state, 0);
        // The fade is started by the step that closes the gate window.
        EXPECT_EQ(ui.hud_fade, 1);
        EXPECT_EQ(ui.windows.menu_message.text_state, desktop::WINDOW_HIDDEN);
    }
}

// The flags that close the menu are 0x08, 0x10 and 0x20, together 0x38. The value 0x47 is 0x40 +
// 0x04 + 0x02 + 0x01 and shares no bit with them, so the menu stays.
TEST(FieldUiReset, BattleFlagsCloseTheMenuOnlyWhenNothingWaits) {
    const struct {
        const char* name;
        std::uint32_t flags;
        std::uint8_t in_field;
        std::uint16_t menu;
        bool waiting;
        bool closes;
    } cases[] = {
        {"flag 0x08", 0x08, 1, 2, false, true},
        {"flag 0x10", 0x10, 1, 2, false, true},
        {"flag 0x20", 0x20, 1, 1, false, true},
        {"flags outside the mask", 0x47, 1, 2, false, false},
        {"in the town", 0x08, 0, 2, false, false},
        {"with the menu hidden", 0x08, 1, 0, false, false},
        {"with a request waiting", 0x08, 1, 2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = trap_ui();
        ui.player = PlayerRecord{.name = "Wren"};
        ui.in_field = c.in_field;
        ui.menu_mode = c.menu;
        ui.personal_page = 3;
        if (c.waiting) ui.request.kind = 9;
        note_player_flags(ui, c.flags);
        // The flags are stored in each case, including those where the menu stays as it was.
        EXPECT_EQ(ui.player->flags, c.flags);
        // Closing sets the mode to 3 and not to 0, unlike the full reset, which goes straight to
        // 0.
        EXPECT_EQ(ui.menu_mode, c.closes ? 3 : c.menu);
        EXPECT_EQ(ui.personal_page, c.closes ? 255 : 3);
    }
    FieldUi none = trap_ui();
    none.menu_mode = 2;
    // The other conditions for closing are met here, so the missing player record is the only
    // thing that keeps the menu open.
    none.in_field = 1;
    note_player_flags(none, 0x08);  // no player record: nothing
    EXPECT_EQ(none.menu_mode, 2);
}

// The first case has bit 16 set but its low 16 bits are zero, and it counts as a status of zero.
// Only pages 3 and 7 close, and the full value is stored either way.
TEST(FieldUiReset, AStatusOfZeroClosesTheItemPages) {
    const struct {
        const char* name;
        std::uint64_t status;
        std::uint8_t page;
        bool closes;
    } cases[] = {
        {"the Items page", 0x10000, 3, true},
        {"the Equipment page", 0, 7, true},
        {"another page", 0, 4, false},
        {"a status", 5, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = trap_ui();
        ui.player = PlayerRecord{};
        ui.menu_mode = 2;
        ui.personal_page = c.page;
        note_player_status(ui, c.status);
        EXPECT_EQ(ui.player->status, c.status);
        EXPECT_EQ(ui.personal_page, c.closes ? 255 : c.page);
        // Closing the page goes back one level, from mode 2 to mode 1, and does not close the
        // whole menu.
        EXPECT_EQ(ui.menu_mode, c.closes ? 1 : 2);
    }
}

}  // namespace
}  // namespace ostwend::fieldui
