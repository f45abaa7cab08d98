// Runs the fatal error report with the message of its first argument; "silent" as the second
// argument filters every log target to nothing first.
#include "client/fatal_error.hpp"
#include "platform/logging.hpp"

#include <string_view>

int main(int argc, char** argv) {
    if (argc < 2) return 3;
    const bool silent = argc > 2 && std::string_view(argv[2]) == "silent";
    ostwend::platform::install_logging({.filter_text = silent ? "off" : ""});
    ostwend::client::show_fatal_error(argv[1]);
}
