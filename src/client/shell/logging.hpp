#pragma once

// The process's logging set-up and the version report.

#include "platform/logging.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostwend::client {

struct DataRoot;

/// The outputs of a run: the filter of OSTWEND_LOG (none: unset), colour only on a terminal without
/// NO_COLOR (unset or empty counts as absent), and the data root's Logs folder.
platform::LoggingSetup logging_setup(std::optional<std::string_view> ostwend_log,
                                     std::optional<std::string_view> no_color, bool stderr_is_terminal,
                                     const DataRoot& root);

/// Installs logging from this process's environment and data root. Never fails: an output that cannot be
/// set up is left out.
void init_logging();

/// A connected game controller as the version report names it.
struct ControllerDescription {
    std::string name;
    std::int32_t instance_id = 0;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
};

/// One line per controller, joined with "\n" (no trailing line feed); empty for no controller.
std::string describe_game_controllers(std::span<const ControllerDescription> controllers);

/// The version banner and a line feed, then the controller lines when a poller exists.
std::string version_report(std::optional<std::span<const ControllerDescription>> controllers);

}  // namespace ostwend::client
