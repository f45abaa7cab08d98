#pragma once

// Encoders of the records inside account responses, written from their wire tables, and seeded generators of
// valid records, for tests, fuzz seeds and the account test server.

#include "protocol/admission/location.hpp"
#include "protocol/admission/player_state.hpp"

#include <cstdint>
#include <vector>

namespace ostwend::support {

std::vector<std::uint8_t> encode_area_location_record(const protocol::AreaLocation& location);
std::vector<std::uint8_t> encode_room_admission_record(const protocol::DungeonRoomAdmission& admission);

/// A valid admission drawn from the seed: every optional part and door count occurs across seeds.
protocol::DungeonRoomAdmission random_room_admission(std::uint32_t seed);
protocol::AreaLocation random_area_location(std::uint32_t seed);

/// Writes the fields as they are, rules or not; empty slots are skipped and the count is of the filled ones.
std::vector<std::uint8_t> encode_player_state_record(const protocol::PlayerStateRecord& record);
/// A valid record with entries of every tag across seeds, in the first slots as a reader fills them.
protocol::PlayerStateRecord random_player_state(std::uint32_t seed);

}  // namespace ostwend::support
