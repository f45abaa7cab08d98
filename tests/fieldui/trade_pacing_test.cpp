/*
 * Checks how a trade window decides what to send next: each call of take_trade_request yields one
 * request or nothing, and usually changes the window. A changed offer goes out first and is
 * remembered in sent_offer, while other requests move from pending_request to inflight_request.
 * The tests play the server by hand, clearing those fields and updating server_offer, server_money
 * or trade_revision between calls, so the order of their steps matters. Two smaller tests cover
 * reading an item slot and masking pad input.
 */
#include "fieldui/trade/trade_pacing.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::fieldui {
namespace {

// The default second word, 5, differs from the revisions 9 and 10 used below, so a result shows
// whether the word was kept or replaced by the revision.
TradeRequest pacing_request(std::uint16_t type, std::uint64_t second = 5) {
    TradeRequest r;
    r.type = type;
    r.first = 0xAB;
    r.second = second;
    return r;
}

// The offer starts equal to what the server holds, so nothing is due until a test changes it. Tick
// 3 is not a sending tick, and offer_state 1 lets the offer change.
TradeWindow pacing_window() {
    TradeWindow w;
    w.trade_ref = 0x1234;
    w.trade_revision = 9;
    w.offer_state = 1;
    w.exchange.tick = 3;
    return w;
}

TEST(OfferEntry, ReadsTheSlotsOfTheOffer) {
    EXPECT_EQ(offer_entry(make_item_slot(5, 10, 2)), (OfferEntry{5, 10, 2}));
    EXPECT_EQ(offer_entry(EMPTY_OFFER_SLOT), std::nullopt);
    EXPECT_EQ(offer_entry(make_item_slot(5, 10, 0)), std::nullopt);
    EXPECT_EQ(offer_entry(make_item_slot(5, 10, 0x80)), std::nullopt);  // a negative count byte
    // 0x7F, or 127, is the largest count a signed byte can hold and is still kept; the next value,
    // 0x80, reads as -128 and drops the entry just as a zero count does.
    EXPECT_EQ(offer_entry(make_item_slot(5, 10, 0x7F)), (OfferEntry{5, 10, 0x7F}));
}

TEST(TakeTradeRequest, PacesTheOfferToEverySixteenthTick) {
    TradeWindow w = pacing_window();
    w.exchange.offer[0] = make_item_slot(7, 11, 1);
    std::vector<int> sent_at;
    // Ticks 3 to 33 contain two multiples of 16. The offer leaves at 16; at 32 sent_offer still
    // holds it, so that tick stays quiet too.
    for (int tick = 3; tick <= 33; ++tick) {
        w.exchange.tick = tick;
        if (const auto r = take_trade_request(w)) {
            sent_at.push_back(tick);
            EXPECT_EQ(r->type, TRADE_OFFER_UPDATE);
            EXPECT_EQ(r->first, 0x1234u);
            EXPECT_EQ(r->second, 9u);
            ASSERT_TRUE(r->slots[0].has_value());
            EXPECT_EQ(r->slots[0]->item.entry, 7);
            EXPECT_EQ(r->slots[0]->item.category, 11);
            EXPECT_EQ(r->slots[0]->value, 1);
            EXPECT_FALSE(r->slots[1].has_value());
        }
    }
    EXPECT_EQ(sent_at, (std::vector<int>{16}));  // then unanswered: nothing more
    ASSERT_TRUE(w.sent_offer.has_value());
    EXPECT_EQ(w.sent_offer->revision, 9u);

    // The server's record answers it: it now holds the offer, so nothing is sent.
    w.sent_offer.reset();
    w.server_offer[0] = OfferEntry{7, 11, 1};
    // Tick 32 is a sending tick, so it is the match between offer and server_offer that keeps this
    // call quiet, not the pacing.
    w.exchange.tick = 32;
    EXPECT_EQ(take_trade_request(w), std::nullopt);
}

TEST(TakeTradeRequest, AnOfferChangedBackSendsNothing) {
    TradeWindow w = pacing_window();
    w.exchange.offered_money = 100;
    w.exchange.tick = 15;
    EXPECT_EQ(take_trade_request(w), std::nullopt);
    w.exchange.offered_money = 0;
    // Tick 16 would send, but the money is back at the server's 0 and there is no difference left
    // to report.
    w.exchange.tick = 16;
    EXPECT_EQ(take_trade_request(w), std::nullopt);
    // The tick is still 16 and 100 differs from the server's 0, so only offer_state 0 holds this
    // offer back.
    w.offer_state = 0;
    w.exchange.offered_money = 100;
    EXPECT_EQ(take_trade_request(w), std::nullopt);  // offers may not change now
}

TEST(TakeTradeRequest, APendingRequestSendsTheOfferAtOnceAndFollowsItsAnswer) {
    TradeWindow w = pacing_window();
    w.exchange.offered_money = 500;
    // The tick is 3, so the pacing alone would hold the money back. A waiting request lifts that,
    // because the server must have the current offer before the request that follows it.
    w.pending_request = pacing_request(7);
    const auto offer = take_trade_request(w);
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(offer->type, TRADE_OFFER_UPDATE);
    EXPECT_EQ(offer->word, 500u);
    EXPECT_TRUE(w.pending_request.has_value());
    EXPECT_EQ(take_trade_request(w), std::nullopt);  // the offer is unanswered

    w.sent_offer.reset();  // a newer record answers it
    // The server's money has to match the offer here, or the next call would find a difference
    // again instead of releasing the waiting request.
    w.server_money = 500;
    w.trade_revision = 10;
    const auto next = take_trade_request(w);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->type, 7);
    EXPECT_EQ(next->second, 10u);  // variant 5 takes the revision
    EXPECT_EQ(w.inflight_request, next);
    EXPECT_EQ(w.inflight_revision, 10u);
    EXPECT_FALSE(w.pending_request.has_value());

    w.pending_request = pacing_request(6);
    EXPECT_EQ(take_trade_request(w), std::nullopt);  // waits behind the one in flight
    // Clearing the request in flight is what lets type 6 leave. Its second word stays 5 although
    // the revision is now 10.
    w.inflight_request.reset();
    const auto own = take_trade_request(w);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->second, 5u);  // variant 4 keeps its words
}

TEST(TakeTradeRequest, EndTradeOvertakesEverything) {
    TradeWindow w = pacing_window();
    // An unanswered offer and a request in flight would each block an ordinary request. The end
    // request passes both, clears sent_offer and takes the place of the type 5 request.
    w.sent_offer = SentOffer{};
    w.inflight_request = pacing_request(5);
    w.pending_request = pacing_request(TRADE_END, 1);
    const auto end = take_trade_request(w);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, pacing_request(TRADE_END, 1));
    EXPECT_FALSE(w.sent_offer.has_value());
    EXPECT_EQ(w.inflight_request, end);
    EXPECT_FALSE(w.pending_request.has_value());

    TradeWindow at_once = pacing_window();
    // With end_at_once set, the request is built from the window's own trade_ref and the waiting
    // type 3 is ignored. As the window does not change, a repeated call gives the same request.
    at_once.end_at_once = 1;
    at_once.pending_request = pacing_request(3);
    const auto first = take_trade_request(at_once);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->type, TRADE_END);
    EXPECT_EQ(first->first, 0x1234u);
    EXPECT_EQ(take_trade_request(at_once), first);  // nothing is recorded
    EXPECT_TRUE(at_once.pending_request.has_value());
    EXPECT_FALSE(at_once.inflight_request.has_value());
}

// The expected words equal the input masked with 0xFF0F: bits 4 to 7 and everything above bit 15
// are dropped. For example 0x1020 becomes 0x1000, and 0x00010080 becomes 0.
TEST(FilterUiInput, KeepsDirectionsAndShoulders) {
    const struct {
        std::uint32_t in;
        std::uint32_t out;
    } cases[] = {
        {0x1020, 0x1000}, {0x00F0, 0x0000}, {0x000F, 0x000F}, {0xFFFFFFFF, 0x0000FF0F}, {0x00010080, 0x0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        UiPadInput in{.pads = {c.in, c.in, 1, c.in}, .axes = {0.5f, -1.0f}, .values = {7, 8}, .flags = {1, 2, 3}};
        const UiPadInput out = filter_ui_input(in);
        EXPECT_EQ(out.pads, (std::array<std::uint32_t, 4>{c.out, c.out, 1, c.out}));
        EXPECT_EQ(out.axes, in.axes);
        // The second value is cleared while the first is kept; axes and flags pass through
        // unchanged.
        EXPECT_EQ(out.values, (std::array<std::uint32_t, 2>{7, 0}));
        EXPECT_EQ(out.flags, in.flags);
    }
}

}  // namespace
}  // namespace ostwend::fieldui
