#pragma once

// The dungeon styles a normal field type allows, a dungeon's floor count and the empty cell buffer of the room
// admission.

#include "data/core/asset_error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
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

/// One or two styles; "invalid Lathrim normal field type" above 11.
std::expected<std::vector<std::uint8_t>, AssetError> dungeon_styles_for_field_type(std::uint32_t field_type);
/// 4 when the flag is set and the style is neither 8 nor 9, else the request; "invalid floor count" above 255.
std::expected<std::uint8_t, AssetError> dungeon_floor_count(std::uint32_t requested, bool flag, std::uint8_t style);
DungeonCellBuffer new_cell_buffer();

}  // namespace ostwend::data
