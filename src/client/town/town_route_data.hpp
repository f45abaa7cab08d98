#pragma once

// The first town's walker routes, which the game keeps in the code of its offline overlay DATA/GCMNF.PRG rather
// than in the town's scene: landmarks, route records and the route crowd's spawn words.

#include "data/native/native_float.hpp"
#include "data/scene/scene_metadata.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostwend::data {
struct SceneResource;
}

namespace ostwend::client {

/// A landmark as the overlay stores it (36 bytes): x, y, z (height) and a fourth word, then the rest as stored.
struct RouteLandmark {
    std::array<data::NativeFloat, 4> position{};
    std::uint32_t word = 0;
    std::array<std::uint8_t, 8> bytes{};
    std::array<std::uint32_t, 2> values{};
    friend bool operator==(const RouteLandmark&, const RouteLandmark&) = default;
};

struct TownRouteData {
    std::vector<RouteLandmark> landmarks;                  // landmark 0 .. n
    std::vector<std::vector<std::uint8_t>> route_records;  // one per route table entry, empty for a null entry
    std::int32_t destination_count = 0;                    // n as stored; landmarks 1..n are destinations
    std::array<std::array<std::uint8_t, 4>, 16> spawn_words{};
    friend bool operator==(const TownRouteData&, const TownRouteData&) = default;
};

/// The form of the towns without overlay routes: nothing, and every spawn word 0xFFFFFFFF.
TownRouteData empty_route_data();

inline constexpr std::uint32_t OFFLINE_OVERLAY_LOAD_ADDRESS = 0x537600;
inline constexpr std::uint32_t ROUTE_LANDMARK_LAST = 0x678F28;
inline constexpr std::uint32_t ROUTE_LANDMARK_TABLE = 0x678F40;
inline constexpr std::uint32_t ROUTE_TABLE_START = 0x678F60;
inline constexpr std::uint32_t ROUTE_TABLE_END = 0x678F64;
inline constexpr std::uint32_t ROUTE_SPAWN_TABLE = 0x651C20;
inline constexpr std::uint32_t ROUTE_LANDMARK_STRIDE = 48;
inline constexpr std::uint32_t ROUTE_LANDMARK_BYTES = 36;

/// The placed position of a scene object, none when the scene does not place it.
std::optional<std::array<data::NativeFloat, 3>> find_marker_position(
    const std::unordered_map<std::uint32_t, data::Dummy>& placements, std::uint32_t object);

/// The route data of the overlay's bytes once their SHA-256 text is `expected_digest` and the overlay is GCMNF.PRG
/// at its load address; landmarks the scene places as "DMY_markerNN" take the scene's position.
std::expected<TownRouteData, std::string> check_offline_overlay(std::vector<std::uint8_t> file,
                                                                const data::SceneResource& scene,
                                                                std::string_view expected_digest);

}  // namespace ostwend::client
