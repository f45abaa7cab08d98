#pragma once

// The overlay's encounter directory (35 lists of enemy ids, 5 groups of 7 columns) and the enemies' levels.

#include "data/core/asset_error.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace ostwend::data {

struct ProgramImage;

inline constexpr std::uint32_t ENCOUNTER_DIRECTORY_ADDRESS = 0x63FF00;
inline constexpr std::size_t ENCOUNTER_ROW_COUNT = 35;
inline constexpr std::uint32_t ENCOUNTER_LIST_MAX = 1024;
/// enemyTbl: the row of id n at ENEMY_TABLE_ADDRESS + ENEMY_ROW_BYTES * n.
inline constexpr std::uint32_t ENEMY_TABLE_ADDRESS = 0x652680;
inline constexpr std::uint32_t ENEMY_ROW_BYTES = 448;

struct EncounterRow {
    std::vector<std::uint32_t> ids;
    std::uint32_t list_address = 0;
    std::uint8_t group = 0;   // row / 7
    std::uint8_t column = 0;  // row mod 7
    friend bool operator==(const EncounterRow&, const EncounterRow&) = default;
};

/// The 35 rows; "Lathrim encounter directory row {r} has invalid count {count}" for a count outside 1..1024.
std::expected<std::vector<EncounterRow>, AssetError> read_encounter_directory(const ProgramImage& overlay);
/// The largest id of every list (0 for none).
std::uint32_t max_encounter_enemy_id(std::span<const EncounterRow> directory);
/// The level of enemyTbl row id (offset 14).
std::expected<std::uint16_t, AssetError> read_enemy_level(const ProgramImage& overlay, std::uint32_t enemy_id);
/// The levels of ids 0..=max_id in order.
std::expected<std::vector<std::uint16_t>, AssetError> read_enemy_levels(const ProgramImage& overlay, std::uint32_t max_id);

/// The address of enemyTbl row id; sums wrap at 32 bits as the console's do.
inline std::uint32_t enemy_row_address(std::uint32_t enemy_id) { return ENEMY_TABLE_ADDRESS + ENEMY_ROW_BYTES * enemy_id; }

}  // namespace ostwend::data
