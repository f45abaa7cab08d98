#pragma once

// The first town's walker routes as the offline overlay keeps them: the landmark count and table, the route
// table with its records and the spawn words, written by console address into an overlay's memory.

#include <array>
#include <cstdint>
#include <vector>

namespace ostwend::support {

class ProgramMemory;

struct TownRouteTables {
    std::uint16_t last_landmark = 2;                     // stored as is (0xFFFF reads as -1)
    std::vector<std::array<std::uint8_t, 36>> landmarks;  // as many as the table should hold
    std::vector<std::vector<std::uint8_t>> records;       // an empty record is a null table entry
    std::array<std::array<std::uint8_t, 4>, 16> spawn_words{};
};

/// Three landmarks, two records around a null entry, spawn words 0x10 + j.
TownRouteTables default_town_routes();

/// Where the writer puts what the fixed addresses point at.
inline constexpr std::uint32_t TOWN_ROUTES_LANDMARKS = 0x678000;
inline constexpr std::uint32_t TOWN_ROUTES_TABLE = 0x677000;
inline constexpr std::uint32_t TOWN_ROUTES_RECORDS = 0x676000;
inline constexpr std::uint32_t TOWN_ROUTES_SPAWN_WORDS = 0x651D00;
inline constexpr std::uint32_t TOWN_ROUTES_END = 0x67A000;

/// The tables at their addresses; the memory must store 0x651C20..TOWN_ROUTES_END.
void write_town_routes(ProgramMemory& overlay, const TownRouteTables& tables);

/// An MWo3 overlay at 0x537600 holding only the route tables.
std::vector<std::uint8_t> town_routes_overlay(const TownRouteTables& tables, const char* name = "gcmnf.prg");

}  // namespace ostwend::support
