#pragma once

// The per-enemy trail records (96 bytes) and point records (32 bytes) of the overlay, found through the two
// location lists the release carries.

#include "data/core/asset_error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace ostwend::data {

struct ProgramImage;

inline constexpr std::uint32_t TRAIL_RECORD_BYTES = 96;
inline constexpr std::uint32_t POINT_RECORD_BYTES = 32;
/// Where the first record of an enemy's list may lie.
inline constexpr std::uint32_t TRAIL_LOCATION_FIRST = 0x640AA0, TRAIL_LOCATION_LAST = 0x650CF0;
inline constexpr std::uint32_t POINT_LOCATION_FIRST = 0x640F80, POINT_LOCATION_LAST = 0x650EB0;

/// Where one enemy's records lie: address 0 with count 0 means none.
struct RecordLocation {
    std::uint32_t address = 0;
    std::uint32_t count = 0;
    friend bool operator==(const RecordLocation&, const RecordLocation&) = default;
};

/// The two lists, indexed by enemy id 0..306.
struct EnemyRecordLocations {
    std::vector<RecordLocation> trails;
    std::vector<RecordLocation> points;
    friend bool operator==(const EnemyRecordLocations&, const EnemyRecordLocations&) = default;
};

struct TrailRecord {
    std::string text_a;  // converted from Latin-1
    std::string text_b;
    std::uint16_t point_count = 0;  // 1..4
    std::array<std::uint32_t, 16> x{};
    std::uint32_t address = 0;
    std::array<std::uint32_t, 3> w{};
    std::array<std::int16_t, 2> v{};
    friend bool operator==(const TrailRecord&, const TrailRecord&) = default;
};

struct PointRecord {
    std::array<std::uint32_t, 8> y{};
    std::uint32_t address = 0;
    friend bool operator==(const PointRecord&, const PointRecord&) = default;
};

/// The trail record at address; "Lathrim trail {address:08x}: invalid point count {n}" outside 1..4.
std::expected<TrailRecord, AssetError> read_enemy_trail(const ProgramImage& combined, std::uint32_t address);
/// The Latin-1 text whose address the word at address holds, as UTF-8.
std::expected<std::string, AssetError> read_trail_name(const ProgramImage& combined, std::uint32_t address);
/// One list of trail records per location, in location order.
std::expected<std::vector<std::vector<TrailRecord>>, AssetError> read_enemy_trails(const ProgramImage& combined,
                                                                                   std::span<const RecordLocation> locations);
/// One list of point records per location, in location order.
std::expected<std::vector<std::vector<PointRecord>>, AssetError> read_enemy_point_records(
    const ProgramImage& combined, std::span<const RecordLocation> locations);

}  // namespace ostwend::data
