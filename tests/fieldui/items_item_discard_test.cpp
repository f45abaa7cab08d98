/*
 * Follows the discard of an item from the count dialog to the answer of the server. The state runs
 * from 0, choosing a count, through 1, the menu closing, 2, the question, and 3, the fade, to 4,
 * waiting for the outcome; DISCARD_IDLE means no discard is running. discard_started and
 * discard_asking bring a FieldUi to states 0 and 2, and discard_steps_in_state runs out the fade.
 * These tests call step_item_discard directly, so they must change the menu mode themselves where
 * the flow waits for the menu.
 */
#include "fieldui/items/item_discard.hpp"

#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/inventory_marks.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/inventory_catalog.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::fieldui {
namespace {

using support::inventory_catalog;

// The name is just "row", so the item name seen later in the question must come from the
// catalogue. An empty quantity makes a row that cannot be discarded.
InventoryRow discard_row(std::uint16_t id, std::uint8_t category, std::optional<std::uint8_t> quantity, std::uint8_t slot) {
    InventoryRow r;
    r.kind = InventoryRowKind::Item;
    r.name = "row";
    r.id = id;
    r.category = category;
    r.quantity = quantity;
    r.slot = slot;
    r.tab = 0;
    return r;
}

// The item page open on tab 0 with tonic 10:1 (25), elixir 10:0 (1) and a row without a quantity.
FieldUi discard_item_page() {
    FieldUi ui;
    ui.personal_page = PAGE_ITEMS;
    ui.menu_mode = 2;
    InventoryLists lists;
    lists.item_rows = {discard_row(1, 10, 25, 7), discard_row(0, 10, 1, 2), discard_row(2, 10, std::nullopt, 3)};
    lists.stamp = 0xABCDEF;
    ui.inventory = lists;
    return ui;
}

// row may lie past the three rows; the discard then stays idle. A successful start leaves its
// Decide sound in the queue.
FieldUi discard_started(std::uint64_t row = 0) {
    FieldUi ui = discard_item_page();
    ui.list_cursor.index = row;
    start_item_discard(ui);
    return ui;
}

TEST(ItemDiscard, StartsOnACarriedRowWithAQuantity) {
    FieldUi ui = discard_started();
    EXPECT_EQ(ui.item_discard.state, 0);
    EXPECT_EQ(ui.item_discard.max_count, 25);
    // The values are the form 4, the list stamp, item id 1, category 10, slot 7 and a count that
    // starts at 1. The highest count is kept outside the payload.
    EXPECT_EQ(ui.item_discard.payload, (DiscardPayload{4, 0xABCDEF, 1, 10, 7, 1}));
    EXPECT_EQ(drain_ui_events(ui), (std::vector<std::uint32_t>{SOUND_DECIDE}));

    EXPECT_EQ(discard_started(2).item_discard.state, DISCARD_IDLE);  // no quantity
    EXPECT_EQ(discard_started(3).item_discard.state, DISCARD_IDLE);  // past the list
    FieldUi none;
    start_item_discard(none);
    EXPECT_EQ(none.item_discard.state, DISCARD_IDLE);

    // A marked row is refused before the dialog opens, with a notice and the refused sound in
    // place of Decide.
    FieldUi favourite = discard_item_page();
    toggle_item_mark(favourite.inventory_preferences, 1, 10, ItemMark::Favorite);
    start_item_discard(favourite);
    EXPECT_EQ(favourite.item_discard.state, DISCARD_IDLE);
    ASSERT_TRUE(favourite.notice_line.has_value());
    EXPECT_EQ(favourite.notice_line->text, "Remove Favorite before discarding this item.");
    EXPECT_EQ(favourite.notice_line->frames, 180);
    EXPECT_EQ(drain_ui_events(favourite), (std::vector<std::uint32_t>{SOUND_REFUSED}));
}

// Up and Down change the count by 1, Left adds 10 and Right takes 10 away, and the result is held
// between 1 and the quantity. So 20 + 10 stops at 25 and 5 - 10 stops at 1. Up wins when Down is
// pressed too, and a quantity of 0 still leaves a count of 1.
TEST(ItemDiscard, CountsByOnesAndTensWithinTheQuantity) {
    const struct {
        std::uint8_t quantity;
        std::uint8_t count;
        std::uint32_t pressed;
        std::uint32_t repeat;
        std::uint8_t after;
    } cases[] = {
        {1, 1, PAD_UP, 0, 1},      {1, 1, PAD_DOWN, 0, 1},   {1, 1, PAD_LEFT, 0, 1},  {1, 1, PAD_RIGHT, 0, 1},
        {25, 20, PAD_LEFT, 0, 25}, {25, 5, PAD_RIGHT, 0, 1}, {25, 1, PAD_DOWN, 0, 1}, {25, 1, 0, PAD_UP, 2},
        {25, 3, 0, PAD_LEFT, 13},  {25, 24, PAD_UP | PAD_DOWN, 0, 25}, {0, 1, PAD_UP, 0, 1},
    };
    for (const auto& c : cases) {
        // The casts print the numbers; a std::uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << int{c.quantity} << " " << int{c.count} << " " << c.pressed);
        FieldUi ui = discard_started();
        drain_ui_events(ui);
        ui.item_discard.max_count = c.quantity;
        ui.item_discard.payload.count = c.count;
        step_item_discard(ui, inventory_catalog(), c.pressed, c.repeat);
        EXPECT_EQ(ui.item_discard.payload.count, c.after);
        EXPECT_EQ(ui.item_discard.state, 0);
        // A sound is queued just when the count really changes, so a press against a limit is
        // silent.
        EXPECT_EQ(drain_ui_events(ui).size(), c.after == c.count ? 0u : 1u);
    }
}

// Steps until the state changes, at most `limit` steps; how many it took.
int discard_steps_in_state(FieldUi& ui, std::uint8_t state, int limit) {
    // Steps without buttons, so the flow moves on by itself. A result equal to limit can mean that
    // the state never changed.
    int n = 0;
    while (ui.item_discard.state == state && n < limit) {
        step_item_discard(ui, inventory_catalog(), 0, 0);
        ++n;
    }
    return n;
}

// Confirms the given count and returns once the question is fully faded in, with the sound queue
// emptied so that callers see just their own sounds.
FieldUi discard_asking(std::uint8_t count) {
    FieldUi ui = discard_started();
    ui.item_discard.payload.count = count;
    step_item_discard(ui, inventory_catalog(), PAD_CIRCLE, PAD_CIRCLE);
    EXPECT_EQ(ui.item_discard.state, 1);
    EXPECT_EQ(ui.menu_mode, 3);
    step_item_discard(ui, inventory_catalog(), 0, 0);
    EXPECT_EQ(ui.item_discard.state, 1);  // the menu is still closing
    // No menu step runs here, so the test plays its part: the flow waits in state 1 until the mode
    // changes from 3 to 0.
    ui.menu_mode = 0;
    step_item_discard(ui, inventory_catalog(), 0, 0);
    EXPECT_EQ(ui.item_discard.state, 2);
    for (int i = 0; i < 6; ++i) step_item_discard(ui, inventory_catalog(), 0, 0);
    EXPECT_EQ(ui.item_discard.fade, 128);
    drain_ui_events(ui);
    return ui;
}

TEST(ItemDiscard, AsksAndSendsTheRequestAfterTheFade) {
    FieldUi ui = discard_asking(3);
    const desktop::MessageWindow& question = ui.windows.menu_message;
    EXPECT_EQ(question.lines[0], message_bytes("tonic 99"));
    EXPECT_EQ(question.lines[1], message_bytes("Discard 3?"));
    EXPECT_EQ(question.frame_state, desktop::WINDOW_FADING_IN);

    step_item_discard(ui, inventory_catalog(), PAD_CIRCLE, PAD_CIRCLE);
    EXPECT_EQ(ui.item_discard.state, 3);
    EXPECT_EQ(ui.windows.menu_message.text_state, desktop::WINDOW_FADING_OUT);
    // The fade falls by 28 a step, and the step that takes it below zero, the fifth, also sends
    // the request.
    EXPECT_EQ(discard_steps_in_state(ui, 3, 10), 5);  // 128, 100, ... 16, -12
    EXPECT_EQ(ui.item_discard.state, 4);
    EXPECT_EQ(ui.request.kind, DISCARD_REQUEST_KIND);
    EXPECT_EQ(ui.request.action.form, 4);
    EXPECT_EQ(ui.request.action.id, 0xABCDEFu);
    EXPECT_EQ(ui.request.action.value, 1);
    // The bytes are slot 7, category 10, count 3 and a zero; the item id and the list stamp travel
    // in value and id.
    EXPECT_EQ(ui.request.action.bytes, (std::array<std::uint8_t, 4>{7, 10, 3, 0}));
    EXPECT_EQ(drain_ui_events(ui), (std::vector<std::uint32_t>{SOUND_DECIDE}));

    // Kinds 0xFFFF and 5 do not concern the discard and leave it waiting, while 26 ends it with a
    // notice.
    warn_items_changed(ui, 0xFFFF);
    warn_items_changed(ui, 5);
    EXPECT_EQ(ui.item_discard.state, 4);
    warn_items_changed(ui, 26);
    EXPECT_EQ(ui.item_discard.state, DISCARD_IDLE);
    ASSERT_TRUE(ui.notice_line.has_value());
    EXPECT_EQ(ui.notice_line->text, "Items changed. Please select again.");
    EXPECT_EQ(ui.notice_line->frames, 180);
    EXPECT_EQ(drain_ui_events(ui), (std::vector<std::uint32_t>{SOUND_REFUSED}));
}

TEST(ItemDiscard, ServerOutcomesEndOnlyAWaitingDiscard) {
    const struct {
        std::uint16_t kind;
        bool ends;
        bool notice;
    } cases[] = {{2, true, false}, {26, true, true}, {27, true, true}, {3, false, false}, {0xFFFF, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        FieldUi ui = discard_started();
        ui.item_discard.state = 4;
        warn_items_changed(ui, c.kind);
        EXPECT_EQ(ui.item_discard.state, c.ends ? DISCARD_IDLE : 4);
        EXPECT_EQ(ui.notice_line.has_value(), c.notice);
        // With no discard waiting, the same kinds must neither show a notice nor touch the menu
        // mode.
        FieldUi idle = discard_item_page();
        warn_items_changed(idle, c.kind);
        EXPECT_FALSE(idle.notice_line.has_value());
        EXPECT_EQ(idle.menu_mode, 2);
    }
}

// Down moves the answer to No, which Circle then confirms with the Decide sound. Cross works from
// either answer and wins over Circle in the same press. In each case the question still takes its
// five fading steps before the flow goes idle and the menu mode becomes 1.
TEST(ItemDiscard, NoOrCrossEndsWithoutARequest) {
    const struct {
        const char* name;
        std::uint32_t moves;
        std::uint32_t pressed;
        std::uint32_t sound;
    } cases[] = {
        {"no", PAD_DOWN, PAD_CIRCLE, SOUND_DECIDE},
        {"cross", 0, PAD_CROSS, SOUND_BACK},
        {"circle with cross", 0, PAD_CIRCLE | PAD_CROSS, SOUND_BACK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = discard_asking(2);
        if (c.moves != 0) step_item_discard(ui, inventory_catalog(), 0, c.moves);
        drain_ui_events(ui);
        step_item_discard(ui, inventory_catalog(), c.pressed, c.pressed);
        EXPECT_EQ(drain_ui_events(ui), (std::vector<std::uint32_t>{c.sound}));
        EXPECT_EQ(discard_steps_in_state(ui, 3, 10), 5);
        EXPECT_EQ(ui.item_discard.state, DISCARD_IDLE);
        EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
        EXPECT_EQ(ui.menu_mode, 1);
    }
    // In the count dialog there is no question to fade, so Cross ends the flow in a single step.
    FieldUi back = discard_started();
    step_item_discard(back, inventory_catalog(), PAD_CROSS, PAD_CROSS);
    EXPECT_EQ(back.item_discard.state, DISCARD_IDLE);
}

TEST(ItemDiscard, ChecksTheFavoriteMarkAgainAfterTheFade) {
    FieldUi ui = discard_asking(1);
    step_item_discard(ui, inventory_catalog(), PAD_CIRCLE, PAD_CIRCLE);
    // The item can be marked after the player has confirmed, so the mark is looked up once more
    // before the request is written. The flow then ends with the notice and the request slot stays
    // empty.
    toggle_item_mark(ui.inventory_preferences, 1, 10, ItemMark::Favorite);
    discard_steps_in_state(ui, 3, 10);
    EXPECT_EQ(ui.item_discard.state, DISCARD_IDLE);
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    ASSERT_TRUE(ui.notice_line.has_value());
    EXPECT_EQ(ui.notice_line->text, "Remove Favorite before discarding this item.");
}

TEST(ItemDiscard, WaitsForABusyRequestSlot) {
    FieldUi ui = discard_asking(1);
    step_item_discard(ui, inventory_catalog(), PAD_CIRCLE, PAD_CIRCLE);
    // A nonzero kind from elsewhere occupies the single request slot. The discard must not
    // overwrite it, so it stays in state 3 after the fade and sends on the first step that finds
    // the slot empty.
    ui.request.kind = 9;
    discard_steps_in_state(ui, 3, 10);
    EXPECT_EQ(ui.item_discard.state, 3);
    EXPECT_EQ(ui.request.kind, 9);
    ui.request = UiRequest{};
    step_item_discard(ui, inventory_catalog(), 0, 0);
    EXPECT_EQ(ui.item_discard.state, 4);
    EXPECT_EQ(ui.request.kind, DISCARD_REQUEST_KIND);
}

// The cursor keeps its distance from the top row. Index 10 with top 4 is a distance of 6; nine
// rows in a window of eight allow a top of 1 at most, so the index becomes 1 + 6 = 7.
TEST(ItemDiscard, FinishingKeepsTheCursorInPlaceAsTheListShrinks) {
    FieldUi ui = discard_item_page();
    ui.inventory->item_rows.clear();
    for (std::uint16_t id = 0; id < 9; ++id) ui.inventory->item_rows.push_back(discard_row(id, 10, 1, 0));
    ui.list_cursor = {.index = 10, .top = 4};
    finish_item_discard(ui);
    EXPECT_EQ(ui.list_cursor, (ListCursor{.index = 7, .top = 1}));
    EXPECT_EQ(ui.menu_mode, 1);

    FieldUi closed = discard_item_page();
    // With the page set to 255 the cursor goes back to the start; keeping the distance of 1 would
    // have given index 1.
    closed.personal_page = 255;
    closed.list_cursor = {.index = 3, .top = 2};
    finish_item_discard(closed);
    EXPECT_EQ(closed.list_cursor, (ListCursor{.index = 0, .top = 0}));
}

TEST(ItemDiscard, AStateOutsideTheFlowStops) {
    FieldUi ui;
    ui.item_discard.state = 5;
    // The death check runs the step in a child process, so the abort does not end the test
    // program, and matches the text that the child prints.
    EXPECT_DEATH(step_item_discard(ui, inventory_catalog(), 0, 0), "item discard state must be 0 to 4 or 255");
}

}  // namespace
}  // namespace ostwend::fieldui
