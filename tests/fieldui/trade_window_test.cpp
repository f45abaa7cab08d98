/*
 * Drives the trade window from both of its sides: trade records applied as if the server had sent
 * them, and pad input fed in one frame at a time. Records go through apply_session_trade, which
 * opens the window and later updates it, and count only when their sequence is newer than the last
 * one. What the player does comes out as ui.request, which the tests read and then take so that
 * the next step starts clean. The last tests call the text helpers directly, without a window.
 */
#include "fieldui/trade/trade_window.hpp"

#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/inventory_catalog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::fieldui {
namespace {

using support::inventory_catalog;

constexpr std::uint64_t TRADE_TEST_ID = 0x7700;

// The sequence must rise from one record to the next within a test, since an older one is ignored.
// Requester 0 means the player asked for the trade, and 1 means the partner did.
TradeRecord trade_test_record(std::uint8_t phase, std::uint64_t sequence, std::uint8_t requester = 0) {
    return TradeRecord{.identity = TRADE_TEST_ID, .sequence = sequence, .requester = requester, .phase = phase};
}

// A player with two bag items and 500 GP, the trade opened on `record`.
FieldUi trade_test_ui(const TradeRecord& record) {
    FieldUi ui;
    ui.catalog = &inventory_catalog();
    CharacterInventory c;
    c.bag = {{.id = 3, .category = 10, .slot = 2, .quantity = 4}, {.id = 4, .category = 11, .slot = 0, .quantity = 1}};
    ui.inventory = *build_inventory_rows(inventory_catalog(), c, 2);
    ui.character_status = CharacterStatus{.money = 500};
    // Status 1 with no flags set is a state that permits trading; other values would make the
    // first frame cancel the trade.
    ui.own_record = OwnPlayerRecord{.name = "Arden", .status = 1};
    // The window is opened by the same call that later applies newer records to it.
    apply_session_trade(ui, record, "Bo", false);
    return ui;
}

// Runs one frame. The update may close the trade window, so the message is stepped only if the
// window is still there afterwards. Cursor moves are passed as repeat, button presses as pressed.
void trade_press(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat = 0) {
    update_field_ui(ui, FrameInput{.pressed = pressed, .repeat = repeat}, UiStepContext{.catalog = ui.catalog});
    if (ui.trade_window) desktop::step_message_window(ui.trade_window->message, 2, 0, data::NATIVE_ZERO);
}

// Frames without input let the message window step on before a test presses anything.
void trade_idle(FieldUi& ui, int steps) {
    for (int i = 0; i < steps; ++i) trade_press(ui, 0);
}

// Unset lines are skipped, so the result shows the order of the texts but not which rows they
// stood on.
std::vector<std::string> trade_lines(const desktop::MessageWindow& w) {
    std::vector<std::string> out;
    for (const auto& line : w.lines) {
        if (line) out.emplace_back(line->begin(), line->end());
    }
    return out;
}

TEST(TradeWindow, OpensWithTheRequestersMessage) {
    const FieldUi mine = trade_test_ui(trade_test_record(0, 1, 0));
    ASSERT_TRUE(mine.trade_window);
    EXPECT_EQ(trade_lines(mine.trade_window->message), std::vector<std::string>{"Requesting trade with Bo."});
    EXPECT_EQ(mine.trade_window->accept_cursor, 0u);
    EXPECT_EQ(mine.windows.trade, std::optional<std::uint64_t>(TRADE_TEST_ID));
    const FieldUi theirs = trade_test_ui(trade_test_record(0, 1, 1));
    EXPECT_EQ(trade_lines(theirs.trade_window->message), std::vector<std::string>{"Trade with Bo?"});
    EXPECT_EQ(theirs.trade_window->accept_cursor, 1u);  // on Cancel
    // One exchange slot for each of the two bag entries.
    EXPECT_EQ(theirs.trade_window->exchange.slot_count, 2u);
}

TEST(TradeWindow, ABagPastTheExchangeRefusesTheTrade) {
    std::vector<InventoryEntry> bag;
    // The id and category pair stays distinct for all 105 entries: i = 104 gives id 14 in category
    // 13. None of them can therefore be taken for a duplicate of another.
    for (std::uint16_t i = 0; i < 105; ++i) {
        bag.push_back({.id = static_cast<std::uint16_t>(i % 30), .category = static_cast<std::uint8_t>(10 + i / 30),
                       .slot = static_cast<std::uint8_t>(i), .quantity = 1});
    }
    FieldUi ui;
    ui.trade_window = open_trade_window(trade_test_record(0, 1), bag, 0, {}, "Bo", false);
    // The window was built directly instead of through apply_session_trade, so the id of the open
    // trade has to be set by hand.
    ui.windows.trade = TRADE_TEST_ID;
    EXPECT_TRUE(ui.trade_window->refused);
    EXPECT_EQ(trade_lines(ui.trade_window->message), std::vector<std::string>{"Trade cancelled."});
    // No button is needed: the first frame of a refused window already asks for the cancel.
    trade_press(ui, 0);
    EXPECT_EQ(ui.request.kind, 2);
    EXPECT_EQ(ui.request.trade.type, TRADE_ACTION_CANCEL);
    EXPECT_EQ(ui.request.trade.first, TRADE_TEST_ID);
    // Circle is given on every second frame, so each one follows a frame without it. The limit of
    // 60 ends the loop even if the window stays open, and the check below then fails.
    for (int i = 0; i < 60 && ui.trade_window; ++i) trade_press(ui, i % 2 ? PAD_CIRCLE : 0);
    EXPECT_FALSE(ui.trade_window);
    EXPECT_EQ(ui.last_closed_trade, TRADE_TEST_ID);
}

TEST(TradeWindow, AcceptingAndStaleRecords) {
    FieldUi ui = trade_test_ui(trade_test_record(0, 5, 1));
    trade_idle(ui, 8);
    // A trade asked for by the partner starts on Cancel, so the cursor has to go up before Circle
    // can accept.
    trade_press(ui, 0, PAD_UP);  // to OK
    trade_press(ui, PAD_CIRCLE);
    ASSERT_EQ(ui.request.kind, 2);
    EXPECT_EQ(ui.request.trade.type, TRADE_ACTION_ACCEPT);
    EXPECT_EQ(ui.request.trade.second, 1u);
    take_ui_request(ui);
    // An older record changes nothing; the accepted one starts the offering.
    apply_session_trade(ui, trade_test_record(1, 4, 1), "Bo", false);
    EXPECT_EQ(ui.trade_window->record.phase, 0);
    // Sequence 4 is older than the 5 the window opened with, so the accept still counts as
    // unanswered. Only sequence 6 clears it and moves the window on.
    EXPECT_TRUE(ui.trade_window->inflight_request);
    apply_session_trade(ui, trade_test_record(1, 6, 1), "Bo", false);
    EXPECT_EQ(ui.trade_window->record.phase, 1);
    EXPECT_FALSE(ui.trade_window->inflight_request);
    // The exchange counts its phases differently from the record: record phase 1 becomes exchange
    // phase 6 here.
    EXPECT_EQ(ui.trade_window->exchange.phase, 6u);
}

// An offering trade with the focus on the buttons.
FieldUi offering_ui() {
    FieldUi ui = trade_test_ui(trade_test_record(0, 1, 1));
    // This uses up sequence 2, so a test that applies a further record to this window must start
    // at 3.
    apply_session_trade(ui, trade_test_record(1, 2, 1), "Bo", false);
    ui.trade_window->exchange.mode = TRADE_MODE_BUTTONS;
    trade_idle(ui, 8);
    // Takes whatever request the idle frames left, so that a test sees only what its own input
    // causes.
    take_ui_request(ui);
    return ui;
}

TEST(TradeWindow, ButtonsBecomeTheirActions) {
    // The same button index means different things by phase: button 0 is Offer OK in phase 1 and
    // Trade OK in phase 2. The value is what the request carries in its second word, 2 or 3 for
    // the two OKs and 0 for the others.
    struct Case {
        const char* name;
        std::uint8_t phase;
        std::uint64_t button;
        std::uint16_t action;
        std::uint64_t value;
    };
    const Case cases[] = {
        {"Offer OK", 1, 0, TRADE_ACTION_OFFER_OK, 2},
        {"Cancel", 1, 1, TRADE_ACTION_CANCEL, 0},
        {"Trade OK", 2, 0, TRADE_ACTION_TRADE_OK, 3},
        {"Revise", 2, 1, TRADE_ACTION_REVISE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = offering_ui();
        if (c.phase == 2) {
            // Sequence 3 follows the 2 used by offering_ui, and both sides are marked ready for
            // the confirming phase.
            apply_session_trade(ui, TradeRecord{.identity = TRADE_TEST_ID, .sequence = 3, .own_ready = 1,
                                                .partner_ready = 1, .requester = 1, .phase = 2},
                                "Bo", false);
            trade_press(ui, 0);  // the preview step
        }
        // Each box keeps its own cursor, indexed by mode, so the button has to be chosen in the
        // entry for the button mode.
        ui.trade_window->box_cursors[TRADE_MODE_BUTTONS] = c.button;
        trade_press(ui, PAD_CIRCLE);
        ASSERT_EQ(ui.request.kind, 2);
        EXPECT_EQ(ui.request.trade.type, c.action);
        EXPECT_EQ(ui.request.trade.first, TRADE_TEST_ID);
        EXPECT_EQ(ui.request.trade.second, c.value);
    }
}

// An Offer OK agrees to the partner's offer as it was shown. If that offer changes before the
// request has left, the request and the confirmation are both withdrawn, so the player has to
// agree again.
TEST(TradeWindow, AChangedPartnerOfferDropsAPendingOfferOk) {
    FieldUi ui = offering_ui();
    TradeWindow& w = *ui.trade_window;
    TradeRequest pending;
    pending.type = TRADE_ACTION_OFFER_OK;
    w.pending_request = pending;
    w.confirmed_offer = 1;
    // Only the sequence differs in this copy, which shows that a newer record alone does not
    // withdraw the request. The next copy adds 300 GP and does.
    TradeRecord same = w.record;
    same.sequence = 3;
    apply_trade_update(w, same, {});
    EXPECT_TRUE(w.pending_request);
    TradeRecord changed = same;
    changed.sequence = 4;
    changed.partner_gp = 300;
    apply_trade_update(w, changed, {});
    EXPECT_FALSE(w.pending_request);
    EXPECT_EQ(w.confirmed_offer, 0);
    EXPECT_EQ(w.exchange.partner_money, 300);
}

TEST(TradeWindow, AForbiddingStateCancelsTheTrade) {
    // One frame without input is enough to cancel. Flags 0x01, 0x04 and 0x40 together are
    // harmless, while 0x02, 0x08, 0x10 and 0x20 each cancel alone. Status 0x10000 has its low
    // sixteen bits clear and counts as no status.
    struct Case {
        const char* name;
        std::uint8_t party_state;
        std::uint32_t status;
        std::uint8_t flags;
        bool cancelled;
    };
    const Case cases[] = {
        {"free to trade", 0, 1, 0x01 | 0x04 | 0x40, false}, {"party state", 3, 1, 0, true},
        {"no status", 0, 0x10000, 0, true},                  {"flag 0x02", 0, 1, 0x02, true},
        {"flag 0x08", 0, 1, 0x08, true},                     {"flag 0x10", 0, 1, 0x10, true},
        {"flag 0x20", 0, 1, 0x20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = offering_ui();
        ui.party_state = c.party_state;
        ui.own_record->status = c.status;
        ui.own_record->flags = c.flags;
        trade_press(ui, 0);
        // The comparison works in both directions: the first row fails if a cancel is raised, the
        // others if it is not.
        EXPECT_EQ(ui.request.kind == 2 && ui.request.trade.type == TRADE_ACTION_CANCEL, c.cancelled);
    }
}

TEST(TradeWindow, WarningLinesNameWhatGoesOverTheLimits) {
    // The 2 in excess_kinds only brings in the line about item types and is not printed; the text
    // names the limit of 40 instead.
    const TradeCheck check{.overflow = {make_item_slot(3, 10, 5)}, .excess_kinds = 2, .money_overflow = false};
    EXPECT_EQ(trade_warning_lines(check, &inventory_catalog()),
              (std::vector<std::string>{"          #RWarning#W", "After this trade:", "You will have over 40 item types.",
                                        "#Ytonic 97#W will exceed 99.", "You can still complete this trade,",
                                        "but anything over the limit is lost."}));
    const auto money = trade_warning_lines(TradeCheck{.money_overflow = true}, &inventory_catalog());
    // Two heading lines, one line for the money and two closing lines, which puts the money at
    // index 2.
    ASSERT_EQ(money.size(), 5u);
    EXPECT_EQ(money[2], "#YMoney#W will exceed 9,999,999 GP.");
    // With nothing over a limit there are no lines at all, not even the heading, so an empty
    // result means that no warning is needed.
    EXPECT_TRUE(trade_warning_lines(TradeCheck{}, &inventory_catalog()).empty());
}

TEST(TradeWindow, LabelsAndAmounts) {
    const data::Catalog* catalog = &inventory_catalog();
    EXPECT_EQ(format_item_label(make_item_slot(3, 10, 4), catalog), "tonic 97           4");
    // Count byte 0x90 has its top bit set and is shown as 0, not as 144. The label itself remains,
    // unlike that of an empty slot.
    EXPECT_EQ(format_item_label(make_item_slot(3, 10, 0x90), catalog), "tonic 97           0");
    EXPECT_EQ(format_item_label(ItemSlot{0x01008003u}, catalog), "");  // bit 15: empty
    EXPECT_EQ(format_item_label(ItemSlot{0x01800003u}, catalog), "");  // bit 23: empty
    EXPECT_EQ(format_item_label(make_item_slot(3, 10, 1), nullptr), "");
    // The number is padded on the left to eleven characters: four spaces before these seven
    // digits.
    EXPECT_EQ(trade_gp_text(1234567), "    1234567 GP");
    const std::array<ItemSlot, 3> words{make_item_slot(3, 10, 1), make_item_slot(4, 10, 2), EMPTY_OFFER_SLOT};
    // Starting at index 1 with room for five rows, only the two remaining slots give labels. The
    // empty slot keeps its row as an empty string, so rows and slots stay in step.
    EXPECT_EQ(visible_item_labels(words, 1, 5, catalog),
              (std::vector<std::string>{"Elixir 96          2", ""}));
}

}  // namespace
}  // namespace ostwend::fieldui
