#pragma once

// Which dungeon styles a normal field type allows, how many floors a dungeon gets, and the empty cell buffer of
// the room admission.

#include "data/core/asset_error.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace ostwend::data {

inline constexpr std::size_t DUNGEON_CELL_BUFFER_BYTES = 65'536;

struct DungeonCellBuffer {
    std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(DUNGEON_CELL_BUFFER_BYTES, 0);
    std::uint64_t counter = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    friend bool operator==(const DungeonCellBuffer&, const DungeonCellBuffer&) = default;
};

/// The styles of field types 0..11 in list order (one or two); "invalid Lathrim normal field type" above 11.
std::expected<std::span<const std::uint8_t>, AssetError> dungeon_styles_for_field_type(std::uint32_t field_type);

/// 4 when four_floors is set and the style is neither 8 nor 9, else the requested count; "invalid floor count"
/// above 255.
std::expected<std::uint8_t, AssetError> dungeon_floor_count(std::uint32_t requested, bool four_floors, std::uint8_t style);

DungeonCellBuffer new_cell_buffer();

}  // namespace ostwend::data
