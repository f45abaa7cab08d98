#include "client/frontend/login_draw.hpp"

#include "client/frontend/frontend_mode.hpp"
#include "platform/logging.hpp"

namespace ostwend::client {

draw::DrawList draw_login_layers(FrontendMode& mode, const LoginDrawInput& input) {
    draw::DrawList list;
    if (mode.resources.top_page) list = toppage::draw_top_page(*mode.resources.top_page);
    // The form and the account dialogs' windows are drawn by the field UI's account screens, which this build
    // does not have yet.
    static bool noted = false;
    if (!noted) {
        noted = true;
        platform::Logger("ostwend_client::frontend").warn("front end: the login form's drawing is not built yet");
    }
    (void)input;
    return list;
}

}  // namespace ostwend::client
