#include "client/shell/fatal_error.hpp"

#include "platform/logging.hpp"

#include <SDL_messagebox.h>

#include <cstdlib>
#include <string>

namespace ostwend::client {

void show_fatal_error(std::string_view message) {
    const platform::Logger log("ostwend_client::settings");
    log.error("{}", message);
    log.flush();
    // Works before SDL is started; without a display it fails at once, and the log line is all there is.
    const std::string text(message);
    const std::string caption(FATAL_ERROR_CAPTION);
    (void)SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
    std::exit(1);
}

}  // namespace ostwend::client
