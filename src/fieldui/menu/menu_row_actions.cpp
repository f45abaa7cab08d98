/*
 * Turns a decision on a menu row into a change of FieldUi: another menu page, a list picker, a
 * social list, a personal page or the way out. decide_menu_row finds the row's code from the
 * page's entries and cursor and acts on it. In a field, code 24 first raises a message window, and
 * step_gate_out_choice then handles input until the player leaves or backs out; outside a field it
 * leaves at once. Leaving by either route goes through leave_by_gate_out, which sets the request
 * and closes the menu.
 */
#include "fieldui/menu/menu_row_actions.hpp"

#include "desktop/message.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/list_pickers.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/menu/menu_labels.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/social/member_addresses.hpp"
#include "fieldui/state/field_ui.hpp"

namespace ostwend::fieldui {

namespace {


// An unset step counts as not resting, so codes 3 and 7 are refused only when a step is present
// and is 0.
bool target_window_resting(const FieldUi& ui) { return ui.target_window_step && *ui.target_window_step == 0; }

bool in_battle(const FieldUi& ui) { return ui.windows.engaged_count != 0; }

void reset_help_scroll(FieldUi& ui) { ui.list_message.reveal_timer = 0; }

// Drops the inspected member along with the tab, cursor and scroll, so the page starts at the top
// on the player's own data.
void open_page(FieldUi& ui, std::uint8_t page) {
    ui.status_page.reset();
    ui.windows.viewing_member = false;
    ui.windows.viewed_member.reset();
    ui.personal_page = page;
    ui.list_tab = 0;
    ui.list_cursor = ListCursor{};
    ui.list_cursor_trail = CursorTrail{};
    ui.windows.status_scroll = 0;
    ui.windows.menu_message = desktop::MessageWindow{};
}

void gate_out(FieldUi& ui) {
    if (ui.in_field != 1) {
        leave_by_gate_out(ui);
        return;
    }
    if (ui.social.role == PARTY_ROLE_MEMBER || in_closed_dungeon(ui)) return;
    // Selection 1 is the answer that stays. It is preselected, so a circle press straight after
    // opening closes the choice without leaving.
    ui.gate_out_choice = 1;
    ui.gate_out_selection = 1;
    ui.windows.menu_message = desktop::MessageWindow{};
    desktop::MessageLines lines;
    lines[0] = message_bytes("Return to Town.");
    desktop::open_message_window(ui.windows.menu_message, lines,
                                 player_name_pair(ui));
}

}  // namespace

void leave_by_gate_out(FieldUi& ui) {
    UiRequest request;
    request.kind = 24;
    set_ui_request(ui, UiRequestSetter::Window, request);
    ui.list_page = 255;
    ui.overlay = 255;
    ui.menu_mode = 3;
    ui.windows.menu_refresh = 1;
    ui.menu_slide = -24;
}

void decide_menu_row(FieldUi& ui) {
    const std::uint16_t page = ui.windows.menu_page;
    const std::vector<std::uint8_t> rows = menu_entries(ui, page);
    const std::uint64_t cursor = ui.menu_cursors[page];
    if (cursor >= rows.size()) return;
    const std::uint8_t code = rows[cursor];
    if (code < 1 || code > 24) {
        reset_help_scroll(ui);
        return;
    }
    // A refused row plays its sound and returns before the help scroll is reset.
    const bool refused = ((code == 3 || code == 7) && target_window_resting(ui)) ||
                         ((code == 12 || code == 14) && in_battle(ui));
    if (refused) {
        push_ui_event(ui, SOUND_REFUSED);
        return;
    }
    // Codes 8 and 9 push the decide sound in their own cases, 9 after its field check; 24 makes no
    // decide sound here.
    if ((code >= 1 && code <= 7) || (code >= 10 && code <= 12) || code == 14) push_ui_event(ui, SOUND_DECIDE);
    switch (code) {
        case 1: ui.windows.menu_page = MENU_SOCIAL; break;
        case 2:
        case 3:
        case 4:
        case 5: open_list_picker(ui, ListPicker{.kind = PICKER_OPEN_PAGE, .list = code}); break;
        case 8:
            ui.shortcut_label.reset();
            ui.shortcut_suspended = 0;
            push_ui_event(ui, SOUND_DECIDE);
            open_list_picker(ui, ListPicker{.kind = PICKER_OPEN_PAGE, .list = code});
            break;
        case 9:
            if (ui.in_field != 1 || !ui.area_words_known) break;
            push_ui_event(ui, SOUND_DECIDE);
            open_list_picker(ui, ListPicker{.kind = PICKER_OPEN_PAGE, .list = code});
            break;
        case 6:
        case 7: open_page(ui, code); break;
        case 10: ui.windows.menu_page = MENU_CARD; break;
        case 11:
            ui.windows.menu_page = MENU_MEMBER_ADDRESS;
            open_social_list(ui, SocialList{.kind = SocialListKind::MemberAddresses});
            break;
        case 12: ui.windows.menu_page = MENU_PARTY; break;
        case 14: open_social_list(ui, SocialList{.kind = SocialListKind::PartyRequests}); break;
        case 24: gate_out(ui); break;
        default: break;
    }
    reset_help_scroll(ui);
}

void step_gate_out_choice(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat) {
    // A direction wins over a button in the same step. With two answers, up and down both flip
    // between 0 and 1, and both together still flip once.
    if ((repeat & (PAD_UP | PAD_DOWN)) != 0) {
        ui.gate_out_selection ^= 1;
        push_ui_event(ui, SOUND_CURSOR);
        return;
    }
    const bool circle = (pressed & PAD_CIRCLE) != 0;
    if (!circle && (pressed & PAD_CROSS) == 0) return;
    // Circle leaves at selection 0; circle at 1 and cross just close the window.
    const bool leave = circle && ui.gate_out_selection == 0;
    ui.gate_out_choice = 0;
    ui.windows.menu_message = desktop::MessageWindow{};
    push_ui_event(ui, circle ? SOUND_DECIDE : SOUND_BACK);
    if (leave) leave_by_gate_out(ui);
}

}  // namespace ostwend::fieldui
