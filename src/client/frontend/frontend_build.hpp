#pragma once

// The front end of a normal launch, built from the opened disc archive and the launch's connection settings.

#include "client/frontend/frontend_mode.hpp"

#include <cstdint>
#include <memory>
#include <span>

namespace ostwend::data {
class Archive;
}

namespace ostwend::client {

/// The front end on its login screen. The title and top page scenes and the account screens' skins come from
/// the archive, their font from the second executable; a part the disc lacks is logged and left out, and what
/// would draw it draws nothing.
std::unique_ptr<FrontendMode> build_frontend_mode(std::shared_ptr<const data::Archive> archive,
                                                  std::span<const std::uint8_t> quil_01, AccountConnection connection,
                                                  std::uint32_t confirm_mask = CIRCLE_CONFIRM_MASK);

}  // namespace ostwend::client
