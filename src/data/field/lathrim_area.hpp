#pragma once

// The area type check of the field loader.

#include <array>
#include <cstdint>
#include <expected>

#include "data/core/asset_error.hpp"

namespace ostwend::data {

/// The loader's four flag bytes (type = 4, 0, 0, 0); Format "invalid Lathrim normal area type" above 11.
std::expected<std::array<std::uint8_t, 4>, AssetError> check_normal_area_type(std::uint32_t area_type);

}  // namespace ostwend::data
