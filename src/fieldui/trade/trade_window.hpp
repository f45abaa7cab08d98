#pragma once

// The player trade window: the exchange, the session's trade record, where the trade's requests wait, travel
// and are answered, the warnings before confirming, and the window's step and drawing.

#include "desktop/message.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/inventory_types.hpp"
#include "fieldui/trade/trade_exchange.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::protocol {
struct TradeState;
}

namespace ostwend::fieldui {

struct FieldUi;
struct FrameInput;
struct WindowSkins;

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

/// The session's trade record as the window reads it.
struct TradeRecord {
    std::uint64_t identity = 0;
    std::uint64_t sequence = 0;
    std::array<ItemSlot, 3> own_items{EMPTY_OFFER_SLOT, EMPTY_OFFER_SLOT, EMPTY_OFFER_SLOT};
    std::int32_t own_gp = 0;
    std::array<ItemSlot, 3> partner_items{EMPTY_OFFER_SLOT, EMPTY_OFFER_SLOT, EMPTY_OFFER_SLOT};
    std::int32_t partner_gp = 0;
    std::uint8_t own_ready = 0;
    std::uint8_t partner_ready = 0;
    std::uint8_t own_final = 0;
    std::uint8_t requester = 0;  // 0 this player asked, 1 the partner
    std::uint8_t phase = 0;      // 0 request, 1 offering, 2 confirming, 3 completed, above ended otherwise
    std::uint8_t reason = 0;     // 7 nothing offered, 8 possessions changed
    friend bool operator==(const TradeRecord&, const TradeRecord&) = default;
};

// Trade actions: the message type each travels as.
inline constexpr std::uint16_t TRADE_ACTION_ACCEPT = 3;
inline constexpr std::uint16_t TRADE_ACTION_OFFER_OK = 5;
inline constexpr std::uint16_t TRADE_ACTION_REVISE = 6;
inline constexpr std::uint16_t TRADE_ACTION_TRADE_OK = 7;
inline constexpr std::uint16_t TRADE_ACTION_CANCEL = 8;

inline constexpr std::size_t TRADE_VISIBLE_ITEMS = 5;
/// The Ready mark's star in the game's text encoding.
inline constexpr std::string_view TRADE_READY_STAR = "\x81\x9A";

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
    std::uint8_t end_at_once = 0;  // every request is the end of the trade; set by the auto-decline
    // The window around the exchange.
    std::vector<std::string> warning_lines;
    TradeRecord record;
    desktop::MessageWindow message;
    std::string partner_name;
    std::uint8_t confirmed_offer = 0;  // the player's ready byte while nothing was pending
    std::uint64_t accept_cursor = 0;   // 0 OK, 1 Cancel
    std::int32_t alpha = 0;
    std::uint8_t answered = 0;
    std::array<std::uint64_t, 9> box_cursors{};
    std::uint32_t list_scroll = 0;  // first bag row shown
    CursorTrail box_trail;
    CursorTrail accept_trail;
    bool refused = false;  // the bag did not fit the exchange: the trade is being cancelled
};

/// The session record's fields in the window's terms; a slot the session leaves empty reads as empty.
TradeRecord trade_record(const protocol::TradeState& state);

/// The trade opened on the session's first record: the bag entries (6-byte entries: id, category, a byte,
/// slot, quantity) sorted by slot, key items below id 64 counted apart. A bag that needs more than 104 item
/// words does not open the exchange: the window sends the cancel and closes with "Trade cancelled.".
TradeWindow open_trade_window(const TradeRecord& record, std::span<const InventoryEntry> bag, std::int32_t money,
                              const desktop::NameSubstitution& names, std::string_view partner_name, bool auto_decline);
/// A later session record; stale ones (a lower sequence) are ignored.
void apply_trade_update(TradeWindow& window, const TradeRecord& record, const desktop::NameSubstitution& names);

/// The trade opened or updated from the session's record: opens the window on the first record of a trade
/// (the bag from the inventory, the money from the status), else applies it.
void apply_session_trade(FieldUi& ui, const TradeRecord& record, std::string_view partner_name, bool auto_decline);
/// One step of the open trade window.
void update_trade_window(FieldUi& ui, const FrameInput& input);
/// Closes the window, remembering the trade as the last one closed.
void close_trade_window(FieldUi& ui);

/// The warning box's lines for the check, empty when nothing goes over a limit.
std::vector<std::string> trade_warning_lines(const TradeCheck& check, const data::Catalog* catalog);
/// The item's name fitted to 18 columns, padded to 18, and its quantity in 2; empty for an empty word or an
/// item the catalogue lacks.
std::string format_item_label(ItemSlot word, const data::Catalog* catalog);
/// An offered amount as its box shows it: right-aligned in 11 characters, then " GP".
std::string trade_gp_text(std::int64_t amount);
/// The labels of up to `count` words from `scroll`.
std::vector<std::string> visible_item_labels(std::span<const ItemSlot> words, std::size_t scroll, std::size_t count,
                                             const data::Catalog* catalog);

/// Draws the window; false when none is open or it declines on its own.
bool draw_trade_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

}  // namespace ostwend::fieldui
