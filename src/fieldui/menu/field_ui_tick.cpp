/*
 * Moves the field UI's timers and fades on by one frame. tick_field_ui runs the steps in a fixed
 * order, and they share their state through FieldUi. For the menu, HUD and banner, mode 1 raises
 * an alpha towards 128 and settles at 2, while mode 3 lowers it to 0 and settles at 0. Keyword
 * announcements advance only while no menu, window, notice or talk is in the way.
 */
#include "fieldui/menu/field_ui_tick.hpp"

#include "fieldui/core/input_driver.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/hud/status_panels.hpp"
#include "fieldui/menu/keywords.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/menu/shortcuts.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/state/presence_types.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

// A full rise takes six frames (24, 48, 72, 96, 120, 128) and a full fall five (100, 72, 44, 16,
// 0).
constexpr std::int32_t FADE_IN = 24;
constexpr std::int32_t FADE_OUT = 28;

std::int32_t rise(std::int32_t v, std::int32_t step) { return std::min(v + step, 128); }
std::int32_t fall(std::int32_t v) { return std::max(v - FADE_OUT, 0); }

void step_keyword_announcement(FieldUi& ui) {
    const UiWindowStates& w = ui.windows;
    const bool quiet = ui.menu_mode == 0 && ui.list_page == 255 && w.gate.window_state == 0 &&
                       menu_message_at_rest(w.menu_message) && ui.field_notices.queue.empty() && !w.idol &&
                       !w.pond && !w.talk_sequence;
    if (!quiet) return;
    // The countdown stands still while the UI is not quiet, because of the return above. Going
    // from 1 to 0 asks for the close, and the next keyword waits until the window is hidden.
    if (ui.keyword_countdown != 0) {
        if (--ui.keyword_countdown == 0) ask_message_close(ui.keyword_window);
        return;
    }
    if (ui.keyword_window.text_state == desktop::WINDOW_HIDDEN) announce_next_keyword(ui);
}

// A pending list_page must survive the end of the fade, because the input driver applies that
// choice only once menu_mode is 0.
bool menu_may_close_windows(const FieldUi& ui) {
    const UiWindowStates& w = ui.windows;
    return ui.list_page == 255 && ui.overlay == 255 && ui.dialog == -1 && !w.item_use_pending;
}

void step_menu_fade(FieldUi& ui) {
    std::array<std::int32_t, 2>& a = ui.menu_alpha;
    switch (ui.menu_mode) {
        case 1:
            a[0] = rise(a[0], FADE_IN);
            a[1] = rise(a[1], FADE_IN);
            if (a[0] > 127) ui.menu_mode = 2;
            break;
        case 2:
            a[0] = 128;
            a[1] = rise(a[1], FADE_IN);
            break;
        case 3: {
            // Read before the fall: a value of 28 or less reaches 0 in this frame, so menu_mode
            // becomes 0 together with a[0]. From 29 one more frame is needed.
            const bool low = a[0] < 29;
            a[0] = fall(a[0]);
            a[1] = fall(a[1]);
            if (low) {
                ui.menu_mode = 0;
                if (menu_may_close_windows(ui)) close_open_windows(ui);
            }
            break;
        }
        default: a = {0, 0}; break;
    }
}

void step_hud_fade(FieldUi& ui) {
    switch (ui.hud_fade) {
        case 1:
            ui.hud_alpha = rise(ui.hud_alpha, FADE_IN);
            if (ui.hud_alpha >= 128) ui.hud_fade = 2;
            break;
        case 2: ui.hud_alpha = 128; break;
        case 3:
            ui.hud_alpha = fall(ui.hud_alpha);
            if (ui.hud_alpha == 0) ui.hud_fade = 0;
            break;
        default: ui.hud_alpha = 0; break;
    }
}

// Each shown party slot's colours and shake, or the player's own slot alone; a member who went offline fades red.
void step_party_gauges(FieldUi& ui) {
    const bool visible = ui.hud_alpha > 0;
    const auto step = [&](SlotStyle& style, const HudMember& member, bool faded) {
        step_slot_style(style, faded, status_hp(member.status), status_max_hp(member.status), ui.frame_counter,
                        visible);
    };
    if (ui.hud_members.empty()) {
        if (ui.player_slot) step(ui.slot_styles[0], *ui.player_slot, false);
        return;
    }
    const std::size_t shown = std::min<std::size_t>(ui.hud_members.size(), ui.slot_styles.size());
    for (std::size_t i = 0; i < shown; ++i) {
        // Members and roster are matched by index. With no roster, or one shorter than the member
        // list, the member counts as online.
        const bool offline = ui.party_roster && i < ui.party_roster->size() && (*ui.party_roster)[i].online != 1;
        step(ui.slot_styles[i], ui.hud_members[i], offline);
    }
}

void step_banner_fade(FieldUi& ui) {
    switch (ui.banner_fade) {
        case 1:
            // Slower than the other rises: nine frames from 0, as 8 * 15 = 120 and the ninth is
            // capped at 128.
            ui.banner_alpha = rise(ui.banner_alpha, 15);
            if (ui.banner_alpha >= 128) ui.banner_fade = 2;
            break;
        case 2: ui.banner_alpha = 128; break;
        case 3:
            ui.banner_alpha = fall(ui.banner_alpha);
            if (ui.banner_alpha == 0) ui.banner_fade = 0;
            break;
        default: ui.banner_alpha = 0; break;
    }
}

}  // namespace

void tick_field_ui(FieldUi& ui) {
    step_shortcut_panels(ui);
    step_keyword_announcement(ui);
    tick_speech_texts(ui.notices.speech);
    ++ui.frame_counter;
    if (ui.notice_line) {
        // Removed at 1 instead of counted down to 0, so a line set to 180 frames goes on the 180th
        // tick.
        if (ui.notice_line->frames < 2) ui.notice_line.reset();
        else --ui.notice_line->frames;
    }
    step_menu_fade(ui);
    step_hud_fade(ui);
    step_party_gauges(ui);
    step_banner_fade(ui);
    // The list page's texts fade in again after a tab change set their fade below 0.
    if (ui.personal_page != 255) ui.list_cursor_fade = std::min(ui.list_cursor_fade + 24, 128);
}

}  // namespace ostwend::fieldui
