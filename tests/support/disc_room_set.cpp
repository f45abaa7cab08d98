#include "support/disc_room_set.hpp"

#include "data/dungeon/lathrim_dungeon.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_matrix.hpp"
#include "support/animation_builder.hpp"
#include "support/dungeon_room_scene.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <set>
#include <string>

namespace ostwend::support {

namespace {

// Objects past the room container's own and the dungeon map's.
constexpr std::uint32_t HALL_OBJECT = ROOM_MAP_FOUND + 1;  // "OBJ_hall", model 43
constexpr std::uint32_t HALL_MODEL = HALL_OBJECT + 1;      // "MDL_hall", material 44
constexpr std::uint32_t HALL_MATERIAL = HALL_OBJECT + 2;   // "MAT_hall"
constexpr std::uint32_t HALL_STAIR = HALL_OBJECT + 3;      // "OBJ_0ppp"
constexpr std::uint32_t HALL_FIRST_ROOM = HALL_OBJECT + 4;
constexpr std::uint32_t HALL_SCALE = 0x45800000u;  // 4096: one position step is one unit
constexpr std::int16_t HALL_HALF = 4000, HALL_TILE = 500, HALL_FLOOR = -20, HALL_WALL_TOP = 800;
// The door's leaf model and material come after the rooms; its hit records' words after the container's own.
constexpr std::uint32_t HALL_FLOOR_HIT = ROOM_DOOR_HIT + 1, DOOR_HIT = ROOM_DOOR_HIT + 2;
constexpr std::int16_t DOOR_HALF_WIDTH = 750, DOOR_HALF_DEPTH = 25, DOOR_HEIGHT = 800;
constexpr float CELL_UNITS = 750.0f;
// The room clip's door anchors, "OBJ_0pae0_a" to "OBJ_0pae0_d".
constexpr std::uint32_t DOOR_ANCHORS[] = {ROOM_DOOR_A, ROOM_DOOR_B, ROOM_DOOR_C, ROOM_DOOR_D};

// A quad as one strip: a, b, then c across from a and d across from b.
void hall_quad(std::vector<RigidVertex>& out, std::array<std::array<std::int16_t, 3>, 4> corners,
               std::uint32_t colour) {
    for (std::size_t i = 0; i < 4; ++i)
        out.push_back({.x = corners[i][0], .y = corners[i][1], .z = corners[i][2], .nz = 64,
                       .strip = static_cast<std::uint8_t>(i < 2 ? 1 : 0), .colour = colour});
}

// The hall reaches past the camera's distance behind the player, in tiles small enough that the ones behind the
// camera are left out whole.
std::vector<RigidVertex> hall_vertices() {
    std::vector<RigidVertex> v;
    constexpr int tiles = 2 * HALL_HALF / HALL_TILE;
    const auto at = [](int i) { return static_cast<std::int16_t>(-HALL_HALF + HALL_TILE * i); };
    for (int row = 0; row < tiles; ++row)
        for (int col = 0; col < tiles; ++col)
            hall_quad(v,
                      {{{at(col), at(row), HALL_FLOOR},
                        {at(col + 1), at(row), HALL_FLOOR},
                        {at(col), at(row + 1), HALL_FLOOR},
                        {at(col + 1), at(row + 1), HALL_FLOOR}}},
                      (row + col) % 2 == 0 ? DISC_ROOM_FLOOR_A : DISC_ROOM_FLOOR_B);
    constexpr std::int16_t h = HALL_HALF, m = -HALL_HALF, f = HALL_FLOOR, t = HALL_WALL_TOP;
    for (int i = 0; i < tiles; ++i) {
        const std::int16_t a = at(i), b = at(i + 1);
        hall_quad(v, {{{a, m, f}, {b, m, f}, {a, m, t}, {b, m, t}}}, DISC_ROOM_WALL);
        hall_quad(v, {{{a, h, f}, {b, h, f}, {a, h, t}, {b, h, t}}}, DISC_ROOM_WALL);
        hall_quad(v, {{{m, a, f}, {m, b, f}, {m, a, t}, {m, b, t}}}, DISC_ROOM_WALL);
        hall_quad(v, {{{h, a, f}, {h, b, f}, {h, a, t}, {h, b, t}}}, DISC_ROOM_WALL);
    }
    return v;
}

/// A room clip: its name and the door key, rotation and size class of its choice (none: no doors).
struct HallRoom {
    std::string name;
    std::optional<data::RoomChoice> choice;
    std::uint32_t size_class = 0;
};

/// The style's rooms in catalogue order, each once, the final room last.
std::vector<HallRoom> style_rooms(const data::DungeonRoomCatalog& catalog, std::uint8_t style) {
    std::vector<HallRoom> out;
    std::set<std::string> seen;
    for (std::uint32_t k = 0; k < catalog.room_lists[style].size(); ++k)
        for (const data::RoomChoice& choice : catalog.room_lists[style][k])
            for (const std::string& name : choice.names)
                if (seen.insert(name).second) out.push_back({name, choice, k});
    // The final room fills a one-door room of the middle size class, placed by the rotation of that room's choice:
    // its one door lies on the side of lower rows, where the unturned choice of that side has it.
    const data::RoomChoice last{.key = 4, .rotation = 0};  // side 2
    if (seen.insert(catalog.final_room_names[style]).second) out.push_back({catalog.final_room_names[style], last, 1});
    return out;
}

// Two triangles of the quad a, b, c, d (in turn round it), facing the way a, b, c turn.
void hit_quad(HitGroup& g, std::array<std::array<float, 3>, 4> q) {
    const auto point = [](const std::array<float, 3>& p) {
        return std::array<std::uint32_t, 3>{f32_bits(p[0]), f32_bits(p[1]), f32_bits(p[2])};
    };
    for (const std::size_t i : {0, 1, 2, 0, 2, 3}) g.vertices.push_back(point(q[i]));
}

// The leaf's wall, both faces (x across the passage, y through it, z up), facing out.
HitGroup door_wall() {
    HitGroup g{.attribute = 0x40000021u};
    constexpr float w = DOOR_HALF_WIDTH, d = DOOR_HALF_DEPTH, h = DOOR_HEIGHT;
    hit_quad(g, {{{-w, -d, 0}, {w, -d, 0}, {w, -d, h}, {-w, -d, h}}});
    hit_quad(g, {{{w, d, 0}, {-w, d, 0}, {-w, d, h}, {w, d, h}}});
    return g;
}

// The leaf's two faces, one on each side of the slab its wall bounds, in small tiles (as the hall's, so that a
// tile behind the camera is left out whole), each tile a strip quad whose triangles face out.
std::vector<RigidVertex> door_leaf_vertices() {
    constexpr int columns = 6, rows = 4;
    constexpr std::int16_t tile_w = 2 * DOOR_HALF_WIDTH / columns, tile_h = DOOR_HEIGHT / rows;
    std::vector<RigidVertex> v;
    for (const std::int16_t y : {static_cast<std::int16_t>(-DOOR_HALF_DEPTH), DOOR_HALF_DEPTH})
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < columns; ++col) {
                const auto x0 = static_cast<std::int16_t>(-DOOR_HALF_WIDTH + tile_w * col);
                const auto x1 = static_cast<std::int16_t>(x0 + tile_w);
                const auto z0 = static_cast<std::int16_t>(tile_h * row), z1 = static_cast<std::int16_t>(z0 + tile_h);
                const std::int16_t a = y < 0 ? x1 : x0, b = y < 0 ? x0 : x1;
                hall_quad(v, {{{a, y, z0}, {b, y, z0}, {a, y, z1}, {b, y, z1}}}, DISC_ROOM_DOOR);
            }
    return v;
}

// The door anchors of a room: one at the middle of each side its key opens, in side order, where the room's
// rotation will put it, turned so that its leaf lies across the passage.
void door_anchors(AnimationBody& room, const HallRoom& hall) {
    if (!hall.choice) return;
    const data::NativeMat4 turn =
        data::vu_rotate_matrix(data::native_identity_matrix(), 2, data::NativeFloat{hall.choice->rotation});
    const float angle = std::bit_cast<float>(hall.choice->rotation) * 180.0f / 3.14159265f;
    const float half = static_cast<float>(2u << hall.size_class) * CELL_UNITS;
    std::size_t n = 0;
    for (std::uint32_t side = 0; side < 4; ++side) {
        if ((hall.choice->key & (1u << side)) == 0) continue;
        // Sides 0 and 1 lie towards lower and higher columns (y), 2 and 3 towards lower and higher rows (x).
        const float wx = side == 2 ? -half : side == 3 ? half : 0.0f;
        const float wy = side == 0 ? -half : side == 1 ? half : 0.0f;
        // The placement turns a row by the room's matrix; its transpose turns the room's offset back.
        std::array<float, 2> local{};
        for (std::size_t r = 0; r < 2; ++r)
            local[r] = std::round(wx * data::host_single(turn[r][0]) + wy * data::host_single(turn[r][1]));
        const float across = side < 2 ? 0.0f : 90.0f;
        room.track(DOOR_ANCHORS[n++], constant_vec3(local[0], local[1], 0), constant_vec3(0, 0, across - angle),
                   no_channel(), no_channel());
    }
}

}  // namespace

std::vector<std::uint8_t> disc_room_set_member(const data::DungeonRoomCatalog& catalog, std::uint8_t style) {
    const std::string name = data::dungeon_style_name(style, false);
    const std::vector<HallRoom> rooms = style_rooms(catalog, style);
    const std::uint32_t door_model = HALL_FIRST_ROOM + static_cast<std::uint32_t>(rooms.size());
    const std::uint32_t door_material = door_model + 1;
    const auto extra = [&](WbxBuilder& b) {
        add_dungeon_map_textures(b);
        b.object("OBJ_hall").object("MDL_hall").object("MAT_hall").object("OBJ_0ppp");
        for (const HallRoom& room : rooms) b.object(room.name);
        b.object("MDL_door").object("MAT_door");
        const std::uint32_t v = b.current_version();
        b.record(data::WBX_KIND_OBJECT, object_payload(v, HALL_OBJECT, 0, HALL_MODEL));
        dungeon_room_material(b, HALL_MATERIAL, 0);
        LeWriter mesh;
        write_rigid_mesh(mesh, 0, 0, HALL_MATERIAL, hall_vertices());
        b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(HALL_MODEL, HALL_SCALE, 0, 1, mesh.take()));
        // The door's leaf: the blocking child, drawn and walled.
        b.record(data::WBX_KIND_OBJECT, object_payload(v, ROOM_DOOR_BLOCKER, 0, door_model));
        dungeon_room_material(b, door_material, 0);
        LeWriter leaf;
        write_rigid_mesh(leaf, 0, 0, door_material, door_leaf_vertices());
        b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(door_model, HALL_SCALE, 0, 1, leaf.take()));
        // The hall's floor, as wide as the hall.
        const HitGroup floor = dungeon_room_square(0x20000011u, -HALL_HALF, -HALL_HALF, HALL_HALF, HALL_HALF, 0);
        b.record(data::WBX_KIND_HIT_MESH, hit_mesh_payload(HALL_OBJECT, HALL_FLOOR_HIT, {floor}));
        b.record(data::WBX_KIND_HIT_MESH, hit_mesh_payload(ROOM_DOOR_BLOCKER, DOOR_HIT, {door_wall()}));
        dungeon_room_binding(b, HALL_OBJECT, HALL_FLOOR_HIT);
        dungeon_room_binding(b, ROOM_DOOR_BLOCKER, DOOR_HIT);
        // Every room poses the container's floor plate (its collision square), the hall, the stair point and its
        // doors.
        for (std::uint32_t r = 0; r < rooms.size(); ++r) {
            AnimationBody room;
            for (const std::uint32_t object : {std::uint32_t{ROOM_OBJECT}, HALL_OBJECT})
                room.track(object, constant_vec3(0, 0, 0), no_channel(), no_channel(), no_channel());
            room.track(HALL_STAIR, constant_vec3(0, 600, 0), no_channel(), no_channel(), no_channel());
            door_anchors(room, rooms[r]);
            room.frame(0xFFFFFFFEu);
            b.record(data::WBX_KIND_ANIMATION, animation_payload(HALL_FIRST_ROOM + r, 2, room));
        }
    };
    // The style's door: the leaf rises out of the way over the clip.
    const auto door = [](WbxBuilder& b) {
        AnimationBody clip;
        clip.track(ROOM_DOOR_BLOCKER,
                   keyed_vec3({{0, {0, 0, 0}}, {DISC_ROOM_DOOR_FRAMES - 1, {0, 0, DISC_ROOM_DOOR_RISE}}}), no_channel(),
                   no_channel(), no_channel());
        clip.end();
        b.record(data::WBX_KIND_ANIMATION, animation_payload(ROOM_DOOR_CLIP, DISC_ROOM_DOOR_FRAMES, clip));
    };
    return dungeon_room_scene({.member = name, .door_clip = "ANM_" + name + "ae0_a", .doors = 0, .collision = true,
                               .extra = extra, .door = door})
        .build();
}

}  // namespace ostwend::support
