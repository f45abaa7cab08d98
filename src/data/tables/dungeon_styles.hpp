#pragma once

// Which dungeon styles a normal field type allows, and how many floors a dungeon gets.

#include "data/core/asset_error.hpp"

#include <cstdint>
#include <expected>
#include <span>

namespace ostwend::data {

/// The styles of field types 0..11 in list order (one or two); "invalid Lathrim normal field type" above 11.
std::expected<std::span<const std::uint8_t>, AssetError> dungeon_styles_for_field_type(std::uint32_t field_type);

/// 4 when four_floors is set and the style is neither 8 nor 9, else the requested count; "invalid floor count"
/// above 255.
std::expected<std::uint8_t, AssetError> dungeon_floor_count(std::uint32_t requested, bool four_floors, std::uint8_t style);

}  // namespace ostwend::data
