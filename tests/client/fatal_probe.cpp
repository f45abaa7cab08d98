// Runs the fatal error report with the message of its first argument; "silent" as the second
// argument filters the settings log to nothing first.
#include "client/fatal_error.hpp"
#include "client/log.hpp"

#include <spdlog/spdlog.h>

#include <string_view>

int main(int argc, char** argv) {
    if (argc < 2) return 3;
    if (argc > 2 && std::string_view(argv[2]) == "silent")
        ostwend::client::target_logger(ostwend::client::SETTINGS_LOG_TARGET)->set_level(spdlog::level::off);
    ostwend::client::show_fatal_error(argv[1]);
}
