/*
 * Draws dungeon rooms into a floor's map raster by dropping a grid of vertical probes through the
 * room's collision shapes and turning the attribute of the nearest hit into a cell value. One
 * entry point draws the room the player is in, the other the lowest-numbered room not yet drawn;
 * both end in the same drawing routine. Both hold the prepared dungeon's exclusive use until they
 * return, so a caller must not already hold it. A room's mark is what keeps it from being drawn
 * again, and dungeon index 2 has no raster drawn at all.
 */
#include "client/field/dungeon_map_raster.hpp"

#include "data/core/invariant.hpp"
#include "data/dungeon/door_actor.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_float.hpp"
#include "world/collision/hit_query.hpp"

#include <array>
#include <vector>

namespace ostwend::client {
namespace {

using data::AssetError;
using data::NativeFloat;
using data::native_word;

// Probes per side and half the side's length. The two must agree: 12 probes at a step of 300 span
// 3600, twice the half of 1800.
struct RasterSampling {
    std::uint32_t samples;
    NativeFloat half;
};

// Indexed by the layout's size class, so 0 to 2 are the valid classes.
constexpr std::array<RasterSampling, 3> RASTER_SAMPLING = {{
    {12, native_word(1800.0f)},
    {22, native_word(3300.0f)},
    {42, native_word(6300.0f)},
}};

constexpr NativeFloat RASTER_STEP = native_word(300.0f);
constexpr NativeFloat RASTER_HALF_STEP = native_word(150.0f);
constexpr NativeFloat RASTER_ROW_NUDGE = native_word(15.0f);
constexpr NativeFloat RASTER_ROW_BASE = native_word(165.0f);
constexpr NativeFloat RASTER_PROBE_TOP = native_word(1500.0f);
constexpr NativeFloat RASTER_PROBE_BOTTOM = native_word(-500.0f);
// Highest row or column written. The largest offset is 199 * 256 + 199 = 51143, inside the 65536
// cells of the raster.
constexpr std::int32_t RASTER_LAST_INDEX = 199;

// One cell is 150 units while the probes step by 300, so neighbouring probes land two cells apart.
std::int32_t raster_index(NativeFloat at, NativeFloat base) {
    return data::native_f32_to_i32(data::native_div(data::native_minus(at, base), RASTER_HALF_STEP));
}

// The reference points into the room's location, so the room must outlive it. A room without a
// dungeon scene, floor set or prepared state stops the program.
const protocol::Dungeon& raster_place(const ActiveRoom& room) {
    const auto* place = std::get_if<protocol::Dungeon>(&room.location.scene);
    if (place == nullptr || !room.dungeon || !room.prepared) data::invariant_failure("active room outside a dungeon");
    return *place;
}

}  // namespace

// The tests run in order of priority: 0x2C0C0 gives 3, although its masked bits alone would give
// 4. A result of 0 equals an undrawn cell, so a later hit may still fill it.
std::uint8_t map_raster_value(std::uint32_t flags) {
    if ((flags & 0x20000u) != 0) return 3;
    if ((flags & 0x80000u) != 0) return 2;
    if ((flags & 0xF0F0F0u) == 0xC0C0u) return 4;
    if ((flags & 0xF0F0F0u) == 0x303030u) return 0;
    return 1;
}

std::expected<void, AssetError> draw_map_room(FloorMapState& map, std::uint8_t room,
                                              std::span<const data::CollisionShape> meshes,
                                              const data::FloorRoom& record, std::uint8_t size_class) {
    // Checked before the room is marked, so a bad size class leaves the map untouched.
    if (size_class >= RASTER_SAMPLING.size())
        return std::unexpected(AssetError::format("invalid Lathrim map room size"));
    if (room >= DUNGEON_MARKED_ROOMS) data::invariant_failure("map room outside the marked rooms");
    // Marked before drawing: if a later probe fails, the room stays marked with the cells drawn so
    // far and is not tried again.
    map.marked[room] = true;

    // The views hold raw pointers into `meshes`, which must stay alive and in place until the last
    // query.
    std::vector<world::ShapeInstance> views;
    views.reserve(meshes.size());
    for (const data::CollisionShape& mesh : meshes)
        views.push_back({.mesh = mesh.surface.get(), .to_world = &mesh.transform, .to_local = &mesh.second,
                         .part_mask = 0xFFFFFFFFu, .rotated = true});

    const auto [samples, half] = RASTER_SAMPLING[size_class];
    // Probes start half a step inside the room's edge. With a centre of 9000 and a half of 1800,
    // x0 is 7350 and the columns are 48, 50 and so on up to 70.
    const NativeFloat x0 = data::native_plus(data::native_minus(record.centre[0], half), RASTER_HALF_STEP);
    // The extra 15 shifts the probes along y only; the row base of 165 takes it out again, so the
    // row index is unaffected.
    const NativeFloat y0 = data::native_plus(
        data::native_plus(data::native_minus(record.centre[1], half), RASTER_HALF_STEP), RASTER_ROW_NUDGE);
    NativeFloat sy = y0;
    // The segment's lower end is tracked apart from its upper end because each hit moves it. `ex`
    // starts afresh on each row, but `ey` carries over from one row to the next.
    NativeFloat ey = y0;
    for (std::uint32_t row = 0; row < samples; ++row) {
        const std::int32_t row_index = raster_index(sy, RASTER_ROW_BASE);
        NativeFloat sx = x0;
        NativeFloat ex = x0;
        for (std::uint32_t column = 0; column < samples; ++column) {
            const std::int32_t column_index = raster_index(sx, RASTER_HALF_STEP);
            // Probes past the last index are skipped without an error, yet the steps below still
            // advance.
            if (row_index <= RASTER_LAST_INDEX && column_index <= RASTER_LAST_INDEX) {
                const auto hits = world::query_hit_segment(views, {sx, sy, RASTER_PROBE_TOP},
                                                           {ex, ey, RASTER_PROBE_BOTTOM}, 0xFFFFFFFFu, false);
                if (!hits.empty()) {
                    // On equal distances the later hit wins, since the current one is kept only
                    // when strictly nearer.
                    const world::HitRecord* nearest = &hits.front();
                    for (const world::HitRecord& hit : hits)
                        if (!data::native_less(nearest->distance, hit.distance)) nearest = &hit;
                    // The next probe's lower end steps on from this hit point, not from the grid
                    // position.
                    ex = nearest->point[0];
                    ey = nearest->point[1];
                    // A negative index is an error only when something was hit there; a miss
                    // passes silently.
                    if (row_index < 0 || column_index < 0)
                        return std::unexpected(AssetError::format("Lathrim map polygon hit outside the floor raster"));
                    // Columns are the major axis: column 48, row 50 is cell 48 * 256 + 50 = 12338.
                    std::uint8_t& cell = map.raster[static_cast<std::size_t>(column_index) * DUNGEON_RASTER_SIDE +
                                                    static_cast<std::size_t>(row_index)];
                    // The first non-zero value stays, so overlapping rooms do not overwrite each
                    // other.
                    if (cell == 0) cell = map_raster_value(nearest->attribute);
                }
            }
            sx = data::native_plus(sx, RASTER_STEP);
            ex = data::native_plus(ex, RASTER_STEP);
        }
        sy = data::native_plus(sy, RASTER_STEP);
        ey = data::native_plus(ey, RASTER_STEP);
    }
    return {};
}

// True only when the room was drawn by this call; false for dungeon index 2, a room number of 15
// or more, or a room already marked. The doors are drawn in their current pose.
std::expected<bool, AssetError> mark_dungeon_map_raster(const ActiveRoom& room) {
    const protocol::Dungeon& place = raster_place(room);
    if (place.index == 2) return false;
    auto meshes = room_mesh_instances(room);
    if (!meshes) return std::unexpected(meshes.error());
    const auto use = room.prepared->take();
    if (place.floor >= use->floor_maps.size()) data::invariant_failure("active room floor outside its dungeon");
    FloorMapState& map = use->floor_maps[place.floor];
    if (place.room >= DUNGEON_MARKED_ROOMS || map.marked[place.room]) return false;
    const data::DungeonFloor& floor = room.dungeon->dungeon.floors.at(place.floor);
    if (auto drawn = draw_map_room(map, place.room, *meshes, floor.rooms.at(place.room),
                                   floor.layout.rooms.at(place.room).size_class);
        !drawn)
        return std::unexpected(drawn.error());
    return true;
}

// Returns the number of the room it drew, or nothing once every eligible room is marked, so
// repeated calls work through the floor in ascending order.
std::expected<std::optional<std::uint8_t>, AssetError> reveal_next_map_room(const DungeonContext& context,
                                                                            const ActiveRoom& room) {
    const protocol::Dungeon& place = raster_place(room);
    if (place.index == 2) return std::nullopt;
    const auto use = room.prepared->take();
    if (place.floor >= use->floor_maps.size()) data::invariant_failure("active room floor outside its dungeon");
    FloorMapState& map = use->floor_maps[place.floor];
    const data::GeneratedDungeon& dungeon = room.dungeon->dungeon;
    const data::DungeonFloor& floor = dungeon.floors.at(place.floor);
    // The smallest of the three counts keeps `next` valid for the records, the layout and the
    // marks alike.
    const std::size_t rooms = std::min({floor.rooms.size(), floor.layout.rooms.size(), DUNGEON_MARKED_ROOMS});
    std::size_t next = 0;
    while (next < rooms && map.marked[next]) ++next;
    if (next == rooms) return std::nullopt;

    const auto r = static_cast<std::uint8_t>(next);
    const data::FloorRoom& record = floor.rooms[r];
    // Bit r of the mask tells whether room r is open: with a mask of 5, rooms 0 and 2 are. The
    // doors are built here because the active room holds only its own.
    const bool open = ((static_cast<std::uint16_t>(room.open_rooms) >> (r % 16)) & 1u) != 0;
    auto doors = data::build_room_doors(context.room_resources, dungeon.style, record, open ? 1u : 0u);
    if (!doors) return std::unexpected(doors.error());
    std::vector<data::CollisionShape> meshes;
    // A failure here or in the doors comes before the mark is set, so the next call tries the same
    // room again.
    if (auto placed = append_room_geometry_instances(*room.dungeon, place.floor, r, meshes); !placed)
        return std::unexpected(placed.error());
    append_door_instances(*doors, meshes);
    if (auto drawn = draw_map_room(map, r, meshes, record, floor.layout.rooms[r].size_class); !drawn)
        return std::unexpected(drawn.error());
    return r;
}

}  // namespace ostwend::client
