/*
 * Reads a town's other numbers from tables indexed by its town number, and searches the area
 * server table to get from a server's number back to the town.
 */
#include "client/town/town_numbers.hpp"

#include "data/core/invariant.hpp"

#include <fmt/format.h>

namespace ostwend::client {

namespace {

std::size_t checked(TownNumber town) {
    if (town.value >= TOWN_COUNT) data::invariant_failure("Lathrim town number outside 0..5");
    return town.value;
}

}  // namespace

TownId town_id_of(TownNumber town) { return TOWN_IDS[checked(town)]; }
AreaServerNumber area_server_of(TownNumber town) { return TOWN_AREA_SERVERS[checked(town)]; }
// Towns 4 and 5 share index 4, so the index alone does not name a town.
ExtractionIndex extraction_index_of(TownNumber town) { return TOWN_EXTRACTION_INDEXES[checked(town)]; }

std::expected<TownNumber, std::string> town_of_area_server(std::uint16_t area_server) {
    // Number 4 is found at t = 3; 0 and 7 match nothing and become the error.
    for (std::uint8_t t = 0; t < TOWN_COUNT; ++t)
        if (TOWN_AREA_SERVERS[t].value == area_server) return TownNumber{t};
    return std::unexpected(fmt::format("unsupported Lathrim Zere Dezezu {}", area_server));
}

}  // namespace ostwend::client
