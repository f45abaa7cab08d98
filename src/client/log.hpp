#pragma once

#include <memory>
#include <string_view>

namespace spdlog {
class logger;
}

namespace ostwend::client {

/// The logger of one target ("ostwend_client::settings"): the one registered under that name, or a new
/// one on standard error that the logging set-up can replace or re-level later.
std::shared_ptr<spdlog::logger> target_logger(std::string_view target);

inline constexpr std::string_view SETTINGS_LOG_TARGET = "ostwend_client::settings";

}  // namespace ostwend::client
