#pragma once

// The starting modes of the launch modes that a normal launch does not build: each development mode loads what it
// shares with the front end, releases it and ends start-up with its refusal.

#include "client/shell/client_mode.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace ostwend::data {
class Archive;
class ReleaseData;
}  // namespace ostwend::data

namespace ostwend::client {

/// The starting mode of a mode name (the mode text before ":") other than "game" and "lathrim-town": the file
/// selection's assets and fonts are loaded from the archive and `quil_01` (their failure's text), then the mode's
/// "... comparison is development-only" text.
std::expected<std::unique_ptr<ClientMode>, std::string> build_starting_mode(std::string_view mode_name,
                                                                           std::shared_ptr<const data::Archive> archive,
                                                                           std::span<const std::uint8_t> quil_01,
                                                                           const data::ReleaseData& release);

}  // namespace ostwend::client
