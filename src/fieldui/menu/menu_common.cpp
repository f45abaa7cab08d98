/*
 * Small state changes on message windows and on the menu's fields in FieldUi, shared by the menu
 * code. None of them draws; they set fade states and reset values for other code to act on.
 */
#include "fieldui/menu/menu_common.hpp"

#include "desktop/message.hpp"
#include "fieldui/state/field_ui.hpp"

namespace ostwend::fieldui {

void ask_message_close(desktop::MessageWindow& window) {
    window.text_state = desktop::WINDOW_FADING_OUT;
    // A frame already hidden or fading out keeps its state and its close request, so asking twice
    // does not restart the frame's fade.
    if (window.frame_state == desktop::WINDOW_FADING_IN || window.frame_state == desktop::WINDOW_SHOWN) {
        window.frame_state = desktop::WINDOW_FADING_OUT;
        window.close_request = desktop::CLOSE_IDLE;
    }
}

void hide_message_at_once(desktop::MessageWindow& window) {
    window.text_state = desktop::WINDOW_HIDDEN;
    window.frame_state = desktop::WINDOW_HIDDEN;
    window.close_request = desktop::CLOSE_IDLE;
}

void hide_menu_and_hud(FieldUi& ui) {
    ui.menu_mode = 3;
    ui.hud_fade = 1;
    ui.hud_alpha = -24;
}

void clear_list_picker(FieldUi& ui) {
    ui.list_page = 255;
    ui.list_picker_context = {};
    ui.list_picker_list = 0;
    ui.overlay = 255;
    ui.overlay_arg = 0;
}

desktop::NameSubstitution player_name_pair(const FieldUi& ui) {
    return ui.window_skins ? ui.window_skins->name_substitution : desktop::default_name_substitution();
}

}  // namespace ostwend::fieldui
