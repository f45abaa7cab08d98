/*
 * Runs its modal steps from state kept in FieldUi, which start and apply calls set and the
 * per-frame step and draw calls read. confirm_dialog selects the confirmation: -1 for none, 0 for
 * the action's question, CONFIRM_SNAPSHOT for the snapshot's. The fairy's message and the non-zero
 * confirmations share windows.menu_message, while the keyword notice has its own window and waits
 * until the others are gone.
 */
#include "fieldui/windows/message_windows.hpp"

#include "desktop/message.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/core/input_driver.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/choice_boxes.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr std::uint64_t MESSAGE_TEXT_COLOURS = 0x8080808080808080ull;

void hide_window(desktop::MessageWindow& w) { hide_message_at_once(w); }

}  // namespace

void start_fairy_message(FieldUi& ui) {
    ui.fairy_message_active = 1;
    ui.fairy_message_frames = 0;
}

// The counter starts at 0 and rises once a call, so the 8th call opens the window and the 35th
// asks it to close. That last call still returns true; the next one returns false.
bool step_fairy_message(FieldUi& ui) {
    if (ui.fairy_message_active != 1) return false;
    if (ui.fairy_message_frames == FAIRY_MESSAGE_CLOSE_FRAME) {
        ask_message_close(ui.windows.menu_message);
        ui.fairy_message_active = 0;
        return true;
    }
    if (ui.fairy_message_frames == FAIRY_MESSAGE_OPEN_FRAME) {
        desktop::MessageWindow& w = ui.windows.menu_message;
        desktop::start_window_fade(w, desktop::WINDOW_KIND_MESSAGE);
        w.x = cell_units(39);
        w.y = cell_units(240);
        desktop::MessageLines lines;
        lines[0] = message_bytes("The fairy is investigating the map.");
        desktop::set_message_lines(w, lines, player_name_pair(ui));
        ui.rift_gate.message_awaits_confirm = 0;
    }
    ++ui.fairy_message_frames;
    return true;
}

bool draw_confirm_dialog(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    if (ui.confirm_dialog == -1) return false;
    if (ui.confirm_dialog == 0) {
        // The personal page under the question is the menu's own drawer; the question is the list message.
        if (ui.menu_mode != 0 && ui.personal_page != 255) draw_list_message(ui, skins, layers);
        return true;
    }
    if (!menu_message_at_rest(ui.windows.menu_message)) draw_menu_message(ui, skins, layers);
    if (ui.confirm_dialog == 1 || ui.confirm_dialog == 2) {
        // The clamp comes before the cast because a negative alpha would turn into a huge unsigned
        // value.
        const auto alpha = static_cast<std::uint32_t>(std::clamp(ui.confirm_alpha, 0, 128));
        draw_choice_box(ui, skins, layers, ui.confirm_cursor, alpha, alpha);
    }
    return true;
}

void start_action_confirm(FieldUi& ui, std::uint64_t value, std::uint8_t flag) {
    std::uint8_t code = 0;
    // The tests run in order and the first match wins. This one also catches an empty area_kind,
    // which the next branch dereferences.
    if (ui.in_field != 1 || !ui.area_kind) {
        code = 4;
    } else if (*ui.area_kind == 8 || *ui.area_kind == 9) {
        code = 5;
    } else if (ui.statue_treasure_pending) {
        code = 7;
    } else if (ui.banner_kind == 0) {
        ui.confirm_dialog = 0;
        ui.confirm_code = 7;
        ui.confirm_value = value;
        ui.confirm_flag = flag;
        ui.menu_mode = 3;
        return;
    } else {
        code = 6;
    }
    // The refusal code is shown only without a shortcut label; with one, the code is dropped and
    // the windows are closed instead.
    if (!ui.shortcut_label) {
        ui.overlay = 0;
        ui.overlay_arg = code;
        ui.menu_mode = 3;
        return;
    }
    push_ui_event(ui, SOUND_REFUSED);
    close_open_windows(ui);
    ui.menu_mode = 0;
    ui.menu_mode_next = 1;
    hide_window(ui.prompt_window);
    hide_window(ui.windows.menu_message);
}

void apply_snapshot_confirm(FieldUi& ui, std::uint16_t flag) {
    // Acts on changes only: a flag that stays set finds its confirmation already pending and does
    // nothing. A pending action confirmation is replaced.
    if (flag != 0 && ui.confirm_dialog != CONFIRM_SNAPSHOT) {
        close_open_windows(ui);
        ui.list_page = 255;
        ui.overlay = 255;
        ui.menu_mode = 3;
        ui.menu_mode_next = 1;
        ui.hud_alpha = -24;
        ask_message_close(ui.windows.menu_message);
        ui.rift_gate.message_awaits_confirm = 0;
        hide_window(ui.prompt_window);
        ui.confirm_dialog = CONFIRM_SNAPSHOT;
        push_ui_event(ui, SOUND_FIELD_BLOCKED);
    } else if (flag == 0 && ui.confirm_dialog == CONFIRM_SNAPSHOT) {
        ui.confirm_dialog = -1;
    }
}

void draw_message_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    const bool quiet = ui.menu_mode == 0 && ui.list_page == 255 && ui.gate_list_open == 0 &&
                       menu_message_at_rest(ui.windows.menu_message) && ui.field_notices.queue.empty() &&
                       !ui.idol_state && !ui.windows.pond && !ui.choice_message;
    desktop::MessageWindow& w = ui.keyword_window;
    // Drawing also steps the message, so a window held back here is not advanced by this function
    // either.
    if (!quiet || w.text_state == 0) return;
    step_skinned_message(w, skins, MESSAGE_TEXT_COLOURS, layers);
}

}  // namespace ostwend::fieldui
