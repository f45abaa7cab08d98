/*
 * Applies one server outcome to the field UI. The shop sees it first; then codes 18 to 21 do their
 * own short work and return, while the others run the common steps in a fixed order: the pending
 * item-use check, the effects of the code, then the answers to the target action, the return
 * dialog and a busy window action. Received items are named from the catalogue and handed to the
 * receipt routing, and other notices join the field notice queue. The comparison and name lookups
 * at the end stand apart from that flow.
 */
#include "fieldui/server/server_outcomes.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/commerce/shop_window.hpp"
#include "fieldui/core/input_driver.hpp"
#include "fieldui/items/item_discard.hpp"
#include "fieldui/menu/list_pickers.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/menu/return_dialog.hpp"
#include "fieldui/notices/item_receipts.hpp"
#include "fieldui/server/trap_boxes.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/targeting/target_picker.hpp"
#include "fieldui/windows/message_windows.hpp"

namespace ostwend::fieldui {

namespace {

// Codes 0 and 1 are one variant: a claim with or without its item.
std::uint16_t outcome_variant(std::uint16_t code) { return code == 1 ? 0 : code; }

constexpr std::uint8_t OUTCOME_KEY_ITEM_CATEGORY = 14;
// Must stay equal to ReceiptKind::HaldReward, because route_outcome_receipt casts this number to
// the kind.
constexpr std::uint8_t OUTCOME_HALD_ROUTING = 3;

// The refusal reason of a failed item-use check by where the player stands.
std::uint8_t outcome_refusal_reason(const FieldUi& ui) {
    // The first match decides: area kinds 8 and 9 give 5 even in a hald room, and the engaged
    // count matters only when none of the earlier tests held.
    if (ui.in_dungeon == 0) return 4;
    if (ui.area_kind == 8 || ui.area_kind == 9) return 5;
    if (ui.in_hald_room) return 7;
    if (ui.windows.engaged_count != 0) return 6;
    return 5;
}

void outcome_route(FieldUi& ui, const std::optional<protocol::ItemRef>& item, std::uint8_t routing) {
    if (item) route_outcome_receipt(ui, item->entry, item->category, routing);
}

// The steps every outcome but 18 to 21 runs, in order.
void outcome_common_steps(FieldUi& ui, const protocol::ServerOutcome& outcome) {
    const std::uint16_t code = outcome.kind;
    // Only a check standing at 3 is settled here: code 10 moves it to 4, and other codes clear it
    // and show the refusal.
    if (ui.item_use_check == 3) {
        if (code == 10) {
            ui.item_use_check = 4;
        } else {
            ui.item_use_check = 0;
            show_use_refusal(ui, outcome_refusal_reason(ui), 0);
        }
    }
    warn_items_changed(ui, code);
    // Closing everything does not end the function: the target action and the return dialog below
    // are still answered.
    if (code == 13) {
        close_open_windows(ui);
        hide_message_at_once(ui.list_message);
        ui.list_page = 255;
        ui.list_picker_context = {};
        ui.overlay = 255;
        ui.menu_mode = 3;
        ui.hud_fade = 1;
        ui.hud_alpha = -24;
        push_ui_event(ui, SOUND_ALL_CLOSED);
        ui.session_closed = true;
        start_fairy_message(ui);  // the map investigation: its only outcome closes all and sounds 97
    }
    switch (code) {
        case 9:
            if (outcome.item) queue_carry_limit_notice(ui, outcome.item->entry, outcome.item->category);
            break;
        case 16:
            if (outcome.item) {
                // These numbers are ReceiptKind values: 2 is KeyItem and 0 is Chest, so an item of
                // category 14 follows the key item option.
                outcome_route(ui, outcome.item,
                              outcome.item->category == OUTCOME_KEY_ITEM_CATEGORY ? 2 : 0);
            }
            push_ui_event(ui, SOUND_NOTICE);
            break;
        case 17:
            // Routing 1 is ReceiptKind::Breakable. The sound plays even when the outcome carries
            // no item.
            outcome_route(ui, outcome.item, 1);
            push_ui_event(ui, SOUND_NOTICE);
            break;
        case 23: start_trap_box(ui, outcome); break;
        case 24: {
            if (!outcome.blob) break;
            // The blob is read as a player id. An unknown member drops the notice, but an item
            // that is absent or has no name still lets it through with `second` empty.
            std::optional<std::string> member = find_member_name(ui, *outcome.blob);
            if (!member) break;
            std::optional<std::string> item;
            if (outcome.item && ui.catalog != nullptr)
                item = catalog_entry_name(*ui.catalog, outcome.item->entry, outcome.item->category);
            push_field_notice(ui, FieldNotice{.kind = NoticeKind::MemberInventoryFull,
                                              .first = std::move(member),
                                              .second = std::move(item)});
            break;
        }
        case 25: push_field_notice(ui, FieldNotice{.kind = NoticeKind::InventoryFull}); break;
        default: break;
    }
    // Codes 11 and 14 answer the action with true; the other codes that reach this point answer it
    // with false.
    if (ui.action.kind == 0 || ui.action.kind == 4) answer_target_action(ui, code == 11 || code == 14);
    answer_return_dialog(ui);
    // The exchange comes first in the condition so that the busy flag is cleared whatever the
    // later tests say. Code 13 is left out because it has already closed the windows and set menu
    // mode 3, which this block would turn back to 0.
    if (std::exchange(ui.windows.action_busy, false) && code != 13 && ui.shortcut_label) {
        push_ui_event(ui, SOUND_REFUSED);
        close_open_windows(ui);
        ui.menu_mode = 0;
        ui.hud_fade = 1;
        hide_message_at_once(ui.list_message);
        hide_message_at_once(ui.windows.menu_message);
    }
}

}  // namespace

void apply_server_outcome(FieldUi& ui, const protocol::ServerOutcome& outcome) {
    // Runs before the test for no outcome, so the shop is also called with SERVER_OUTCOME_NONE and
    // with the codes that return early.
    apply_shop_outcome(ui, outcome);
    if (outcome.kind == protocol::SERVER_OUTCOME_NONE) return;
    switch (outcome.kind) {
        case 19:
        case 20: start_trap_box(ui, outcome); return;
        case 18:
            // The route comes straight from the outcome; route_outcome_receipt drops values above
            // 4.
            outcome_route(ui, outcome.item, outcome.route);
            push_ui_event(ui, SOUND_NOTICE);
            return;
        case 21:
            // Up to three rewards are routed in order and absent ones are skipped, with a single
            // sound for them all.
            outcome_route(ui, outcome.item, OUTCOME_HALD_ROUTING);
            outcome_route(ui, outcome.item_2, OUTCOME_HALD_ROUTING);
            outcome_route(ui, outcome.item_3, OUTCOME_HALD_ROUTING);
            push_ui_event(ui, SOUND_NOTICE);
            return;
        default: outcome_common_steps(ui, outcome); return;
    }
}

void route_outcome_receipt(FieldUi& ui, std::uint16_t item_id, std::uint8_t category, std::uint8_t routing) {
    // The range test comes before the cast below: 4 passes as Other, while 5 would name no
    // ReceiptKind and is dropped.
    if (ui.catalog == nullptr || routing > static_cast<std::uint8_t>(ReceiptKind::Other)) return;
    std::optional<std::string> name = catalog_entry_name(*ui.catalog, item_id, category);
    if (!name) return;
    // The key item flag follows the category, not the routing: a category 14 item with routing 1
    // goes out as Breakable with the flag set.
    route_item_receipt(ui, FieldNotice{.kind = NoticeKind::ItemObtained, .first = std::move(name)},
                       static_cast<ReceiptKind>(routing), category == OUTCOME_KEY_ITEM_CATEGORY);
}

// Compares only the fields listed for the code, so two outcomes can be equal while other fields
// differ. Codes 0 and 1 count as the same code: a 0 and a 1 with equal values, flags, item and
// blob are equal.
bool outcome_eq(const protocol::ServerOutcome& a, const protocol::ServerOutcome& b) {
    if (outcome_variant(a.kind) != outcome_variant(b.kind)) return false;
    switch (outcome_variant(a.kind)) {
        case 0:
            return a.outcome_value == b.outcome_value && a.flag_a == b.flag_a && a.flag_b == b.flag_b &&
                   a.item == b.item && a.blob == b.blob;
        case 5:
        case 6: return a.outcome_value == b.outcome_value;
        case 9:
        case 16:
        case 17: return a.item == b.item;
        case 18: return a.item == b.item && a.route == b.route;
        case 19:
        case 20: return a.outcome_value == b.outcome_value && a.outcome_code == b.outcome_code;
        case 21:
            return a.outcome_value == b.outcome_value && a.item == b.item && a.item_2 == b.item_2 &&
                   a.item_3 == b.item_3;
        case 23:
            return a.outcome_value == b.outcome_value && a.outcome_code == b.outcome_code && a.item == b.item &&
                   a.item_2 == b.item_2;
        case 24: return a.blob == b.blob && a.item == b.item;
        // Codes without a case are equal by code alone, so two outcomes of code 13 match whatever
        // else they hold.
        default: return true;
    }
}

std::optional<std::string> catalog_entry_name(const data::Catalog& catalog, std::uint16_t item_id,
                                              std::uint8_t category) {
    // Equipment and items are looked up separately, split by category: 9 goes to the equipment and
    // 10 to the items.
    if (category > 9) {
        const data::Item* item = data::catalog_item(catalog, category, item_id);
        return item ? std::optional(item->english_name) : std::nullopt;
    }
    const data::Equipment* equipment = data::catalog_equipment(catalog, category, item_id);
    return equipment ? std::optional(equipment->english_name) : std::nullopt;
}

void push_field_notice(FieldUi& ui, const FieldNotice& notice) {
    // Received items must not enter the queue directly, or the player's routing options would be
    // passed over. Here they count as Chest receipts and not as key items; a caller that knows
    // better uses route_item_receipt.
    if (notice.kind == NoticeKind::ItemObtained || notice.kind == NoticeKind::MemberReceived) {
        route_item_receipt(ui, notice, ReceiptKind::Chest, false);
        return;
    }
    ui.field_notices.queue.push_back(notice);
}

void queue_carry_limit_notice(FieldUi& ui, std::uint16_t item_id, std::uint8_t category) {
    if (ui.catalog == nullptr) return;
    std::optional<std::string> name = catalog_entry_name(*ui.catalog, item_id, category);
    // Without a catalogue name there is nothing to show, so the notice is dropped.
    if (!name) return;
    ui.field_notices.queue.push_back(FieldNotice{.kind = NoticeKind::CarryLimit, .first = std::move(name)});
}

std::optional<std::string> find_member_name(const FieldUi& ui, const std::array<std::uint8_t, 16>& player_id) {
    if (ui.social.party) {
        // The party is searched first, so its entry supplies the name when the local player is
        // listed there too.
        for (const PlayerCard& member : *ui.social.party) {
            if (member.player_id == player_id) return member.name;
        }
    }
    // Covers a local player without a party; both the identity and the player record must be
    // present.
    if (ui.local_identity && *ui.local_identity == player_id && ui.player) return ui.player->name;
    return std::nullopt;
}

}  // namespace ostwend::fieldui
