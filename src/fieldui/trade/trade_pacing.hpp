#pragma once

// Which request of an open trade goes to the server next (one in flight, the offer only when it differs from
// the server's and then every sixteenth tick, the end of the trade overtaking everything), and the filter that
// takes the face buttons out of a frame's pad input.

#include "fieldui/trade/trade_window.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::fieldui {

/// The offer entry of a slot; none for an empty slot or a count of 0 or less read as a signed byte.
std::optional<OfferEntry> offer_entry(ItemSlot slot);

/// The player's current offer in the exchange.
OfferSnapshot offer_snapshot(const TradeExchange& exchange);

/// The offer as an offer update under the trade's reference and revision.
TradeRequest offer_update_request(const OfferSnapshot& offer, std::uint64_t trade_ref, std::uint64_t revision);

/// The request to send now, recording it as sent; none when nothing is due.
std::optional<TradeRequest> take_trade_request(TradeWindow& window);

/// The frame's pad input as the field UI receives it.
struct UiPadInput {
    std::array<std::uint32_t, 4> pads{};  // 1 the pressed word, 3 the repeating word
    std::array<float, 2> axes{};
    std::array<std::uint32_t, 2> values{};
    std::array<std::uint8_t, 8> flags{};
    friend bool operator==(const UiPadInput&, const UiPadInput&) = default;
};

/// The input with the face buttons (and the upper half of each pad word) and the second value cleared.
UiPadInput filter_ui_input(const UiPadInput& input);

}  // namespace ostwend::fieldui
