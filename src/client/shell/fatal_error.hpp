#pragma once

#include <string_view>

namespace ostwend::client {

/// The caption of the fatal error dialog: the product's display name.
inline constexpr std::string_view FATAL_ERROR_CAPTION = "Ostwend";

/// Logs `message` at error level, shows it in a blocking error dialog (when a display exists) and ends
/// the process with exit status 1.
[[noreturn]] void show_fatal_error(std::string_view message);

}  // namespace ostwend::client
