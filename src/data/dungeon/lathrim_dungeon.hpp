#pragma once

// Dungeon floors from the server's seeds: the 80 by 80 room layout of a floor, and the whole normal dungeon
// with its rooms' resources, variants and markers. Every draw goes through the game's stream, in its order.

#include "data/core/asset_error.hpp"
#include "data/native/native_float.hpp"
#include "data/tables/area_words.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::data {

struct DungeonRoomCatalog;
struct DungeonRoomResources;
struct LathrimRng;

inline constexpr std::int32_t DUNGEON_GRID_SIDE = 80;
inline constexpr std::size_t DUNGEON_GRID_CELLS = 6400;
inline constexpr std::uint8_t DUNGEON_NO_ROOM = 15;
/// Attempts and stair walks far above any the seeds need; a stream beyond them is refused.
inline constexpr std::uint32_t DUNGEON_LAYOUT_MAX_ATTEMPTS = 10000;
inline constexpr std::uint32_t DUNGEON_LAYOUT_MAX_STAIR_WALKS = 10000;

struct LayoutCell {
    std::uint8_t door = 0;                 // side bit of the room edge this door cell is on, or 0
    std::uint8_t link = DUNGEON_NO_ROOM;   // the room beyond this door cell
    std::uint8_t room = DUNGEON_NO_ROOM;   // the room covering the cell; free when 15
    friend constexpr bool operator==(const LayoutCell&, const LayoutCell&) = default;
};

using LayoutGrid = std::vector<LayoutCell>;  // DUNGEON_GRID_CELLS, row-major

struct PlannedSide {
    std::uint8_t open = 0;
    std::uint8_t size_class = 0;  // of the child on this side
    friend constexpr bool operator==(const PlannedSide&, const PlannedSide&) = default;
};

struct PlannedRoom {
    std::array<PlannedSide, 4> sides{};  // left, right, top, bottom
    std::int32_t row = 0;
    std::int32_t col = 0;
    std::uint8_t active = 0;
    std::uint8_t size_class = 0;  // edge 4 << size_class cells
    std::uint8_t exit_count = 0;
    friend constexpr bool operator==(const PlannedRoom&, const PlannedRoom&) = default;
};

struct LayoutRoom {
    std::int32_t row = 0;
    std::int32_t col = 0;
    std::array<std::uint8_t, 4> neighbours{};
    std::uint8_t size_class = 0;
    std::uint8_t door_mask = 0;
    friend constexpr bool operator==(const LayoutRoom&, const LayoutRoom&) = default;
};

struct DungeonLayout {
    std::vector<LayoutRoom> rooms;  // room 0 is the start room
    LayoutGrid cells;
    std::uint32_t seed = 0;
    std::uint32_t draw_count = 0;
    std::uint8_t stair_room = DUNGEON_NO_ROOM;
    friend bool operator==(const DungeonLayout&, const DungeonLayout&) = default;
};

/// At most this many attempts and stair walks are made.
struct DungeonLayoutLimits {
    std::uint32_t attempts = DUNGEON_LAYOUT_MAX_ATTEMPTS;
    std::uint32_t stair_walks = DUNGEON_LAYOUT_MAX_STAIR_WALKS;
};

struct RoomDoorLinks {
    std::uint8_t mask = 0;
    std::array<std::uint8_t, 4> neighbours{};
    friend constexpr bool operator==(const RoomDoorLinks&, const RoomDoorLinks&) = default;
};

/// The floor laid out from the stream (seed, draw count); "invalid Lathrim procedural dungeon layout inputs"
/// before any draw; "Lathrim procedural dungeon layout found no floor in {} attempts" and "... chose no stair room
/// in {} walks" past the limits.
std::expected<DungeonLayout, AssetError> generate_dungeon_layout(std::uint32_t seed, std::uint32_t draw_count,
                                                                 std::uint64_t origin, std::uint8_t floor,
                                                                 std::uint8_t floor_count, std::uint8_t size,
                                                                 DungeonLayoutLimits limits = {});

/// Writes value into the room byte of the room's square, and the mask's side bits into its door cells.
void stamp_room(LayoutGrid& grid, const PlannedRoom& room, std::uint8_t value, std::uint8_t side_mask);

/// The room's connected sides and their neighbours; writes the link bytes of its connected door cells.
RoomDoorLinks link_room_doors(LayoutGrid& grid, const PlannedRoom& room);

/// The field's dungeon origin as this generation reads it.
struct DungeonAreaRecord {
    std::array<std::uint32_t, 3> seeds{};  // by dungeon index
    LathrimWordAttrs attrs;                // field_type only
    std::uint32_t event = 0;
    std::uint32_t floor_count = 0;
    std::uint32_t base_room_count = 0;
    std::uint8_t floor_flags = 0;  // bit 0: four floors
    friend bool operator==(const DungeonAreaRecord&, const DungeonAreaRecord&) = default;
};

inline constexpr std::size_t DUNGEON_MARKER_CATEGORIES = 8;

/// The marker flags of a room, category after category in one list: category c holds the flags
/// [starts[c], starts[c + 1]).
struct RoomMarkers {
    std::array<std::uint64_t, DUNGEON_MARKER_CATEGORIES + 1> starts{};
    std::vector<bool> flags;

    std::uint64_t count(std::size_t category) const { return starts[category + 1] - starts[category]; }
    bool present(std::size_t category, std::uint64_t i) const { return flags[starts[category] + i]; }
    friend bool operator==(const RoomMarkers&, const RoomMarkers&) = default;
};

struct FloorRoom {
    std::string resource_name;
    RoomMarkers markers;
    std::string style_name;
    std::array<NativeFloat, 4> centre{};
    std::uint32_t rotation = 0;  // f32 bit pattern
    std::uint32_t variant = 0;
    std::uint8_t is_final = 0;
    std::uint8_t door_key = 0;
    friend bool operator==(const FloorRoom&, const FloorRoom&) = default;
};

struct DungeonFloor {
    DungeonLayout layout;
    std::vector<FloorRoom> rooms;
    friend bool operator==(const DungeonFloor&, const DungeonFloor&) = default;
};

struct GeneratedDungeon {
    std::vector<DungeonFloor> floors;
    std::uint32_t seed = 0;
    std::uint32_t draw_count = 0;
    std::uint8_t alternate = 0;
    std::uint8_t origin_tier = 0;
    std::uint8_t has_final_room = 0;
    std::uint8_t final_floor = 0;
    std::uint8_t final_room = 0;
    std::uint8_t style = 0;
    friend bool operator==(const GeneratedDungeon&, const GeneratedDungeon&) = default;
};

/// The style's resource set name, or none for a style outside the plain (12) or alternate (10) styles.
const char* dungeon_style_name(std::uint8_t style, bool alternate);

/// The "missing-resource" error of a room: NotFound "style:room".
AssetError missing_dungeon_resource(const std::string& style_name, const std::string& room_name);

/// Appends the count flags of one marker category: category 0 present on x % 100 > 19, 1..3 always, 4..7 on
/// x % 100 > 30.
void draw_room_markers(std::size_t category, std::uint64_t count, LathrimRng& rng, std::vector<bool>& flags);

/// The whole dungeon of a generated dungeon index (see the messages in the implementation).
std::expected<GeneratedDungeon, AssetError> generate_normal_dungeon(const DungeonRoomCatalog& catalog,
                                                                    const DungeonAreaRecord& area,
                                                                    std::uint64_t origin, std::uint8_t dungeon_index,
                                                                    const DungeonRoomResources* resources);

}  // namespace ostwend::data
