#pragma once

// Where a player is: area locations with their wire form, the position checks every sender and receiver applies,
// the dungeon room admission record and the check of one dungeon object map entry.

#include "protocol/admission/message.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostwend::protocol {

struct Surface {
    friend bool operator==(const Surface&, const Surface&) = default;
};
struct HolyGround {
    std::uint8_t section = 0;
    friend bool operator==(const HolyGround&, const HolyGround&) = default;
};
struct Dungeon {
    std::uint8_t index = 0;
    std::uint8_t floor = 0;
    std::uint8_t room = 0;
    friend bool operator==(const Dungeon&, const Dungeon&) = default;
};

/// Memory order Surface, HolyGround, Dungeon; the wire numbers them 0, 2, 1.
using AreaScene = std::variant<Surface, HolyGround, Dungeon>;

struct AreaLocation {
    AreaScene scene;
    std::uint32_t epoch = 0;
    friend bool operator==(const AreaLocation&, const AreaLocation&) = default;
};

struct Position {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const Position&, const Position&) = default;
};

inline constexpr std::size_t AREA_LOCATION_BYTES = 8;
inline constexpr std::uint8_t AREA_WIRE_SURFACE = 0;
inline constexpr std::uint8_t AREA_WIRE_DUNGEON = 1;
inline constexpr std::uint8_t AREA_WIRE_HOLY_GROUND = 2;

/// The four scene bytes, then the epoch; the scene is checked before the epoch is read.
std::expected<AreaLocation, MessageError> read_area_location(BodyReader& reader);
void append_area_location(std::vector<std::uint8_t>& out, const AreaLocation& location);

/// Debug text: AreaLocation { scene: Dungeon { index: 2, floor: 9, room: 14 }, epoch: 7 }.
std::string describe_area_location(const AreaLocation& location);

/// Exponent bits not all ones.
bool is_finite_bits(float value);
/// Finite and of magnitude at most 100,000.0.
bool is_bounded_coordinate(float value);

bool validate_location_position(const AreaScene& scene, const Position& position);

/// x, y, z bounded coordinates, facing finite with magnitude at most 3.1415927.
bool is_valid_pose(float x, float y, float z, float facing);

struct RoomPose {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
    friend bool operator==(const RoomPose&, const RoomPose&) = default;
};

struct RoomDoor {
    std::optional<std::array<float, 4>> first;
    std::optional<std::array<float, 4>> second;
    std::array<std::uint32_t, 3> words{};
    bool door_flag = false;
    friend bool operator==(const RoomDoor&, const RoomDoor&) = default;
};

inline constexpr std::size_t ROOM_DOOR_LIMIT = 4;

struct DungeonRoomAdmission {
    AreaLocation location{Dungeon{}, 0};
    Position position;
    float facing = 0.0f;
    std::uint64_t room_value = 0;
    std::int16_t room_word = 0;
    std::uint8_t room_kind = 0;
    std::array<std::uint32_t, 4> room_params{};
    bool room_flag = false;
    std::vector<RoomDoor> doors;
    std::optional<RoomPose> arrival;
    std::optional<std::uint8_t> boss_arena;
    friend bool operator==(const DungeonRoomAdmission&, const DungeonRoomAdmission&) = default;
};

/// The whole record or one of the fixed failure texts; nothing partly decoded is kept.
std::expected<DungeonRoomAdmission, std::string_view> decode_room_admission(std::span<const std::uint8_t> bytes);
bool is_valid_room_admission(const DungeonRoomAdmission& admission);
bool doors_are_finite(std::span<const RoomDoor> doors);

struct DungeonObjectEntry {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
    std::uint64_t id = 0;
    std::uint8_t index = 0;
    std::uint8_t floor = 0;
    std::uint8_t room = 0;
    std::uint8_t kind = 0;
    bool flag = false;
    friend bool operator==(const DungeonObjectEntry&, const DungeonObjectEntry&) = default;
};

bool validate_dungeon_object_entry(const DungeonObjectEntry& entry, const AreaScene& scene);

}  // namespace ostwend::protocol
