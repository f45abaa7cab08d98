#pragma once

// The first town's textures and portraits, and its walker routes (support/town_routes).

#include "support/town_routes.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::support {

/// A container holding one small indexed texture of that name (and its palette).
std::vector<std::uint8_t> named_texture_container(const std::string& texture_name);

/// The archive members of a look's player and Card portraits: (object name, container) for kinds 'f' and 'p'.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> portrait_members(std::uint8_t character_class,
                                                                                std::uint8_t model,
                                                                                std::uint8_t variant,
                                                                                std::uint8_t colour);

}  // namespace ostwend::support
