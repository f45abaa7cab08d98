/*
 * Logs the message, repeats it on standard error and aborts, so no destructors or exit handlers
 * run.
 */
#include "gs/gs_fatal.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/logging.hpp"

namespace ostwend::gs {

void gs_fatal(std::string_view message) {
    platform::Logger("").critical("{}", message);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace ostwend::gs
