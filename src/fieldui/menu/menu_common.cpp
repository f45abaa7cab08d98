#include "fieldui/menu/menu_common.hpp"

#include "desktop/message.hpp"
#include "fieldui/state/field_ui.hpp"

namespace ostwend::fieldui {

void ask_message_close(desktop::MessageWindow& window) {
    window.text_state = desktop::WINDOW_FADING_OUT;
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

desktop::NameSubstitution player_name_pair(const FieldUi& ui) {
    return ui.window_skins ? ui.window_skins->name_substitution : desktop::default_name_substitution();
}

}  // namespace ostwend::fieldui
