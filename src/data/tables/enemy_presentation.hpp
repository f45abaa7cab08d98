#pragma once

// The names and texts of enemyTbl rows: the enemy's own name, those of its presentation source row, sixteen
// fixed-width name slots and two texts per skill slot. Texts are the disc's bytes, unconverted.

#include "data/core/asset_error.hpp"
#include "data/tables/enemy_rows.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace ostwend::data {

struct ProgramImage;

using TableText = std::vector<std::uint8_t>;

inline constexpr std::size_t ENEMY_NAME_SLOTS = 16;
inline constexpr std::uint32_t ENEMY_NAME_SLOT_BYTES = 30;
/// Word A of a row whose presentation comes from the row its word at offset 20 names.
inline constexpr std::uint32_t ENEMY_BORROWED_PRESENTATION = 64;

struct EnemyPresentation {
    TableText name;
    TableText source_name;
    TableText fixed_name;
    std::vector<TableText> slot_names;  // 16, or none when the source has no slot table
    TableText slot6_copy;
    std::array<TableText, ENEMY_SKILL_SLOTS> skill_texts_a{};
    std::array<TableText, ENEMY_SKILL_SLOTS> skill_texts_b{};
    std::uint32_t source_word_b = 0;
    std::uint32_t source_word_c = 0;
    std::uint32_t word_a = 0;
    friend bool operator==(const EnemyPresentation&, const EnemyPresentation&) = default;
};

/// The presentation of id, read from the combined image with the skills of rows[id]; "Lathrim enemyTbl row {n}
/// presentation source {s} is outside the recovered table" for a source above max_id; program read errors pass through.
std::expected<EnemyPresentation, AssetError> read_enemy_presentation(const ProgramImage& combined, std::uint32_t max_id,
                                                                     std::span<const EnemyRow> rows, std::uint32_t enemy_id);
/// The six texts the words at offset (0 or 4) of the row's skill records name; empty for a skill without a record
/// or a word of 0.
std::expected<std::array<TableText, ENEMY_SKILL_SLOTS>, AssetError> read_skill_text_group(const ProgramImage& combined,
                                                                                          const EnemyRow& row,
                                                                                          std::uint32_t offset);
/// The 30-byte name slot at address, cut at its first NUL.
std::expected<TableText, AssetError> read_motion_name(const ProgramImage& combined, std::uint32_t address);
/// Flag k: the list has more than k entries and entry k is not empty.
std::array<bool, ENEMY_SKILL_SLOTS> presentation_slot_flags(std::span<const TableText> names);

}  // namespace ostwend::data
