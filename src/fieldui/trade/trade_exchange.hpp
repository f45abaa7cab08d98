#pragma once

// The exchange behind the player trade window: the player's tradeable items and money, the offers of both
// sides, the per-frame step that moves items and money on the pad and moves the window's focus, the check of
// what the trade would do to the inventory, and the offer and money messages for the other side.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace ostwend::fieldui {

/// A packed item slot: bits 0..15 the item id (negative = empty), 16..23 the category (negative = empty),
/// 24..31 the count.
struct ItemSlot {
    std::uint32_t word = 0x00FFFFFFu;

    std::int16_t id() const { return static_cast<std::int16_t>(word & 0xFFFFu); }
    std::int8_t category() const { return static_cast<std::int8_t>(word >> 16 & 0xFFu); }
    std::uint8_t count() const { return static_cast<std::uint8_t>(word >> 24); }
    bool empty() const { return id() < 0 || category() < 0; }
    friend bool operator==(const ItemSlot&, const ItemSlot&) = default;
};

/// An empty offer slot: id -1, category 255, count 0.
inline constexpr ItemSlot EMPTY_OFFER_SLOT{0x00FFFFFFu};

constexpr ItemSlot make_item_slot(std::uint16_t id, std::uint8_t category, std::uint8_t count) {
    return {std::uint32_t{id} | std::uint32_t{category} << 16 | std::uint32_t{count} << 24};
}

inline constexpr std::size_t TRADE_SLOTS = 104;
inline constexpr std::size_t TRADE_COUNTERS = 64;
inline constexpr std::uint8_t COUNTED_ITEM_CATEGORY = 14;

// The focused area of the window.
inline constexpr std::uint32_t TRADE_MODE_OFFER = 1;
inline constexpr std::uint32_t TRADE_MODE_MONEY = 3;
inline constexpr std::uint32_t TRADE_MODE_ITEMS = 6;
inline constexpr std::uint32_t TRADE_MODE_BUTTONS = 7;

struct TradeExchange {
    std::array<ItemSlot, TRADE_SLOTS> slots{};
    std::array<ItemSlot, 6> spare_slots{};
    std::uint32_t selected = 0;
    std::uint32_t slot_count = 0;
    std::int32_t tick = 0;
    std::int32_t offer_sent_tick = 0;
    std::int32_t money_sent_tick = 0;
    std::uint16_t hold_confirm = 0;
    std::uint16_t hold_back = 0;
    std::uint32_t phase = 0;  // set by the trade window; the step reads 0..11
    std::uint32_t mode = TRADE_MODE_ITEMS;
    std::int32_t offered_money = 0;
    std::int32_t partner_money = 0;
    std::int32_t own_money = 0;
    std::array<ItemSlot, 3> offer{EMPTY_OFFER_SLOT, EMPTY_OFFER_SLOT, EMPTY_OFFER_SLOT};
    std::array<ItemSlot, 3> partner_offer{EMPTY_OFFER_SLOT, EMPTY_OFFER_SLOT, EMPTY_OFFER_SLOT};
    std::uint8_t locked = 0;
    std::int16_t pending_code = -1;
    std::uint8_t pending_result = 255;
    std::uint8_t active = 0;
    std::uint8_t offer_dirty = 0;
    std::uint8_t money_dirty = 0;
    std::uint8_t trade_id = 0;
    friend bool operator==(const TradeExchange&, const TradeExchange&) = default;
};

/// What the personal menu hands the step every frame.
struct TradeStepInput {
    std::array<std::uint8_t, 8> status_flags{};  // any non-zero byte cancels the trade
    std::uint32_t selected = 0;                  // the focused area's row; top bit set = none
    std::uint32_t pad = 0;                       // the repeating pad word
    std::uint16_t presence_state = 0;            // non-zero cancels the trade
    std::uint8_t held_circle = 0;
    std::uint8_t held_cross = 0;
    std::uint8_t circle = 0;
    std::uint8_t circle_repeat = 0;
    std::uint8_t cross_repeat = 0;
};

// Notice codes the window turns into its prompts.
inline constexpr std::uint16_t TRADE_NOTICE_CANCEL = 356;
inline constexpr std::uint16_t TRADE_NOTICE_OFFER_OK = 358;
inline constexpr std::uint16_t TRADE_NOTICE_REVISE_OFFER = 359;
inline constexpr std::uint16_t TRADE_NOTICE_TRADE_OK = 515;
inline constexpr std::uint16_t TRADE_NOTICE_REVISE = 516;

struct TradeNotice {
    std::uint8_t kind = 0;  // 0 plain, 1 with the argument
    std::uint8_t argument = 0;
    std::uint16_t code = 0;
    std::uint16_t trade_id = 0;
    friend bool operator==(const TradeNotice&, const TradeNotice&) = default;
};

/// What the trade would do to the inventory.
struct TradeCheck {
    std::vector<ItemSlot> overflow;  // partner slots that would stack past 99, once per such carried slot
    std::int32_t excess_kinds = 0;   // item kinds after the trade minus 40
    bool money_overflow = false;     // money after the trade above 9,999,999
    friend bool operator==(const TradeCheck&, const TradeCheck&) = default;
};
struct TradeFinalSent {
    friend bool operator==(const TradeFinalSent&, const TradeFinalSent&) = default;
};
struct TradeModeChanged {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    friend bool operator==(const TradeModeChanged&, const TradeModeChanged&) = default;
};
using TradeEvent = std::variant<TradeCheck, TradeFinalSent, TradeModeChanged>;

struct TradeStepResult {
    std::vector<TradeNotice> notices;
    // The offer and money messages, at most one of each per 16 ticks. The caller drops them: the offer reaches
    // the server as the trade request's offer update, and sending both would deliver it twice.
    std::vector<std::vector<std::uint8_t>> messages;
    std::vector<TradeEvent> events;
};

/// Fills the exchange from the carried entries (an absent entry leaves its slot empty), then one slot per
/// tradeable counter above 0, and the money; true, changing nothing, when more than 104 slots would be needed.
bool begin_trade_exchange(TradeExchange& exchange, std::span<const std::optional<ItemSlot>> carried,
                          const std::array<std::uint8_t, TRADE_COUNTERS>& counters, std::int32_t money);

/// One frame of the exchange.
TradeStepResult step_player_trade(TradeExchange& exchange, const TradeStepInput& input);

/// Moves one unit of carried row `row` into the offer; whether it moved.
bool offer_inventory_item(TradeExchange& exchange, std::uint32_t row);
/// Moves one unit of offer slot `index` back to the carried items; whether it moved.
bool withdraw_offer_slot(TradeExchange& exchange, std::uint32_t index);
/// Moves one unit of carried row `row`'s item out of the offer; whether it moved.
bool withdraw_inventory_item(TradeExchange& exchange, std::uint32_t row);

/// The check before the trade is accepted.
TradeCheck check_trade_result(const TradeExchange& exchange);

/// The offer message: 0x70 0x1D 0x01 0x69, the trade id, 0x03, the three offer slots little-endian.
std::array<std::uint8_t, 18> encode_trade_offer(const TradeExchange& exchange);
/// The money message: 0x70 0x1D 0x01 0x83, the trade id, the offered money big-endian.
std::array<std::uint8_t, 9> encode_trade_money(const TradeExchange& exchange);

}  // namespace ostwend::fieldui
