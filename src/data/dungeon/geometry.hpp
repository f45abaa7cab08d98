#pragma once

// A generated dungeon placed in dungeon space: every room's clip posed with the room, its markers, stair and
// named points, the collision groups to place, and the stair landings between floors.

#include "data/core/asset_error.hpp"
#include "data/dungeon/lathrim_dungeon.hpp"
#include "data/field/collision_shape.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace ostwend::data {

struct AnimationClip;
struct DungeonRoomResources;
struct DungeonRoomSet;

inline constexpr std::size_t DUNGEON_MARKERS_PER_FLOOR = 75;
inline constexpr std::size_t DUNGEON_POINT_LISTS = 5;
inline constexpr std::array<std::string_view, DUNGEON_POINT_LISTS> DUNGEON_POINT_PREFIXES = {
    "OBJ_0pr2", "OBJ_0pr4", "OBJ_0pr5", "OBJ_0pr6", "OBJ_0pr7",
};
inline constexpr std::string_view DUNGEON_STAIR_OBJECT = "OBJ_0ppp";

struct DungeonMarker {
    NativeVec4 position{};
    NativeVec4 rotation{};  // (0, 0, heading, 0)
    std::uint8_t kind = 0;
    friend constexpr bool operator==(const DungeonMarker&, const DungeonMarker&) = default;
};

struct CollisionPlacement {
    std::uint64_t group = 0;  // in the room set's collision mesh
    NativeMat4 placed{};
    friend constexpr bool operator==(const CollisionPlacement&, const CollisionPlacement&) = default;
};

struct RoomGeometry {
    std::vector<DungeonMarker> markers;
    std::vector<NativeVec4> stair_points;
    std::array<std::vector<NativeVec4>, DUNGEON_POINT_LISTS> points;
    std::vector<CollisionPlacement> collision;
    std::shared_ptr<const DungeonRoomSet> room_set;
};

struct FloorMarker {
    std::uint32_t index = 0;
    NativeVec4 position{};
    NativeVec4 rotation{};
    std::uint8_t kind = 0;
    std::uint8_t floor = 0;
    std::uint8_t room = 0;
    friend constexpr bool operator==(const FloorMarker&, const FloorMarker&) = default;
};

struct StairLanding {
    NativeFloat x, y, z, heading;
    friend constexpr bool operator==(const StairLanding&, const StairLanding&) = default;
};

struct StairLink {
    StairLanding landing;
    std::uint32_t room = 0;
    friend constexpr bool operator==(const StairLink&, const StairLink&) = default;
};

struct FloorLinks {
    std::optional<StairLink> up;    // the landing on the floor above
    std::optional<StairLink> down;  // the landing on the floor below
    std::uint8_t style = 0;
    std::uint8_t floor = 0;
    std::uint8_t reserved = 0;
    std::uint8_t stair_room = 0;
    friend constexpr bool operator==(const FloorLinks&, const FloorLinks&) = default;
};

struct DungeonGeometry {
    GeneratedDungeon dungeon;
    std::vector<std::vector<RoomGeometry>> floors;
    std::vector<FloorMarker> markers;
    std::vector<FloorLinks> links;
};

/// Frame 1 of the clip in 24.8 frames, or frame 0 for a clip of at most one frame.
std::uint32_t dungeon_sampling_time(const AnimationClip& clip);

/// One matrix per clip object in order: its sampled local matrix (or the override's) under its parent's matrix,
/// or under the root; "invalid Lathrim clip object hierarchy" for a parent cycle or a parent outside the objects.
std::expected<std::vector<NativeMat4>, AssetError> pose_clip_world_matrices(
    const AnimationClip& clip, std::uint32_t time, const NativeMat4& root,
    std::optional<std::pair<std::size_t, NativeMat4>> override_local = std::nullopt);

/// The marker of pattern p (0..7) at an object's matrix.
DungeonMarker dungeon_marker_from_matrix(std::size_t pattern, const NativeMat4& m);

/// The landing from the room's rotation, centre and first stair point.
std::expected<StairLanding, AssetError> resolve_stair_landing(std::uint8_t style, bool from_above,
                                                              std::uint32_t rotation,
                                                              const std::array<NativeFloat, 4>& centre,
                                                              const std::optional<NativeVec4>& stair_point);

std::expected<RoomGeometry, AssetError> build_room_geometry(const DungeonRoomResources& resources, std::uint8_t style,
                                                            const FloorRoom& room);

/// The landing on floor k and its room: the stair room when coming from above, else room 0.
std::expected<std::pair<StairLanding, std::uint8_t>, AssetError> build_floor_stairs(
    const GeneratedDungeon& dungeon, const DungeonRoomResources& resources, std::uint8_t floor, bool from_above);

std::expected<FloorLinks, AssetError> build_floor_links(const GeneratedDungeon& dungeon,
                                                        const DungeonRoomResources& resources, std::uint8_t floor);

std::expected<DungeonGeometry, AssetError> build_floor_geometry(GeneratedDungeon dungeon,
                                                                const DungeonRoomResources& resources);

/// One field-surface shape per placement, appended to `out`; a group outside the set's collision mesh fails
/// naming the room, and nothing is appended.
std::expected<void, AssetError> collect_room_mesh_instances(std::span<const CollisionPlacement> placements,
                                                            const DungeonRoomSet& set, std::string_view room,
                                                            std::vector<CollisionShape>& out);

}  // namespace ostwend::data
