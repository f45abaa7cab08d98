#pragma once

// The front end of a normal launch, built from the opened disc archive and the launch's connection settings.

#include "client/frontend/frontend_mode.hpp"

#include <memory>

namespace ostwend::data {
class Archive;
}

namespace ostwend::client {

/// The front end on its login screen. The title and top page scenes come from the archive; a scene the disc
/// lacks is logged and its screen draws nothing.
std::unique_ptr<FrontendMode> build_frontend_mode(const data::Archive& archive, AccountConnection connection,
                                                  std::uint32_t confirm_mask = CIRCLE_CONFIRM_MASK);

}  // namespace ostwend::client
