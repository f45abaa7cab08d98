/*
 * Plays trap boxes one at a time through the menu message window and returns the field UI to its
 * idle state. An outcome and its trap event may arrive in either order: start_trap_box picks up an
 * event already kept, while record_trap_event hands a later one to the active or queued box.
 * update_trap_box takes the front box once menu and window are idle and steps it through states 1
 * to 6, up to its item outcome. The rest is a table of reset steps and two handlers that store
 * player flags or status and close menus.
 */
#include "fieldui/server/trap_boxes.hpp"

#include "fieldui/server/session_update.hpp"

#include "data/core/invariant.hpp"
#include "data/native/native_float.hpp"
#include "fieldui/core/input_driver.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/server/server_outcomes.hpp"
#include "fieldui/state/field_ui.hpp"

#include <array>
#include <string_view>

namespace ostwend::fieldui {

namespace {

// A wait takes two calls more than its number, because the limit is tested before the counter goes
// up: with 20, 21 calls raise the counter from 0 to 21 and the 22nd finds 21 > 20.
constexpr std::uint16_t TRAP_WAIT_OPEN = 20;
constexpr std::uint16_t TRAP_WAIT_INPUT = 8;
constexpr std::uint16_t TRAP_WAIT_CLOSED = 6;
constexpr std::int16_t TRAP_MESSAGE_DELAY = 10;
constexpr std::int32_t TRAP_MESSAGE_X = 39;
constexpr std::int32_t TRAP_MESSAGE_Y = 240;
constexpr std::uint32_t TRAP_INPUT_LIMIT = 32;
constexpr std::uint32_t FLAGS_IN_BATTLE = 0x38;

// A type outside these three has no text. Both callers of trap_show_message ask here first, so the
// default branches in trap_line stand for poison gas alone.
bool trap_known(std::uint16_t type) {
    return type == TRAP_EXPLOSION || type == TRAP_POISON_GAS || type == TRAP_CURSE;
}

// The second line of the box's message by what the trap did.
std::string_view trap_line(const TrapEvent& event, std::uint16_t type) {
    if (event.result == 2) {
        switch (type) {
            case TRAP_EXPLOSION: return "An #Yexplosion#W trap was triggered.";
            case TRAP_CURSE: return "A #YCurse#W trap was triggered.";
            default: return "A #YPoison gas#W trap was triggered.";
        }
    }
    // Result 1 with evaded 0 is a hit, and so is result 0 with evaded 1; both fall through to the
    // lines below.
    if (event.result == 1 && event.evaded != 0) return "You evaded the trap!";
    switch (type) {
        case TRAP_EXPLOSION: return "Received damage from #Yexplosion!";
        case TRAP_CURSE: return "You got hit by #YCurse!";
        default: return "You got hit by #YPoison gas!";
    }
}

// Opens the menu message window in the confirm style with the box's two lines.
void trap_show_message(FieldUi& ui, const TrapBox& box) {
    desktop::MessageWindow& w = ui.windows.menu_message;
    desktop::MessageLines lines;
    lines[0] = message_bytes("Trap has been activated!");
    lines[1] = message_bytes(trap_line(box.event, box.trap_type));
    desktop::set_message_lines(w, lines, player_name_pair(ui));
    desktop::start_window_fade(w, desktop::WINDOW_KIND_MESSAGE);
    w.delay = TRAP_MESSAGE_DELAY;
    w.x = data::native_i32_to_f32(TRAP_MESSAGE_X);
    w.y = data::native_i32_to_f32(TRAP_MESSAGE_Y);
    ui.field_notices.showing = false;
}

bool trap_message_at_rest(const desktop::MessageWindow& w) {
    return w.text_state == desktop::WINDOW_HIDDEN && w.frame_state == desktop::WINDOW_HIDDEN;
}

std::optional<TrapEvent> take_early_event(TrapBoxes& boxes, std::uint64_t id) {
    const auto found = boxes.early_events.find(id);
    if (found == boxes.early_events.end()) return std::nullopt;
    const TrapEvent event = found->second;
    // The entry goes with its first use, so a later box with the same id starts from the default
    // event. The copy is taken first because erasing destroys the stored one.
    boxes.early_events.erase(found);
    return event;
}

std::optional<TrapBoxItem> box_item(const std::optional<protocol::ItemRef>& item) {
    if (!item) return std::nullopt;
    return TrapBoxItem{.item_id = item->entry, .category = item->category};
}

protocol::ItemRef outcome_item(const TrapBoxItem& item) {
    return protocol::ItemRef{.category = item.category, .entry = item.item_id};
}

// The box is done: its item outcome, unless it is silent.
bool finish_trap_box(FieldUi& ui, const TrapBox& box) {
    // The caller passes its local copy; a reference into ui.trap_boxes.active would dangle after
    // this reset. Clearing first also means apply_server_outcome already sees no active box.
    ui.trap_boxes.active.reset();
    if (box.silent) return true;
    ui.trap_boxes.outcome_given = true;
    protocol::ServerOutcome outcome;
    if (box.item_a) {
        outcome.kind = 16;
        outcome.item = outcome_item(*box.item_a);
    } else if (box.item_b) {
        outcome.kind = 9;
        outcome.item = outcome_item(*box.item_b);
    } else {
        outcome.kind = 25;
    }
    apply_server_outcome(ui, outcome);
    return true;
}

// Nothing waits: no target action, item-use selection or check, pending request or party call.
bool nothing_waits(const FieldUi& ui) {
    return ui.dialog == -1 && !ui.windows.item_use_pending && ui.item_use_check == 0 &&
           ui.request.kind == UI_REQUEST_EMPTY && !ui.windows.party_call;
}

}  // namespace

void start_trap_box(FieldUi& ui, const protocol::ServerOutcome& outcome) {
    TrapBoxes& boxes = ui.trap_boxes;
    if (outcome.kind == 19 || outcome.kind == 20) {
        if (!outcome.outcome_code) return;
        boxes.queue.push_back(TrapBox{.box_id = outcome.outcome_value,
                                      .event = take_early_event(boxes, outcome.outcome_value).value_or(TrapEvent{}),
                                      .trap_type = *outcome.outcome_code,
                                      .silent = true});
        return;
    }
    if (outcome.kind != 23) return;
    // A missing trap type becomes 0, which trap_known refuses: the chest waits out state 1, shows
    // no message and goes on to its item outcome.
    boxes.queue.push_back(TrapBox{.box_id = outcome.outcome_value,
                                  .event = take_early_event(boxes, outcome.outcome_value).value_or(TrapEvent{}),
                                  .trap_type = outcome.outcome_code.value_or(0),
                                  .item_a = box_item(outcome.item),
                                  .item_b = box_item(outcome.item_2)});
}

void record_trap_event(FieldUi& ui, std::uint64_t box_id, const TrapEvent& event) {
    TrapBoxes& boxes = ui.trap_boxes;
    if (!boxes.active || boxes.active->box_id != box_id) {
        // The queue is searched before the event is put aside, because a queued box has already
        // looked into early_events and will not look again.
        for (TrapBox& queued : boxes.queue) {
            if (queued.box_id != box_id) continue;
            queued.event = event;
            return;
        }
        boxes.early_events[box_id] = event;
        return;
    }
    TrapBox& box = *boxes.active;
    // A repeat of the same hit or evasion is dropped; a repeated result 2 goes on and, in state 3
    // or 4, restarts the message.
    if (box.event == event && box.event.result != 2) return;
    box.event = event;
    // In states 1 and 2 storing the event is enough, since state 2 builds the text from it; from
    // state 5 on the window has been asked to close. In between, going back to state 3 gives the
    // new text its full wait before input counts.
    if ((box.state == 3 || box.state == 4) && ui.trap_notices) {
        if (trap_known(box.trap_type)) trap_show_message(ui, box);
        box.state = 3;
        box.counter = 0;
    }
}

bool update_trap_box(FieldUi& ui, std::uint32_t pressed, std::uint32_t held) {
    TrapBoxes& boxes = ui.trap_boxes;
    if (!boxes.active) {
        if (ui.menu_mode != 0 || ui.personal_page != 255 || !trap_message_at_rest(ui.windows.menu_message) ||
            !ui.field_notices.queue.empty() || boxes.queue.empty()) {
            return false;
        }
        boxes.active = std::move(boxes.queue.front());
        boxes.queue.pop_front();
    }
    // The steps change a copy that is written back at the end of the function. The paths through
    // finish_trap_box must return before that, or the write-back would revive the box just
    // cleared.
    TrapBox box = *boxes.active;
    // With trap notices off, a box due to show or showing its message ends at once with its
    // outcome. State 2 has opened no window yet, so it has none to close.
    if (!ui.trap_notices && box.state >= 2 && box.state <= 4) {
        if (box.state != 2) ask_message_close(ui.windows.menu_message);
        return finish_trap_box(ui, box);
    }
    switch (box.state) {
        case 1:
            if (box.counter > TRAP_WAIT_OPEN) box.state = 2;
            else ++box.counter;
            break;
        case 2:
            if (!trap_known(box.trap_type)) {
                box.state = 6;
                break;
            }
            trap_show_message(ui, box);
            box.state = 3;
            box.counter = 0;
            break;
        case 3:
            if (box.counter > TRAP_WAIT_INPUT) box.state = 4;
            else ++box.counter;
            break;
        case 4: {
            std::vector<desktop::UiSound> sounds;
            const std::uint32_t done =
                desktop::message_window_input(ui.windows.menu_message, pressed, held, TRAP_INPUT_LIMIT, sounds);
            for (const desktop::UiSound& sound : sounds) push_ui_event(ui, sound.number);
            if (done != 0) {
                ask_message_close(ui.windows.menu_message);
                box.state = 5;
                box.counter = 0;
            }
            break;
        }
        // This wait counts calls and does not look at the window; the next box still checks that
        // the window is hidden before it starts.
        case 5:
            if (box.counter > TRAP_WAIT_CLOSED) box.state = 6;
            else ++box.counter;
            break;
        case 6: return finish_trap_box(ui, box);
        default: data::invariant_failure(TRAP_BOX_STATE);
    }
    boxes.active = box;
    return true;
}

namespace {

// Drops the active box, the queue and the early events together; item outcomes of unfinished boxes
// are not applied.
void reset_boxes(FieldUi& ui) {
    ui.notification_menu_open = false;
    ui.trap_boxes = TrapBoxes{};
}

void reset_shop_windows(FieldUi& ui) {
    ui.pond_window.reset();
    ui.windows.pond = false;
    ui.idol_state.reset();
    ui.windows.idol = false;
    ui.shop_window.reset();
    ui.windows.shop = false;
    if (std::exchange(ui.windows.talk_sequence, false)) ui.hud_fade = 1;
}

void reset_interaction(FieldUi& ui) {
    ui.windows.interaction_menu = false;
    ui.interaction = InteractionMenu{};
    ui.item_use_check = 0;
    ui.windows.item_use_pending = false;
    // Trap boxes share this window, and reset_boxes has already dropped the box that would have
    // closed it.
    hide_message_at_once(ui.windows.menu_message);
}

// The party role from the stored snapshot's party, whose lists the social state holds.
void reset_party_role(FieldUi& ui) {
    // The role stays none when the identity or party is missing or the player is not listed.
    // Otherwise position decides: index 0 is the leader, index 2 a member.
    ui.social.role = PARTY_ROLE_NONE;
    if (!ui.session_identity || !ui.social.party) return;
    const auto& party = *ui.social.party;
    for (std::size_t i = 0; i < party.size(); ++i) {
        if (party[i].player_id != *ui.session_identity) continue;
        ui.social.role = i == 0 ? PARTY_ROLE_LEADER : PARTY_ROLE_MEMBER;
        break;
    }
}

void reset_place(FieldUi& ui) {
    ui.in_field = 1;
    ui.in_dungeon = 0;
    ui.in_hald_room = false;
    ui.social.party_lock = false;
    ui.notices.timed_notices.clear();
    ui.windows.engaged_count = 0;
    ui.windows.battle_value = 0;
}

void reset_action(FieldUi& ui) {
    ui.dialog = -1;
    ui.dialog_payload = DialogPayload{};
    ui.action = ActionSelection{};
    ui.target_rows.clear();
    ui.overlay = 255;
    ui.overlay_arg = 0;
    ui.request = UiRequest{};
    if (ui.player) ui.player->name.clear();
}

void reset_menu(FieldUi& ui) {
    ui.menu_mode = 0;
    ui.menu_alpha = {};
    hide_message_at_once(ui.list_message);
    ui.windows.action_busy = false;
    ui.dialog_countdown = 0;
    ui.menu_opening = 0;
}

// The count must match the list: a larger number would leave entries with a null run, which
// reset_field_ui would call.
constexpr std::array<FieldUiResetStep, 9> RESET_STEPS{{
    {"boxes", reset_boxes},
    {"shop windows", reset_shop_windows},
    {"interaction", reset_interaction},
    {"gate window", close_gate_window},
    {"party role", reset_party_role},
    {"place", reset_place},
    {"action", reset_action},
    {"menu", reset_menu},
    {"open windows", close_open_windows},
}};

}  // namespace

std::span<const FieldUiResetStep> field_ui_reset_steps() { return RESET_STEPS; }

void reset_field_ui(FieldUi& ui) {
    for (const FieldUiResetStep& step : RESET_STEPS) step.run(ui);
}

void note_player_flags(FieldUi& ui, std::uint32_t flags) {
    if (!ui.player) return;
    ui.player->flags = flags;
    // One bit of the mask is enough, such as 0x10. The value is tested, not a change in it, so a
    // menu reopened in battle closes again at the next report.
    if ((flags & FLAGS_IN_BATTLE) == 0 || ui.in_field == 0 || ui.menu_mode == 0 || !nothing_waits(ui)) return;
    close_open_windows(ui);
    clear_list_picker(ui);
    hide_menu_and_hud(ui);
}

void note_player_status(FieldUi& ui, std::uint64_t status) {
    if (!ui.player) return;
    ui.player->status = status;
    // The low 16 bits alone decide: 0x20000 counts as zero, 0x20001 does not.
    if ((status & 0xFFFF) != 0) return;
    const bool item_page = ui.personal_page == 3 || ui.personal_page == 7;
    const bool item_picker = ui.list_page == 2 && (ui.list_picker_context[0] == 3 || ui.list_picker_context[0] == 7);
    if (!item_page && !item_picker) return;
    close_open_windows(ui);
    // Set after the windows are closed, so the menu ends in mode 1 whatever that call leaves
    // behind.
    ui.menu_mode = 1;
    hide_message_at_once(ui.list_message);
}

}  // namespace ostwend::fieldui
