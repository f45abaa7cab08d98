/*
 * Covers a player trade from packed item slots to the final check of what would be received.
 * begin_trade_exchange fills a TradeExchange from carried items and counters, and
 * step_player_trade then advances it one frame at a time, returning messages, notices and events
 * for the caller to pass on. Units and money move between the player's own side and the offer, so
 * their sum stays the same. The phase, the locked flag and any pending notice decide what a button
 * press does.
 */
#include "fieldui/trade/trade_exchange.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::fieldui {
namespace {

// The words are raw slot words, put into offer[0] to offer[2] in order; bytes is the whole
// expected message.
struct OfferCase {
    std::uint8_t trade_id;
    std::array<std::uint32_t, 3> words;
    std::array<std::uint8_t, 18> bytes;
};
struct MoneyCase {
    std::uint8_t trade_id;
    std::int32_t money;
    std::array<std::uint8_t, 9> bytes;
};
#include "trade_message_cases.inc"

using CarriedSlots = std::vector<std::optional<ItemSlot>>;
using TradeCounters = std::array<std::uint8_t, TRADE_COUNTERS>;

TEST(ItemSlot, PacksIdCategoryAndCount) {
    // The id fills the low 16 bits, the category the next 8 and the count the top 8: 0x05, 0x0A
    // and 0x0123 join to 0x050A0123.
    EXPECT_EQ(make_item_slot(0x0123, 10, 5).word, 0x050A0123u);
    EXPECT_TRUE(EMPTY_OFFER_SLOT.empty());
    EXPECT_EQ(ItemSlot{}.word, 0x00FFFFFFu);
    EXPECT_EQ(make_item_slot(0x0123, 10, 5).id(), 0x123);
    EXPECT_EQ(make_item_slot(0x0123, 10, 5).category(), 10);
    EXPECT_EQ(make_item_slot(0x0123, 10, 5).count(), 5);
    EXPECT_TRUE(make_item_slot(0x8000, 10, 5).empty());  // a negative id
    EXPECT_TRUE(make_item_slot(3, 0x80, 5).empty());     // a negative category
    // Emptiness depends on the signs of id and category, not on the count. A slot whose units are
    // all offered has count 0 and must still keep its item.
    EXPECT_FALSE(make_item_slot(0x7FFF, 0x7F, 0).empty());
}

TEST(TradeMessages, MatchTheLayoutPackedByStruct) {
    for (const OfferCase& c : OFFER_CASES) {
        TradeExchange ex;
        ex.trade_id = c.trade_id;
        for (std::size_t i = 0; i < 3; ++i) ex.offer[i] = ItemSlot{c.words[i]};
        EXPECT_EQ(encode_trade_offer(ex), c.bytes);
    }
    for (const MoneyCase& c : MONEY_CASES) {
        TradeExchange ex;
        ex.trade_id = c.trade_id;
        ex.offered_money = c.money;
        EXPECT_EQ(encode_trade_money(ex), c.bytes);
    }
}

TEST(BeginTradeExchange, RefusesMoreThan104Slots) {
    const struct {
        const char* name;
        std::size_t carried;
        std::vector<std::size_t> counters;
        bool refused;
    } cases[] = {
        {"100 carried and 5 counters", 100, {0, 1, 2, 3, 4}, true},
        {"100 carried, 4 counters and counter 42", 100, {0, 1, 2, 42, 4}, false},
        {"counters 42, 44, 45 and 49 are not traded", 104, {42, 44, 45, 49}, false},
        {"105 carried", 105, {}, true},
        {"104 carried", 104, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CarriedSlots carried(c.carried, make_item_slot(1, 10, 1));
        TradeCounters counters{};
        for (const std::size_t n : c.counters) counters[n] = 3;
        TradeExchange ex;
        // A tick of 77 makes both outcomes visible: a refusal must leave the whole exchange as it
        // was, and a start must set the tick back to 0.
        ex.tick = 77;
        const TradeExchange before = ex;
        EXPECT_EQ(begin_trade_exchange(ex, carried, counters, 500), c.refused);
        if (c.refused) {
            EXPECT_EQ(ex, before);
        } else {
            EXPECT_EQ(ex.active, 1);
            EXPECT_EQ(ex.tick, 0);
        }
    }
}

TEST(BeginTradeExchange, FillsTheSlotsThenTheCounters) {
    TradeExchange ex;
    ex.phase = 9;
    ex.slots[5] = make_item_slot(9, 9, 7);
    // The gap keeps its place, so the counters start at slot 3 and slot_count is 3 + 2 = 5.
    // Counter 42 is not traded and takes no slot. Each counter becomes an item of category 14
    // whose id is the counter's index.
    const CarriedSlots carried{make_item_slot(3, 10, 2), std::nullopt, make_item_slot(4, 6, 1)};
    TradeCounters counters{};
    counters[0] = 5;
    counters[42] = 1;
    counters[63] = 200;
    ASSERT_FALSE(begin_trade_exchange(ex, carried, counters, 1234));
    EXPECT_EQ(ex.slots[0], make_item_slot(3, 10, 2));
    EXPECT_TRUE(ex.slots[1].empty());
    EXPECT_EQ(ex.slots[3], make_item_slot(0, 14, 5));
    EXPECT_EQ(ex.slots[4], make_item_slot(63, 14, 200));
    EXPECT_EQ(ex.slots[5].word, 0x07FFFFFFu);  // emptied, its count left
    EXPECT_EQ(ex.slot_count, 5u);
    EXPECT_EQ(ex.phase, 5u);
    EXPECT_EQ(ex.mode, TRADE_MODE_ITEMS);
    EXPECT_EQ(ex.own_money, 1234);
    EXPECT_EQ(ex.offer[0], EMPTY_OFFER_SLOT);
}

// An exchange in the offering_exchange phase with a few carried items.
TradeExchange offering_exchange(std::int32_t money = 1'000'000) {
    TradeExchange ex;
    const CarriedSlots carried{make_item_slot(1, 10, 5), make_item_slot(2, 11, 1), make_item_slot(3, 12, 9),
                          make_item_slot(4, 13, 2)};
    begin_trade_exchange(ex, carried, TradeCounters{}, money);
    // Set after the start, which leaves the exchange in phase 5, where presses do nothing.
    ex.phase = 2;
    ex.trade_id = 0x2A;
    return ex;
}

TEST(OfferItems, MovesOneUnitAtATime) {
    TradeExchange ex = offering_exchange();
    EXPECT_TRUE(offer_inventory_item(ex, 0));
    EXPECT_TRUE(offer_inventory_item(ex, 0));
    EXPECT_EQ(ex.offer[0], make_item_slot(1, 10, 2));  // the same item twice fills one slot
    EXPECT_EQ(ex.slots[0].count(), 3);
    EXPECT_TRUE(offer_inventory_item(ex, 1));
    EXPECT_FALSE(offer_inventory_item(ex, 1));  // none left
    EXPECT_TRUE(offer_inventory_item(ex, 2));
    // The three offer places already hold items 1, 2 and 3, so a fourth kind has nowhere to go
    // even though slot 3 has units left.
    EXPECT_FALSE(offer_inventory_item(ex, 3));  // a fourth kind
    EXPECT_FALSE(offer_inventory_item(ex, 104));
    // This index turns negative if read as a signed 32-bit number, so a signed upper-bound check
    // alone would let it through.
    EXPECT_FALSE(offer_inventory_item(ex, 0x80000000u));

    EXPECT_TRUE(withdraw_inventory_item(ex, 0));
    EXPECT_EQ(ex.offer[0], make_item_slot(1, 10, 1));
    // Taking back the last unit turns the place into EMPTY_OFFER_SLOT instead of leaving the item
    // with count 0. The places after it do not move up, so item 3 is still in offer[2] below.
    EXPECT_TRUE(withdraw_offer_slot(ex, 0));
    EXPECT_EQ(ex.offer[0], EMPTY_OFFER_SLOT);
    EXPECT_EQ(ex.slots[0].count(), 5);
    EXPECT_FALSE(withdraw_offer_slot(ex, 0));
    EXPECT_FALSE(withdraw_offer_slot(ex, 3));

    // Slot 2 now holds item 8 and the offer still names item 3. The offered unit has no stack to
    // return to, and item 8 is not in the offer, so both ways of withdrawing fail.
    ex.slots[2] = make_item_slot(8, 12, 1);  // the offered item is no longer carried
    EXPECT_FALSE(withdraw_offer_slot(ex, 2));
    EXPECT_FALSE(withdraw_inventory_item(ex, 2));
}

TradeStepInput circle_held_input() { return {.held_circle = 1, .circle_repeat = 1}; }

TEST(TradeStep, MoneyStepsGrowWithTheHold) {
    TradeExchange ex = offering_exchange();
    ex.mode = TRADE_MODE_MONEY;
    std::vector<std::int32_t> offered;
    for (int frame = 1; frame <= 81; ++frame) {
        step_player_trade(ex, circle_held_input());
        if (frame == 40 || frame == 41 || frame == 80 || frame == 81) offered.push_back(ex.offered_money);
    }
    // The first 40 frames add 100 each, making 4000. Frame 41 adds 1000, and frame 80 reaches 4000
    // + 40 x 1000 = 44000. From frame 81 the step is 10000.
    EXPECT_EQ(offered, (std::vector<std::int32_t>{4000, 5000, 44000, 54000}));
    EXPECT_EQ(ex.own_money + ex.offered_money, 1'000'000);

    TradeExchange low = offering_exchange(250);
    low.mode = TRADE_MODE_MONEY;
    low.hold_confirm = 50;  // steps of 1000 by now
    step_player_trade(low, circle_held_input());
    // The step of 1000 is cut to the 250 the player owns, so own money stops at 0 and does not go
    // negative.
    EXPECT_EQ(low.offered_money, 250);
    EXPECT_EQ(low.own_money, 0);
    step_player_trade(low, {.held_cross = 1, .cross_repeat = 1});
    // Cross starts at its small step of 100, whatever the circle hold had reached: 250 - 100 =
    // 150.
    EXPECT_EQ(low.offered_money, 150);
}

TEST(TradeStep, SendsOneOfferAndOneMoneyMessageEvery16Ticks) {
    TradeExchange ex = offering_exchange();
    std::vector<std::pair<int, std::vector<std::uint8_t>>> sent;
    for (int frame = 1; frame <= 40; ++frame) {
        TradeStepInput in;
        // Two units are offered within the first 16 ticks, and both must travel in the one message
        // sent at frame 16.
        if (frame == 1 || frame == 5) in = {.selected = 0, .circle = 1};
        if (frame == 20) {
            ex.mode = TRADE_MODE_MONEY;
            in = {.circle = 1};
        }
        for (auto& m : step_player_trade(ex, in).messages) sent.emplace_back(frame, std::move(m));
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, 16);
    // The offer does not change after frame 5, so encoding it after the loop gives the bytes that
    // were sent at frame 16.
    const auto offer = encode_trade_offer(ex);
    EXPECT_EQ(sent[0].second, std::vector<std::uint8_t>(offer.begin(), offer.end()));
    EXPECT_EQ(sent[1].first, 20);  // the money has its own pace, last sent at tick 0
    EXPECT_EQ(sent[1].second.size(), 9u);
}

TEST(TradeStep, TurnsPressesIntoNotices) {
    const TradeNotice cancel5{1, 5, TRADE_NOTICE_CANCEL, 0x2A};
    const struct {
        const char* name;
        std::uint32_t phase;
        std::uint8_t locked;
        std::uint32_t selected;
        TradeStepInput input;
        std::vector<TradeNotice> notices;
        std::uint32_t phase_after;
        std::uint8_t locked_after;
    } cases[] = {
        {"presence", 2, 0, 0, {.presence_state = 3, .circle = 1}, {{1, 10, TRADE_NOTICE_CANCEL, 0x2A}}, 2, 0},
        {"status flag", 2, 0, 0, {.status_flags = {0, 0, 1}, .circle = 1}, {{1, 9, TRADE_NOTICE_CANCEL, 0x2A}}, 2, 0},
        {"cancel button", 2, 0, 1, {.circle = 1}, {cancel5}, 2, 0},
        {"offer OK", 2, 0, 0, {.circle = 1}, {{0, 0, TRADE_NOTICE_OFFER_OK, 0x2A}}, 2, 1},
        {"revise offer", 2, 1, 0, {.circle = 1}, {{1, 0, TRADE_NOTICE_REVISE_OFFER, 0x2A}}, 2, 1},
        {"trade OK", 9, 1, 0, {.circle = 1}, {{0, 0, TRADE_NOTICE_TRADE_OK, 0x2A}}, 10, 1},
        {"decline", 9, 1, 1, {.circle = 1}, {{0, 0, TRADE_NOTICE_REVISE, 0x2A}}, 10, 1},
        {"revise after trade OK", 10, 1, 0, {.circle = 1}, {{0, 0, TRADE_NOTICE_REVISE, 0x2A}}, 6, 0},
        {"cancel after trade OK", 10, 1, 1, {.circle = 1}, {cancel5}, 10, 1},
        {"phase 5 takes nothing", 5, 0, 0, {.circle = 1}, {}, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TradeExchange ex = offering_exchange();
        ex.mode = TRADE_MODE_BUTTONS;
        ex.phase = c.phase;
        ex.locked = c.locked;
        TradeStepInput in = c.input;
        in.selected = c.selected;
        const TradeStepResult out = step_player_trade(ex, in);
        EXPECT_EQ(out.notices, c.notices);
        EXPECT_EQ(ex.phase, c.phase_after);
        EXPECT_EQ(ex.locked, c.locked_after);
    }
    TradeExchange ex = offering_exchange();
    ex.mode = TRADE_MODE_BUTTONS;
    ex.phase = 9;
    // Besides its notice, a press in phase 9 gives the caller exactly one event.
    ASSERT_EQ(step_player_trade(ex, {.circle = 1}).events.size(), 1u);
}

TEST(TradeStep, AcceptanceWaitsForARevise) {
    TradeExchange ex = offering_exchange();
    ex.mode = TRADE_MODE_BUTTONS;
    ex.locked = 1;
    step_player_trade(ex, {.circle = 1});  // revise asked
    ASSERT_EQ(ex.pending_code, TRADE_NOTICE_REVISE_OFFER);
    // Phase 8 would move on to the check, but the revise notice is still unanswered, so the step
    // must hold the phase and report nothing.
    ex.phase = 8;
    EXPECT_TRUE(step_player_trade(ex, {}).events.empty());
    EXPECT_EQ(ex.phase, 8u);
    // A result of 0 answers the notice. The next step only settles it, clearing the lock and the
    // pending code; the TradeCheck event and phase 9 come one step later.
    ex.pending_result = 0;
    EXPECT_TRUE(step_player_trade(ex, {}).events.empty());
    EXPECT_EQ(ex.locked, 0);
    EXPECT_EQ(ex.pending_code, -1);
    const TradeStepResult out = step_player_trade(ex, {});
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<TradeCheck>(out.events[0]));
    EXPECT_EQ(ex.phase, 9u);
}

TEST(TradeStep, MovesTheFocusLeftAndRight) {
    const struct {
        std::uint32_t from;
        std::uint32_t pad;
        std::uint32_t to;
    } cases[] = {
        {1, 0x8000, 7}, {3, 0x8000, 1}, {6, 0x8000, 3}, {7, 0x8000, 6}, {1, 0x2000, 3},
        {3, 0x2000, 6}, {6, 0x2000, 7}, {7, 0x2000, 1}, {2, 0x2000, 2}, {6, 0xA000, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " pad " << c.pad);
        TradeExchange ex = offering_exchange();
        ex.mode = c.from;
        const TradeStepResult out = step_player_trade(ex, {.pad = c.pad});
        EXPECT_EQ(ex.mode, c.to);
        ASSERT_EQ(out.events.size(), 1u);
        EXPECT_EQ(std::get<TradeModeChanged>(out.events[0]), (TradeModeChanged{c.from, c.to}));
    }
    TradeExchange locked = offering_exchange();
    // A locked offer also holds the focus, so right leaves the mode where it was.
    locked.locked = 1;
    step_player_trade(locked, {.pad = 0x2000});
    EXPECT_EQ(locked.mode, TRADE_MODE_ITEMS);
}

TEST(TradeCheck, CountsKindsStacksAndMoney) {
    TradeExchange ex;
    std::vector<std::optional<ItemSlot>> carried;
    for (std::uint16_t id = 0; id < 39; ++id) carried.push_back(make_item_slot(id, 10, 1));
    carried.push_back(make_item_slot(50, 11, 60));
    carried.push_back(make_item_slot(50, 11, 45));  // a split stack of one kind
    carried.push_back(make_item_slot(3, 14, 9));    // counted items make no kind
    begin_trade_exchange(ex, carried, TradeCounters{}, 0);
    // Item 50 of category 11 is already carried as 60 + 45 = 105, and 50 more would make 155. Item
    // 60 is new but brings a single unit, so it adds a kind without overflowing.
    ex.partner_offer = {make_item_slot(50, 11, 50), make_item_slot(60, 12, 1), EMPTY_OFFER_SLOT};
    TradeCheck check = check_trade_result(ex);
    // 41 carried slots and one new kind; the split stack's item is not new.
    EXPECT_EQ(check.excess_kinds, 41 + 1 - 40);
    // The overflow list holds the partner's slot as offered, count 50, and not the number of units
    // that do not fit.
    EXPECT_EQ(check.overflow, (std::vector<ItemSlot>{make_item_slot(50, 11, 50)}));
    EXPECT_FALSE(check.money_overflow);

    ex.own_money = 2'000'000'000;
    ex.partner_money = 2'000'000'000;  // would wrap negative in 32 bits
    EXPECT_TRUE(check_trade_result(ex).money_overflow);
    // The highest sum allowed is 9,999,999; one more makes 10,000,000 and counts as overflow.
    ex.own_money = 9'999'999;
    ex.partner_money = 0;
    EXPECT_FALSE(check_trade_result(ex).money_overflow);
    ex.partner_money = 1;
    EXPECT_TRUE(check_trade_result(ex).money_overflow);
}

}  // namespace
}  // namespace ostwend::fieldui
