#include "data/tables/enemy_sounds.hpp"

#include "data/disc/program_words.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace ostwend::data {

std::expected<EnemySoundEntry, AssetError> read_enemy_sound_entry(const ProgramImage& overlay, std::uint32_t address) {
    auto word = read_program_u32(overlay, address);
    if (!word) return std::unexpected(std::move(word.error()));
    const auto id = static_cast<std::int32_t>(*word);
    if (id < 0) return EnemySoundEntry{};
    if (id > 0xFFFF)
        return std::unexpected(AssetError::format(
            fmt::format("Lathrim enemy sound ID {} at 0x{:08x} is out of range", id, address)));
    auto entry_byte = read_program_u8(overlay, address + 4);
    if (!entry_byte) return std::unexpected(std::move(entry_byte.error()));
    return EnemySoundEntry{true, static_cast<std::uint16_t>(id), *entry_byte, *entry_byte != 0};
}

std::expected<std::vector<EnemySoundTable>, AssetError> read_enemy_sound_tables(const ProgramImage& overlay) {
    ProgramWords w{overlay};
    std::vector<std::uint32_t> starts;
    for (std::uint32_t i = 0; i < ENEMY_SOUND_TABLE_COUNT; ++i) starts.push_back(w.u32(ENEMY_SOUND_DIRECTORY_ADDRESS + 4 * i));
    if (w.error()) return w.failure();
    // The directory's own address ends the table that lies highest.
    std::vector<std::uint32_t> ends = starts;
    ends.push_back(ENEMY_SOUND_DIRECTORY_ADDRESS);
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());

    std::vector<EnemySoundTable> tables;
    for (const std::uint32_t c : starts) {
        const auto end = std::upper_bound(ends.begin(), ends.end(), c);
        if (end == ends.end())
            return std::unexpected(AssetError::format(fmt::format("Lathrim enemy sound table at 0x{:08x} has no end", c)));
        const std::uint32_t d = *end;
        if (c >= ENEMY_SOUND_DIRECTORY_ADDRESS || (d - c) % ENEMY_SOUND_ENTRY_BYTES != 0)
            return std::unexpected(AssetError::format(fmt::format(
                "Lathrim enemy sound table 0x{:08x}..0x{:08x} is outside the authenticated directory", c, d)));
        EnemySoundTable table;
        for (std::uint32_t at = c; at < d; at += ENEMY_SOUND_ENTRY_BYTES) {
            auto entry = read_enemy_sound_entry(overlay, at);
            if (!entry) return std::unexpected(std::move(entry.error()));
            table.push_back(*entry);
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

}  // namespace ostwend::data
