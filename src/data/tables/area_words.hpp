#pragma once

// The area words of QUIL_01.ELF: 362 word rows with their area attributes, and the dungeon-size table.

#include "data/core/asset_error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace ostwend::data {

struct ProgramImage;

inline constexpr std::size_t WORD_ROW_COUNT = 362;
inline constexpr std::uint32_t WORD_ROWS_ADDRESS = 0x3331C0;
inline constexpr std::uint32_t WORD_ROW_BYTES = 48;
inline constexpr std::uint32_t DUNGEON_SIZE_TABLE_ADDRESS = 0x3375A0;
inline constexpr std::size_t DUNGEON_SIZE_COUNT = 11;
/// Rows per run; run k has slot k mod 3 and group k / 3 + 1.
inline constexpr std::array<std::size_t, 12> WORD_RUN_LENGTHS{29, 28, 28, 25, 25, 26, 22, 24, 23, 43, 45, 44};

/// The area attributes a word sets: 255 means not set, except `dungeon_size`, which 0 leaves unset.
struct LathrimWordAttrs {
    std::int32_t field_type = 255;
    std::int32_t dungeon_size = 0;
    std::int32_t weather = 255;
    std::int32_t ground = 255;
    std::int32_t object = 255;
    std::int32_t area_level = 255;
    std::int32_t enemy_ofs = 255;
    std::int32_t item_ofs = 255;
    std::int32_t circle_ofs = 255;
    friend bool operator==(const LathrimWordAttrs&, const LathrimWordAttrs&) = default;
};

struct WordRow {
    std::vector<std::uint8_t> text;  // native encoding, without the NUL
    std::uint64_t slot = 0;          // 0..2
    std::uint32_t id = 0;
    std::int32_t priority = 0;
    LathrimWordAttrs attrs;
    std::uint8_t group = 1;  // 1..4
    friend bool operator==(const WordRow&, const WordRow&) = default;
};

struct DungeonSizeEntry {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    friend bool operator==(const DungeonSizeEntry&, const DungeonSizeEntry&) = default;
};

/// "LathrimWordAttrs { field_type: 12, dungeon_size: 0, ... }".
std::string format_word_attrs(const LathrimWordAttrs& attrs);
/// True when every field holds a value a word row may hold.
bool word_attrs_valid(const LathrimWordAttrs& attrs);

/// The 362 rows in disc order; Format errors "Lathrim word row {n} has an empty text at 0x…" and "… has invalid
/// attributes {attrs}"; program read errors pass through.
std::expected<std::vector<WordRow>, AssetError> read_word_rows(const ProgramImage& base);
/// The 11 pairs; "Lathrim dungeon-size table does not match the recovered QUIL_01 table" when they differ.
std::expected<std::vector<DungeonSizeEntry>, AssetError> read_dungeon_size_table(const ProgramImage& base);

}  // namespace ostwend::data
