// Room geometry, walls and doors over arbitrary container bytes: the first byte picks the style and the
// alternate names, the second the rooms' angle and admitted markers, the rest is the container.
#include "data/dungeon/door_actor.hpp"
#include "data/dungeon/geometry.hpp"
#include "data/dungeon/rooms.hpp"
#include "data/dungeon/walls.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Loads one room set, then takes each of its rooms through geometry, collision, walls and doors.
// The results of those steps are dropped; what carries over is the room record itself, gathered
// into a floor. That floor goes into a dungeon twice and is built as a whole at the end, so the
// room loop has to finish first.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    if (size < 2) return 0;
    const auto style = static_cast<std::uint8_t>(data[0] & 0x0F);
    const bool alternate = (data[0] & 0x10) != 0;
    DungeonRoomResources resources;
    const auto member = std::make_shared<const std::vector<std::uint8_t>>(data + 2, data + size);
    if (!add_dungeon_room_set(resources, style, alternate, member)) return 0;

    constexpr std::array<std::uint32_t, 5> angles = {0x00000000, 0x3FC90FDB, 0x40490FDB, 0xBFC90FDB, 0x80000000};
    GeneratedDungeon dungeon;
    dungeon.style = style;
    DungeonFloor floor;
    for (const auto& [style_name, rooms] : resources.marker_counts) {
        for (const auto& [room_name, counts] : rooms) {
            FloorRoom room;
            room.resource_name = room_name;
            room.style_name = style_name;
            // One byte serves the whole run, so all rooms share an angle: 7 gives 7 % 5 = 2, the
            // third entry.
            room.rotation = angles[data[1] % angles.size()];
            for (std::size_t c = 0; c < counts.size(); ++c) {
                // All marker groups share one flag list, and starts[c] is where group c begins:
                // counts of 3 and 2 give starts 0 and 3, then 5 as the closing entry.
                room.markers.starts[c] = room.markers.flags.size();
                // The cap keeps a huge count from the container from growing the list without
                // limit. The flags repeat the bits of data[1] every eight markers.
                for (std::uint64_t i = 0; i < counts[c] && i < 256; ++i)
                    room.markers.flags.push_back(((data[1] >> (i % 8)) & 1) != 0);
            }
            room.markers.starts[counts.size()] = room.markers.flags.size();
            if (auto geometry = build_room_geometry(resources, style, room)) {
                std::vector<CollisionShape> shapes;
                (void)collect_room_mesh_instances(geometry->collision, *geometry->room_set, room_name, shapes);
            }
            (void)build_room_walls_in_set(resources, style, room);
            if (auto doors = build_room_doors(resources, style, room, data[1] & 1)) {
                // The masked style can reach 15; 12 to 15 are stepped as style 0, though the
                // builders above get them unchanged.
                step_room_doors(*doors, style < 12 ? style : 0, data[1] & 2, true, {1, 1, 1, 1});
                for (const RoomDoorActor& door : doors->doors) (void)pose_door_for_drawing(door);
                (void)apply_door_snapshot(*doors, build_door_snapshot(*doors));
            }
            // The move empties the room, so this stays after its last use.
            if (floor.rooms.size() < 15) floor.rooms.push_back(std::move(room));
        }
    }
    // The empty test keeps the modulo from dividing by zero.
    floor.layout.stair_room = static_cast<std::uint8_t>(floor.rooms.empty() ? 0 : data[1] % floor.rooms.size());
    // The copy must come before the move, or the first floor would be pushed from a moved-from
    // object.
    dungeon.floors.push_back(floor);
    dungeon.floors.push_back(std::move(floor));
    (void)build_floor_geometry(std::move(dungeon), resources);
    return 0;
}
