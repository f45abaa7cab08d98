/*
 * Reads the encounter lists from the overlay, finds the highest enemy id they use, and reads
 * levels from the enemy table. That highest id can serve as max_id for read_enemy_levels, whose
 * result is then indexed by id.
 */
#include "data/tables/encounters.hpp"

#include "data/disc/program_words.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace ostwend::data {

std::expected<std::vector<EncounterRow>, AssetError> read_encounter_directory(const ProgramImage& overlay) {
    std::vector<EncounterRow> rows;
    ProgramWords w{overlay};
    for (std::uint32_t r = 0; r < ENCOUNTER_ROW_COUNT; ++r) {
        EncounterRow row;
        row.list_address = w.u32(ENCOUNTER_DIRECTORY_ADDRESS + 8 * r);
        const std::uint32_t count = w.u32(ENCOUNTER_DIRECTORY_ADDRESS + 8 * r + 4);
        if (w.error()) return w.failure();
        // Checked before reserving or reading, so a bad count cannot cause a huge allocation or a
        // long loop.
        if (count < 1 || count > ENCOUNTER_LIST_MAX)
            return std::unexpected(
                AssetError::format(fmt::format("Lathrim encounter directory row {} has invalid count {}", r, count)));
        row.ids.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) row.ids.push_back(w.u32(row.list_address + 4 * i));
        if (w.error()) return w.failure();
        // Seven columns make a group: row 17 is group 2, column 3.
        row.group = static_cast<std::uint8_t>(r / 7);
        row.column = static_cast<std::uint8_t>(r % 7);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::uint32_t max_encounter_enemy_id(std::span<const EncounterRow> directory) {
    std::uint32_t highest = 0;
    for (const EncounterRow& row : directory)
        for (const std::uint32_t id : row.ids) highest = std::max(highest, id);
    return highest;
}

std::expected<std::uint16_t, AssetError> read_enemy_level(const ProgramImage& overlay, std::uint32_t enemy_id) {
    // Enemy 2 starts at 0x652680 + 896 = 0x652A00, so its level is read at 0x652A0E.
    return read_program_u16(overlay, enemy_row_address(enemy_id) + 14);
}

std::expected<std::vector<std::uint16_t>, AssetError> read_enemy_levels(const ProgramImage& overlay, std::uint32_t max_id) {
    std::vector<std::uint16_t> levels;
    // The 64-bit counter lets the loop end even when max_id is the largest 32-bit value, where a
    // 32-bit counter would wrap to 0.
    for (std::uint64_t id = 0; id <= max_id; ++id) {
        auto level = read_enemy_level(overlay, static_cast<std::uint32_t>(id));
        if (!level) return std::unexpected(std::move(level.error()));
        levels.push_back(*level);
    }
    return levels;
}

}  // namespace ostwend::data
