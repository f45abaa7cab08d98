/*
 * Runs the statue window as a small state machine kept in `ui.idol_state`. Opening stores the
 * statue object; the per-frame step then feeds the reply state to `data::step_statue_reply` and
 * carries out the actions it returns. A decoded server outcome is reduced to the window's own form
 * and stored only between those steps, once the step state has started and the window is waiting.
 * The next step reads it, ending either in a reward notice, which closes the window, or in a
 * receipt, which later frames run until its message is finished.
 */
#include "fieldui/windows/idol_window.hpp"

#include "fieldui/cells/cell_render.hpp"
#include "fieldui/lists/list_operations.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/state/field_ui.hpp"
#include "platform/logging.hpp"
#include "protocol/admission/server_outcome.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr std::uint64_t IDOL_TEXT_COLOURS = 0x8080808080808080ull;

const platform::Logger& idol_log() {
    static const platform::Logger logger("ostwend_fieldui::idol");
    return logger;
}

// `windows.idol` mirrors whether `idol_state` holds a window, so this has to follow every change
// to that optional or the two disagree.
void publish(FieldUi& ui) { ui.windows.idol = ui.idol_state.has_value(); }

void queue_notice(FieldUi& ui, NoticeKind kind) {
    FieldNotice notice;
    notice.kind = kind;
    ui.field_notices.queue.push_back(notice);
}

std::optional<std::string> catalogue_name(const data::Catalog* catalog, std::uint16_t id, std::uint8_t category) {
    if (!catalog) return std::nullopt;
    return receipt_name(*catalog, {.id = id, .category = category});
}

std::string member_name(const FieldUi& ui, const std::array<std::uint8_t, 16>& member) {
    for (const PartyMemberRecord& m : ui.party_members) {
        if (m.player_id == member) return m.name;
    }
    // A member not found in the party list yields an empty name, and the notice is still sent with
    // it.
    return {};
}

// The reward of a kind 0 or 1 answer, in the order the statue decides it.
void give_reward(FieldUi& ui, const StatueOutcome& o, const data::Catalog* catalog) {
    // Kind 22 is stored as an answer too, but it ends here without a notice.
    if (o.kind != 0 && o.kind != 1) return;
    if (o.party_absent != 0) {
        queue_notice(ui, NoticeKind::GatherAtChest);
        return;
    }
    // The order of the tests matters: an absent party hides a member's reward, and a member's
    // reward hides a full inventory.
    if ((o.party_flags & 1) != 0) {
        const auto name = catalogue_name(catalog, o.item_id, o.category);
        // Without a catalogue or a name no notice is shown, yet the caller still closes the
        // window.
        if (!name) return;
        FieldNotice notice;
        notice.kind = NoticeKind::MemberReceived;
        notice.first = escape_outside_text(member_name(ui, o.member));
        notice.second = *name;
        route_item_receipt(ui, notice, ReceiptKind::HaldReward, false);
        return;
    }
    if (o.inventory_full != 0) {
        queue_notice(ui, NoticeKind::InventoryFull);
        return;
    }
    // A kind 0 answer that reaches this point gives no notice; only kind 1 names an item for the
    // player.
    if (o.kind == 1) {
        const auto name = catalogue_name(catalog, o.item_id, o.category);
        if (!name) return;
        FieldNotice notice;
        notice.kind = NoticeKind::ItemObtained;
        notice.first = *name;
        route_item_receipt(ui, notice, ReceiptKind::HaldReward, o.category == 14);
    }
}

}  // namespace

bool open_idol_window(FieldUi& ui, std::uint64_t statue_object) {
    if (statue_object == 0 || ui.idol_state || ui.windows.pond || ui.menu_mode != 0 ||
        !menu_message_at_rest(ui.windows.menu_message)) {
        return false;
    }
    IdolWindow window;
    window.statue_object = statue_object;
    window.idol_message.style = 3;
    ui.idol_state = std::move(window);
    publish(ui);
    return true;
}

bool store_statue_outcome(FieldUi& ui, const StatueOutcome& outcome, std::uint64_t second_value,
                          const std::array<std::uint32_t, 3>& items) {
    if (!ui.idol_state) return false;
    IdolWindow& w = *ui.idol_state;
    // One answer is taken per wait: storing it changes `reply_state`, so a second is refused until
    // action 6 in `claim_idol_reward` sets it back to waiting.
    if (w.reply_state != STATUE_WAITING || w.statue_step.started == 0) return false;
    if ((outcome.kind == 0 || outcome.kind == 1 || outcome.kind == 22) && outcome.value == w.statue_object) {
        w.statue_outcome = outcome;
        w.reply_state = STATUE_ANSWERED;
        return true;
    }
    // Kind 21 is matched by `second_value` instead of `outcome.value`; `take_statue_outcome`
    // passes the same number for both.
    if (outcome.kind == 21 && second_value == w.statue_object) {
        w.statue_outcome = outcome;
        w.statue_items = items;
        w.reply_state = STATUE_ITEMS;
        return true;
    }
    return false;
}

StatueOutcome statue_outcome_of(const protocol::ServerOutcome& outcome) {
    StatueOutcome o;
    o.value = outcome.outcome_value;
    o.kind = outcome.kind;
    // Other kinds keep just the value and kind, with the item and flags at their defaults.
    if (outcome.kind != 0 && outcome.kind != 1) return o;
    if (outcome.item) {
        o.item_id = outcome.item->entry;
        o.category = outcome.item->category;
    }
    o.inventory_full = outcome.flag_a ? 1 : 0;
    if (outcome.blob) {
        o.party_flags = 1;
        o.member = *outcome.blob;
    }
    o.party_absent = outcome.flag_b ? 1 : 0;
    return o;
}

bool take_statue_outcome(FieldUi& ui, const protocol::ServerOutcome& outcome) {
    if (!ui.idol_state) return false;
    // Packs an item with its category above the low 16 bits: entry 5 in category 2 becomes
    // 0x20005. A missing item keeps its place as `STATUE_NO_ITEM`.
    const auto packed = [](const std::optional<protocol::ItemRef>& item) {
        return item ? std::uint32_t{item->entry} | std::uint32_t{item->category} << 16 : data::STATUE_NO_ITEM;
    };
    const std::array<std::uint32_t, 3> items{packed(outcome.item), packed(outcome.item_2), packed(outcome.item_3)};
    return store_statue_outcome(ui, statue_outcome_of(outcome), outcome.outcome_value, items);
}

bool claim_idol_reward(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeating, const data::Catalog* catalog) {
    if (!ui.idol_state) return false;
    // The window is taken out of the UI for the step, so every path that keeps it open must move
    // it back before `publish`.
    IdolWindow w = std::move(*ui.idol_state);
    ui.idol_state.reset();
    const desktop::NameSubstitution names = player_name_pair(ui);

    if (w.idol_receipt) {
        bool idle = true;
        // With no catalogue the receipt counts as idle, so the window closes as soon as its
        // message is at rest.
        if (catalog) {
            std::vector<desktop::UiSound> sounds;
            const ReceiptTargets targets{w.idol_message, names, sounds, ui.chat_log, ui.notification_feed,
                                         ui.notices.timed_notices};
            const ReceiptProgress progress =
                show_item_receipt(*w.idol_receipt, targets, {.pressed = pressed, .repeating = repeating}, *catalog,
                                  notice_routing_from_bytes(ui.display_flags.routing), ReceiptKind::HaldReward);
            for (const desktop::UiSound& sound : sounds) push_ui_event(ui, sound.number);
            if (progress.worked) push_ui_event(ui, SOUND_NOTICE);
            idle = progress.idle;
        }
        // Read before the move below empties `w`; the closing frame therefore still reports
        // whether the pad was held.
        const bool takes = w.takes_input != 0;
        if (!(idle && w.idol_message.text_state == 0)) ui.idol_state = std::move(w);
        publish(ui);
        return takes;
    }

    // Only the items and the reply state vary between frames; the other inputs are fixed.
    data::StatueReplyInput input;
    input.opened = 1;
    input.target = 1;
    input.opening_value = 1;
    input.items = w.statue_items;
    input.prompt_suppressed = 0;
    input.reply = w.reply_state;
    const auto effects = data::step_statue_reply(w.statue_step, input);
    // `idol_state` is already empty here, so returning without restoring it closes the window.
    if (!effects) {
        idol_log().warn("statue {} window ended: {}", w.statue_object, effects.error());
        publish(ui);
        return false;
    }
    bool rewarded = false;
    for (const data::StatueAction& effect : *effects) {
        // This leaves the loop, dropping the remaining actions as well, while the breaks inside
        // the switch end one action only.
        if (effect.kind > 8) break;
        switch (effect.kind) {
            case 2: w.takes_input = 0; break;
            case 5:
                // Marks the window to be discarded after the loop; later actions in the same list
                // still run on the local copy.
                rewarded = true;
                give_reward(ui, w.statue_outcome, catalog);
                break;
            case 6: w.reply_state = STATUE_WAITING; break;
            case 8: {
                ItemReceiptState receipt;
                for (const RewardEntry& entry : unpack_reward_entries(effect.items)) {
                    receipt.items.push_back({.id = entry.value, .category = entry.kind});
                }
                // Once set, the receipt diverts the following frames to the branch above, and the
                // statue is no longer stepped. Input is taken again even if action 2 released it
                // earlier.
                w.idol_receipt = std::move(receipt);
                w.takes_input = 1;
                break;
            }
            default: break;
        }
    }
    const bool takes = w.takes_input != 0;
    if (!rewarded) ui.idol_state = std::move(w);
    publish(ui);
    return takes;
}

bool draw_idol_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    // Nothing is drawn while the statue's answer is awaited, though the window counts as open.
    if (!ui.idol_state || !ui.idol_state->idol_receipt) return false;
    desktop::MessageWindow& window = ui.idol_state->idol_message;
    step_skinned_message(window, skins, IDOL_TEXT_COLOURS, layers);
    return true;
}

}  // namespace ostwend::fieldui
