/*
 * Reads the enemy sound tables, whose lengths are not stored and have to be derived. The directory
 * gives the start addresses; sorted together with the directory's own address they become the
 * boundaries that close the tables. The reader then takes the starts in directory order, finds the
 * end of each and decodes the entries between. A failure travels through an error slot shared by
 * the reader and its caller, because the reader's empty result also means that the walk is
 * finished.
 */
#include "data/tables/enemy_sounds.hpp"

#include "data/disc/program_words.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace ostwend::data {

std::expected<EnemySoundEntry, AssetError> read_enemy_sound_entry(const ProgramImage& overlay, std::uint32_t address) {
    auto word = read_program_u32(overlay, address);
    if (!word) return std::unexpected(std::move(word.error()));
    // Read as signed, so a word such as 0xFFFFFFFF is negative and gives a silent entry; its byte
    // at offset 4 is then not read.
    const auto id = static_cast<std::int32_t>(*word);
    if (id < 0) return EnemySoundEntry{};
    if (id > 0xFFFF)
        return std::unexpected(AssetError::format(
            fmt::format("Lathrim enemy sound ID {} at 0x{:08x} is out of range", id, address)));
    auto entry_byte = read_program_u8(overlay, address + 4);
    if (!entry_byte) return std::unexpected(std::move(entry_byte.error()));
    return EnemySoundEntry{true, static_cast<std::uint16_t>(id), *entry_byte, *entry_byte != 0};
}

EnemySoundTableReader::EnemySoundTableReader(std::span<const std::uint32_t> addresses,
                                             std::span<const std::uint32_t> boundaries, const ProgramImage& overlay,
                                             std::optional<AssetError>& error)
    : addresses_(addresses.begin(), addresses.end()), boundaries_(boundaries), overlay_(overlay), error_(error) {}

std::optional<EnemySoundTable> EnemySoundTableReader::next_enemy_sound_table() {
    if (addresses_.empty()) return std::nullopt;
    const std::uint32_t a = addresses_.front();
    addresses_.pop_front();
    // The boundaries are sorted, so the first one above a is the nearest. The comparison is strict
    // because a is itself a boundary; two equal starts therefore get the same end and the same
    // entries.
    const auto end = std::find_if(boundaries_.begin(), boundaries_.end(), [a](std::uint32_t b) { return b > a; });
    if (end == boundaries_.end()) {
        error_ = AssetError::format(fmt::format("Lathrim enemy sound table at 0x{:08x} has no end", a));
        return std::nullopt;
    }
    const std::uint32_t b = *end;
    // The first test stops a start at or past the directory that still found a higher start as its
    // end. As b is above a, the difference cannot wrap; 0x634E30 to 0x634E50 is 32 bytes, so 4
    // entries.
    if (a > ENEMY_SOUND_LAST_TABLE_START || (b - a) % ENEMY_SOUND_ENTRY_BYTES != 0) {
        error_ = AssetError::format(
            fmt::format("Lathrim enemy sound table 0x{:08x}..0x{:08x} is outside the authenticated directory", a, b));
        return std::nullopt;
    }
    EnemySoundTable table;
    table.reserve((b - a) / ENEMY_SOUND_ENTRY_BYTES);
    for (std::uint32_t at = a; at < b; at += ENEMY_SOUND_ENTRY_BYTES) {
        auto entry = read_enemy_sound_entry(overlay_, at);
        if (!entry) {
            error_ = std::move(entry.error());
            return std::nullopt;
        }
        table.push_back(*entry);
    }
    return table;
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

    // The reader keeps a span over ends and a reference to this slot, so both must outlive it.
    std::optional<AssetError> error;
    EnemySoundTableReader reader{starts, ends, overlay, error};
    std::vector<EnemySoundTable> tables;
    tables.reserve(starts.size());
    while (auto table = reader.next_enemy_sound_table()) tables.push_back(std::move(*table));
    // The loop ends the same way after the last table and after a failure; the slot tells them
    // apart.
    if (error) return std::unexpected(std::move(*error));
    return tables;
}

}  // namespace ostwend::data
