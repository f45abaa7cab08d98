/*
 * Writes a small dungeon room as container records through a WbxBuilder. The names go in first, in
 * the order of the DungeonRoomObject ids, and the records then refer to objects by those ids.
 * Object, material, model and clump records come next, then the clips, then on request collision
 * meshes and the caller's own records, closed by an empty frame record. The caller gets the
 * builder rather than bytes. The map texture helpers count on the ids that directly follow the
 * room's own.
 */
#include "support/dungeon_room_scene.hpp"

#include "support/animation_builder.hpp"

#include <array>
#include <vector>

namespace ostwend::support {

namespace {

constexpr std::uint32_t DUNGEON_ROOM_VERSION = 0x100;
constexpr std::uint32_t DUNGEON_ROOM_SCALE = 0x45800000u;  // 4096: one position step is one unit

// A 64 by 64 quad as a strip of four vertices. The room's models share this shape and differ only
// in id, material and flags.
void dungeon_room_model(WbxBuilder& b, std::uint32_t model, std::uint32_t material, std::uint16_t flags) {
    LeWriter mesh;
    write_rigid_mesh(mesh, 0, 0, material,
                     {{.x = 0, .y = 0, .nz = 64, .strip = 1, .colour = 0x80808080u},
                      {.x = 64, .y = 0, .nz = 64, .strip = 1, .colour = 0x80808080u},
                      {.x = 0, .y = 64, .nz = 64, .colour = 0x80808080u},
                      {.x = 64, .y = 64, .nz = 64, .colour = 0x80808080u}});
    b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(model, DUNGEON_ROOM_SCALE, flags, 1, mesh.take()));
}

void dungeon_room_at(AnimationBody& body, std::uint32_t object, float x, float y, float z) {
    body.track(object, constant_vec3(x, y, z), no_channel(), no_channel(), no_channel());
}

std::array<std::uint32_t, 3> dungeon_room_point(float x, float y, float z) {
    return {f32_bits(x), f32_bits(y), f32_bits(z)};
}

void dungeon_room_collision(WbxBuilder& b) {
    b.record(data::WBX_KIND_HIT_MESH,
             hit_mesh_payload(ROOM_OBJECT, ROOM_FLOOR_HIT,
                              {dungeon_room_square(0x20000010u, -1800, -1800, 1800, 1800, 0)}));
    HitGroup wall{.attribute = 0x40000020u};
    // The winding sets the facing: (0, 0, 20) × (0, 200, 20) is (-4000, 0, 0), so the first
    // triangle looks along -x.
    wall.vertices = {dungeon_room_point(0, -100, 0),  dungeon_room_point(0, -100, 20), dungeon_room_point(0, 100, 20),
                     dungeon_room_point(0, -100, 0), dungeon_room_point(0, 100, 20),  dungeon_room_point(0, 100, 0)};
    b.record(data::WBX_KIND_HIT_MESH,
             hit_mesh_payload(ROOM_DOOR_LEAF, ROOM_DOOR_HIT,
                              {wall, dungeon_room_square(0x20080000u, -200, -200, 200, 200, 0)}));
    // Each binding repeats the second word of its object's hit mesh, which is what ties the two
    // together, so change both or neither.
    dungeon_room_binding(b, ROOM_OBJECT, ROOM_FLOOR_HIT);
    dungeon_room_binding(b, ROOM_DOOR_LEAF, ROOM_DOOR_HIT);
}

}  // namespace

// The bases word packs two scroll bases, low half first: 0x00200010 is 0x10 and 0x20.
void dungeon_room_material(WbxBuilder& b, std::uint32_t material, std::uint32_t bases) {
    b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(material).u32(0).u32(f32_bits(1.0f)).u32(bases).take());
}

void dungeon_room_binding(WbxBuilder& b, std::uint32_t object, std::uint32_t word1) {
    b.record(data::WBX_KIND_BINDING, LeWriter{}.u32(object).u32(word1).u32(0).u32(0).u32(0).take());
}

HitGroup dungeon_room_square(std::uint32_t attribute, float x0, float y0, float x1, float y1, float z) {
    HitGroup g{.attribute = attribute};
    // Both triangles share the diagonal from (x0, y0) to (x1, y1). They face up while x1 - x0 and
    // y1 - y0 have the same sign; swapping one pair turns them down.
    g.vertices = {dungeon_room_point(x0, y0, z), dungeon_room_point(x1, y0, z), dungeon_room_point(x1, y1, z),
                  dungeon_room_point(x0, y0, z), dungeon_room_point(x1, y1, z), dungeon_room_point(x0, y1, z)};
    return g;
}

WbxBuilder dungeon_room_scene(const DungeonRoomSceneOptions& o) {
    WbxBuilder b;
    b.version(DUNGEON_ROOM_VERSION).name(o.member);
    // A name's place in this array is its object id and must match DungeonRoomObject: "OBJ_door"
    // is ninth and has id 8. A name put in the middle would shift the later ids.
    const std::array<std::string, ROOM_OBJECT_COUNT> names{
        "ROOT",        o.door_clip,   o.room_clip,    "OBJ_room",     "MDL_room",     "MAT_room",     "OBJ_0pae0_a",
        "OBJ_0pae0_b", "OBJ_door",    "MDL_door",    "OBJ_w_9e20_",  o.fountain_name, "ANM_sd4af0_a", "OBJ_f_8s40_",
        "MDL_f_8s40_", "MAT_water",   "ANM_sd5aw0_a", "OBJ_wall",    "MDL_wall",     "OBJ_0paw0a",   "CMP_jg0",
        "CMP_jg1",     "CMP_jg2",     "CMP_jg3",     "OBJ_jg0",      "OBJ_jg1",      "OBJ_jg2",      "OBJ_jg3",
        "MDL_jg0",     "MDL_jg1",     "MDL_jg2",     "MDL_jg3",      "MAT_jungle",   "OBJ_jg_bare",  "OBJ_0pae0_c",
        "OBJ_0pae0_d", "OBJ_0paw0b",  "OBJ_0paw0c",  "OBJ_0paw0d"};
    for (const std::string& n : names) b.object(n);
    // The stair takes id 39, which ROOM_MAP_TEXTURE uses too. With this option the objects of
    // `extra` start at 40, so the map textures need it off.
    if (o.stair) b.object("OBJ_0ppp");

    b.record(data::WBX_KIND_OBJECT, object_payload(DUNGEON_ROOM_VERSION, ROOM_OBJECT, 0, ROOM_MODEL));
    b.record(data::WBX_KIND_OBJECT, object_payload(DUNGEON_ROOM_VERSION, ROOM_DOOR_LEAF, 0, ROOM_DOOR_MODEL));
    b.record(data::WBX_KIND_OBJECT, object_payload(DUNGEON_ROOM_VERSION, ROOM_WATER, 0, ROOM_WATER_MODEL));
    b.record(data::WBX_KIND_OBJECT, object_payload(DUNGEON_ROOM_VERSION, ROOM_WALL, 0, ROOM_WALL_MODEL));
    // Without these records the clumps below still list the four objects and the models are still
    // written, but nothing joins them.
    if (o.jungle_models)
        for (std::uint32_t i = 0; i < 4; ++i)
            b.record(data::WBX_KIND_OBJECT,
                     object_payload(DUNGEON_ROOM_VERSION, ROOM_JUNGLE_OBJECT + i, 0, ROOM_JUNGLE_MODEL + i));
    dungeon_room_material(b, ROOM_MATERIAL, 0);
    dungeon_room_material(b, ROOM_WATER_MATERIAL, 0x00200010u);
    dungeon_room_material(b, ROOM_JUNGLE_MATERIAL, 0x00300005u);
    dungeon_room_model(b, ROOM_MODEL, ROOM_MATERIAL, 0x0001);
    dungeon_room_model(b, ROOM_DOOR_MODEL, ROOM_MATERIAL, 0);
    dungeon_room_model(b, ROOM_WATER_MODEL, ROOM_WATER_MATERIAL, 0);
    dungeon_room_model(b, ROOM_WALL_MODEL, ROOM_MATERIAL, 0);
    for (std::uint32_t i = 0; i < 4; ++i) dungeon_room_model(b, ROOM_JUNGLE_MODEL + i, ROOM_JUNGLE_MATERIAL, 0);
    for (std::uint32_t i = 0; i < 4; ++i) {
        LeWriter clump;
        // The count must match the ids that follow. The fourth clump lists two objects, and its
        // second, the bare one, has a name but no object record.
        clump.u32(ROOM_JUNGLE_CLUMP + i).u16(i == 3 ? 2 : 1).u16(0).u32(ROOM_JUNGLE_OBJECT + i);
        if (i == 3) clump.u32(ROOM_JUNGLE_BARE);
        b.record(data::WBX_KIND_CLUMP, clump.take());
    }

    AnimationBody room;
    // The last key sits on the final frame: 10 frames give keys at 0 and 9. The test for 0 keeps
    // the unsigned subtraction from wrapping.
    room.track(ROOM_OBJECT, keyed_vec3({{0, {0, 0, 0}}, {o.room_frames == 0 ? 0 : o.room_frames - 1, {90, 0, 0}}}),
               no_channel(), no_channel(), no_channel());
    if (o.doors >= 1) dungeon_room_at(room, ROOM_DOOR_A, 100, 0, 0);
    if (o.doors >= 2) dungeon_room_at(room, ROOM_DOOR_B, 0, 200, 0);
    if (o.doors >= 3) dungeon_room_at(room, ROOM_DOOR_C, -100, 0, 0);
    if (o.doors >= 4) dungeon_room_at(room, ROOM_DOOR_D, 0, -200, 0);
    if (o.fountain) dungeon_room_at(room, ROOM_FOUNTAIN, 300, 300, 0);
    if (o.wall) dungeon_room_at(room, ROOM_WALL_ANCHOR, 500, 0, 0);
    if (o.stair) dungeon_room_at(room, ROOM_STAIR, 0, 300, 0);
    // The cap at 3 matches the ids 36 to 38. These walls stand at y 100, 200 and 300 whether or
    // not the first anchor is posed.
    for (std::uint32_t i = 0; i < o.more_walls && i < 3; ++i)
        dungeon_room_at(room, ROOM_WALL_ANCHOR_2 + i, 500, 100.0f * static_cast<float>(i + 1), 0);
    // The closing frame word chooses the playback: 0xFFFFFFFE loops, 0xFFFFFFFF plays once.
    room.frame(o.room_loops ? 0xFFFFFFFEu : 0xFFFFFFFFu);
    b.record(data::WBX_KIND_ANIMATION, animation_payload(ROOM_CLIP, o.room_frames, room));

    // A caller's `door` replaces the whole record, so it has to write ROOM_DOOR_CLIP itself.
    if (o.door) {
        o.door(b);
    } else {
        AnimationBody door;
        door.track(ROOM_DOOR_LEAF, keyed_vec3({{0, {0, 0, 10}}, {3, {0, 0, 40}}}), no_channel(), no_channel(),
                   no_channel());
        dungeon_room_at(door, ROOM_DOOR_BLOCKER, 0, 0, 0);
        door.end();
        b.record(data::WBX_KIND_ANIMATION, animation_payload(ROOM_DOOR_CLIP, 4, door));
    }

    AnimationBody water;
    dungeon_room_at(water, ROOM_WATER, 0, 0, 0);
    water.frame(0xFFFFFFFEu);
    b.record(data::WBX_KIND_ANIMATION, animation_payload(ROOM_WATER_CLIP, 4, water));

    AnimationBody wall;
    dungeon_room_at(wall, ROOM_WALL, 0, 0, 5);
    wall.frame(0xFFFFFFFEu);
    b.record(data::WBX_KIND_ANIMATION, animation_payload(ROOM_WALL_CLIP, 4, wall));
    if (o.collision) dungeon_room_collision(b);
    if (o.extra) o.extra(b);
    b.record(data::WBX_KIND_FRAME, {});
    return b;
}

void add_flat_texture(WbxBuilder& b, std::uint32_t object, std::uint32_t palette, std::uint8_t width_log2,
                      std::uint8_t height_log2, std::uint8_t index) {
    TextureLayout layout{.object = object, .palette = palette, .width_log2 = width_log2, .height_log2 = height_log2};
    // One byte per texel in a single level: logs of 8 and 7 give 1 << 15 = 32768 bytes.
    layout.levels.push_back(std::vector<std::uint8_t>(std::size_t{1} << (width_log2 + height_log2), index));
    b.record(data::WBX_KIND_TEXTURE, texture_payload(b.current_version(), layout));
}

void add_dungeon_map_textures(WbxBuilder& b) {
    // These names must land on ids 39 to 41, so nothing else may add objects between the room's
    // own and these.
    b.object("TEX_dmap").object("PAL_dmap").object("TEX_dfound");
    std::vector<std::uint32_t> palette(256);
    // Red is the lowest byte and alpha the highest: entry 200 is 0x804037C8, or (200, 55, 64) with
    // alpha 0x80.
    for (std::uint32_t e = 0; e < 256; ++e) palette[e] = e | (255 - e) << 8 | 0x40u << 16 | 0x80u << 24;
    b.record(data::WBX_KIND_PALETTE, palette_payload(b.current_version(), ROOM_MAP_PALETTE, palette));
    add_flat_texture(b, ROOM_MAP_TEXTURE, ROOM_MAP_PALETTE, 8, 7, 200);
    add_flat_texture(b, ROOM_MAP_FOUND, ROOM_MAP_PALETTE, 8, 8, 3);
}

}  // namespace ostwend::support
