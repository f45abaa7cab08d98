#pragma once

// The four numbers a root town goes by, kept apart: the town number (0..5) the client addresses it by, the town
// id (1..6) its music and snapshots use, the Zere Dezezu (area server) number (1..6) the server names, and the
// extraction index (0..4) of its tables, minimap and base.

#include <array>
#include <cstdint>
#include <expected>
#include <string>

namespace ostwend::client {

struct TownNumber {
    std::uint8_t value = 0;
    friend bool operator==(TownNumber, TownNumber) = default;
};
struct TownId {
    std::uint16_t value = 1;
    friend bool operator==(TownId, TownId) = default;
};
struct AreaServerNumber {
    std::uint16_t value = 1;
    friend bool operator==(AreaServerNumber, AreaServerNumber) = default;
};
struct ExtractionIndex {
    std::uint8_t value = 0;
    friend bool operator==(ExtractionIndex, ExtractionIndex) = default;
};

inline constexpr std::uint8_t TOWN_COUNT = 6;
inline constexpr TownNumber CAIRNHOLD_TOWN{4};

inline constexpr std::array<TownId, TOWN_COUNT> TOWN_IDS{{{1}, {2}, {3}, {4}, {5}, {6}}};
inline constexpr std::array<AreaServerNumber, TOWN_COUNT> TOWN_AREA_SERVERS{{{1}, {2}, {3}, {4}, {5}, {6}}};
inline constexpr std::array<ExtractionIndex, TOWN_COUNT> TOWN_EXTRACTION_INDEXES{{{0}, {1}, {2}, {3}, {4}, {4}}};

/// A town number above 5 is a fault of the caller, never an input: each of these stops the program for one.
TownId town_id_of(TownNumber town);
AreaServerNumber area_server_of(TownNumber town);
ExtractionIndex extraction_index_of(TownNumber town);

/// The town of a Zere Dezezu number from the server; "unsupported Lathrim Zere Dezezu {}" outside 1..6.
std::expected<TownNumber, std::string> town_of_area_server(std::uint16_t area_server);

}  // namespace ostwend::client
