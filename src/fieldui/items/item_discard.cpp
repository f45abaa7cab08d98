/*
 * Runs the discard of a carried item as a small state machine that is advanced once per step.
 * Starting it fills the payload from the row under the list cursor; the steps then choose the
 * count, wait for the menu, ask the question, fade it out and place the request. The flow then
 * rests until a server outcome ends it. The payload carries both the item and the player's refusal
 * from one state to the next, and the common ending also repairs the list cursor.
 */
#include "fieldui/items/item_discard.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/core/invariant.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/inventory_marks.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/state/field_ui.hpp"
#include "platform/logging.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr std::uint16_t DISCARD_NOTICE_FRAMES = 180;
constexpr std::int32_t DISCARD_FADE_IN = 24;
constexpr std::int32_t DISCARD_FADE_OUT = 28;
constexpr std::int32_t DISCARD_FULL_FADE = 128;
constexpr std::uint64_t DISCARD_LIST_ROWS = 8;

const platform::Logger& discard_log() {
    static const platform::Logger logger("ostwend_fieldui::items");
    return logger;
}

// One direction counts per step, tested in the order up, down, left, right, so up held together
// with left adds 1.
std::int32_t discard_count_step(std::uint32_t bits) {
    if ((bits & PAD_UP) != 0) return 1;
    if ((bits & PAD_DOWN) != 0) return -1;
    // Left adds ten and right takes ten away, as the game's dialog does.
    if ((bits & PAD_LEFT) != 0) return 10;
    if ((bits & PAD_RIGHT) != 0) return -10;
    return 0;
}

void choose_discard_count(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat) {
    ItemDiscard& d = ui.item_discard;
    // Cross is tested before Circle, so pressing both backs out. The menu mode has not been
    // changed yet, so this way out needs no finish_item_discard.
    if ((pressed & PAD_CROSS) != 0) {
        d.state = DISCARD_IDLE;
        ui.list_cursor_trail = CursorTrail{};
        push_ui_event(ui, SOUND_BACK);
        return;
    }
    if ((pressed & PAD_CIRCLE) != 0) {
        d.state = 1;
        // The question opens only once menu_mode has become 0; until then state 1 does nothing on
        // each step.
        ui.menu_mode = 3;
        push_ui_event(ui, SOUND_DECIDE);
        return;
    }
    // The sum is signed and wider than the count, so it can pass either end before it is limited.
    // With a maximum of 12, a count of 5 becomes 12 on left (15) and 1 on right (-5).
    const std::int32_t sum = std::int32_t{d.payload.count} + discard_count_step(pressed | repeat);
    const std::int32_t most = std::max<std::int32_t>(d.max_count, 1);
    const auto count = static_cast<std::uint8_t>(sum <= 0 ? 1 : std::min(sum, most));
    if (count != d.payload.count) push_ui_event(ui, SOUND_CURSOR);
    d.payload.count = count;
}

void open_discard_question(FieldUi& ui, const data::Catalog& catalog) {
    if (ui.menu_mode != 0) return;
    ItemDiscard& d = ui.item_discard;
    const std::string* name = nullptr;
    // Categories from 10 up are looked up among the items and the lower ones among the equipment,
    // as the two have separate catalogue tables.
    if (d.payload.category >= 10) {
        if (const data::Item* item = data::catalog_item(catalog, d.payload.category, d.payload.item_id))
            name = &item->english_name;
    } else if (const data::Equipment* e = data::catalog_equipment(catalog, d.payload.category, d.payload.item_id)) {
        name = &e->english_name;
    }
    if (!name) {
        discard_log().warn("discarded item {}:{} is not in the catalogue; the discard ends", d.payload.category,
                   d.payload.item_id);
        finish_item_discard(ui);
        return;
    }
    // The prompt window is put to rest before the question opens in the menu message window.
    ui.prompt_window.close_request = desktop::CLOSE_IDLE;
    ui.prompt_window.text_state = desktop::WINDOW_HIDDEN;
    desktop::MessageLines lines;
    lines[0] = message_bytes(*name);
    lines[1] = message_bytes(fmt::format("Discard {}?", d.payload.count));
    desktop::open_confirm_window(ui.windows.menu_message, lines, player_name_pair(ui));
    ui.choice_cursor_trail = CursorTrail{};
    d.state = 2;
    d.fade = 0;
    d.choice = 0;
}

void ask_discard(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat) {
    ItemDiscard& d = ui.item_discard;
    // The fade rises 24 a step and is capped, so it goes from 0 to 120 in five steps and reaches
    // 128 on the sixth. Input is taken while it is still rising.
    d.fade = std::min(d.fade + DISCARD_FADE_IN, DISCARD_FULL_FADE);
    if ((repeat & (PAD_UP | PAD_DOWN)) != 0) {
        d.choice = static_cast<std::uint8_t>(1 - d.choice);
        push_ui_event(ui, SOUND_CURSOR);
        // A step that moves the choice ends here, so a Circle pressed in the same step cannot
        // confirm an answer that has just changed.
        return;
    }
    if ((pressed & (PAD_CIRCLE | PAD_CROSS)) == 0) return;
    push_ui_event(ui, (pressed & PAD_CROSS) != 0 ? SOUND_BACK : SOUND_DECIDE);
    ask_message_close(ui.windows.menu_message);
    const bool goes_ahead = (pressed & PAD_CIRCLE) != 0 && (pressed & PAD_CROSS) == 0 && d.choice == 0;
    // Both answers go on to state 3, so the refusal is stored in the payload for use after the
    // fade.
    if (!goes_ahead) d.payload.sub_kind = DISCARD_CANCELLED;
    d.state = 3;
}

void close_discard_question(FieldUi& ui) {
    ItemDiscard& d = ui.item_discard;
    // A full fade of 128 goes 100, 72, 44, 16, -12 and so ends on the fifth step. It stays at or
    // below 0 afterwards, which lets a request that found the slot taken try again on each later
    // step.
    d.fade -= DISCARD_FADE_OUT;
    if (d.fade > 0) return;
    // Favorite is tested again here, so a mark set after the flow began still stops the discard.
    if (d.payload.sub_kind == DISCARD_CANCELLED ||
        refuse_favourite_discard(ui, d.payload.item_id, d.payload.category)) {
        finish_item_discard(ui);
        return;
    }
    UiRequest request;
    request.kind = DISCARD_REQUEST_KIND;
    request.action = discard_request(d.payload);
    // Another request in the slot goes first; the discard follows on a later step.
    if (set_ui_request(ui, UiRequestSetter::Window, request)) d.state = 4;
}

}  // namespace

void start_item_discard(FieldUi& ui) {
    if (!ui.inventory) return;
    // The rows are gathered and sorted again from the same tab and preferences as the list,
    // because the cursor index means a place in the sorted order and not in the inventory.
    RowRefs rows = collect_tab_rows(*ui.inventory, ui.list_tab);
    sort_inventory_rows(ui.inventory_preferences, rows, ui.list_tab);
    if (ui.list_cursor.index >= rows.size()) return;
    const InventoryRow& row = *rows[ui.list_cursor.index];
    const bool carried = row.kind == InventoryRowKind::BagEquipment || row.kind == InventoryRowKind::Item;
    if (!carried || !row.quantity || *row.quantity == 0) return;
    if (refuse_favourite_discard(ui, row.id, row.category)) return;
    ItemDiscard& d = ui.item_discard;
    d.state = 0;
    d.max_count = *row.quantity;
    // The whole payload is replaced, which also clears a cancelled mark left by an earlier
    // discard. The stamp ties the request to the inventory the row was read from.
    d.payload = {.sub_kind = DISCARD_SUB_KIND,
                 .inventory_id = ui.inventory->stamp,
                 .item_id = row.id,
                 .category = row.category,
                 .location = row.slot,
                 .count = 1};
    d.dialog_trail = CursorTrail{};
    push_ui_event(ui, SOUND_DECIDE);
}

void step_item_discard(FieldUi& ui, const data::Catalog& catalog, std::uint32_t pressed, std::uint32_t repeat) {
    switch (ui.item_discard.state) {
        case DISCARD_IDLE: return;
        case 0: choose_discard_count(ui, pressed, repeat); return;
        case 1: open_discard_question(ui, catalog); return;
        case 2: ask_discard(ui, pressed, repeat); return;
        case 3: close_discard_question(ui); return;
        case 4: return;  // the server's outcome ends it
        default: data::invariant_failure("item discard state must be 0 to 4 or 255");
    }
}

void finish_item_discard(FieldUi& ui) {
    ui.item_discard.state = DISCARD_IDLE;
    if (ui.personal_page == PAGE_SKILLS) ui.list_tab = std::min<std::uint64_t>(ui.list_tab, 4);
    // At least one row is assumed even for an empty list or no open page, so that rows - 1 below
    // cannot wrap around.
    std::uint64_t rows = 1;
    if (ui.personal_page != 255) {
        rows = std::max<std::uint64_t>(collect_list_rows(ui.inventory ? &*ui.inventory : nullptr,
                                                         ui.inventory_preferences, ui.personal_page, ui.list_tab,
                                                         ui.class_index)
                                           .size(),
                                       1);
    }
    // The list shows 8 rows; the cursor keeps its place among them as the list shrinks.
    const std::uint64_t old_scroll = ui.list_cursor.top;
    const std::uint64_t scroll = std::min(rows > DISCARD_LIST_ROWS ? rows - DISCARD_LIST_ROWS : 0, old_scroll);
    const std::int64_t row = static_cast<std::int64_t>(ui.list_cursor.index) + static_cast<std::int64_t>(scroll) -
                             static_cast<std::int64_t>(old_scroll);
    ui.list_cursor.top = scroll;
    ui.list_cursor.index = std::min<std::uint64_t>(rows - 1, static_cast<std::uint64_t>(std::max<std::int64_t>(row, 0)));
    ui.menu_mode = 1;
    ui.list_cursor_trail = CursorTrail{};
}

void warn_items_changed(FieldUi& ui, std::uint16_t outcome_kind) {
    // Outcomes that arrive in any other state do not belong to a discard in flight and are
    // ignored.
    if (ui.item_discard.state != 4) return;
    if (outcome_kind != 2 && outcome_kind != 26 && outcome_kind != 27) return;
    finish_item_discard(ui);
    if (outcome_kind == 2) return;
    ui.notice_line = TimedNotice{.text = "Items changed. Please select again.", .frames = DISCARD_NOTICE_FRAMES};
    push_ui_event(ui, SOUND_REFUSED);
}

bool refuse_favourite_discard(FieldUi& ui, std::uint16_t item_id, std::uint8_t category) {
    if (preference_mark(ui.inventory_preferences, item_id, category) != static_cast<std::uint8_t>(ItemMark::Favorite))
        return false;
    ui.notice_line = TimedNotice{.text = "Remove Favorite before discarding this item.", .frames = DISCARD_NOTICE_FRAMES};
    push_ui_event(ui, SOUND_REFUSED);
    return true;
}

// The refusal mark in sub_kind is not sent, so a cancelled payload must be stopped before this
// point, as close_discard_question does.
protocol::ItemUseRequest discard_request(const DiscardPayload& payload) {
    protocol::ItemUseRequest use;
    use.form = ITEM_USE_DISCARD_FORM;
    use.id = payload.inventory_id;
    // The wire's order after the inventory id: the location, the category, the item id, the count.
    use.bytes = {payload.location, payload.category, payload.count, 0};
    use.value = payload.item_id;
    return use;
}

}  // namespace ostwend::fieldui
