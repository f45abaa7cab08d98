#pragma once

// The drawing of the login screen and its account dialogs over the top page.

#include "draw/draw_list.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ostwend::client {

class FrontendMode;

enum class LoginDrawKind : std::uint8_t { Form, RecoveryNotice, AlreadyLoggedIn, PreviousSession, Disconnected };

struct LoginDrawInput {
    LoginDrawKind kind = LoginDrawKind::Form;
    std::vector<std::string> lines;            // the message window's lines
    std::optional<std::uint8_t> dialog_cursor;  // the OK/Cancel dialog, when shown
    bool new_password = false;
    bool confirm_password = false;
    std::uint32_t alpha = 0;  // the form's, 0..127
    bool top_page = true;     // drawn behind
};

draw::DrawList draw_login_layers(FrontendMode& mode, const LoginDrawInput& input);

/// The shared message window at (39, y) with the lines, opened again only when its lines change.
draw::DrawList draw_message_lines(FrontendMode& mode, const std::vector<std::string>& lines, std::int32_t y = 240);

}  // namespace ostwend::client
