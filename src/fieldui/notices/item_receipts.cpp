/*
 * Brings item receipts to the player and runs several small timed displays beside them.
 * route_item_receipt handles one notice at once, logging it and then sending it either to the
 * timed notices or to the queue that show_next_notice empties. show_item_receipt is instead a
 * state machine called repeatedly, which works through its own queue of items and opens a confirm
 * window for those not routed to a timed notice. Both take their choice from the NoticeRouting
 * flags. Banners and speech texts are started by one function and counted down by another, which
 * has to be called every tick.
 */
#include "fieldui/notices/item_receipts.hpp"

#include "fieldui/notices/field_notices.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "desktop/kanji.hpp"
#include "desktop/message.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/state/field_ui.hpp"
#include "platform/logging.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr std::uint64_t DIGIT_CANVAS_ROWS = 16;  // one glyph line

const platform::Logger& receipt_log() {
    static const platform::Logger logger("ostwend_fieldui::notices");
    return logger;
}

void log_receipt(const ReceiptTargets& targets, const std::string& name) {
    push_notice(targets.notification_log, name, 1);
    post_item_notice(targets.chat_log, name, 1);
}

// Leaves the frame count to the struct's default, where route_item_receipt sets it outright.
void queue_timed_notice(const ReceiptTargets& targets, const std::string& name) {
    targets.timed_notices.push_back({.text = fmt::format("{} obtained.", name)});
}


// e(k) = e(k-1) + e(k-1) / 2.75 from e(0) = 0.5: the sum of the first `terms` of them, in the console's float.
NativeFloat easing_sum(std::uint32_t terms) {
    const NativeFloat divisor = data::native_word(2.75f);
    NativeFloat e = data::native_word(0.5f);
    NativeFloat sum{0};
    for (std::uint32_t k = 0; k < terms; ++k) {
        // The term is advanced before it is added, so the starting 0.5 itself is not counted: one
        // term gives about 0.68, two give about 0.68 + 0.93 = 1.61, and none gives 0.
        e = data::native_plus(e, data::native_div(e, divisor));
        sum = data::native_plus(sum, e);
    }
    return sum;
}

}  // namespace

// Categories from 10 up are looked up as items and lower ones as equipment. A miss in either table
// reaches the warning below and gives no name.
std::optional<std::string> receipt_name(const data::Catalog& catalog, const ReceiptItem& item) {
    if (item.category >= 10) {
        if (const data::Item* row = data::catalog_item(catalog, item.category, item.id)) return row->english_name;
    } else if (const data::Equipment* row = data::catalog_equipment(catalog, item.category, item.id)) {
        return row->english_name;
    }
    receipt_log().warn("received item {}:{} is not in the catalogue; its receipt is skipped", item.category,
                       item.id);
    return std::nullopt;
}

// Any nonzero byte switches a flag on, and a flag past the end of a short span reads as off. The
// bytes follow the order of NoticeRouting's fields, so reordering those fields changes what each
// byte means.
NoticeRouting notice_routing_from_bytes(std::span<const std::uint8_t> bytes) {
    const auto on = [&](std::size_t i) { return i < bytes.size() && bytes[i] != 0; };
    return {on(0), on(1), on(2), on(3), on(4), on(5), on(6)};
}

bool receipt_kind_routed(const NoticeRouting& routing, ReceiptKind kind) {
    switch (kind) {
    case ReceiptKind::Chest: return routing.chests;
    case ReceiptKind::Breakable: return routing.breakables;
    case ReceiptKind::KeyItem: return routing.key_items;
    case ReceiptKind::HaldReward: return routing.hald_rewards;
    case ReceiptKind::Other: return false;
    }
    return false;
}

// Scale and rise must be reset here because step_banner enlarges them while a banner fades out.
// Starting during a running banner restarts it from the full 90 steps.
void start_banner(BannerState& banner, std::int32_t source_row, std::int32_t x_offset) {
    banner.active = true;
    banner.timer = 90;
    banner.scale = data::native_word(2.0f);
    banner.rise = NativeFloat{0};
    banner.source_row = source_row;
    banner.x_offset = x_offset;
}

// The player's own receipt goes to the notification feed and the chat log; another member's goes
// to the chat log only, and its display depends on the party flag alone.
void route_item_receipt(FieldUi& ui, const FieldNotice& notice, ReceiptKind kind, bool is_key_item) {
    const NoticeRouting routing = notice_routing_from_bytes(ui.display_flags.routing);
    bool as_timed_notice = false;
    std::string text;
    if (notice.kind == NoticeKind::ItemObtained) {
        const std::string name = notice.first.value_or("");
        push_notice(ui.notification_feed, name, 1);
        post_item_notice(ui.chat_log, name, 1);
        // A key item follows the key item flag whatever its receipt kind, so one found in a chest
        // is routed even when chests are not.
        as_timed_notice = (is_key_item && routing.key_items) || routing.personal || receipt_kind_routed(routing, kind);
        text = fmt::format("{} obtained.", name);
    } else if (notice.kind == NoticeKind::MemberReceived) {
        text = fmt::format("{} received {}.", notice.first.value_or(""), notice.second.value_or(""));
        post_item_notice_text(ui.chat_log, text);
        as_timed_notice = routing.party;
    } else {
        receipt_log().warn("notice kind {} is not an item receipt; it is dropped", static_cast<int>(notice.kind));
        return;
    }
    // The receipt takes just one of the two ways. The queued notice goes on unworded, since
    // notice_lines builds its own text with colour codes.
    if (as_timed_notice) ui.notices.timed_notices.push_back({.text = std::move(text), .frames = TIMED_NOTICE_FRAMES});
    else ui.field_notices.queue.push_back(notice);
}

// State 0 takes items until one needs the window, 1 holds input back for a moment, 2 waits for the
// player's answer, 3 starts the close, and 4 lets the fade run before returning to 0.
ReceiptProgress show_item_receipt(ItemReceiptState& state, const ReceiptTargets& targets, const ReceiptPad& pad,
                                  const data::Catalog& catalog, const NoticeRouting& routing, ReceiptKind kind) {
    switch (state.state) {
    case 0: {
        if (state.items.empty()) return {.idle = true, .worked = false};
        // Items that become timed notices are all handled in this one call. The first that needs
        // the window ends the loop, and those behind it stay queued until the state is 0 again.
        while (!state.items.empty()) {
            const ReceiptItem item = state.items.front();
            state.items.pop_front();
            const auto name = receipt_name(catalog, item);
            // The item is already off the queue, so one without a name is dropped for good and is
            // not logged.
            if (!name) continue;
            log_receipt(targets, *name);
            const bool noticed = routing.personal || (routing.key_items && item.category == 14) ||
                                 receipt_kind_routed(routing, kind);
            if (noticed) {
                queue_timed_notice(targets, *name);
                continue;
            }
            desktop::MessageLines lines;
            lines[0] = message_bytes(fmt::format("#G{}#W obtained!", *name));
            desktop::open_confirm_window(targets.window, lines, targets.names);
            state.counter = 0;
            state.state = 1;
            return {.idle = false, .worked = true};
        }
        return {.idle = true, .worked = true};
    }
    case 1:
        // The old count is compared, so counts 0 to 5 wait and the seventh call moves on.
        if (state.counter++ > 5) state.state = 2;
        return {};
    case 2:
        if (desktop::message_window_input(targets.window, pad.pressed, pad.repeating, 32, targets.sounds) != 0) {
            state.state = 3;
        }
        return {};
    case 3:
        targets.window.text_state = desktop::WINDOW_FADING_OUT;
        // The text fades out in any case, but a frame in another state, such as one already
        // closing, is left alone.
        if (targets.window.frame_state == 1 || targets.window.frame_state == 2) {
            targets.window.frame_state = desktop::WINDOW_FADING_OUT;
            targets.window.close_request = desktop::CLOSE_IDLE;
        }
        state.counter = 0;
        state.state = 4;
        return {};
    default:
        // The eighth call ends the wait. It reports idle even if items remain queued; the next
        // call takes them up.
        if (state.counter++ > 6) state.state = 0;
        return {.idle = state.state == 0, .worked = false};
    }
}

// Uses the same window as the field notices, so show_next_notice holds its queue back until this
// page has closed. The conversation must be present and the page number in range; anything else is
// an invariant failure.
void show_local_npc_page(FieldUi& ui, const desktop::NameSubstitution& names) {
    if (!ui.local_npc || ui.local_npc_page >= ui.local_npc->pages.size()) {
        data::invariant_failure("validated local NPC page");
    }
    const LocalNpcConversation& talk = *ui.local_npc;
    desktop::MessageWindow& w = ui.windows.menu_message;
    desktop::start_window_fade(w, desktop::WINDOW_KIND_PANEL);
    w.confirm_delay = 0;
    w.x = data::native_word(39.0f);
    w.y = data::native_word(328.0f);
    w.rows = 3;
    desktop::MessageLines lines;
    lines[0] = message_bytes(talk.speaker);
    const LocalNpcPage& page = talk.pages[ui.local_npc_page];
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i]) lines[i + 1] = message_bytes(*page[i]);
    }
    desktop::set_message_text(w, 256, lines, names);
}

// The speaker's old text is removed first, so each speaker holds at most one slot and a new text
// can reuse the one just freed. When other speakers hold every slot, the new text is dropped.
void set_speech_text(SpeechSlots& slots, const std::array<std::uint8_t, 16>& speaker, std::string_view text) {
    for (SpeechSlot& slot : slots) {
        if (slot.text && slot.speaker == speaker) slot.text.reset();
    }
    for (SpeechSlot& slot : slots) {
        if (!slot.text) {
            slot = {.text = std::string(text), .speaker = speaker, .frames = SPEECH_FRAMES};
            return;
        }
    }
}

void tick_speech_texts(SpeechSlots& slots) {
    for (SpeechSlot& slot : slots) {
        if (!slot.text) continue;
        const std::uint16_t before = slot.frames;
        if (slot.frames > 0) --slot.frames;
        // Testing the count from before the decrement clears the text on the tick that takes it
        // from 1 to 0, so a count of n lasts n ticks. A count already at 0 is cleared too, without
        // wrapping.
        if (before < 2) slot.text.reset();
    }
}

// The pulse is worked out before the banner is checked, so it runs with no banner active. When its
// conditions fail the pulse is 0, but its counter keeps its place.
void step_banner(BannerState& banner, std::int32_t kind, std::int32_t arg, bool allowed) {
    banner.pulse = 0;
    if (kind == 1 && arg == 0 && allowed) {
        banner.pulse_counter = banner.pulse_counter + 1 >= 49 ? 0 : banner.pulse_counter + 1;
        // The counter runs 0..48 and covers two triangles: 25..48 map back to 1..24. At t = 6 the
        // pulse is 48, at 12 it peaks at 96, and at 18 it is 48 again.
        const std::uint32_t t = banner.pulse_counter < 25 ? banner.pulse_counter : banner.pulse_counter - 24;
        const std::uint32_t tri = t < 12 ? t : 24 - t;
        banner.pulse = tri * 96 / 12;
    }
    // Cleared ahead of the early returns, so a finished banner leaves no cells behind.
    banner.cells.clear();
    if (!banner.active) return;
    if (banner.timer == 0) {
        banner.active = false;
        return;
    }
    const std::uint32_t c = banner.timer;
    banner.timer = c - 1;
    // The last five steps draw nothing. Stopping here also keeps c * 96 - 480 below from reaching
    // zero or wrapping as an unsigned value.
    if (c < 6) return;

    NativeFloat h{0};
    std::int32_t alpha = 96;
    // Entry, c from 90 to 76: the offset shrinks from 15 terms to one while alpha climbs from 0 to
    // 89. From 75 to 16 the banner stands still at alpha 96.
    if (c >= 76) {
        h = easing_sum(c - 75);
        alpha = static_cast<std::int32_t>((90 - std::min<std::uint32_t>(c, 90)) * 96 / 15);
    } else if (c <= 15) {
        // Exit: alpha is 96 at c = 15, 48 at c = 10 and 9 at c = 6. Scale and rise grow on the
        // nine steps after 15, ending at about 2.54 and 4.5.
        alpha = static_cast<std::int32_t>((c * 96 - 480) / 10);
        if (c != 15) {
            banner.scale = data::native_plus(banner.scale, data::native_word(0.06f));
            banner.rise = data::native_plus(banner.rise, data::native_word(0.5f));
        }
    }

    CellBatch batch = new_cell_batch(24, 0, 2);
    batch.alpha = static_cast<std::uint32_t>(alpha);
    batch.base_colour = {128, 128, 0};
    const NativeFloat scale = banner.scale;
    batch.cell_width = data::native_mul(cell_units(128), scale);
    batch.offset_x = data::native_mul(cell_units(-64), scale);
    batch.offset_y = data::native_mul(cell_units(-9), scale);

    batch.grid = {.unit_width = 128, .unit_height = 16, .origin_u = 0, .origin_v = banner.source_row * 16, .columns = 1};
    batch.cell_height = data::native_mul(cell_units(16), scale);
    // The offset is subtracted here and added for the lower cell, so the two slide in from
    // opposite sides. The rise likewise drives them apart on the way out. Only this upper cell
    // takes x_offset.
    batch.pen_x = data::native_plus(data::native_minus(cell_units(252), h), cell_units(banner.x_offset));
    batch.pen_y = data::native_minus(cell_units(110), banner.rise);
    push_cell(batch, 0, cell_payload(), 0);

    batch.grid = {.unit_width = 128, .unit_height = 15, .origin_u = 0, .origin_v = (banner.source_row + 16) * 16,
                  .columns = 1};
    batch.cell_height = data::native_mul(cell_units(15), scale);
    batch.pen_x = data::native_plus(cell_units(260), h);
    batch.pen_y = data::native_plus(cell_units(147), banner.rise);
    push_cell(batch, 0, cell_payload(), 0);
    banner.cells = std::move(batch.items);
}

// Each character is pushed as its own one-glyph text, which fixes the spacing at 12 units. The
// colour is read low byte first, so 0x123456 gives 0x56, 0x34, 0x12; its top byte is ignored in
// favour of `alpha`.
void draw_digit_string(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, float x, float y,
                       std::int32_t width, std::uint64_t number, std::uint32_t colour) {
    const std::string digits = format_padded_number(width, number, 0);
    const desktop::Scissor scissor = text_scissor();
    for (std::size_t i = 0; i < digits.size(); ++i) {
        desktop::KanjiText text = desktop::new_kanji_text(DIGIT_CANVAS_ROWS);
        text.sprite_limit = 1;
        text.x = data::native_word(x + 12.0f * static_cast<float>(i));
        text.y = data::native_word(y);
        text.colour = {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                       static_cast<std::uint8_t>(colour >> 16), alpha};
        const std::uint8_t glyph = static_cast<std::uint8_t>(digits[i]);
        desktop::push_text(layers, skins.small_font, text, 242, scissor, std::span(&glyph, 1),
                           skins.name_substitution);
    }
}

// An existing stack is judged by its quantity alone, so a full set of kinds does not stop it from
// growing. Only without a match does the number of kinds or the storage limit decide. The
// candidate's own quantity is not looked at.
bool stack_is_full(std::span<const StackRow> inventory_first, std::span<const StackRow> inventory_second,
                   std::size_t inventory_kinds, std::span<const StackRow> storage, std::size_t storage_count,
                   std::size_t limit, bool into_inventory, const StackRow& candidate) {
    const auto matches = [&](const StackRow& row) {
        // A row without a quantity never matches, so such an item is judged as a new kind.
        return row.category == candidate.category && row.id == candidate.id && row.quantity.has_value();
    };
    const auto find = [&](std::span<const StackRow> rows) -> const StackRow* {
        const auto found = std::find_if(rows.begin(), rows.end(), matches);
        return found == rows.end() ? nullptr : &*found;
    };
    if (into_inventory) {
        const StackRow* match = find(inventory_second);
        if (match == nullptr) match = find(inventory_first);
        return match != nullptr ? *match->quantity >= MAX_STACK : inventory_kinds >= MAX_INVENTORY_KINDS;
    }
    const StackRow* match = find(storage);
    return match != nullptr ? *match->quantity >= MAX_STACK : storage_count >= limit;
}

}  // namespace ostwend::fieldui
