/*
 * Runs the player trade window from the server's records and the pad. apply_session_trade opens a
 * window or passes the record to apply_trade_update, which compares it with the previous one and
 * sets the exchange's phase. Once per frame update_trade_window runs the message box or the
 * exchange step, whose notices become a single pending request, and hands whatever
 * take_trade_request releases to the UI's request slot. The pad only queues requests; the window's
 * phase changes when a record says so. draw_trade_window shows the same state and sends nothing.
 */
#include "fieldui/trade/trade_window.hpp"

#include "data/core/utf8.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/trade/trade_pacing.hpp"
#include "protocol/admission/session_snapshot.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr std::uint64_t TRADE_TEXT_COLOURS = 0x8080808080808080ull;
constexpr TextColour TRADE_TEXT{128, 128, 128};
// trade_step_exchange passes the same four bits on one by one, so both places have to change
// together.
constexpr std::uint8_t TRADE_FORBIDDING_FLAGS = 0x02 | 0x08 | 0x10 | 0x20;
constexpr std::uint32_t TRADE_ITEM_LIMIT = 99;

// The exchange's phases the window sets.
constexpr std::uint32_t TRADE_MODEL_ENDED = 5;
constexpr std::uint32_t TRADE_MODEL_OFFERING = 6;
constexpr std::uint32_t TRADE_MODEL_CONFIRMING = 8;
constexpr std::uint32_t TRADE_MODEL_TRADE_OK = 10;
constexpr std::uint32_t TRADE_MODEL_COMPLETED = 11;

ItemSlot trade_slot_of(const std::optional<protocol::TradeItem>& item) {
    if (!item) return EMPTY_OFFER_SLOT;
    return make_item_slot(item->id, item->category, item->count);
}

void trade_show(TradeWindow& w, std::string_view text, const desktop::NameSubstitution& names) {
    desktop::MessageLines lines;
    lines[0] = message_bytes(text);
    desktop::open_confirm_window(w.message, lines, names);
}

// Either part still showing counts, so the pad goes back to the exchange only once text and frame
// are both gone.
bool trade_message_waiting(const desktop::MessageWindow& m) {
    return m.text_state != desktop::WINDOW_HIDDEN || m.frame_state != desktop::WINDOW_HIDDEN;
}

bool trade_run_message(FieldUi& ui, desktop::MessageWindow& m, const FrameInput& in) {
    std::vector<desktop::UiSound> sounds;
    const std::uint32_t done = desktop::message_window_input(m, in.pressed, in.repeat, PAD_CIRCLE, sounds);
    for (const desktop::UiSound& s : sounds) push_ui_event(ui, s.number);
    return done != 0;
}

std::optional<std::uint16_t> trade_pending_code(const TradeWindow& w) {
    if (!w.pending_request) return std::nullopt;
    return w.pending_request->type;
}

// There is room for one waiting request, so a later one replaces it. The value is the record's
// sequence for the two OKs and a plain 0 or 1 otherwise.
void trade_set_pending(TradeWindow& w, std::uint16_t code, std::uint64_t value) {
    TradeRequest r;
    r.type = code;
    r.first = w.record.identity;
    r.second = value;
    w.pending_request = r;
}

// Compares entries, not raw words, so slots that are empty or have no usable count are equal
// whatever their bytes hold.
bool trade_offer_equal(const std::array<ItemSlot, 3>& a, const std::array<ItemSlot, 3>& b) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (offer_entry(a[i]) != offer_entry(b[i])) return false;
    }
    return true;
}

// Whether the new record settles the request in flight.
bool trade_settles(const TradeWindow& w, const TradeRecord& n) {
    // Needs a request in flight and the old record still in the window, since the new sequence is
    // compared with it. Each type has its own sign of an answer: an accept waits for phase 0 to
    // end, a cancel for a phase above 2, and an unlisted type is settled by any record.
    const TradeRequest& r = *w.inflight_request;
    const bool moved = n.sequence != w.record.sequence;
    switch (r.type) {
        case TRADE_ACTION_ACCEPT: return n.phase != 0;
        case TRADE_ACTION_OFFER_OK: return moved || n.own_ready != 0;
        case TRADE_ACTION_REVISE: return moved;
        case TRADE_ACTION_TRADE_OK: return moved || n.own_final != 0 || n.phase != 2;
        case TRADE_ACTION_CANCEL: return n.phase > 2;
        default: return true;
    }
}

// The result is used as a divisor for cursor wrapping, so an empty item list still reports one
// row.
std::uint64_t trade_box_rows(const TradeWindow& w, std::uint32_t box) {
    switch (box) {
        case 1: return 3;
        case 6: return std::max<std::uint64_t>(w.exchange.slot_count, 1);
        case 7: return 2;
        default: return 1;
    }
}

// Moves the list only as far as needed: a cursor above the view becomes its first row, one below
// it becomes the last.
void trade_follow_scroll(TradeWindow& w) {
    const std::uint64_t row = w.box_cursors[6];
    if (row < w.list_scroll) w.list_scroll = static_cast<std::uint32_t>(row);
    if (row >= w.list_scroll + TRADE_VISIBLE_ITEMS) w.list_scroll = static_cast<std::uint32_t>(row + 1 - TRADE_VISIBLE_ITEMS);
}

// Without an own record only party_state decides. With one, a status whose low 16 bits are 0
// forbids the trade as well.
bool trade_forbidden(const FieldUi& ui) {
    if (ui.party_state != 0) return true;
    if (!ui.own_record) return false;
    return (ui.own_record->status & 0xFFFFu) == 0 || (ui.own_record->flags & TRADE_FORBIDDING_FLAGS) != 0;
}

void trade_step_exchange(FieldUi& ui, TradeWindow& w, const FrameInput& in) {
    std::uint32_t box = w.exchange.mode;
    // The mode indexes the cursor array below, so an unknown one is read as the item area.
    if (box > 8) box = TRADE_MODE_ITEMS;
    // The cursor rests while a request is queued or unanswered. The exchange step further down
    // still runs.
    if (!w.pending_request && !w.inflight_request) {
        const std::uint64_t rows = trade_box_rows(w, box);
        std::uint64_t& cursor = w.box_cursors[box];
        const std::uint64_t before = cursor;
        // Adding rows first keeps the unsigned value from going below 0: row 0 of 3 becomes 2.
        if (in.repeat & PAD_UP) cursor = (cursor + rows - 1) % rows;
        else if (in.repeat & PAD_DOWN) cursor = (cursor + 1) % rows;
        // In a box with one row the cursor wraps onto itself and makes no sound.
        if (cursor != before) push_ui_event(ui, SOUND_CURSOR);
    }
    TradeStepInput step;
    step.selected = static_cast<std::uint32_t>(w.box_cursors[box]);
    step.pad = in.repeat;
    step.presence_state = ui.party_state;
    if (ui.own_record) {
        const std::uint8_t f = ui.own_record->flags;
        step.status_flags = {static_cast<std::uint8_t>(f & 0x02), static_cast<std::uint8_t>(f & 0x08),
                             static_cast<std::uint8_t>(f & 0x10), static_cast<std::uint8_t>(f & 0x20)};
    }
    step.held_circle = (in.held & PAD_CIRCLE) ? 1 : 0;
    step.held_cross = (in.held & PAD_CROSS) ? 1 : 0;
    step.circle = (in.pressed & PAD_CIRCLE) ? 1 : 0;
    // The frame of the press itself is left out, as circle already reports it.
    step.circle_repeat = (in.repeat & PAD_CIRCLE) && !(in.pressed & PAD_CIRCLE) ? 1 : 0;
    step.cross_repeat = (in.repeat & PAD_CROSS) ? 1 : 0;
    const TradeStepResult result = step_player_trade(w.exchange, step);
    for (const TradeEvent& event : result.events) {
        if (const auto* check = std::get_if<TradeCheck>(&event)) {
            // Replaces earlier warnings, and leaves none when the check found nothing over a
            // limit.
            w.warning_lines = trade_warning_lines(*check, ui.catalog);
        } else if (std::holds_alternative<TradeModeChanged>(event)) {
            // The remembered row belonged to the box just left.
            w.box_trail.last_row = CURSOR_NO_ROW;
            push_ui_event(ui, SOUND_CURSOR);
        }
    }
    for (const TradeNotice& notice : result.notices) {
        switch (notice.code) {
            // Both OKs carry the sequence of the record the player was looking at when pressing.
            case TRADE_NOTICE_TRADE_OK: trade_set_pending(w, TRADE_ACTION_TRADE_OK, w.record.sequence); break;
            case TRADE_NOTICE_OFFER_OK: trade_set_pending(w, TRADE_ACTION_OFFER_OK, w.record.sequence); break;
            case TRADE_NOTICE_REVISE:
            case TRADE_NOTICE_REVISE_OFFER: trade_set_pending(w, TRADE_ACTION_REVISE, 0); break;
            default: trade_set_pending(w, TRADE_ACTION_CANCEL, 0); break;
        }
        push_ui_event(ui, SOUND_DECIDE);
    }
    trade_follow_scroll(w);
}

}  // namespace

TradeRecord trade_record(const protocol::TradeState& s) {
    TradeRecord r;
    r.identity = s.trade_value;
    r.sequence = s.value2;
    for (std::size_t i = 0; i < 3; ++i) {
        r.own_items[i] = trade_slot_of(s.offer_a.items[i]);
        r.partner_items[i] = trade_slot_of(s.offer_b.items[i]);
    }
    // Limited while still unsigned, before the conversion to a signed amount.
    r.own_gp = static_cast<std::int32_t>(std::min<std::uint32_t>(s.offer_a.gp, protocol::TRADE_GP_LIMIT));
    r.partner_gp = static_cast<std::int32_t>(std::min<std::uint32_t>(s.offer_b.gp, protocol::TRADE_GP_LIMIT));
    r.own_ready = s.flags[0] ? 1 : 0;
    r.partner_ready = s.flags[1] ? 1 : 0;
    r.own_final = s.flags[2] ? 1 : 0;
    r.requester = s.flag ? 1 : 0;
    r.phase = s.stage;
    r.reason = s.extra;
    return r;
}

// Splits the bag into carried entries and counters, fills the exchange and picks the first
// message. A bag that does not fit still gives a window, marked refused and with a cancel queued.
TradeWindow open_trade_window(const TradeRecord& record, std::span<const InventoryEntry> bag, std::int32_t money,
                              const desktop::NameSubstitution& names, std::string_view partner_name, bool auto_decline) {
    TradeWindow w;
    w.record = record;
    w.trade_ref = record.identity;
    w.trade_revision = record.sequence;
    w.partner_name = std::string(partner_name);
    std::vector<InventoryEntry> sorted(bag.begin(), bag.end());
    // Sorts a copy by slot; entries sharing a slot keep the order they came in.
    std::ranges::stable_sort(sorted, {}, &InventoryEntry::slot);
    std::vector<std::optional<ItemSlot>> carried;
    std::array<std::uint8_t, TRADE_COUNTERS> counters{};
    for (const InventoryEntry& e : sorted) {
        // Items of this category go into the counter array under their id. An id of 64 or more
        // would fall outside it and is carried as an ordinary entry.
        if (e.category == COUNTED_ITEM_CATEGORY && e.id < TRADE_COUNTERS) {
            counters[e.id] = e.quantity;
        } else {
            carried.emplace_back(make_item_slot(e.id, e.category, e.quantity));
        }
    }
    const bool too_big = begin_trade_exchange(w.exchange, carried, counters, money);
    // For the player being asked, requester is 1, so the prompt starts on its second row, Cancel.
    w.accept_cursor = record.requester;
    w.end_at_once = auto_decline ? 1 : 0;
    w.box_trail.last_row = CURSOR_NO_ROW;
    w.accept_trail.last_row = CURSOR_NO_ROW;
    if (too_big) {
        // More items than the exchange holds: the trade is refused, not the program.
        w.refused = true;
        w.exchange.phase = TRADE_MODEL_ENDED;
        trade_set_pending(w, TRADE_ACTION_CANCEL, 0);
        trade_show(w, "Trade cancelled.", names);
        return w;
    }
    const std::string text = record.requester == 0 ? fmt::format("Requesting trade with {}.", partner_name)
                                                   : fmt::format("Trade with {}?", partner_name);
    trade_show(w, text, names);
    return w;
}

// Compares the new record with the stored one step by step and replaces it only near the end.
// Records with an older sequence are dropped, but one with the same sequence is still applied, as
// its flags or phase may differ.
void apply_trade_update(TradeWindow& w, const TradeRecord& n, const desktop::NameSubstitution& names) {
    if (n.sequence < w.record.sequence) return;
    const bool moved = n.sequence != w.record.sequence;
    if (!trade_offer_equal(n.partner_items, w.record.partner_items) || n.partner_gp != w.record.partner_gp) {
        // The queued OK was given for the partner's earlier offer, so the player has to confirm
        // again.
        if (trade_pending_code(w) == TRADE_ACTION_OFFER_OK) w.pending_request.reset();
        w.confirmed_offer = 0;
    }
    if (w.inflight_request && trade_settles(w, n)) w.inflight_request.reset();
    // Needs a new sequence, so that a repeated record does not open the message again.
    if (n.reason == 7 && moved) {
        trade_show(w, "No items or GP have been offered.", names);
        w.pending_request.reset();
        w.confirmed_offer = 0;
    }
    if (w.sent_offer) {
        const OfferSnapshot& sent = w.sent_offer->offer;
        bool carries = sent.money == n.own_gp && w.sent_offer->revision == n.sequence;
        for (std::size_t i = 0; carries && i < 3; ++i) carries = sent.entries[i] == offer_entry(n.own_items[i]);
        // An offer sent at revision 4 is answered by a record 4 that carries it, or by any later
        // record. If a later one holds something else, take_trade_request sees the difference and
        // sends the offer again.
        if (carries || n.sequence != w.sent_offer->revision) w.sent_offer.reset();
    }
    if (n.phase != w.record.phase && !w.refused) {
        // A request queued in the previous phase no longer applies.
        w.pending_request.reset();
        if (n.phase == 1) {
            // Coming back from the confirming phase puts the focus on the offer. From phase 0 the
            // mode set by begin_trade_exchange stays, the item area.
            if (w.record.phase == 2) w.exchange.mode = TRADE_MODE_OFFER;
            w.box_cursors.fill(0);
            w.exchange.phase = TRADE_MODEL_OFFERING;
            w.confirmed_offer = 0;
            w.warning_lines.clear();
            ask_message_close(w.message);
        } else if (n.phase == 2) {
            // This phase makes the next exchange step run the inventory check once. The focus
            // moves to the first button, Trade OK.
            w.exchange.phase = TRADE_MODEL_CONFIRMING;
            w.exchange.mode = TRADE_MODE_BUTTONS;
            w.box_cursors[TRADE_MODE_BUTTONS] = 0;
        } else if (n.phase >= 3) {
            trade_show(w, n.phase == 3    ? "Trade completed."
                          : n.reason == 8 ? "Your possessions changed. Trade cancelled."
                                          : "Trade cancelled.",
                       names);
            w.exchange.phase = n.phase == 3 ? TRADE_MODEL_COMPLETED : TRADE_MODEL_ENDED;
        }
    }
    w.exchange.partner_offer = n.partner_items;
    w.exchange.partner_money = n.partner_gp;
    // With a request queued or unanswered, the record's ready flag may predate it, so the button
    // label is left alone.
    if (!w.pending_request && !w.inflight_request) w.confirmed_offer = n.own_ready;
    // Stored after all comparisons above, which need the previous record.
    w.record = n;
    w.trade_ref = n.identity;
    w.trade_revision = n.sequence;
    for (std::size_t i = 0; i < 3; ++i) w.server_offer[i] = offer_entry(n.own_items[i]);
    w.server_money = n.own_gp;
    // take_trade_request sends offer updates only while this is 1.
    w.offer_state = n.phase == 1 ? 1 : 0;
}

// A different trade is ignored while a window is open. Once closed, an identity also bars every
// lower one, so new trades need higher identities.
void apply_session_trade(FieldUi& ui, const TradeRecord& record, std::string_view partner_name, bool auto_decline) {
    if (ui.trade_window && ui.trade_window->record.identity == record.identity) {
        apply_trade_update(*ui.trade_window, record, player_name_pair(ui));
        return;
    }
    // A trade already closed does not open again.
    if (ui.trade_window || (ui.last_closed_trade != 0 && record.identity <= ui.last_closed_trade)) return;
    std::vector<InventoryEntry> bag;
    if (ui.inventory) {
        for (const auto* list : {&ui.inventory->equipment_rows, &ui.inventory->item_rows}) {
            for (const InventoryRow& row : *list) {
                // Worn equipment and rows without a known quantity are not offered for trade.
                if (row.kind == InventoryRowKind::Worn || !row.quantity) continue;
                bag.push_back({.id = row.id, .category = row.category, .slot = row.slot, .quantity = *row.quantity});
            }
        }
    }
    const std::int64_t money = ui.character_status ? static_cast<std::int64_t>(ui.character_status->money) : 0;
    // The limit is applied in 64 bits, before the amount is narrowed.
    ui.trade_window = open_trade_window(record, bag, static_cast<std::int32_t>(std::min<std::int64_t>(money, 9'999'999)),
                                        player_name_pair(ui), partner_name, auto_decline);
    ui.windows.trade = record.identity;
}

void close_trade_window(FieldUi& ui) {
    if (!ui.trade_window) return;
    // Keeps the highest identity closed so far, which apply_session_trade tests against.
    ui.last_closed_trade = std::max(ui.last_closed_trade, ui.trade_window->record.identity);
    ui.trade_window.reset();
    ui.windows.trade.reset();
}

void update_trade_window(FieldUi& ui, const FrameInput& in) {
    if (!ui.trade_window) return;
    TradeWindow& w = *ui.trade_window;
    // From 0 it takes six frames, as five steps of 24 give 120. Phases 0 to 2 ignore the pad until
    // 128 is reached.
    w.alpha = std::min(w.alpha + 24, 128);
    const bool confirm = (in.pressed & PAD_CIRCLE) != 0;
    const bool cancel = (in.pressed & PAD_CROSS) != 0;
    const std::uint8_t phase = w.record.phase;
    if (w.refused || phase >= 3) {
        // The message stands first in the condition so that it gets its input even on a frame
        // where cancel is pressed.
        if (trade_run_message(ui, w.message, in) || cancel) {
            // The refused trade's cancel still has to leave.
            if (!w.refused || !w.pending_request) {
                // The window is destroyed here and w refers to it, so the function has to return.
                close_trade_window(ui);
                return;
            }
        }
    } else if (phase == 0 && w.alpha == 128) {
        // Keeps a second cancel from being queued while one is unanswered. Cancel otherwise works
        // even after the player has accepted.
        const bool cancel_in_flight = w.inflight_request && w.inflight_request->type == TRADE_ACTION_CANCEL;
        if (cancel && !cancel_in_flight) {
            trade_set_pending(w, TRADE_ACTION_CANCEL, 0);
            w.answered = 1;
        } else if (w.record.requester == 1 && w.answered == 0) {
            if (in.repeat & (PAD_UP | PAD_DOWN)) {
                // With two rows, up and down both switch to the other one.
                w.accept_cursor ^= 1;
                push_ui_event(ui, SOUND_CURSOR);
            }
            if (confirm) {
                trade_set_pending(w, w.accept_cursor == 0 ? TRADE_ACTION_ACCEPT : TRADE_ACTION_CANCEL, 1);
                w.answered = 1;
            }
        }
    } else if ((phase == 1 || phase == 2) && w.alpha == 128) {
        // While a message is up the exchange step does not run, so its tick, and with it the
        // pacing of offers, stands still.
        if (trade_message_waiting(w.message)) {
            trade_run_message(ui, w.message, in);
        } else {
            trade_step_exchange(ui, w, in);
        }
    }
    if (!w.refused && w.record.phase <= 2 && trade_forbidden(ui)) {
        trade_set_pending(w, TRADE_ACTION_CANCEL, 0);
        // Lets the cancel leave without waiting for that request's answer.
        w.inflight_request.reset();
    }
    // take_trade_request marks its result as sent, so it may be called only when the UI can take a
    // request; otherwise the request would be lost.
    if (ui.request.kind == UI_REQUEST_EMPTY) {
        if (std::optional<TradeRequest> request = take_trade_request(w)) {
            UiRequest out;
            out.kind = 2;
            out.trade = *request;
            set_ui_request(ui, UiRequestSetter::Window, out);
            if (w.end_at_once != 0) {
                // As above, w is gone after this call.
                close_trade_window(ui);
                return;
            }
        }
    }
}

// Empty when no limit is exceeded, which also keeps draw_trade_window from drawing the warning
// box. Otherwise there is one line for each exceeded limit, and for items one for each overflow
// entry.
std::vector<std::string> trade_warning_lines(const TradeCheck& check, const data::Catalog* catalog) {
    if (check.overflow.empty() && check.excess_kinds <= 0 && !check.money_overflow) return {};
    std::vector<std::string> lines{"          #RWarning#W", "After this trade:"};
    if (check.excess_kinds > 0) lines.emplace_back("You will have over 40 item types.");
    for (const ItemSlot& lost : check.overflow) {
        // Stays empty without a catalog or a matching row; the line is still added.
        std::string name;
        if (catalog && !lost.empty()) {
            if (auto row = item_display_row(*catalog, static_cast<std::uint16_t>(lost.word & 0xFFFF),
                                            static_cast<std::uint8_t>(lost.word >> 16))) {
                name = row->name;
            }
        }
        lines.push_back(fmt::format("#Y{}#W will exceed {}.", name, TRADE_ITEM_LIMIT));
    }
    if (check.money_overflow) lines.emplace_back("#YMoney#W will exceed 9,999,999 GP.");
    lines.emplace_back("You can still complete this trade,");
    lines.emplace_back("but anything over the limit is lost.");
    return lines;
}

// Gives a label of 20 columns, 18 for the name and 2 for the count. The two bits tested first are
// the signs of id and category, so an empty slot gives an empty text.
std::string format_item_label(ItemSlot word, const data::Catalog* catalog) {
    if ((word.word & 0x8000u) != 0 || (word.word & 0x800000u) != 0 || catalog == nullptr) return {};
    const auto row = item_display_row(*catalog, static_cast<std::uint16_t>(word.word & 0xFFFF),
                                      static_cast<std::uint8_t>(word.word >> 16));
    if (!row) return {};
    const auto count = static_cast<std::int8_t>(word.word >> 24);
    std::string name = data::fit_text_columns(row->name, 18);
    // Pad by columns, not bytes: a character of several bytes is one column.
    std::size_t columns = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: an é, stored
        // as C3 A9, adds one column.
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) ++columns;
    }
    name.append(columns < 18 ? 18 - columns : 0, ' ');
    return name + fmt::format("{:>2}", count < 0 ? 0 : count);
}

std::string trade_gp_text(std::int64_t amount) { return fmt::format("{:>11} GP", amount); }

// An empty slot still yields an empty label, so the labels stay in line with the cursor rows. A
// scroll position past the end gives none.
std::vector<std::string> visible_item_labels(std::span<const ItemSlot> words, std::size_t scroll, std::size_t count,
                                             const data::Catalog* catalog) {
    std::vector<std::string> out;
    for (std::size_t i = scroll; i < words.size() && out.size() < count; ++i) {
        out.push_back(format_item_label(words[i], catalog));
    }
    return out;
}

// ---- drawing ----

namespace {

struct TradeBox {
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::uint32_t rows;
};
// Boxes 1, 3, 6 and 7 are indexed by the exchange's mode, so their places are fixed. Box 0 holds
// the warning, 2 and 4 the partner's offer and money, 5 the player's own money, 8 the ready marks.
// Texts start 14 right of and 16 below the corner: box 1 at 24, 23 has its first text at 38, 39.
constexpr std::array<TradeBox, 9> TRADE_BOXES{{{74, 36, 24, 1},
                                               {24, 23, 11, 3},
                                               {306, 23, 11, 3},
                                               {24, 109, 13, 1},
                                               {278, 109, 13, 1},
                                               {24, 155, 13, 1},
                                               {24, 202, 11, 5},
                                               {320, 224, 9, 2},
                                               {214, 24, 4, 2}}};

void trade_text(const WindowSkins& skins, desktop::Layers& layers, std::int32_t alpha, std::int32_t x, std::int32_t y,
                std::string_view text) {
    draw_text_block(skins, layers, alpha_byte(alpha), cell_units(x), cell_units(y), text, TRADE_TEXT);
}

// Rows are passed apart from the box because the warning box grows with its lines.
void trade_box(CellBatch& frame, const TradeBox& b, std::uint32_t rows) {
    frame.pen_x = cell_units(b.x);
    frame.pen_y = cell_units(b.y);
    draw_box(frame, b.width, rows, std::nullopt);
}

}  // namespace

// False when nothing was drawn. A trade that is ended at once never appears.
bool draw_trade_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    if (!ui.trade_window || ui.trade_window->end_at_once != 0) return false;
    TradeWindow& w = *ui.trade_window;
    const std::int32_t a = w.alpha;
    CellBatch frame = new_cell_batch(0, 0, 256);
    frame.alpha = static_cast<std::uint32_t>(std::clamp(a, 0, 128));
    CellBatch hand = new_cell_batch(0, 0, 16);
    // Outside the phase test, so the warning stays visible until apply_trade_update or a new check
    // clears it.
    if (!w.warning_lines.empty()) {
        trade_box(frame, TRADE_BOXES[0], static_cast<std::uint32_t>(w.warning_lines.size()));
        for (std::size_t i = 0; i < w.warning_lines.size(); ++i) {
            trade_text(skins, layers, a, 88, 52 + 20 * static_cast<std::int32_t>(i), w.warning_lines[i]);
        }
    }
    const std::uint8_t phase = w.record.phase;
    if (!w.refused && (phase == 1 || phase == 2)) {
        const TradeExchange& ex = w.exchange;
        for (std::size_t b = 1; b <= 8; ++b) trade_box(frame, TRADE_BOXES[b], TRADE_BOXES[b].rows);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto y = 39 + 20 * static_cast<std::int32_t>(i);
            trade_text(skins, layers, a, 38, y, format_item_label(ex.offer[i], ui.catalog));
            trade_text(skins, layers, a, 320, y, format_item_label(ex.partner_offer[i], ui.catalog));
        }
        trade_text(skins, layers, a, 38, 125, trade_gp_text(ex.offered_money));
        trade_text(skins, layers, a, 292, 125, trade_gp_text(ex.partner_money));
        trade_text(skins, layers, a, 38, 171, fmt::format("Money {:>7} GP", ex.own_money));
        // Only the filled part of the slots is listed; the labels begin at the scroll position.
        const auto labels = visible_item_labels(std::span(ex.slots).first(ex.slot_count), w.list_scroll,
                                                TRADE_VISIBLE_ITEMS, ui.catalog);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            trade_text(skins, layers, a, 38, 218 + 20 * static_cast<std::int32_t>(i), labels[i]);
        }
        std::array<std::string_view, 2> buttons{"Offer OK", "Cancel"};
        if (phase == 1 && w.confirmed_offer != 0) buttons[0] = "Revise Offer";
        // After the final press the exchange is in phase 10, where row 0 revises and row 1
        // cancels, so the labels have to change with it.
        if (phase == 2) buttons = ex.phase == TRADE_MODEL_TRADE_OK ? std::array<std::string_view, 2>{"Revise", "Cancel"}
                                                                   : std::array<std::string_view, 2>{"Trade OK", "Revise"};
        trade_text(skins, layers, a, 334, 240, buttons[0]);
        trade_text(skins, layers, a, 334, 260, buttons[1]);
        const std::string ready = fmt::format("Ready{}", TRADE_READY_STAR);
        if (w.record.own_ready) trade_text(skins, layers, a, 228, 40, ready);
        if (w.record.partner_ready) trade_text(skins, layers, a, 270, 40, ready);
        const std::uint32_t box = ex.mode;
        if (box <= 8) {
            const TradeBox& b = TRADE_BOXES[box];
            std::uint64_t row = w.box_cursors[box];
            // Turns the list row into a row on screen: row 7 with scroll 3 is drawn as 4. The
            // minimum keeps the unsigned value from going below 0.
            if (box == 6) row -= std::min<std::uint64_t>(row, w.list_scroll);
            const auto r = static_cast<std::int32_t>(row);
            // The 16 and 20 match the offset and line spacing of the texts, so the hand points at
            // the selected line.
            draw_cursor(w.box_trail, hand, cell_units(b.x), cell_units(b.y + 16 + 20 * r),
                        static_cast<std::uint32_t>(b.width), r, a, 3, 2, 0x808080);
        }
    } else if (!w.refused && phase == 0 && w.record.requester == 1 && w.answered == 0) {
        frame.pen_x = cell_units(200);
        frame.pen_y = cell_units(248);
        draw_box(frame, 6, 2, std::nullopt);
        trade_text(skins, layers, a, 214, 264, "OK");
        trade_text(skins, layers, a, 214, 284, "Cancel");
        const auto r = static_cast<std::int32_t>(w.accept_cursor);
        draw_cursor(w.accept_trail, hand, cell_units(200), cell_units(264 + 20 * r), 6, r, a, 3, 2, 0x808080);
    }
    present_batch_ref(skins, hand.items, layers);
    present_batch_ref(skins, frame.items, layers);
    // Runs in every phase, because the request, refusal and closing texts appear without the
    // boxes.
    step_skinned_message(w.message, skins, TRADE_TEXT_COLOURS, layers);
    return true;
}

}  // namespace ostwend::fieldui
