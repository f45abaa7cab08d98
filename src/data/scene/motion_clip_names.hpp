#pragma once

// Clip names of a player body's motion states.

#include "data/core/asset_error.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace ostwend::data {

inline constexpr std::uint32_t MOTION_STATE_COUNT = 26;

/// "ANM_", the body's first segment without its final "b", then the state's suffix; or a Format error.
std::expected<std::string, AssetError> motion_clip_name(std::string_view body, std::uint32_t state);

}  // namespace ostwend::data
