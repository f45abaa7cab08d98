/*
 * Carries menu choices and item-list movement through the shared FieldUi state. open_list_picker
 * parks a choice and sets menu mode 3; apply_menu_choice later turns it into an action, a page or
 * a menu cursor, and normally ends in mode 1. The use refusal runs beside this as a small state
 * machine on ui.overlay, and can lead into the picker itself. List movement works on ui.list_tab
 * and ui.list_cursor, which are saved per item page so that a page reopens where it was left. The
 * last functions step back from social confirmations and test invitations.
 */
#include "fieldui/menu/list_pickers.hpp"

#include "fieldui/menu/shortcuts.hpp"
#include "data/core/invariant.hpp"
#include "desktop/message.hpp"
#include "fieldui/core/input_driver.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/social/member_addresses.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>
#include <array>

namespace ostwend::fieldui {

namespace {

// The index is the refusal reason, so the order is fixed by the callers' numbers; a new text goes
// at the end.
constexpr std::array<std::string_view, 8> REFUSAL_TEXTS{
    "Can't use this skill in town.",          "Not enough SP!",
    "This item can't be used in town.",       "Target not found!",
    "You can only use this item in dungeons.", "You cannot use this item here.",
    "You cannot use this during battle.",     "Claim the Hald Statue treasure first."};

bool item_page(std::uint8_t page) { return page >= 2 && page <= 5; }

// Pages 2..5 use slots 0..3. The page test must come first, because a page below 2 would wrap the
// subtraction to a huge index.
void save_item_page(FieldUi& ui) {
    if (!item_page(ui.personal_page)) return;
    const std::size_t i = ui.personal_page - 2u;
    ui.saved_list_tabs[i] = ui.list_tab;
    ui.saved_list_cursors[i] = ui.list_cursor;
}

void reset_trail(CursorTrail& trail, std::int32_t last_row) {
    trail = CursorTrail{};
    trail.last_row = last_row;
}




// The menu closes behind a shortcut: every window shut, the HUD fading back in.
void close_behind_shortcut(FieldUi& ui) {
    close_open_windows(ui);
    ui.list_page = 255;
    ui.overlay = 255;
    ui.menu_mode = 3;
    ui.hud_fade = 1;
    ui.hud_alpha = -24;
}

// Divisor for the tab wrap in step_grid_cursor, so no page may return 0.
std::uint64_t tab_count(std::uint8_t page) {
    switch (page) {
        case 2: return 5;
        case 4: return 3;
        default: return 4;
    }
}

// Counts the rows of the current page and tab. An empty list or an absent inventory still counts
// as 1, because callers divide by the result and subtract one from it.
std::uint64_t page_rows(const FieldUi& ui) {
    const std::size_t rows =
        ui.inventory ? collect_list_rows(&*ui.inventory, ui.inventory_preferences, ui.personal_page, ui.list_tab,
                                         ui.class_index)
                           .size()
                     : 0;
    return std::max<std::uint64_t>(rows, 1);
}

// The scroll top keeps the last screen full, the cursor moving with it and staying on the rows.
void clamp_list_cursor(FieldUi& ui) {
    const std::uint64_t n = page_rows(ui);
    ListCursor& c = ui.list_cursor;
    const std::uint64_t old_top = c.top;
    // With top 10, index 12 and 14 rows left, top becomes 6 and moved is 4, so index becomes 8 and
    // the cursor stays two rows below the top. With 8 rows or fewer the top is 0.
    c.top = std::min(old_top, n > 8 ? n - 8 : 0);
    const std::uint64_t moved = old_top - c.top;
    c.index = std::min(c.index > moved ? c.index - moved : 0, n - 1);
}

// Scrolls just far enough to bring the cursor into the eight visible rows: top 0 and index 9 give
// top 2.
void follow_cursor(ListCursor& c) {
    if (c.index < c.top) c.top = c.index;
    if (c.index >= c.top + 8) c.top = c.index - 7;
}

// Bytes 0..7 the action's value, 8 its id, 9..10 the shortcut value, 11 the shortcut item.
ActionSelection action_from_context(const std::array<std::uint8_t, 16>& b, std::uint8_t kind) {
    ActionSelection a;
    // The value is stored low byte first, so the loop runs from byte 7 down: bytes 0x34, 0x12 and
    // six zeros give 0x1234.
    for (int i = 7; i >= 0; --i) a.value = (a.value << 8) | b[static_cast<std::size_t>(i)];
    a.kind = kind;
    a.id = b[8];
    a.shortcut_value = static_cast<std::uint16_t>(b[9] | (b[10] << 8));
    a.shortcut_item = b[11];
    return a;
}

}  // namespace

std::string_view use_refusal_text(std::uint8_t reason) {
    if (reason >= REFUSAL_TEXTS.size()) data::invariant_failure("validated Lathrim use refusal reason");
    return REFUSAL_TEXTS[reason];
}

void show_use_refusal(FieldUi& ui, std::uint8_t reason, std::uint8_t value) {
    // A shortcut gets the sound only. This path returns without touching overlay or overlay_arg,
    // so no message waits for confirmation.
    if (ui.shortcut_label) {
        push_ui_event(ui, SOUND_REFUSED);
        close_open_windows(ui);
        ui.menu_mode = 0;
        ui.hud_fade = 1;
        hide_message_at_once(ui.list_message);
        hide_message_at_once(ui.windows.menu_message);
        return;
    }
    hide_message_at_once(ui.list_message);
    desktop::MessageLines lines;
    lines[0] = message_bytes(use_refusal_text(reason));
    desktop::open_confirm_window(ui.windows.menu_message, lines, player_name_pair(ui));
    // Overlay 1 makes step_use_refusal wait for the confirmation; overlay_arg keeps the value
    // whose bit 0 is tested there.
    ui.overlay = 1;
    ui.overlay_arg = value;
}

// ui.overlay is the state: 0 a refusal waiting for menu mode 0, 1 the message on screen, 2 a short
// delay, anything else idle. The meaning of overlay_arg changes with it: the reason in 0, the
// caller's value in 1, a step counter in 2.
void step_use_refusal(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat) {
    switch (ui.overlay) {
        case 0:
            // The argument is read as the reason before the call overwrites it with 0, so this
            // message ends in the delay and not in the picker.
            if (ui.menu_mode == 0) show_use_refusal(ui, ui.overlay_arg, 0);
            return;
        case 1: {
            std::vector<desktop::UiSound> sounds;
            const std::uint32_t done = desktop::message_window_input(ui.windows.menu_message, pressed, repeat, 0x20, sounds);
            for (const desktop::UiSound& s : sounds) push_ui_event(ui, s.number);
            if (done == 0) return;
            ask_message_close(ui.windows.menu_message);
            if ((ui.overlay_arg & 1) == 0) {
                ui.overlay = 2;
                // The delay counts up from this field, so a leftover value would shorten it.
                ui.overlay_arg = 0;
                return;
            }
            ui.overlay = 255;
            // Kind 5 reads neither the context nor the list kind in apply_menu_choice, so only the
            // page's tab and cursor are stored here, not a whole picker.
            save_item_page(ui);
            ui.list_page = PICKER_AFTER_REFUSAL;
            ui.menu_mode = 3;
            reset_trail(ui.menu_cursor_trail, -1);
            return;
        }
        case 2:
            // Seven steps raise the counter from 0 to 7 and the eighth leaves the state.
            if (ui.overlay_arg < 7) {
                ++ui.overlay_arg;
                return;
            }
            if (ui.shortcut_label) {
                close_behind_shortcut(ui);
                return;
            }
            ui.overlay = 255;
            ui.menu_mode = 1;
            return;
        default: return;
    }
}

void open_list_picker(FieldUi& ui, const ListPicker& picker) {
    // Saved while personal_page still names the page being left; apply_menu_choice may replace it.
    save_item_page(ui);
    ui.list_picker_context = picker.context;
    ui.list_page = picker.kind;
    ui.list_picker_list = picker.list;
    ui.menu_mode = 3;
    reset_trail(ui.menu_cursor_trail, -1);
}

ListPicker current_list_picker(const FieldUi& ui) {
    return {.context = ui.list_picker_context, .kind = ui.list_page, .list = ui.list_picker_list};
}

// Every kind ends in the shared tail, mode 1 with a fresh trail, except a refusal under a
// shortcut, which returns early because close_behind_shortcut has already set mode 3.
void apply_menu_choice(FieldUi& ui, const ListPicker& choice) {
    switch (choice.kind) {
        case PICKER_CLOSE: close_open_windows(ui); break;
        case 0:
        case 1:
        case 4: ui.action = action_from_context(choice.context, choice.kind); break;
        case PICKER_AFTER_REFUSAL:
            if (ui.shortcut_label) {
                close_behind_shortcut(ui);
                return;
            }
            ui.action = ActionSelection{};
            break;
        case 6:
            ui.menu_cursors[ui.windows.menu_page] = choice.list;
            reset_trail(ui.menu_cursor_trail, CURSOR_NO_ROW);
            break;
        default: {
            // Set before the cursor is restored, because clamp_list_cursor counts rows from
            // personal_page and list_tab.
            ui.personal_page = choice.list;
            if (choice.list == PAGE_SHORTCUTS && !ui.shortcut_editor) open_shortcut_editor(ui);
            if (item_page(choice.list)) {
                const std::size_t i = choice.list - 2u;
                ui.list_tab = ui.saved_list_tabs[i];
                if (choice.list == 2) ui.list_tab = std::min<std::uint64_t>(ui.list_tab, 4);
                ui.list_cursor = ui.saved_list_cursors[i];
                // The list may have become shorter since the cursor was saved, so the old position
                // is fitted to the present rows.
                clamp_list_cursor(ui);
            }
            break;
        }
    }
    ui.menu_mode = 1;
    reset_trail(ui.menu_cursor_trail, CURSOR_NO_ROW);
}

void step_grid_cursor(FieldUi& ui, std::uint32_t repeat) {
    if (!item_page(ui.personal_page)) return;
    const std::uint64_t rows = page_rows(ui);
    const std::uint64_t tabs = tab_count(ui.personal_page);
    ListCursor& c = ui.list_cursor;
    bool moved = false;
    if ((repeat & 0x1000) != 0) {
        // The index is reduced first in case it lies beyond the rows, and rows is added before
        // subtracting so that the unsigned value can't drop below zero: index 0 of 5 rows gives 4.
        c.index = (c.index % rows + rows - 1) % rows;
        moved = true;
    } else if ((repeat & 0x4000) != 0) {
        c.index = (c.index + 1) % rows;
        moved = true;
    }
    bool tab_changed = false;
    // Tabs wrap like rows. When bits of both directions are set, the step back wins.
    if ((repeat & 0x8004) != 0) {
        ui.list_tab = (ui.list_tab % tabs + tabs - 1) % tabs;
        tab_changed = true;
    } else if ((repeat & 0x2008) != 0) {
        ui.list_tab = (ui.list_tab + 1) % tabs;
        tab_changed = true;
    }
    follow_cursor(c);
    if (moved || tab_changed) push_ui_event(ui, SOUND_CURSOR);
    if (tab_changed) ui.list_cursor_fade = -24;
    if (ui.personal_page == 2) ui.list_tab = std::min<std::uint64_t>(ui.list_tab, 4);
    // Counted again because a tab change swaps the list; a cursor beyond the new list moves to its
    // last row.
    const std::uint64_t held_rows = page_rows(ui);
    c.index = std::min(c.index, held_rows - 1);
    c.top = std::min(c.top, c.index);
}

// Stops at both ends where step_grid_cursor wraps. The top follows from the index alone, so index
// 9 gives top 2 whatever the scroll position was before.
void nudge_list_cursor(FieldUi& ui, bool down) {
    ListCursor& c = ui.list_cursor;
    const std::uint64_t last = page_rows(ui) - 1;
    if (down) c.index = std::min(c.index + 1, last);
    else if (c.index > 0) --c.index;
    c.top = c.index > 7 ? c.index - 7 : 0;
}

void show_address_in_book(FieldUi& ui, const PlayerId& player) {
    // A copy: callers pass the id of the list this replaces.
    const PlayerId id = player;
    ui.windows.menu_page = 10;
    open_social_list(ui, SocialList{.kind = SocialListKind::MemberAddresses});
    // The cursor counts displayed rows, so the player is looked up in display order and not in the
    // order the addresses are stored.
    const std::vector<const MemberAddress*> order = addresses_in_display_order(ui);
    const auto it = std::ranges::find_if(order, [&](const MemberAddress* a) { return a->player_id == id; });
    ui.social_cursor = it == order.end() ? 0 : static_cast<std::uint64_t>(it - order.begin());
}

void leave_list_page(FieldUi& ui) {
    SocialList& list = ui.windows.social_list;
    if (list.kind != SocialListKind::Confirm) return;
    // A copy, because the branches below open another list in place of this one and still need the
    // request and the member.
    const SocialList held = list;
    if (held.request.kind == 15) {
        std::uint64_t cursor = 0;
        if (ui.social.role != PARTY_ROLE_NONE && ui.social.party) {
            const auto& party = *ui.social.party;
            // The search skips party slot 0 and the rows start at slot 1, so slot 2 gives cursor
            // 1. A player no longer in the party leaves the cursor on row 0.
            for (std::size_t i = 1; i < party.size(); ++i) {
                if (party[i].player_id == held.request.player) cursor = i - 1;
            }
        }
        open_social_list(ui, SocialList{.kind = SocialListKind::PartyRemoval});
        ui.social_cursor = cursor;
        return;
    }
    // Needs the address to be in the book still; if it is gone, the next test opens the address
    // book instead.
    if (held.request.kind == 21 && held.from_member_actions && find_member_address(ui, held.member)) {
        open_social_list(ui, SocialList{.kind = SocialListKind::MemberActions, .member = held.member});
        ui.social_cursor = 1;
        return;
    }
    if (held.from_member_actions) {
        show_address_in_book(ui, held.member);
        return;
    }
    list = SocialList{};
    ui.social_cursor = 0;
    reset_trail(ui.menu_cursor_trail, CURSOR_NO_ROW);
}

// Tests the player's own situation first: no party lock, not a plain member, at most two in the
// party, some addresses held and no engaged windows. Then the address must be online and
// reachable, and not already invited, in the party or among the party requests.
bool can_invite_member(const FieldUi& ui, const PlayerId& id) {
    const SocialState& s = ui.social;
    const std::size_t party_size = s.party ? s.party->size() : 0;
    if (s.party_lock || s.role == PARTY_ROLE_MEMBER || party_size > 2 || ui.member_addresses.empty() ||
        ui.windows.engaged_count != 0) {
        return false;
    }
    const MemberAddress* a = find_member_address(ui, id);
    if (!a || a->online != 1) return false;
    const auto holds = [&](const std::vector<PlayerId>& ids) { return std::ranges::find(ids, id) != ids.end(); };
    const bool member = s.party && std::ranges::any_of(*s.party, [&](const PlayerCard& c) { return c.player_id == id; });
    const bool requested =
        std::ranges::any_of(s.party_requests, [&](const PlayerCard& c) { return c.player_id == id; });
    return holds(s.reachable_ids) && !holds(s.invited_ids) && !member && !requested;
}

}  // namespace ostwend::fieldui
