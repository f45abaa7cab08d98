#pragma once

// A dungeon room container that serves both as the style's room set and as the room's scene resource: a room
// clip with its animated room model and door anchors, a door clip, and on request the fountain basin, a wall
// anchor with its piece clip and the four jungle backdrop clumps.

#include "support/wbx_builder.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace ostwend::support {

/// Object ids of the container.
enum DungeonRoomObject : std::uint32_t {
    ROOM_ROOT = 0,
    ROOM_DOOR_CLIP = 1,     // named by the options ("ANM_sd1ae0_a"); 4 frames, not looping
    ROOM_CLIP = 2,          // named by the options ("ANM_room"): OBJ_room from (0, 0, 0) to (90, 0, 0) over the clip
    ROOM_OBJECT = 3,        // "OBJ_room", model 4
    ROOM_MODEL = 4,         // "MDL_room": lit, material 5
    ROOM_MATERIAL = 5,      // "MAT_room"
    ROOM_DOOR_A = 6,        // "OBJ_0pae0_a" at (100, 0, 0) in the room clip
    ROOM_DOOR_B = 7,        // "OBJ_0pae0_b" at (0, 200, 0), posed only with two doors
    ROOM_DOOR_LEAF = 8,     // "OBJ_door", model 9, at (0, 0, 10) in the door clip, rising 30 over it
    ROOM_DOOR_MODEL = 9,    // "MDL_door"
    ROOM_DOOR_BLOCKER = 10, // "OBJ_w_9e20_"
    ROOM_FOUNTAIN = 11,     // named by the options ("OBJ_0paf0_"), at (300, 300, 0) when posed
    ROOM_WATER_CLIP = 12,   // "ANM_sd4af0_a"
    ROOM_WATER = 13,        // "OBJ_f_8s40_", model 14
    ROOM_WATER_MODEL = 14,  // "MDL_f_8s40_", material 15
    ROOM_WATER_MATERIAL = 15,  // "MAT_water", scroll bases (0x10, 0x20)
    ROOM_WALL_CLIP = 16,    // "ANM_sd5aw0_a": OBJ_wall at (0, 0, 5)
    ROOM_WALL = 17,         // "OBJ_wall", model 18
    ROOM_WALL_MODEL = 18,   // "MDL_wall"
    ROOM_WALL_ANCHOR = 19,  // "OBJ_0paw0a" at (500, 0, 0), posed only with a wall
    ROOM_JUNGLE_CLUMP = 20, // "CMP_jg0" .. "CMP_jg3" (20..23), each of OBJ_jg<i>
    ROOM_JUNGLE_OBJECT = 24,   // "OBJ_jg0" .. "OBJ_jg3" (24..27), models 28..31
    ROOM_JUNGLE_MODEL = 28,    // "MDL_jg0" .. "MDL_jg3", material 32
    ROOM_JUNGLE_MATERIAL = 32, // "MAT_jungle", scroll bases (0x05, 0x30)
    ROOM_JUNGLE_BARE = 33,     // "OBJ_jg_bare": in CMP_jg3 without a model
    ROOM_DOOR_C = 34,       // "OBJ_0pae0_c" at (-100, 0, 0), posed with three doors or more
    ROOM_DOOR_D = 35,       // "OBJ_0pae0_d" at (0, -200, 0), posed with four doors
    ROOM_WALL_ANCHOR_2 = 36,  // "OBJ_0paw0b" .. "OBJ_0paw0d" (36..38) at (500, 100 i, 0), posed with more walls
    ROOM_OBJECT_COUNT = 39,
    ROOM_STAIR = 39,        // "OBJ_0ppp" at (0, 300, 0), only with the stair option
};

struct DungeonRoomSceneOptions {
    std::string member = "sd1";
    std::string door_clip = "ANM_sd1ae0_a";
    std::string fountain_name = "OBJ_0paf0_";
    std::string room_clip = "ANM_room";
    std::uint32_t room_frames = 10;
    bool room_loops = true;
    std::uint32_t doors = 2;  // 0..4 door anchors posed by the room clip
    bool fountain = false;    // the room clip poses the fountain object
    bool wall = false;        // the room clip poses the wall anchor
    std::uint32_t more_walls = 0;  // 0..3 further wall anchors
    bool jungle_models = true;  // false: the backdrop clumps' objects have no models
    // Collision groups: the room object carries a floor square of ±1800 at z 0 (group word 0x20000010), the door
    // leaf a wall across x = 0 (y ±100, z 0..20, facing -x, 0x40000020) and a mat of ±200 at z 0 (0x20080000).
    bool collision = false;
    bool stair = false;  // the room clip poses a stair point
    std::function<void(WbxBuilder&)> extra;  // more objects (from ROOM_OBJECT_COUNT) and records
    std::function<void(WbxBuilder&)> door;   // writes the door clip's record (ROOM_DOOR_CLIP) in place of this one's
};

/// The hit records' second words the collision groups are bound by.
inline constexpr std::uint32_t ROOM_FLOOR_HIT = 0x501;
inline constexpr std::uint32_t ROOM_DOOR_HIT = 0x502;

WbxBuilder dungeon_room_scene(const DungeonRoomSceneOptions& options = {});

/// A material record of the room's form: the material, its bases word and a scale of 1.
void dungeon_room_material(WbxBuilder& b, std::uint32_t material, std::uint32_t bases);
/// The binding record of an object's hit mesh (the mesh's second word).
void dungeon_room_binding(WbxBuilder& b, std::uint32_t object, std::uint32_t word1);
/// Two triangles of the square (x0, y0)..(x1, y1) at height z, facing up, under the attribute.
HitGroup dungeon_room_square(std::uint32_t attribute, float x0, float y0, float x1, float y1, float z);

/// The dungeon map's objects after the container's own, for `extra` to add first: ROOM_OBJECT_COUNT "TEX_dmap"
/// (256 × 128, every index 200), + 1 "PAL_dmap" (256 colours, entry e = (e, 255 - e, 64)) and + 2 "TEX_dfound"
/// (256 × 256, every index 3).
inline constexpr std::uint32_t ROOM_MAP_TEXTURE = ROOM_OBJECT_COUNT;
inline constexpr std::uint32_t ROOM_MAP_PALETTE = ROOM_OBJECT_COUNT + 1;
inline constexpr std::uint32_t ROOM_MAP_FOUND = ROOM_OBJECT_COUNT + 2;
void add_dungeon_map_textures(WbxBuilder& b);

/// A texture of one index throughout, of the palette, as a record of the builder.
void add_flat_texture(WbxBuilder& b, std::uint32_t object, std::uint32_t palette, std::uint8_t width_log2,
                      std::uint8_t height_log2, std::uint8_t index);

}  // namespace ostwend::support
