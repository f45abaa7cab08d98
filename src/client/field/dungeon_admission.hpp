#pragma once

// Dungeon rooms on the client: the field's dungeon state, which keeps every generated and prepared dungeon by
// its index so that moving between rooms and floors regenerates nothing, and the admission of one room from the
// server's few words (the dungeon rebuilt, the arrival checked, the room's scene, doors and collision made).

#include "client/field/normal_field.hpp"
#include "data/core/asset_error.hpp"
#include "data/dungeon/geometry.hpp"
#include "data/dungeon/rooms.hpp"
#include "protocol/admission/location.hpp"
#include "world/collision/collision_world.hpp"
#include "world/dungeon/room_scene.hpp"
#include "world/minimap/minimap_dungeon.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ostwend::data {
class Archive;
struct OfflineTables;
}  // namespace ostwend::data

namespace ostwend::client {

/// A dungeon's generated floors paired with their placed geometry (the floors travel inside as `dungeon`).
using DungeonFloorSet = data::DungeonGeometry;

inline constexpr std::size_t DUNGEON_RASTER_SIDE = 256;
inline constexpr std::size_t DUNGEON_MARKED_ROOMS = 15;

struct FloorMapState {
    std::vector<std::uint8_t> raster = std::vector<std::uint8_t>(DUNGEON_RASTER_SIDE * DUNGEON_RASTER_SIDE);
    std::array<bool, DUNGEON_MARKED_ROOMS> marked{};
};

struct FloorStairs {
    bool present = false;  // none in the boss arena
    std::pair<data::StairLanding, std::uint8_t> first{};   // landing and its room
    bool has_second = false;
    std::pair<data::StairLanding, std::uint8_t> second{};
};

/// A dungeon's map state. The raster is written by one user at a time: `take` hands out the exclusive use.
class PreparedDungeon {
public:
    std::optional<world::DungeonMap> map_textures;  // none only from a look that builds no map
    std::vector<FloorMapState> floor_maps;
    std::vector<FloorStairs> stairs;

    class Use {
    public:
        explicit Use(PreparedDungeon& dungeon) : dungeon_(&dungeon) {}
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use() { dungeon_->held_ = false; }
        PreparedDungeon& operator*() const { return *dungeon_; }
        PreparedDungeon* operator->() const { return dungeon_; }

    private:
        PreparedDungeon* dungeon_;
    };

    /// The exclusive use; a second take while the first is held stops the program.
    Use take();

private:
    bool held_ = false;
};

struct DungeonContext;

/// What the admission needs beyond the generator: the map's textures and the room presentation.
class DungeonLook {
public:
    virtual ~DungeonLook() = default;
    virtual std::expected<std::optional<world::DungeonMap>, data::AssetError> map_textures(
        const DungeonContext& context, const data::SceneResource& resource) = 0;
    virtual std::expected<world::RoomPresentation, data::AssetError> room_presentation(
        const DungeonContext& context, const data::GeneratedDungeon& dungeon, const data::FloorRoom& room) = 0;
};
/// The disc's: the map textures under the dungeon map tables' names from the context's archive, the room
/// presentation from its presentation tables for the dungeon's style, alternate flag and tier and the field's
/// weather as the variant.
std::shared_ptr<DungeonLook> disc_dungeon_look();

/// The room set load, the generator and the floor geometry of one new dungeon.
class DungeonGenerator {
public:
    virtual ~DungeonGenerator() = default;
    /// `variant` is the boss arena's (index 2 only).
    virtual std::expected<DungeonFloorSet, data::AssetError> generate(DungeonContext& context, std::uint8_t index,
                                                                      std::uint8_t style, bool alternate,
                                                                      std::uint8_t arena_tier,
                                                                      std::optional<std::uint8_t> variant) = 0;
    virtual std::expected<std::pair<data::StairLanding, std::uint8_t>, data::AssetError> stairs(
        const DungeonContext& context, const data::GeneratedDungeon& dungeon, std::uint8_t floor,
        bool from_above) = 0;
};
/// The disc's: the room set from the context's archive, then the landed generator and geometry.
std::shared_ptr<DungeonGenerator> disc_dungeon_generator();

struct DungeonContext {
    data::DungeonRoomResources room_resources;
    std::unordered_map<std::uint8_t, std::shared_ptr<const DungeonFloorSet>> generated;
    std::unordered_map<std::uint8_t, std::shared_ptr<PreparedDungeon>> prepared;
    std::uint64_t origin = 0;  // 0..4
    std::shared_ptr<const data::Archive> archive;
    std::shared_ptr<const data::OfflineTables> tables;
    world::PhaseCell background_phase = std::make_shared<data::NativeFloat>();
    std::shared_ptr<std::uint64_t> room_cell = std::make_shared<std::uint64_t>(0);
    NormalFieldDescriptor descriptor;
    std::optional<std::uint8_t> retained_arena;
    std::shared_ptr<DungeonGenerator> generator = disc_dungeon_generator();
    std::shared_ptr<DungeonLook> look = disc_dungeon_look();
};

struct ActiveRoom {
    world::CollisionWorld collision;
    world::RoomNode scene;
    protocol::AreaLocation location;
    std::shared_ptr<PreparedDungeon> prepared;
    std::shared_ptr<std::uint64_t> room_cell;
    std::shared_ptr<const DungeonFloorSet> dungeon;
    std::uint64_t snapshot_frame = 0;
    std::optional<protocol::RoomPose> marker_position;
    std::int16_t open_rooms = 0;
};

/// The dungeon room's collision settings.
inline constexpr world::CollisionSettings DUNGEON_ROOM_COLLISION{
    .ground_mask = 0x20000001u,
    .wall_mask = 0x40000001u,
    .character_probe_flag = 1,
    .camera_segment_mask = 4,
    .camera_segment_flag = 0,
    .camera_sphere_radius = data::NativeFloat{0x41C80000u},
    .camera_sphere_mask = 4,
    .camera_sphere_flag = 0,
    .sqrt_mode = 255,
};

/// The boss arena's presentation tier by origin (0..4) and field type (0..11).
std::uint8_t boss_arena_tier(std::uint64_t origin, std::uint32_t field_type);
/// Field types 0, 1, 8 and 10 load the alternate room sets.
bool alternate_rooms_for(std::uint32_t field_type);

/// The room of the floor under (x, y): x and y in [0, 60000), cell (x / 750, y / 750) in the 80 by 80 grid.
std::optional<std::uint8_t> room_at_position(const data::DungeonLayout& layout, float x, float y);

/// "unsupported Lathrim dungeon origin" for an event variant outside 1..5, else the descriptor's text.
std::expected<DungeonContext, data::AssetError> resolve_dungeon_origin(std::shared_ptr<const data::Archive> archive,
                                                                       std::shared_ptr<const data::OfflineTables> tables,
                                                                       const AreaAdmission& admission);

/// Admits one room of the context's dungeons (generating and preparing the dungeon on its first room).
std::expected<ActiveRoom, data::AssetError> admit_dungeon_room(DungeonContext& dungeon,
                                                               world::SceneResourceCache& cache,
                                                               const protocol::DungeonRoomAdmission& admission);

/// Applies a room snapshot of the active room: true when it changed the room, false when stale or a repeat.
std::expected<bool, data::AssetError> admit_dungeon_room_snapshot(ActiveRoom& room,
                                                                  const protocol::DungeonRoomAdmission& admission);

/// The placed geometry of one room of the floor set as collision shapes, appended to `out`; the group check
/// fails naming the room.
std::expected<void, data::AssetError> append_room_geometry_instances(const DungeonFloorSet& floors,
                                                                     std::uint8_t floor, std::uint8_t room,
                                                                     std::vector<data::CollisionShape>& out);
/// The collision parts of every door in their current pose, door by door, appended to `out`.
void append_door_instances(const data::DoorSet& doors, std::vector<data::CollisionShape>& out);

/// The room's collision shapes: its geometry's, then its doors' in their current pose; the geometry's group
/// check fails naming the room.
std::expected<std::vector<data::CollisionShape>, data::AssetError> room_mesh_instances(const ActiveRoom& room);

/// Replaces the collision world's shapes by the room's mesh instances; on failure the old shapes stay.
std::expected<void, data::AssetError> rebuild_room_collision(ActiveRoom& room);

}  // namespace ostwend::client
