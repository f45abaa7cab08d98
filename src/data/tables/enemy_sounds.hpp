#pragma once

// The overlay's 19 enemy sound tables, listed by the directory that follows them; each table ends where the
// next table, or the directory, begins.

#include "data/core/asset_error.hpp"

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <span>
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
/// The highest address a table may start at.
inline constexpr std::uint32_t ENEMY_SOUND_LAST_TABLE_START = ENEMY_SOUND_DIRECTORY_ADDRESS - 1;

/// Walks the directory's tables one at a time. Each table runs from its address to the smallest boundary above
/// it; the boundaries (the addresses and the directory's own, sorted, unique), the image and the error slot
/// belong to the caller. An address listed twice is visited twice.
class EnemySoundTableReader {
public:
    EnemySoundTableReader(std::span<const std::uint32_t> addresses, std::span<const std::uint32_t> boundaries,
                          const ProgramImage& overlay, std::optional<AssetError>& error);

    /// The next table; none when every address is visited or when an error has just been stored in the slot.
    std::optional<EnemySoundTable> next_enemy_sound_table();

private:
    std::deque<std::uint32_t> addresses_;
    std::span<const std::uint32_t> boundaries_;
    const ProgramImage& overlay_;
    std::optional<AssetError>& error_;
};

/// The 19 tables in directory order; "Lathrim enemy sound table at 0x… has no end", "Lathrim enemy sound table
/// 0x…..0x… is outside the authenticated directory", the entry's errors and program read errors.
std::expected<std::vector<EnemySoundTable>, AssetError> read_enemy_sound_tables(const ProgramImage& overlay);

}  // namespace ostwend::data
