/*
 * Fills an overlay's memory with walker route tables. The fixed addresses receive counts and
 * pointers, and the data they point at goes to the areas named in the header.
 */
#include "support/town_routes.hpp"

#include "support/program_memory.hpp"

namespace ostwend::support {

TownRouteTables default_town_routes() {
    TownRouteTables tables;
    for (std::uint8_t i = 0; i < 3; ++i) {
        std::array<std::uint8_t, 36> landmark{};
        // Landmark 1 holds 0x20 to 0x43, so its byte 5 is 0x25 and a wrong index or offset shows
        // in the value.
        for (std::size_t b = 0; b < landmark.size(); ++b) landmark[b] = static_cast<std::uint8_t>(0x20 * i + b);
        tables.landmarks.push_back(landmark);
    }
    // A record: two bytes, k, k u16 values, m, m bytes.
    tables.records = {{0xA0, 0xA1, 1, 0x11, 0x12, 2, 0x21, 0x22}, {}, {0xB0, 0xB1, 0, 3, 0x31, 0x32, 0x33}};
    for (std::uint8_t j = 0; j < 16; ++j) tables.spawn_words[j] = {static_cast<std::uint8_t>(0x10 + j), 0, j, 0xEE};
    return tables;
}

void write_town_routes(ProgramMemory& overlay, const TownRouteTables& tables) {
    overlay.put_u16(0x678F28, tables.last_landmark);
    overlay.put_u32(0x678F40, TOWN_ROUTES_LANDMARKS);
    // Entries lie 48 bytes apart but only 36 are written; the other 12 stay as the memory had
    // them.
    for (std::size_t i = 0; i < tables.landmarks.size(); ++i)
        overlay.put(TOWN_ROUTES_LANDMARKS + 48 * static_cast<std::uint32_t>(i), tables.landmarks[i]);
    std::uint32_t next = TOWN_ROUTES_RECORDS;
    for (std::size_t r = 0; r < tables.records.size(); ++r) {
        const auto& record = tables.records[r];
        overlay.put_u32(TOWN_ROUTES_TABLE + 4 * static_cast<std::uint32_t>(r), record.empty() ? 0 : next);
        if (record.empty()) continue;
        overlay.put(next, record);
        // Rounds up to a multiple of four so each record starts aligned: the default 7-byte record
        // takes 8.
        next += static_cast<std::uint32_t>(record.size() + 3) & ~3u;
    }
    overlay.put_u32(0x678F60, TOWN_ROUTES_TABLE);
    // One past the last entry, null entries included: three records give the table address plus
    // 12.
    overlay.put_u32(0x678F64, TOWN_ROUTES_TABLE + 4 * static_cast<std::uint32_t>(tables.records.size()));
    for (std::uint32_t j = 0; j < 16; ++j) {
        // Spawn words in reverse order, so that a reader must follow the addresses.
        const std::uint32_t word = TOWN_ROUTES_SPAWN_WORDS + 4 * (15 - j);
        overlay.put_u32(0x651C20 + 4 * j, word);
        overlay.put(word, tables.spawn_words[j]);
    }
}

std::vector<std::uint8_t> town_routes_overlay(const TownRouteTables& tables, const char* name) {
    ProgramMemory overlay;
    // The segment has to exist before the tables are written into it.
    overlay.segment(0x537600, TOWN_ROUTES_END - 0x537600, 7);
    write_town_routes(overlay, tables);
    return overlay.mwo3(1, 0x1000, name);
}

}  // namespace ostwend::support
