#pragma once

// Encoders of the records inside account responses, written from their wire tables, and seeded generators of
// valid records, for tests, fuzz seeds and the account test server.

#include "protocol/admission/location.hpp"

#include <cstdint>
#include <vector>

namespace ostwend::support {

std::vector<std::uint8_t> encode_area_location_record(const protocol::AreaLocation& location);
std::vector<std::uint8_t> encode_room_admission_record(const protocol::DungeonRoomAdmission& admission);

/// A valid admission drawn from the seed: every optional part and door count occurs across seeds.
protocol::DungeonRoomAdmission random_room_admission(std::uint32_t seed);
protocol::AreaLocation random_area_location(std::uint32_t seed);

}  // namespace ostwend::support
