#pragma once

// The player trade window's record, as far as the request pacing reads and writes it: the exchange, the
// server's trade record of the player's offer, and where the trade's requests wait, travel and are answered.

#include "fieldui/core/ui_requests.hpp"
#include "fieldui/trade/trade_exchange.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::fieldui {

/// An offer slot as the requests carry it: the item id (bits 0..14), category (16..22) and count.
struct OfferEntry {
    std::uint16_t id = 0;
    std::uint8_t category = 0;
    std::uint8_t count = 0;
    friend bool operator==(const OfferEntry&, const OfferEntry&) = default;
};

/// The player's offer: three optional entries and the money.
struct OfferSnapshot {
    std::array<std::optional<OfferEntry>, 3> entries{};
    std::int32_t money = 0;
    friend bool operator==(const OfferSnapshot&, const OfferSnapshot&) = default;
};

/// An offer sent and not answered yet, with the trade revision it was sent under.
struct SentOffer {
    std::uint64_t revision = 0;
    OfferSnapshot offer;
    friend bool operator==(const SentOffer&, const SentOffer&) = default;
};

/// A trade request: variant v is message type v + 2 (`TRADE_ASK` + v); the first two words lead every variant.
using TradeRequest = TradeMessage;
inline constexpr std::uint16_t TRADE_OFFER_UPDATE = 4;  // variant 2
inline constexpr std::uint16_t TRADE_REVISED_FIRST = 5;  // variant 3
inline constexpr std::uint16_t TRADE_REVISED_SECOND = 7;  // variant 5

struct TradeWindow {
    TradeExchange exchange;
    std::uint64_t trade_ref = 0;
    std::uint64_t trade_revision = 0;
    std::array<std::optional<OfferEntry>, 3> server_offer{};
    std::int32_t server_money = 0;
    std::uint8_t offer_state = 0;  // 1: offers may change
    std::optional<SentOffer> sent_offer;
    std::optional<TradeRequest> pending_request;
    std::optional<TradeRequest> inflight_request;
    std::uint64_t inflight_revision = 0;
    std::uint8_t end_at_once = 0;  // every request is the end of the trade
};

}  // namespace ostwend::fieldui
