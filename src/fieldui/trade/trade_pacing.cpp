/*
 * Decides which request of an open trade may leave next, and masks pad input. take_trade_request
 * compares a snapshot of the exchange's offer with the server's copy and sends that offer ahead of
 * any other queued request. A sent request stays in inflight_request, a sent offer in sent_offer,
 * and either blocks the next ordinary request until the window's update code clears it.
 */
#include "fieldui/trade/trade_pacing.hpp"

#include <utility>

namespace ostwend::fieldui {

namespace {

constexpr std::int32_t TRADE_OFFER_PACE = 16;
// Bits 0..3 and 8..15 of a pad word: the face buttons and the upper half go.
constexpr std::uint32_t TRADE_KEPT_PAD_BITS = 0x0000FF0Fu;

bool offer_differs_from_server(const TradeWindow& w, const OfferSnapshot& s) {
    return s.money != w.server_money || s.entries != w.server_offer;
}

// Needs a pending request. The reset is required because an optional that was moved from still
// counts as filled.
TradeRequest take_pending_trade_request(TradeWindow& w) {
    TradeRequest r = std::move(*w.pending_request);
    w.pending_request.reset();
    return r;
}

}  // namespace

std::optional<OfferEntry> offer_entry(ItemSlot slot) {
    if (slot.empty() || static_cast<std::int8_t>(slot.count()) <= 0) return std::nullopt;
    return OfferEntry{.id = static_cast<std::uint16_t>(slot.word & 0x7FFFu),
                      .category = static_cast<std::uint8_t>(slot.word >> 16 & 0x7Fu),
                      .count = slot.count()};
}

OfferSnapshot offer_snapshot(const TradeExchange& ex) {
    OfferSnapshot s;
    for (std::size_t i = 0; i < s.entries.size(); ++i) s.entries[i] = offer_entry(ex.offer[i]);
    s.money = ex.offered_money;
    return s;
}

TradeRequest offer_update_request(const OfferSnapshot& offer, std::uint64_t trade_ref, std::uint64_t revision) {
    TradeRequest r;
    r.type = TRADE_OFFER_UPDATE;
    r.first = trade_ref;
    r.second = revision;
    r.word = static_cast<std::uint32_t>(offer.money);
    for (std::size_t i = 0; i < offer.entries.size(); ++i) {
        if (const auto& e = offer.entries[i]) {
            r.slots[i] = protocol::UiItemSlot{.item = {.category = e->category, .entry = e->id}, .value = e->count};
        }
    }
    return r;
}

std::optional<TradeRequest> take_trade_request(TradeWindow& w) {
    // Not recorded as in flight, since update_trade_window closes the window right after sending
    // it.
    if (w.end_at_once != 0) {
        TradeRequest end;
        end.type = TRADE_END;
        end.first = w.trade_ref;
        return end;
    }
    if (w.pending_request && w.pending_request->type == TRADE_END) {
        // The end of the trade goes out whatever is in flight and drops the unanswered offer.
        w.sent_offer.reset();
        w.inflight_request = take_pending_trade_request(w);
        w.inflight_revision = w.trade_revision;
        return w.inflight_request;
    }
    if (w.inflight_request || w.sent_offer) return std::nullopt;
    const OfferSnapshot now = offer_snapshot(w.exchange);
    // A queued request lets a changed offer go without waiting for the sixteenth tick. That
    // request stays queued meanwhile, so an OK follows the offer it refers to.
    if (w.offer_state == 1 && offer_differs_from_server(w, now) &&
        (w.pending_request || w.exchange.tick % TRADE_OFFER_PACE == 0)) {
        w.sent_offer = SentOffer{.revision = w.trade_revision, .offer = now};
        return offer_update_request(now, w.trade_ref, w.trade_revision);
    }
    if (!w.pending_request) return std::nullopt;
    TradeRequest request = take_pending_trade_request(w);
    // The revision is filled in on sending, because an offer sent after queueing may have raised
    // it.
    if (request.type == TRADE_REVISED_FIRST || request.type == TRADE_REVISED_SECOND) request.second = w.trade_revision;
    w.inflight_request = request;
    w.inflight_revision = w.trade_revision;
    return request;
}

UiPadInput filter_ui_input(const UiPadInput& input) {
    UiPadInput out = input;
    // For example 0x12345678 becomes 0x00005608.
    for (std::uint32_t& pad : out.pads) pad &= TRADE_KEPT_PAD_BITS;
    out.values[1] = 0;
    return out;
}

}  // namespace ostwend::fieldui
