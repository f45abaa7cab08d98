#pragma once

// The starting modes of the launch modes that a normal launch does not build: the development modes end at once.

#include "client/shell/client_mode.hpp"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace ostwend::client {

/// The starting mode of a mode name (the mode text before ":") other than "game" and "lathrim-town", which build
/// the front end and the town; the development modes fail with their "... comparison is development-only" text.
std::expected<std::unique_ptr<ClientMode>, std::string> build_starting_mode(std::string_view mode_name);

}  // namespace ostwend::client
