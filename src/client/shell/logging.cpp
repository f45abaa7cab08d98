/*
 * Gathers the environment, the terminal state and the data root into a logging set-up and installs
 * it, and writes the version report. logging_setup takes its inputs as parameters, so init_logging
 * is the one place here that reads the process's own state.
 */
#include "client/shell/logging.hpp"

#include "client/shell/data_root.hpp"
#include "client/shell/version.hpp"

#include <fmt/core.h>

#include <cstdlib>
#include <unistd.h>

namespace ostwend::client {

namespace {

// Keeps an unset variable (none) apart from an empty one. The view points into the environment's
// own storage and is not a copy.
std::optional<std::string_view> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string_view(value);
}

}  // namespace

platform::LoggingSetup logging_setup(std::optional<std::string_view> ostwend_log,
                                     std::optional<std::string_view> no_color, bool stderr_is_terminal,
                                     const DataRoot& root) {
    platform::LoggingSetup setup;
    // An empty filter text stands for the default filter.
    if (ostwend_log) setup.filter_text = std::string(*ostwend_log);
    setup.colour = stderr_is_terminal && (!no_color || no_color->empty());
    setup.logs_dir = resolve_logs_dir(root.path, root);
    return setup;
}

void init_logging() {
    platform::install_logging(logging_setup(environment("OSTWEND_LOG"), environment("NO_COLOR"),
                                            ::isatty(STDERR_FILENO) == 1, resolve_data_root()));
}

std::string describe_game_controllers(std::span<const ControllerDescription> controllers) {
    std::string text;
    for (const auto& c : controllers) {
        if (!text.empty()) text += '\n';
        // The ids are padded to four hex digits: 0x5a prints as 005a.
        text += fmt::format("{} (instance {}, vendor {:04x}, product {:04x})", c.name, c.instance_id, c.vendor,
                            c.product);
    }
    return text;
}

std::string version_report(std::optional<std::span<const ControllerDescription>> controllers) {
    std::string report = version_banner() + "\n";
    // No list and an empty list both leave just the banner line.
    if (controllers) report += describe_game_controllers(*controllers);
    return report;
}

}  // namespace ostwend::client
