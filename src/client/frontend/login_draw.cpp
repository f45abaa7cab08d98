/*
 * Builds the draw list for the login form or a message dialog, laid over the top page. The list is
 * filled in a fixed order: the top page, then either the form or the message window, then the
 * OK/Cancel dialog when a cursor is given. The message window is shared state: mode.message_shown
 * remembers the lines it was last opened with, so drawing the same dialog step after step does not
 * open it again.
 */
#include "client/frontend/login_draw.hpp"

#include "client/frontend/frontend_mode.hpp"
#include "desktop/kanji.hpp"
#include "desktop/message.hpp"

namespace ostwend::client {

namespace {

/// Opens the message window with the lines at the position, unless it shows them already.
void show_message(FrontendMode& mode, const std::vector<std::string>& lines, std::int32_t y) {
    // Only the lines are compared, so a call with the same lines and another y leaves the window
    // where it was.
    if (mode.message_shown == lines) return;
    mode.message_shown = lines;
    if (!mode.resources.message_panel) return;
    fieldui::MessagePanel& panel = *mode.resources.message_panel;
    desktop::MessageLines message;
    for (std::size_t i = 0; i < lines.size() && i < message.size(); ++i)
        message[i] = std::vector<std::uint8_t>(lines[i].begin(), lines[i].end());
    desktop::open_message_window(panel.window, message, panel.names);
    panel.window.x = data::native_i32_to_f32(39);
    panel.window.y = data::native_i32_to_f32(y);
}

}  // namespace

draw::DrawList draw_message_lines(FrontendMode& mode, const std::vector<std::string>& lines, std::int32_t y) {
    show_message(mode, lines, y);
    if (!mode.resources.message_panel) return {};
    return fieldui::draw_account_message(*mode.resources.message_panel, false);
}

draw::DrawList draw_login_layers(FrontendMode& mode, const LoginDrawInput& input) {
    draw::DrawList list;
    if (input.top_page && mode.resources.top_page) list = toppage::draw_top_page(*mode.resources.top_page);
    if (input.kind == LoginDrawKind::Form) {
        // Forgetting the lines here makes the next dialog open its window anew, even when its text
        // is the same as the last one's.
        mode.message_shown.clear();
        if (mode.resources.account_skins)
            append_draw_list(list, fieldui::draw_login_screen(*mode.resources.account_skins, mode.form, mode.focus,
                                                              input.alpha, input.new_password,
                                                              input.confirm_password));
        return list;
    }
    append_draw_list(list,
                     draw_message_lines(mode, input.lines, input.kind == LoginDrawKind::RecoveryNotice ? 340 : 240));
    if (input.dialog_cursor && mode.resources.account_skins)
        append_draw_list(list, fieldui::draw_ok_cancel_dialog(*mode.resources.account_skins, *input.dialog_cursor));
    return list;
}

}  // namespace ostwend::client
