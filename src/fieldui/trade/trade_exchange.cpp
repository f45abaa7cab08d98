/*
 * Keeps one player's side of a trade: units move between the carried slots and three offer slots,
 * and money between the player's own sum and the offered sum. begin_trade_exchange has to fill the
 * state first; then step_player_trade runs once per frame and lets a single branch act on the pad.
 * Moves only set dirty flags, and advance_trade_tick at the end of the step turns these into
 * messages at a limited rate. Decisions leave as notices and events for the caller to act on, and
 * the caller also sets most values of phase.
 */
#include "fieldui/trade/trade_exchange.hpp"

#include <algorithm>
#include <cstdlib>

namespace ostwend::fieldui {

namespace {

// Indices into the counters array. The counting pass and the filling pass of begin_trade_exchange
// both skip them, so the slot total checked matches the slots written.
constexpr std::array<std::uint8_t, 4> UNTRADEABLE_COUNTERS{42, 44, 45, 49};
constexpr std::uint32_t TRADE_NO_ROW_BIT = 0x80000000u;
constexpr std::uint32_t TRADE_PAD_LEFT = 0x8000;
constexpr std::uint32_t TRADE_PAD_RIGHT = 0x2000;
constexpr std::int32_t TRADE_MESSAGE_INTERVAL = 16;
constexpr std::int32_t TRADE_STACK_LIMIT = 99;
constexpr std::int32_t TRADE_KIND_LIMIT = 40;
// Compared with >=, so 9,999,999 is the largest sum that still fits.
constexpr std::int64_t TRADE_MONEY_LIMIT = 10'000'000;

bool tradeable_counter(std::size_t n) {
    return std::ranges::find(UNTRADEABLE_COUNTERS, n) == UNTRADEABLE_COUNTERS.end();
}

// Ignores the count, unlike ItemSlot's ==, so two stacks of different size match.
bool same_trade_item(ItemSlot a, ItemSlot b) { return a.id() == b.id() && a.category() == b.category(); }

// The id and category made empty; the count stays as it was.
ItemSlot emptied_slot(ItemSlot s) { return {(s.word & 0xFF000000u) | 0x00FFFFFFu}; }

ItemSlot slot_with_count(ItemSlot s, std::uint8_t count) { return {(s.word & 0x00FFFFFFu) | std::uint32_t{count} << 24}; }

// Counts of 128 to 255 come out negative, and the callers treat them like 0: nothing there to
// move.
std::int8_t signed_slot_count(ItemSlot s) { return static_cast<std::int8_t>(s.count()); }

// A row whose count has dropped to 0 still matches, because only id and category decide emptiness.
// That is how a fully offered item finds its way back. With split stacks the first one is
// returned, whichever row the unit came from.
ItemSlot* first_carried_slot(TradeExchange& ex, ItemSlot item) {
    for (ItemSlot& s : ex.slots) {
        if (!s.empty() && same_trade_item(s, item)) return &s;
    }
    return nullptr;
}

// The longer the button is held, the larger the step: frame 40 still moves 100, frame 41 moves
// 1000 and frame 81 moves 10000.
std::int32_t trade_money_step(std::uint16_t held) {
    if (held < 41) return 100;
    if (held < 81) return 1000;
    return 10000;
}

// The step is cut to what is left, so 250 with a step of 1000 moves 250, and a negative source
// moves nothing. The sum of both sides stays the same.
void move_trade_money(std::int32_t& from, std::int32_t& to, std::uint16_t held) {
    const std::int32_t amount = std::max(std::min(trade_money_step(held), from), 0);
    from -= amount;
    to += amount;
}

// The kind follows from whether an argument was passed, not from its value: an explicit 0 still
// gives kind 1.
TradeNotice trade_notice(const TradeExchange& ex, std::uint16_t code, std::optional<std::uint8_t> argument = {}) {
    return {.kind = static_cast<std::uint8_t>(argument ? 1 : 0),
            .argument = argument.value_or(0),
            .code = code,
            .trade_id = ex.trade_id};
}

// In the money and item areas a press moves one step while the offer is unlocked. In the button
// area the meaning of rows 0 and 1 depends on phase and on locked. The offer area ignores it.
void press_trade_confirm(TradeExchange& ex, TradeStepResult& out) {
    switch (ex.mode) {
        case TRADE_MODE_MONEY:
            if (ex.locked == 0) {
                move_trade_money(ex.own_money, ex.offered_money, ex.hold_confirm);
                ex.money_dirty = 1;
            }
            return;
        case TRADE_MODE_ITEMS:
            if (ex.locked == 0 && offer_inventory_item(ex, ex.selected)) ex.offer_dirty = 1;
            return;
        case TRADE_MODE_BUTTONS: break;
        default: return;
    }
    // Row 0 is the final OK here and row 1 asks to revise. Phase 10 follows either way, and there
    // the same rows mean revise and cancel.
    if (ex.phase == 9) {
        out.events.emplace_back(TradeFinalSent{});
        out.notices.push_back(trade_notice(ex, ex.selected == 0 ? TRADE_NOTICE_TRADE_OK : TRADE_NOTICE_REVISE));
        ex.phase = 10;
    } else if (ex.phase == 10) {
        if (ex.selected != 0) {
            out.notices.push_back(trade_notice(ex, TRADE_NOTICE_CANCEL, 5));
        } else {
            // Unlocks and returns to phase 6 at once, unlike the locked case below, which leaves
            // locked set and goes through pending_code.
            out.notices.push_back(trade_notice(ex, TRADE_NOTICE_REVISE));
            ex.locked = 0;
            ex.phase = 6;
        }
    } else if (ex.selected != 0) {
        out.notices.push_back(trade_notice(ex, TRADE_NOTICE_CANCEL, 5));
    } else if (ex.locked != 0) {
        out.notices.push_back(trade_notice(ex, TRADE_NOTICE_REVISE_OFFER, 0));
        ex.pending_code = static_cast<std::int16_t>(TRADE_NOTICE_REVISE_OFFER);
        ex.pending_result = 255;
    } else {
        out.notices.push_back(trade_notice(ex, TRADE_NOTICE_OFFER_OK));
        ex.locked = 1;
    }
}

// Does not test locked itself: step_player_trade calls it only while the offer is unlocked. In the
// offer area the row names an offer slot, in the item area a carried row whose item is looked up
// in the offer.
void press_trade_back(TradeExchange& ex) {
    switch (ex.mode) {
        case TRADE_MODE_OFFER:
            if (withdraw_offer_slot(ex, ex.selected)) ex.offer_dirty = 1;
            break;
        case TRADE_MODE_MONEY:
            move_trade_money(ex.offered_money, ex.own_money, ex.hold_back);
            ex.money_dirty = 1;
            break;
        case TRADE_MODE_ITEMS:
            if ((ex.selected & TRADE_NO_ROW_BIT) == 0 && withdraw_inventory_item(ex, ex.selected)) ex.offer_dirty = 1;
            break;
        default: break;
    }
}

// The areas form a ring of offer, money, items and buttons. trade_mode_right walks the same ring
// the other way, so a new area has to go into both.
std::uint32_t trade_mode_left(std::uint32_t m) {
    switch (m) {
        case TRADE_MODE_OFFER: return TRADE_MODE_BUTTONS;
        case TRADE_MODE_MONEY: return TRADE_MODE_OFFER;
        case TRADE_MODE_ITEMS: return TRADE_MODE_MONEY;
        case TRADE_MODE_BUTTONS: return TRADE_MODE_ITEMS;
        default: return m;
    }
}

std::uint32_t trade_mode_right(std::uint32_t m) {
    switch (m) {
        case TRADE_MODE_OFFER: return TRADE_MODE_MONEY;
        case TRADE_MODE_MONEY: return TRADE_MODE_ITEMS;
        case TRADE_MODE_ITEMS: return TRADE_MODE_BUTTONS;
        case TRADE_MODE_BUTTONS: return TRADE_MODE_OFFER;
        default: return m;
    }
}

// Subtracts in 64 bits so that no pair of ticks can overflow. With sent at 10, tick 25 is not due
// and tick 26 is.
bool trade_message_due(std::int32_t tick, std::int32_t sent) { return std::abs(std::int64_t{tick} - sent) >= TRADE_MESSAGE_INTERVAL; }

// A dirty flag stays set until its interval has passed, so several changes within 16 ticks leave
// as one message with the latest state. Offer and money keep separate intervals.
void advance_trade_tick(TradeExchange& ex, TradeStepResult& out) {
    ++ex.tick;
    if (ex.offer_dirty != 0 && trade_message_due(ex.tick, ex.offer_sent_tick)) {
        const auto bytes = encode_trade_offer(ex);
        out.messages.emplace_back(bytes.begin(), bytes.end());
        ex.offer_sent_tick = ex.tick;
        ex.offer_dirty = 0;
    }
    if (ex.money_dirty != 0 && trade_message_due(ex.tick, ex.money_sent_tick)) {
        const auto bytes = encode_trade_money(ex);
        out.messages.emplace_back(bytes.begin(), bytes.end());
        ex.money_sent_tick = ex.tick;
        ex.money_dirty = 0;
    }
}

// Shifts byte by byte, so the result does not depend on the byte order of the machine.
void put_trade_u32_le(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

bool begin_trade_exchange(TradeExchange& ex, std::span<const std::optional<ItemSlot>> carried,
                          const std::array<std::uint8_t, TRADE_COUNTERS>& counters, std::int32_t money) {
    // Counted before anything is written, so that a refusal leaves the old exchange intact. Absent
    // entries count too, as they keep their row.
    std::size_t needed = carried.size();
    for (std::size_t n = 0; n < counters.size(); ++n) {
        if (tradeable_counter(n) && counters[n] > 0) ++needed;
    }
    if (needed > TRADE_SLOTS) return true;

    ex.pending_code = -1;
    ex.pending_result = 255;
    ex.locked = 0;
    ex.mode = TRADE_MODE_ITEMS;
    // Lower phases are kept. A later one falls back to 5, in which the step does nothing until the
    // caller sets another phase.
    if (ex.phase >= 7) ex.phase = 5;
    ex.offered_money = 0;
    ex.partner_money = 0;
    ex.offer.fill(EMPTY_OFFER_SLOT);
    ex.partner_offer.fill(EMPTY_OFFER_SLOT);
    // The old count byte survives in an emptied slot, so code reading the slots must test empty()
    // and not rely on the count alone.
    for (ItemSlot& s : ex.slots) s = emptied_slot(s);
    for (ItemSlot& s : ex.spare_slots) s = emptied_slot(s);
    for (std::size_t i = 0; i < carried.size(); ++i) {
        if (carried[i]) ex.slots[i] = *carried[i];
    }
    // Counter items follow directly after the carried entries. The check above keeps this index
    // below TRADE_SLOTS.
    std::size_t used = carried.size();
    for (std::size_t n = 0; n < counters.size(); ++n) {
        if (!tradeable_counter(n) || counters[n] == 0) continue;
        ex.slots[used++] = make_item_slot(static_cast<std::uint16_t>(n), COUNTED_ITEM_CATEGORY, counters[n]);
    }
    ex.slot_count = static_cast<std::uint32_t>(used);
    ex.selected = 0;
    ex.money_dirty = 0;
    ex.own_money = money;
    ex.tick = 0;
    ex.offer_sent_tick = 0;
    ex.money_sent_tick = 0;
    ex.hold_confirm = 0;
    ex.hold_back = 0;
    ex.active = 1;
    ex.offer_dirty = 0;
    return false;
}

// An offer slot already holding the item is preferred, then the first empty one. With A and B
// offered, another A raises its count, C takes the third slot and D is refused.
bool offer_inventory_item(TradeExchange& ex, std::uint32_t row) {
    if (row >= TRADE_SLOTS) return false;  // also a row with the top bit set
    ItemSlot& carried = ex.slots[row];
    if (signed_slot_count(carried) <= 0 || carried.empty()) return false;
    ItemSlot* target = nullptr;
    for (ItemSlot& s : ex.offer) {
        if (!s.empty() && same_trade_item(s, carried)) {
            target = &s;
            break;
        }
    }
    if (!target) {
        for (ItemSlot& s : ex.offer) {
            if (s.empty()) {
                target = &s;
                break;
            }
        }
    }
    if (!target) return false;
    if (target->empty()) {
        *target = slot_with_count(carried, 1);
    } else {
        *target = slot_with_count(*target, static_cast<std::uint8_t>(target->count() + 1));
    }
    // At 0 the row keeps its id and category, which first_carried_slot needs to return units
    // later.
    carried = slot_with_count(carried, static_cast<std::uint8_t>(carried.count() - 1));
    return true;
}

bool withdraw_offer_slot(TradeExchange& ex, std::uint32_t index) {
    if (index >= ex.offer.size()) return false;
    ItemSlot& offered = ex.offer[index];
    if (offered.empty() || signed_slot_count(offered) <= 0) return false;
    ItemSlot* carried = first_carried_slot(ex, offered);
    // Checked before either side changes, so a unit without a carried row stays in the offer.
    if (!carried) return false;
    *carried = slot_with_count(*carried, static_cast<std::uint8_t>(carried->count() + 1));
    const auto left = static_cast<std::uint8_t>(offered.count() - 1);
    // The last unit clears the whole word. A slot left with id and category but count 0 would not
    // be empty() and would block another item.
    offered = left == 0 ? EMPTY_OFFER_SLOT : slot_with_count(offered, left);
    return true;
}

// The row itself may have count 0, since all of its units can be in the offer.
bool withdraw_inventory_item(TradeExchange& ex, std::uint32_t row) {
    if (row >= TRADE_SLOTS || ex.slots[row].empty()) return false;
    const ItemSlot item = ex.slots[row];
    const auto offered = std::ranges::find_if(ex.offer, [&](ItemSlot s) { return !s.empty() && same_trade_item(s, item); });
    if (offered == ex.offer.end()) return false;
    const auto left = static_cast<std::uint8_t>(offered->count() - 1);
    *offered = left == 0 ? EMPTY_OFFER_SLOT : slot_with_count(*offered, left);
    // Always finds a slot, because the row tested above matches its own item. An earlier row of
    // the same item may be the one that receives the unit.
    ItemSlot* carried = first_carried_slot(ex, item);
    *carried = slot_with_count(*carried, static_cast<std::uint8_t>(carried->count() + 1));
    return true;
}

// Offered units and money have already left slots and own_money, so these hold what remains after
// the trade and only the partner's side has to be added.
TradeCheck check_trade_result(const TradeExchange& ex) {
    TradeCheck check;
    // Rows offered down to 0 and counted items take no place among the item kinds.
    const auto kind_slot = [](ItemSlot s) {
        return !s.empty() && signed_slot_count(s) > 0 && s.category() != COUNTED_ITEM_CATEGORY;
    };
    std::int32_t kinds = 0;
    for (const ItemSlot& s : ex.slots) {
        if (kind_slot(s)) ++kinds;
    }
    for (const ItemSlot& p : ex.partner_offer) {
        if (p.empty()) continue;
        // Each carried stack is compared on its own: 59 and 40 make 99 and pass, 60 and 40 are
        // reported.
        for (const ItemSlot& s : ex.slots) {
            if (!s.empty() && same_trade_item(s, p) && std::int32_t{s.count()} + p.count() > TRADE_STACK_LIMIT)
                check.overflow.push_back(p);
        }
        // A partner item is a new kind only when none of it is carried: split stacks of it make no new kinds.
        if (kind_slot(p) && std::ranges::none_of(ex.slots, [&](ItemSlot s) { return kind_slot(s) && same_trade_item(s, p); }))
            ++kinds;
    }
    // Negative while there is room: 38 kinds give -2, 41 give 1.
    check.excess_kinds = kinds - TRADE_KIND_LIMIT;
    // A large server value must not wrap the sum.
    check.money_overflow = std::int64_t{ex.own_money} + ex.partner_money >= TRADE_MONEY_LIMIT;
    return check;
}

TradeStepResult step_player_trade(TradeExchange& ex, const TradeStepInput& input) {
    TradeStepResult out;
    // Updated before the early returns, so the hold length is right even over frames that do
    // nothing else. The first held frame counts as 1.
    ex.hold_confirm = input.held_circle != 0 ? static_cast<std::uint16_t>(ex.hold_confirm + 1) : 0;
    ex.hold_back = input.held_cross != 0 ? static_cast<std::uint16_t>(ex.hold_back + 1) : 0;
    // The two cancel conditions come before the phase test, so they apply in every phase and
    // repeat the notice each frame while they last.
    if (input.presence_state != 0) {
        out.notices.push_back(trade_notice(ex, TRADE_NOTICE_CANCEL, 10));
        return out;
    }
    if (std::ranges::any_of(input.status_flags, [](std::uint8_t b) { return b != 0; })) {
        out.notices.push_back(trade_notice(ex, TRADE_NOTICE_CANCEL, 9));
        return out;
    }
    // These returns skip advance_trade_tick as well, so the tick stands still in idle phases.
    if (ex.phase == 0 || ex.phase == 1 || ex.phase == 5 || ex.active == 0) return out;
    ex.selected = input.selected;
    if (ex.phase == 11) return out;

    // While a code is pending the pad is ignored, though the tick goes on. The frame that finds a
    // result only clears it; presses count again from the next one.
    if (ex.pending_code >= 0) {
        if (ex.pending_result != 255) {
            if (ex.pending_code == TRADE_NOTICE_REVISE_OFFER && ex.pending_result == 0) ex.locked = 0;
            ex.pending_code = -1;
            ex.pending_result = 255;
        }
    } else if (ex.phase == 8) {
        // Phase 8 lasts a single step, so the check is made once, before the final OK can be
        // pressed in phase 9.
        out.events.emplace_back(check_trade_result(ex));
        ex.phase = 9;
    } else if (input.circle != 0 || input.circle_repeat != 0) {
        press_trade_confirm(ex, out);
    } else if (input.cross_repeat != 0 && ex.locked == 0) {
        press_trade_back(ex);
    } else if (ex.locked == 0 && ex.phase != 8 && ex.phase != 9) {
        std::optional<std::uint32_t> to;
        if ((input.pad & TRADE_PAD_LEFT) != 0) {
            to = trade_mode_left(ex.mode);
        } else if ((input.pad & TRADE_PAD_RIGHT) != 0) {
            to = trade_mode_right(ex.mode);
        }
        if (to) {
            out.events.emplace_back(TradeModeChanged{ex.mode, *to});
            ex.mode = *to;
        }
    }
    advance_trade_tick(ex, out);
    return out;
}

std::array<std::uint8_t, 18> encode_trade_offer(const TradeExchange& ex) {
    std::array<std::uint8_t, 18> m{0x70, 0x1D, 0x01, 0x69, ex.trade_id, 0x03};
    // The slots follow the six header bytes at offsets 6, 10 and 14, which fills the 18 bytes.
    for (std::size_t i = 0; i < ex.offer.size(); ++i) put_trade_u32_le(&m[6 + 4 * i], ex.offer[i].word);
    return m;
}

std::array<std::uint8_t, 9> encode_trade_money(const TradeExchange& ex) {
    // High byte first, unlike the offer slots: 100000 is 0x000186A0 and goes out as 00 01 86 A0.
    const auto money = static_cast<std::uint32_t>(ex.offered_money);
    return {0x70,
            0x1D,
            0x01,
            0x83,
            ex.trade_id,
            static_cast<std::uint8_t>(money >> 24),
            static_cast<std::uint8_t>(money >> 16),
            static_cast<std::uint8_t>(money >> 8),
            static_cast<std::uint8_t>(money)};
}

}  // namespace ostwend::fieldui
