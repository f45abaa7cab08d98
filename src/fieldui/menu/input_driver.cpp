/*
 * Routes one frame of pad and pointer input through the field UI. update_field_ui first ticks the
 * timers, then runs the STAGES table in order; a stage that returns Flow::End keeps the input from
 * the stages after it, so a place in the table is a priority. The stages share a Step, whose
 * result carries the pointer gate found by the first stage, and keep their lasting state in
 * FieldUi. If no stage ends the frame, the personal menu's mode and the pointer gate decide what
 * is left for the game. The helpers at the end move cursors and open prompts for the menu pages.
 */
#include "fieldui/menu/input_driver.hpp"

#include "desktop/message.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/commerce/pond_window.hpp"
#include "fieldui/commerce/shop_window.hpp"
#include "fieldui/chat/text_entry.hpp"
#include "fieldui/core/input_driver.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/gate/gate_window.hpp"
#include "fieldui/items/descriptions.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/items/inventory_tools.hpp"
#include "fieldui/items/item_discard.hpp"
#include "fieldui/windows/idol_window.hpp"
#include "fieldui/windows/message_windows.hpp"
#include "fieldui/menu/field_ui_tick.hpp"
#include "fieldui/menu/list_pickers.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/menu/return_dialog.hpp"
#include "fieldui/menu/menu_labels.hpp"
#include "fieldui/menu/menu_row_actions.hpp"
#include "fieldui/menu/shortcuts.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/notices/item_receipts.hpp"
#include "fieldui/server/trap_boxes.hpp"
#include "fieldui/social/member_addresses.hpp"
#include "fieldui/social/party_call.hpp"
#include "fieldui/social/player_interaction.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/targeting/action_availability.hpp"
#include "fieldui/targeting/target_select.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace ostwend::fieldui {

namespace {

constexpr std::uint32_t PAD_SIDEWAYS = PAD_LEFT | PAD_L1 | PAD_RIGHT | PAD_R1;
constexpr std::uint32_t PAD_SHOULDERS = PAD_L1 | PAD_R1 | PAD_L2 | PAD_R2;

// Pass lets the next stage see the same input, even if this stage has already acted on it. End
// stops the loop in update_field_ui, which then returns Step::result as it stands.
enum class Flow : std::uint8_t { Pass, End };

// Lives for one update_field_ui call and only refers to the caller's objects. pressed and
// repeating are true if at least one button of the mask is set, so a combined mask means "or".
struct Step {
    FieldUi& ui;
    const FrameInput& in;
    const UiStepContext& context;
    UiStepResult result;
    bool pressed(std::uint32_t mask) const { return (in.pressed & mask) != 0; }
    bool repeating(std::uint32_t mask) const { return (in.repeat & mask) != 0; }
};

UiStepResult taken(const PointerGate& pointer) {
    return {.pointer = pointer, .pad_taken = true, .camera_taken = true, .action_taken = true, .menu_closed = false};
}

UiStepResult menu_closed(const PointerGate& pointer) { return {.pointer = pointer, .menu_closed = true}; }

// Only the pointer gate survives from the earlier result, so a stage that wants to report
// something else must set the result itself and return Flow::End, as stage_shortcut_chords does.
Flow end(Step& s) {
    s.result = taken(s.result.pointer);
    return Flow::End;
}

bool message_at_rest(const desktop::MessageWindow& w) { return menu_message_at_rest(w); }


// Runs the message window with the step's pad; its cues join the queue. True once the window is done.
bool run_message_window(FieldUi& ui, desktop::MessageWindow& window, const FrameInput& in) {
    std::vector<desktop::UiSound> sounds;
    const std::uint32_t done = desktop::message_window_input(window, in.pressed, in.repeat, PAD_CIRCLE, sounds);
    for (const desktop::UiSound& sound : sounds) push_ui_event(ui, sound.number);
    return done != 0;
}


bool menu_hidden(const FieldUi& ui) { return ui.menu_mode == 0; }

// The kept line takes the open line's text and a recipient entry ends.
void close_chat_line(FieldUi& ui) { cancel_chat_entry(ui); }

// 1
Flow stage_pointer_gate(Step& s) {
    // Has to come first: the end() of later stages copies this gate into the result, and without
    // it they would report a default one.
    s.result.pointer = pointer_gate(s.ui, s.in.pointer_x, s.in.pointer_y);
    return Flow::Pass;
}

// 2
Flow stage_chat_line_fade(Step& s) {
    ChatState& chat = s.ui.chat;
    if (chat.line) {
        chat.entry_fade = static_cast<std::uint8_t>(std::min(chat.entry_fade + 24, 128));
    } else {
        // The subtraction is done in int, so 16 - 28 gives -12 and is raised to 0 before the cast;
        // in eight bits it would wrap. The cancelled line is kept until the fade ends so that it
        // can still be drawn.
        chat.entry_fade = static_cast<std::uint8_t>(std::max(chat.entry_fade - 28, 0));
        if (chat.entry_fade == 0) chat.cancelled_line.reset();
    }
    return Flow::Pass;
}

// 3
Flow stage_announcement(Step& s) {
    FieldUi& ui = s.ui;
    const UiWindowStates& w = ui.windows;
    const bool quiet = menu_hidden(ui) && ui.list_page == 255 && w.gate.window_state == 0 &&
                       message_at_rest(w.menu_message) && ui.notices.receipts.state == 0 && !w.idol && !w.pond &&
                       !w.talk_sequence && !ui.chat.line;
    // A window that is not at rest is only fed input while the UI is quiet; otherwise it stays as
    // it is and the pad goes on to the other stages.
    if (!quiet || message_at_rest(ui.keyword_window)) return Flow::Pass;
    if (run_message_window(ui, ui.keyword_window, s.in)) ask_message_close(ui.keyword_window);
    // Circle is used up even when the message is not finished yet, so one press cannot also start
    // a talk or choose a menu row. Other buttons pass on.
    return s.pressed(PAD_CIRCLE) ? end(s) : Flow::Pass;
}

// 4
Flow stage_notification_log(Step& s) {
    FieldUi& ui = s.ui;
    if (!ui.notification_menu_open) return Flow::Pass;
    // Something else has opened over the log, so the log gives way and leaves this frame's input
    // to it.
    if (!field_ui_idle(ui)) {
        ui.notification_menu_open = false;
        return Flow::Pass;
    }
    // Rounds up to pages of ten, with one page at least: 25 entries give 34 / 10 = 3 pages, and an
    // empty feed gives 1, which keeps pages - 1 below from wrapping.
    const std::uint64_t pages = std::max<std::uint64_t>((ui.notification_feed.entries.size() + 9) / 10, 1);
    if (s.pressed(PAD_CROSS)) {
        ui.notification_menu_open = false;
    } else if (s.repeating(PAD_RIGHT)) {
        ui.notification_cursor = std::min(ui.notification_cursor + 1, pages - 1);
    } else if (s.repeating(PAD_LEFT) && ui.notification_cursor > 0) {
        --ui.notification_cursor;
    }
    return end(s);
}

// 5
Flow stage_chat_log(Step& s) {
    FieldUi& ui = s.ui;
    ChatLog& log = ui.chat_log;
    // Taken and cleared in every run of this stage, so a ping that arrives while another tab is
    // shown is dropped and does not sound later when the System tab is opened.
    const bool ping = log.message_ping;
    log.message_ping = false;
    if (ping && log.layout.enabled && log.layout.message_ping && log.tab == ChatTab::System) {
        push_ui_event(ui, SOUND_CURSOR);
    }
    // The exchange empties pending_notice as it hands the text over, so a notice is posted once.
    if (log.pending_notice) post_system_message(log, std::string(*std::exchange(log.pending_notice, std::nullopt)));
    if (!ui.chat.line) {
        const ChatPadInput pad{.held = s.in.held, .pressed = s.in.pressed};
        // The log gets the pad only while no chat line is being typed. If a line is open and
        // another window or the notification log appears, the branch below drops the whole chat
        // state.
        if (handle_chat_pad_input(log, pad, field_ui_idle(ui))) return end(s);
    } else if (!field_ui_idle(ui) || ui.notification_menu_open) {
        ui.chat = ChatState{};
    }
    return Flow::Pass;
}

// 6: the trade step owns the input while a trade is open.
Flow stage_player_trade(Step& s) {
    if (s.ui.trade_window) {
        update_trade_window(s.ui, s.in);
        return end(s);
    }
    // The flag alone, without a trade window to update, still holds the input.
    return s.ui.windows.trade ? end(s) : Flow::Pass;
}

// 7
Flow stage_chat_input_line(Step& s) {
    FieldUi& ui = s.ui;
    ChatState& chat = ui.chat;
    if (!chat.line) return Flow::Pass;
    // Runs from 60 down to 1 and starts again at 60, one count per frame while the line is open.
    chat.caret_blink = chat.caret_blink <= 1 ? 60 : chat.caret_blink - 1;
    // A departure or gate change cancels the line but passes the input on, unlike Cross below,
    // which also uses it up.
    if (ui.windows.departure_waiting || ui.gate_busy.any()) {
        close_chat_line(ui);
        return Flow::Pass;
    }
    if (s.repeating(PAD_UP)) next_tell_candidate(ui);
    if (s.pressed(PAD_CROSS)) close_chat_line(ui);
    return end(s);
}

// 8
Flow stage_interaction_menu(Step& s) {
    // Read before the step, because the step may close the menu. The press that closes it is then
    // still held back from the later stages.
    const bool open = s.ui.windows.interaction_menu;
    step_interaction_menu(s.ui, s.in.pressed, s.in.repeat);
    return open ? end(s) : Flow::Pass;
}

// 9: the talk of the local NPC at hand, page by page in the menu message window.
Flow stage_departure_and_talk(Step& s) {
    FieldUi& ui = s.ui;
    UiWindowStates& w = ui.windows;
    // Leaving ends the talk at once. The message window is not asked to close here.
    if (w.departure_waiting) {
        w.talk_sequence = false;
        return Flow::Pass;
    }
    if (!w.talk_sequence) {
        // A talk starts only on Circle, beside an NPC with at least one page and with no other
        // window open. In any other case the press stays available to the shop and menu stages.
        if (!s.pressed(PAD_CIRCLE) || !ui.local_npc || ui.local_npc->pages.empty() || !no_window_open(ui)) {
            return Flow::Pass;
        }
        ui.local_npc_page = 0;
        show_local_npc_page(ui, player_name_pair(ui));
        w.talk_sequence = true;
        push_ui_event(ui, SOUND_WINDOW_OPEN);
        return end(s);
    }
    // The scene dropped the conversation (the player walked off): the talk ends with it.
    const bool gone = !ui.local_npc || ui.local_npc_page >= ui.local_npc->pages.size();
    // Checked before the message window runs, since that branch reads the page count of local_npc,
    // which may be empty by now. The cursor sound is played only when the player ended the talk.
    if (gone || s.pressed(PAD_CROSS)) {
        ask_message_close(w.menu_message);
        w.talk_sequence = false;
        if (!gone) push_ui_event(ui, SOUND_CURSOR);
        return end(s);
    }
    if (run_message_window(ui, w.menu_message, s.in)) {
        // With three pages the index goes 0, 1, 2; finishing the last one raises it to 3, which
        // equals the size, and the talk closes.
        if (++ui.local_npc_page < ui.local_npc->pages.size()) {
            show_local_npc_page(ui, player_name_pair(ui));
        } else {
            ask_message_close(w.menu_message);
            w.talk_sequence = false;
        }
    }
    return end(s);
}

// 10..12: windows that hold the input while open.
Flow stage_shop(Step& s) {
    FieldUi& ui = s.ui;
    // The frame's own catalog comes first and the one kept in FieldUi is the fallback. If both are
    // null, an open shop is not updated but still holds the input.
    const data::Catalog* catalog = s.context.catalog ? s.context.catalog : ui.catalog;
    if (ui.shop_window) {
        if (catalog) update_shop_window(ui, s.in, *catalog);
        return end(s);
    }
    if (ui.windows.shop) return end(s);
    // Tried only when nothing else is open. If try_open_shop declines, the press goes on to the
    // later stages.
    if (no_window_open(ui) && try_open_shop(ui, s.in)) return end(s);
    return Flow::Pass;
}
Flow stage_return_dialog(Step& s) {
    if (!s.ui.windows.return_dialog) return Flow::Pass;
    step_return_dialog(s.ui, s.in.pressed, s.in.repeat);
    return end(s);
}
Flow stage_item_use(Step& s) {
    // A discard under way holds the pad until the server answers it.
    if (s.context.catalog && s.ui.item_discard.state != DISCARD_IDLE) {
        step_item_discard(s.ui, *s.context.catalog, s.in.pressed, s.in.repeat);
        return end(s);
    }
    return s.ui.windows.item_use_pending ? end(s) : Flow::Pass;
}

// 13
Flow stage_shoulders(Step& s) {
    // Passes even when the palette reacted, because stage_shortcut_chords reads the same held and
    // pressed buttons further down.
    step_shortcut_palette(s.ui, s.in.held, s.in.pressed);
    return Flow::Pass;
}

// 14
Flow stage_idol_and_pond(Step& s) {
    FieldUi& ui = s.ui;
    if (claim_idol_reward(ui, s.in.pressed, s.in.repeat, s.context.catalog)) return end(s);
    if (ui.pond_window) {
        update_pond_window(ui, s.in, s.context.catalog ? s.context.catalog : ui.catalog);
        return end(s);
    }
    // step_fairy_message is called only if no pond window is open; the short circuit makes the
    // order of the two tests matter.
    if (ui.windows.pond || step_fairy_message(ui)) return end(s);
    return Flow::Pass;
}

// Mode 3 starts the fade, which step_menu_fade carries on from the next tick until the mode is 0.
void close_everything_and_fade(FieldUi& ui) {
    close_open_windows(ui);
    ui.menu_mode = 3;
}

// The trap disarm message after the server's answer.
void step_target_action(FieldUi& ui, const FrameInput& in) {
    // The dialog value is the state: 3 and 5 wait for an answer, 6 shows the message, and 7 counts
    // down to the close. A value without a case of its own goes straight to 7.
    switch (ui.dialog) {
        case 5:
            // Stays in state 5 until a result arrives for the very trap that was asked about; a
            // result for another trap does not move it on.
            if (!ui.disarm_result || ui.disarm_result != ui.disarm_trap) return;
            ui.disarm_result.reset();
            if (ui.trap_notices) {
                desktop::MessageLines lines;
                lines[0] = message_bytes("The trap has been succesfully disarmed.");
                desktop::open_message_window(ui.windows.menu_message, lines, player_name_pair(ui));
                ui.dialog = 6;
            } else {
                ui.dialog = 7;
                ui.dialog_countdown = 5;
            }
            return;
        case 6:
            if (run_message_window(ui, ui.windows.menu_message, in)) {
                ask_message_close(ui.windows.menu_message);
                ui.dialog = 7;
                ui.dialog_countdown = 5;
            }
            return;
        case 7:
            // The countdown starts on the step after it is set, so 5 gives 4, 3, 2, 1 and then 0,
            // and the windows close on the fifth step.
            if (ui.dialog_countdown > 0) --ui.dialog_countdown;
            if (ui.dialog_countdown == 0) close_everything_and_fade(ui);
            return;
        case 3: return;  // waiting for the server
        default:
            ui.dialog = 7;
            ui.dialog_countdown = 5;
            return;
    }
}

// 15
Flow stage_target_action(Step& s) {
    // -1 means no dialog. Any other value holds the input, also while only waiting for the server
    // or counting down.
    if (s.ui.dialog == -1) return Flow::Pass;
    step_target_action(s.ui, s.in);
    return end(s);
}

// 16
Flow stage_list_picker_and_pages(Step& s) {
    FieldUi& ui = s.ui;
    // A choice made in the menu waits in list_page until the fade has ended. The tick leaves the
    // windows open while it waits, and the choice is copied out before list_page is reset to 255.
    if (ui.list_page != 255 && menu_hidden(ui)) {
        const ListPicker choice = current_list_picker(ui);
        ui.list_page = 255;
        apply_menu_choice(ui, choice);
        return end(s);
    }
    if (ui.personal_page == PAGE_SHORTCUTS) {
        update_shortcut_editor(ui, s.in.held, s.in.pressed, s.in.repeat);
        return end(s);
    }
    if (ui.personal_page == WORD_LIST_PAGE) {
        // Only a menu that is shown or still rising reacts. Once the fade out has begun, a second
        // Cross does nothing, though the page still holds the input.
        if (s.pressed(PAD_CROSS) && (ui.menu_mode == 1 || ui.menu_mode == 2)) {
            push_ui_event(ui, SOUND_BACK);
            open_list_picker(ui, ListPicker{.kind = PICKER_CLOSE});
        }
        return end(s);
    }
    return Flow::Pass;
}

// 17
Flow stage_target_picker(Step& s) {
    // While an action is set, the input is held even if there is no catalog to step the target
    // picker with.
    if (!s.ui.action.is_set()) return Flow::Pass;
    if (s.context.catalog) step_target_select(s.ui, *s.context.catalog, s.in.pressed, s.in.repeat);
    return end(s);
}

// 18
Flow stage_gate_out_choice(Step& s) {
    if (s.ui.gate_out_choice == 0) return Flow::Pass;
    step_gate_out_choice(s.ui, s.in.pressed, s.in.repeat);
    return end(s);
}

// 19
Flow stage_gate_and_notices(Step& s) {
    FieldUi& ui = s.ui;
    const UiWindowStates& w = ui.windows;
    // Runs on each frame that gets this far, before the gate window, whether or not a button is
    // pressed.
    start_deferred_gate_warps(ui);
    if (update_gate_window(ui, s.in.pressed, s.in.repeat)) return end(s);
    if (w.party_call) {
        update_party_call(ui, s.in.pressed, s.in.repeat);
        return end(s);
    }
    if (update_trap_box(ui, s.in.pressed, s.in.repeat)) return end(s);
    if (ui.overlay != 255) {
        step_use_refusal(ui, s.in.pressed, s.in.repeat);
        // Tested again after step_use_refusal, which may have changed the overlay. Only 1 and 2
        // hold the input; with other values the notices below still get their turn.
        if (ui.overlay == 1 || ui.overlay == 2) return end(s);
    }
    // Notices share the menu message window, and they wait while a personal page is open.
    if (ui.personal_page != 255) return Flow::Pass;
    if (!show_next_notice(ui)) return Flow::Pass;
    if (run_message_window(ui, ui.windows.menu_message, s.in)) ask_message_close(ui.windows.menu_message);
    return end(s);
}

// 20
Flow stage_shortcut_chords(Step& s) {
    FieldUi& ui = s.ui;
    // The chord belongs to the hidden menu and needs a shoulder button held. Without one the stage
    // passes before it looks at the slots, so plain buttons keep their usual meaning.
    if (!menu_hidden(ui) || s.context.catalog == nullptr || (s.in.held & PAD_SHOULDERS) == 0) return Flow::Pass;
    const std::optional<std::uint8_t> slot = shortcut_chord(s.in.held, s.in.pressed);
    // An empty slot has type 0 and does not use up the press.
    if (!slot || ui.shortcut_palette.entries[*slot].type == 0) return Flow::Pass;
    use_shortcut_slot(ui, *s.context.catalog, *slot);
    // An action that aims at once goes at its first target with the menu staying hidden; a selectable one waits
    // for the target picker.
    const bool aimed = ui.list_page == 0 || ui.list_page == 1;
    // Bit 0 of shortcut_suspended blocks this quick path; the choice then stays in list_page and
    // is applied later by stage_list_picker_and_pages.
    if (aimed && (ui.shortcut_suspended & 1) == 0) {
        const ListPicker choice = current_list_picker(ui);
        ui.list_page = 255;
        apply_menu_choice(ui, choice);
        confirm_target_action(ui, *s.context.catalog);
        // Set last, after the choice and the confirm have run, so the menu is hidden whatever mode
        // they left behind.
        ui.menu_mode = 0;
        if (ui.action.is_set() && ui.dialog == -1) close_personal_menu(ui, true);  // no target took it
    }
    // If the shortcut left something unfinished, the frame's input is taken as usual. Otherwise
    // the action is complete, and the result reports a closed menu.
    const bool waiting = ui.list_page != 255 || ui.overlay != 255 || ui.dialog != -1 || ui.action.is_set() ||
                         ui.windows.action_busy;
    if (waiting) return end(s);
    s.result = menu_closed(s.result.pointer);
    return Flow::End;
}

// 21: the item page's Square tools take the input while they are open.
Flow stage_inventory_tools(Step& s) {
    if (!s.context.catalog) return Flow::Pass;
    return update_inventory_tools(s.ui, *s.context.catalog, s.in.pressed, s.in.repeat) ? end(s) : Flow::Pass;
}

// Sets mode 1 only; the alpha starts to rise at the next tick. In the field, a busy target window
// refuses the menu without a sound.
void open_menu(Step& s) {
    FieldUi& ui = s.ui;
    if (!s.pressed(PAD_TRIANGLE)) return;
    if (ui.in_field == 1 && ui.target_window_busy) return;
    push_ui_event(ui, SOUND_WINDOW_OPEN);
    ui.menu_mode = 1;
    ui.windows.menu_refresh = 3;
    ui.menu_opening = 0;
    close_open_windows(ui);
}

// Resetting list_page and overlay to 255 drops what was pending, so menu_may_close_windows can let
// the windows go when the fade ends.
void fade_menu_out(FieldUi& ui) {
    ui.menu_mode = 3;
    ui.windows.menu_refresh = 1;
    ui.list_page = 255;
    ui.overlay = 255;
}

// Goes back to the menu pages without fading: personal_page 255 makes shown_menu use
// root_and_submenu_pages again. The cursors, scroll and focus are reset so that the next page does
// not open on a stale row.
void close_list_page(FieldUi& ui) {
    push_ui_event(ui, SOUND_BACK);
    ui.personal_page = 255;
    ui.status_page.reset();
    ui.list_tab = 0;
    ui.list_cursor = ListCursor{};
    ui.windows.status_scroll = 0;
    ui.equipment_page = EquipmentPageState{};
    ui.windows.equipment_focus = EQUIPMENT_FOCUS_WORN;
    ui.windows.equipment_from_list = 0;
}

void confirm_back(FieldUi& ui) { leave_list_page(ui); }

void choose_confirm(FieldUi& ui) {
    SocialList& list = ui.windows.social_list;
    // A copy, because the list that holds the request may be replaced before the function is done.
    const UiRequest held = list.request;
    // Checked again at the moment of choosing, since the address may have stopped being removable
    // while the prompt was open.
    if (held.kind == 21 && !can_remove_address(ui, held.player)) {
        confirm_back(ui);
        push_ui_event(ui, SOUND_REFUSED);
        return;
    }
    push_ui_event(ui, SOUND_DECIDE);
    const bool yes = ui.social_cursor == 0;
    // For kind 12, "no" is an answer too and is sent with value 0, while "yes" sends 1. For the
    // other kinds "no" sends nothing and only steps back.
    if (held.kind != 12 && !yes) {
        confirm_back(ui);
        return;
    }
    UiRequest request = held;
    if (held.kind == 12) request.value = yes ? 1 : 0;
    set_ui_request(ui, UiRequestSetter::ConfirmYes, request);
    // A prompt that was opened from a member's actions returns to that member in the address book.
    // Other prompts close the list and put the cursor back on the first row.
    if (list.from_member_actions) {
        show_address_in_book(ui, list.member);
        return;
    }
    list = SocialList{};
    ui.social_cursor = 0;
}

// Cross goes back one level. Leaving the card editor throws the edit away by copying card_text
// over it; member actions return to the address book, a prompt goes through leave_list_page, and
// other lists close.
void back_out_of_list(FieldUi& ui) {
    push_ui_event(ui, SOUND_BACK);
    SocialList& list = ui.windows.social_list;
    switch (list.kind) {
        case SocialListKind::EditCard: ui.card_edit = ui.card_text; break;
        case SocialListKind::MemberActions: show_address_in_book(ui, list.member); return;
        case SocialListKind::Confirm: confirm_back(ui); return;
        default: break;
    }
    list = SocialList{};
    ui.social_cursor = 0;
}

void party_entry(FieldUi& ui) {
    // The rows are built anew for the current state, so the cursor is checked against them before
    // use; one past the end does nothing.
    const std::vector<std::uint8_t> entries = menu_entries(ui, MENU_PARTY);
    const std::uint64_t cursor = ui.menu_cursors[MENU_PARTY];
    if (cursor >= entries.size()) return;
    UiRequest request;
    switch (entries[cursor]) {
        case ENTRY_LOOT_SETTINGS:
            push_ui_event(ui, SOUND_DECIDE);
            open_social_list(ui, SocialList{.kind = SocialListKind::LootSettings});
            // Starts on the rule now in force, or on row 2 when there is no party.
            ui.social_cursor = ui.social.party ? ui.social.loot_rule : 2;
            return;
        case ENTRY_REMOVE:
            push_ui_event(ui, SOUND_DECIDE);
            open_social_list(ui, SocialList{.kind = SocialListKind::PartyRemoval});
            return;
        case ENTRY_DISBAND:
            // Refused before a prompt opens, so no request is made. The line's 180 frames are
            // counted down by tick_field_ui.
            if (ui.statue_treasure_pending) {
                ui.notice_line = TimedNotice{.text = "Claim the Hald Statue treasure before disbanding.", .frames = 180};
                push_ui_event(ui, SOUND_REFUSED);
                return;
            }
            push_ui_event(ui, SOUND_DECIDE);
            // Nothing is sent yet: the request waits inside the prompt until choose_confirm gets a
            // "yes".
            request.kind = 17;
            open_confirm_prompt(ui, request, "Disband the party?");
            return;
        case ENTRY_LEAVE:
            push_ui_event(ui, SOUND_DECIDE);
            request.kind = 18;
            open_confirm_prompt(ui, request, "Leave the party?");
            return;
        default: return;
    }
}

void card_entry(FieldUi& ui) {
    const std::uint64_t row = ui.menu_cursors[MENU_CARD];
    if (row > 2) return;
    push_ui_event(ui, SOUND_DECIDE);
    if (row == 0) open_social_list(ui, SocialList{.kind = SocialListKind::SendCard});
    if (row == 1) {
        // The editor works on a copy, so that card_text still holds the old text if the player
        // backs out.
        ui.card_edit = ui.card_text;
        ui.chat.caret_blink = 60;
        open_social_list(ui, SocialList{.kind = SocialListKind::EditCard});
    }
    if (row == 2) open_social_list(ui, SocialList{.kind = SocialListKind::CardRequests});
}

void root_and_submenu_pages(Step& s) {
    FieldUi& ui = s.ui;
    const SocialList& list = ui.windows.social_list;
    // Must come before the sideways check below, which would otherwise swallow Left and Right and
    // leave the address pages unreachable.
    if (list.kind == SocialListKind::MemberAddresses && s.repeating(PAD_LEFT | PAD_RIGHT)) {
        page_address_list(ui, s.repeating(PAD_RIGHT));
        return;
    }
    // Sideways buttons do nothing on these pages, and a frame that carries one ignores its other
    // buttons as well.
    if (s.repeating(PAD_SIDEWAYS)) return;
    if (s.repeating(PAD_UP | PAD_DOWN)) {
        move_menu_cursor(ui, s.repeating(PAD_DOWN));
        return;
    }
    const std::uint16_t page = ui.windows.menu_page;
    // An open list lies over the menu page, so it gets Circle and Cross first. The page beneath
    // must not react to the same press.
    if (list.is_open()) {
        if (s.pressed(PAD_CIRCLE)) {
            if (list.kind == SocialListKind::Confirm) choose_confirm(ui);
            else choose_social_row(ui);
        } else if (s.pressed(PAD_CROSS)) {
            back_out_of_list(ui);
        }
        return;
    }
    if (s.pressed(PAD_CIRCLE)) {
        if (page == MENU_ROOT || page == MENU_SOCIAL) decide_menu_row(ui);
        else if (page == MENU_CARD) card_entry(ui);
        else if (page == MENU_PARTY) party_entry(ui);
        return;
    }
    if (s.pressed(PAD_CROSS)) {
        if (page == MENU_ROOT) {
            fade_menu_out(ui);
        } else if (page == MENU_CARD || page == MENU_MEMBER_ADDRESS || page == MENU_PARTY) {
            close_open_windows(ui);
            // Written after close_open_windows so that the Social page stands whatever that call
            // leaves in menu_page.
            ui.windows.menu_page = MENU_SOCIAL;
        } else {
            close_open_windows(ui);
        }
    }
}

// The equipment detail view of pages 3, 5, 6 and 7: Triangle opens it over a piece, and while it is open it
// takes the page's input (Triangle or Cross closes it).
bool equipment_detail_input(Step& s) {
    FieldUi& ui = s.ui;
    const std::uint8_t page = ui.personal_page;
    if (page != PAGE_ITEMS && page != PAGE_DISCARD && page != 6 && page != PAGE_EQUIPMENT) return false;
    EquipmentPageState& detail = ui.equipment_page;
    const data::Catalog* catalog = s.context.catalog ? s.context.catalog : ui.catalog;
    // While open, the view returns true for whatever is pressed, so Cross closes the view and not
    // the page behind it.
    if (detail.detail_open) {
        if (s.pressed(PAD_TRIANGLE | PAD_CROSS)) {
            detail.detail_open = false;
            push_ui_event(ui, SOUND_BACK);
        } else if (catalog) {
            move_equipment_cursor(ui, *catalog, s.in.repeat);
        }
        return true;
    }
    // Needs the fully shown menu, mode 2. During the rise Triangle is left to shown_menu, which
    // turns the fade around on pages other than 2 to 5.
    if (ui.menu_mode != 2 || !s.pressed(PAD_TRIANGLE)) return false;
    // On page 6 only column 0 of the status cursor counts as a piece, and on the equipment page
    // the focus must not be on the grid. An empty row does not open the view either.
    const bool status_piece = page != 6 || ui.status_cursor.column == 0;
    const bool page_piece = page != PAGE_EQUIPMENT || ui.windows.equipment_focus != EQUIPMENT_FOCUS_GRID;
    if (!status_piece || !page_piece || selected_item_row(ui) == nullptr) return false;
    detail.detail_open = true;
    ui.windows.equipment_detail_cursor = {0, 0};
    ui.show_equipped = 0;
    ui.compare_cursor_trail = CursorTrail{};
    push_ui_event(ui, SOUND_WINDOW_OPEN);
    return true;
}

void shown_menu(Step& s) {
    FieldUi& ui = s.ui;
    const std::uint8_t page = ui.personal_page;
    const bool item_page = page >= 2 && page <= 5;
    if (equipment_detail_input(s)) return;
    if (ui.menu_mode == 1 && !item_page && s.pressed(PAD_TRIANGLE)) {
        ui.menu_mode = 3;
        return;
    }
    if (item_page) {
        if (s.pressed(PAD_CROSS)) {
            // Cross has two ways back: from the shortcut editor's list it returns to the Shortcuts
            // page, otherwise it closes the page or, if shortcut_label is set, opens picker kind
            // 2.
            if (ui.shortcut_editor && ui.shortcut_editor->step == SHORTCUT_STEP_LIST) {
                // Back from the editor's list: the Shortcuts page again, on the skill or item choice.
                ui.shortcut_editor->step = 2;
                ui.shortcut_palette.editor_open = false;
                open_list_picker(ui, ListPicker{.kind = PICKER_OPEN_PAGE, .list = PAGE_SHORTCUTS});
            } else {
                open_list_picker(ui,
                                 ListPicker{.kind = static_cast<std::uint8_t>(ui.shortcut_label ? 2 : PICKER_CLOSE)});
            }
        } else if (!s.pressed(PAD_CIRCLE)) {
            // The cursor does not move on a frame with Circle, so the row that is used is the one
            // the player saw selected.
            step_grid_cursor(ui, s.in.repeat);
        }
        // Circle on the Discard page acts through the item windows' own use.
        if (s.pressed(PAD_CIRCLE) && ui.dialog == -1 && s.context.catalog != nullptr && page != 5) {
            use_list_row(ui, *s.context.catalog, page);
        }
        return;
    }
    if (page == 6 || page == 7) {
        if (s.pressed(PAD_CROSS)) {
            close_list_page(ui);
            return;
        }
        // If both shoulders are pressed in one frame, R1 wins.
        if (page == 6 && s.pressed(PAD_L1 | PAD_R1)) cycle_status_member(ui, s.pressed(PAD_R1));
        if (page == 6) move_status_cursor(ui, s.in.repeat);
        if (page == PAGE_EQUIPMENT) update_equipment_page(ui, s.in.pressed, s.in.repeat);
        return;
    }
    if (page == 255) root_and_submenu_pages(s);
}

// 22
Flow stage_personal_menu(Step& s) {
    // Mode 3 has no case of its own, so a menu that is fading out takes no input. The stage passes
    // in all modes, and update_field_ui turns a non-zero mode into taken input.
    switch (s.ui.menu_mode) {
        case 0: open_menu(s); break;
        case 1:
        case 2: shown_menu(s); break;
        default: break;
    }
    return Flow::Pass;
}

// 23: the word list's bookkeeping comes with the word list page.
Flow stage_word_list(Step&) { return Flow::Pass; }

using StageFn = Flow (*)(Step&);
struct StageEntry {
    DriverStage stage;
    StageFn run;
};

// The order is behaviour: moving an entry changes which window wins when two could use the same
// press. Running a stage can also have side effects, such as a fade or a deferred warp, which an
// earlier End skips for that frame.
constexpr std::array<StageEntry, DRIVER_STAGE_COUNT> STAGES{{
    {DriverStage::PointerGate, stage_pointer_gate},
    {DriverStage::ChatLineFade, stage_chat_line_fade},
    {DriverStage::Announcement, stage_announcement},
    {DriverStage::NotificationLog, stage_notification_log},
    {DriverStage::ChatLog, stage_chat_log},
    {DriverStage::PlayerTrade, stage_player_trade},
    {DriverStage::ChatInputLine, stage_chat_input_line},
    {DriverStage::InteractionMenu, stage_interaction_menu},
    {DriverStage::DepartureAndTalk, stage_departure_and_talk},
    {DriverStage::ShopWindow, stage_shop},
    {DriverStage::ReturnToFieldDialog, stage_return_dialog},
    {DriverStage::PendingItemUse, stage_item_use},
    {DriverStage::ShoulderState, stage_shoulders},
    {DriverStage::IdolAndPond, stage_idol_and_pond},
    {DriverStage::AnnouncementSequenceAndTargetAction, stage_target_action},
    {DriverStage::ListPickerAndPages, stage_list_picker_and_pages},
    {DriverStage::TargetPicker, stage_target_picker},
    {DriverStage::GateOutChoice, stage_gate_out_choice},
    {DriverStage::GateAndNotices, stage_gate_and_notices},
    {DriverStage::ShortcutChords, stage_shortcut_chords},
    {DriverStage::InventoryTools, stage_inventory_tools},
    {DriverStage::PersonalMenu, stage_personal_menu},
    {DriverStage::WordListBookkeeping, stage_word_list},
}};

// Built from STAGES at compile time, so the published order cannot drift from the one that runs.
constexpr std::array<DriverStage, DRIVER_STAGE_COUNT> STAGE_ORDER = [] {
    std::array<DriverStage, DRIVER_STAGE_COUNT> order{};
    for (std::size_t i = 0; i < STAGES.size(); ++i) order[i] = STAGES[i].stage;
    return order;
}();

}  // namespace

std::span<const DriverStage> driver_stages() { return STAGE_ORDER; }

UiStepResult update_field_ui(FieldUi& ui, const FrameInput& input, const UiStepContext& context,
                             DriverStage* ended_at) {
    // Read before the tick, because the tick is where a fade out ends and the mode goes from 3 to
    // 0. Comparing both sides finds the one frame on which the menu closed.
    const bool menu_was_shown = ui.menu_mode != 0;
    tick_field_ui(ui);
    // Comes before the stages so that they decide on this frame's availability.
    if (context.catalog != nullptr) refresh_action_availability(ui, *context.catalog, context.evaluator);
    const bool closed_now = menu_was_shown && ui.menu_mode == 0;
    Step s{ui, input, context, {}};
    for (const StageEntry& entry : STAGES) {
        if (entry.run(s) == Flow::End) {
            if (ended_at) *ended_at = entry.stage;
            return s.result;
        }
    }
    if (ended_at) *ended_at = DriverStage::WordListBookkeeping;
    // Asked again after the stages, since one of them may have opened the menu or a window in the
    // same frame; then the close is not reported.
    if (closed_now && ui.menu_mode == 0 && !any_window_open(ui)) return menu_closed(s.result.pointer);
    // A shown or fading menu, or a closed pointer gate, keeps the input from the game even though
    // no stage claimed it.
    if (ui.menu_mode != 0 || !s.result.pointer.allowed) return taken(s.result.pointer);
    return {.pointer = s.result.pointer};
}

PointerGate pointer_gate(const FieldUi& ui, std::int32_t x, std::int32_t y) {
    const UiWindowStates& w = ui.windows;
    const SocialListKind list = w.social_list.kind;
    // One open request, prompt, dialog or pending action is enough to block the pointer. Of the
    // list_page values, 0 and 1 block it, while 255 and those above 1 do not.
    const bool allowed = ui.request.kind == UI_REQUEST_EMPTY && !w.departure_waiting && !ui.gate_busy.any() &&
                         ui.gate_out_choice == 0 && !w.party_call && !w.item_use_pending && !w.return_dialog &&
                         ui.dialog == -1 && !ui.action.is_set() && ui.overlay == 255 &&
                         (ui.list_page == 255 || ui.list_page > 1) && list != SocialListKind::EditCard &&
                         list != SocialListKind::Confirm && message_at_rest(w.menu_message) &&
                         !(ui.in_field == 1 && ui.target_window_busy);
    // A blocked gate is returned with default values, so the real coordinates do not leak out with
    // it.
    if (!allowed) return {};
    return {.x = x, .y = y, .allowed = true};
}

void move_menu_cursor(FieldUi& ui, bool down) {
    const SocialList& list = ui.windows.social_list;
    if (!list.is_open()) {
        const std::uint16_t page = ui.windows.menu_page;
        const std::uint64_t rows = menu_entries(ui, page).size();
        if (rows == 0) return;
        std::uint64_t& cursor = ui.menu_cursors[page];
        // The list may have shrunk since the cursor was set, so it is clamped before it moves.
        // With 4 rows, up from row 0 gives (0 + 3) % 4 = 3, and down from row 3 gives 0. Adding
        // rows first keeps the unsigned value from wrapping.
        const std::uint64_t at = std::min(cursor, rows - 1);
        cursor = down ? (at + 1) % rows : (at + rows - 1) % rows;
        push_ui_event(ui, SOUND_CURSOR);
        return;
    }
    const std::uint64_t rows = social_list_rows(ui).size();
    if (rows == 0) return;
    std::uint64_t& cursor = ui.social_cursor;
    std::uint64_t first = 0;
    std::uint64_t count = rows;
    // The address list wraps inside its page, not over the whole list. If a page had 10 rows and
    // there were 23 addresses, cursor 22 would give first 20 and count 3, and down would lead to
    // (2 + 1) % 3 = 0, which is row 20.
    if (list.kind == SocialListKind::MemberAddresses) {
        cursor = std::min(cursor, rows - 1);
        first = cursor / ADDRESS_PAGE_ROWS * ADDRESS_PAGE_ROWS;
        count = std::min<std::uint64_t>(ADDRESS_PAGE_ROWS, rows - first);
    }
    const std::uint64_t at = std::min(cursor, rows - 1) - first;
    cursor = first + (down ? (at + 1) % count : (at + count - 1) % count);
    push_ui_event(ui, SOUND_CURSOR);
}

void page_address_list(FieldUi& ui, bool forward) {
    const std::uint64_t count = ui.member_addresses.size();
    if (count <= ADDRESS_PAGE_ROWS) return;
    const std::uint64_t pages = (count + ADDRESS_PAGE_ROWS - 1) / ADDRESS_PAGE_ROWS;
    const std::uint64_t cursor = ui.social_cursor;
    const std::uint64_t page = cursor / ADDRESS_PAGE_ROWS;
    const std::uint64_t next = forward ? (page + 1) % pages : (page + pages - 1) % pages;
    // Keeps the same row on the new page, or takes the last address if that page is shorter. With
    // 10 rows a page and 23 addresses, forward from 15 aims at 20 + 5 = 25 and lands on 22.
    ui.social_cursor = std::min(next * ADDRESS_PAGE_ROWS + cursor % ADDRESS_PAGE_ROWS, count - 1);
    ui.social_cursor_trail = CursorTrail{};
    push_ui_event(ui, SOUND_CURSOR);
}

// Text and request are stored in the list itself, so the prompt does not depend on the caller's
// objects afterwards.
void open_confirm_prompt(FieldUi& ui, const UiRequest& request, std::string_view text) {
    open_social_list(ui, SocialList{.kind = SocialListKind::Confirm, .message = std::string(text), .request = request});
}

std::optional<std::uint8_t> shortcut_chord(std::uint32_t held, std::uint32_t pressed) {
    const std::optional<std::uint8_t> slot = shortcut_slot_chord(held, pressed);
    // The cancel chord is reported as no slot, so callers can use the value as an index into the
    // palette entries.
    return slot == SHORTCUT_CANCEL_CHORD ? std::nullopt : slot;
}

bool step_list_cursor(std::uint64_t& cursor, std::uint64_t& top, bool& pointer_highlight, std::uint64_t rows,
                      std::uint32_t repeat) {
    // At least 1, because an empty list would otherwise divide by zero; its cursor then becomes 0
    // on Up or Down.
    const std::uint64_t n = std::max<std::uint64_t>(rows, 1);
    const std::uint64_t before_cursor = cursor;
    const std::uint64_t before_top = top;
    if ((repeat & PAD_UP) != 0) cursor = (cursor + n - 1) % n;
    else if ((repeat & PAD_DOWN) != 0) cursor = (cursor + 1) % n;
    // Keeps the cursor within the eight visible rows. With 20 rows, up from 0 wraps to 19 and top
    // becomes 12; down from there returns both to 0.
    if (cursor < top) top = cursor;
    else if (cursor >= top + 8) top = cursor - 7;
    bool cleared = false;
    if ((repeat & PAD_SIDEWAYS) != 0 && pointer_highlight) {
        pointer_highlight = false;
        cleared = true;
    }
    // Clearing the pointer highlight counts as a change too, even if neither cursor nor top moved.
    return cursor != before_cursor || top != before_top || cleared;
}

}  // namespace ostwend::fieldui
