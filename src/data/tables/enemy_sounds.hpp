#pragma once

// The overlay's 19 enemy sound tables, listed by the directory that follows them; each table ends where the
// next table, or the directory, begins.

#include "data/core/asset_error.hpp"

#include <cstdint>
#include <expected>
#include <vector>

namespace ostwend::data {

struct ProgramImage;

inline constexpr std::uint32_t ENEMY_SOUND_DIRECTORY_ADDRESS = 0x634E50;
inline constexpr std::size_t ENEMY_SOUND_TABLE_COUNT = 19;
inline constexpr std::uint32_t ENEMY_SOUND_ENTRY_BYTES = 8;

struct EnemySoundEntry {
    bool has_sound = false;  // false: the entry plays nothing
    std::uint16_t id = 0;
    std::uint8_t entry_byte = 0;
    bool flag = false;  // the entry byte is not 0
    friend bool operator==(const EnemySoundEntry&, const EnemySoundEntry&) = default;
};

using EnemySoundTable = std::vector<EnemySoundEntry>;

/// The entry at address; "Lathrim enemy sound ID {id} at 0x… is out of range" above 65535.
std::expected<EnemySoundEntry, AssetError> read_enemy_sound_entry(const ProgramImage& overlay, std::uint32_t address);
/// The 19 tables in directory order; "Lathrim enemy sound table at 0x… has no end", "Lathrim enemy sound table
/// 0x…..0x… is outside the authenticated directory", the entry's errors and program read errors.
std::expected<std::vector<EnemySoundTable>, AssetError> read_enemy_sound_tables(const ProgramImage& overlay);

}  // namespace ostwend::data
