#include "support/disc_room_set.hpp"

#include "data/dungeon/lathrim_dungeon.hpp"
#include "support/animation_builder.hpp"
#include "support/dungeon_room_scene.hpp"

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

/// The style's room names in catalogue order, each once, the final room last.
std::vector<std::string> style_room_names(const data::DungeonRoomCatalog& catalog, std::uint8_t style) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& list : catalog.room_lists[style])
        for (const data::RoomChoice& choice : list)
            for (const std::string& name : choice.names)
                if (seen.insert(name).second) out.push_back(name);
    if (seen.insert(catalog.final_room_names[style]).second) out.push_back(catalog.final_room_names[style]);
    return out;
}

}  // namespace

std::vector<std::uint8_t> disc_room_set_member(const data::DungeonRoomCatalog& catalog, std::uint8_t style) {
    const std::string name = data::dungeon_style_name(style, false);
    const std::vector<std::string> rooms = style_room_names(catalog, style);
    const auto extra = [&](WbxBuilder& b) {
        add_dungeon_map_textures(b);
        b.object("OBJ_hall").object("MDL_hall").object("MAT_hall").object("OBJ_0ppp");
        for (const std::string& room : rooms) b.object(room);
        const std::uint32_t v = b.current_version();
        b.record(data::WBX_KIND_OBJECT, object_payload(v, HALL_OBJECT, 0, HALL_MODEL));
        b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(HALL_MATERIAL).u32(0).u32(f32_bits(1.0f)).u32(0).take());
        LeWriter mesh;
        write_rigid_mesh(mesh, 0, 0, HALL_MATERIAL, hall_vertices());
        b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(HALL_MODEL, HALL_SCALE, 0, 1, mesh.take()));
        // Every room poses the container's floor plate (its collision square), the hall and the stair point.
        for (std::uint32_t r = 0; r < rooms.size(); ++r) {
            AnimationBody room;
            for (const std::uint32_t object : {std::uint32_t{ROOM_OBJECT}, HALL_OBJECT})
                room.track(object, constant_vec3(0, 0, 0), no_channel(), no_channel(), no_channel());
            room.track(HALL_STAIR, constant_vec3(0, 600, 0), no_channel(), no_channel(), no_channel());
            room.frame(0xFFFFFFFEu);
            b.record(data::WBX_KIND_ANIMATION, animation_payload(HALL_FIRST_ROOM + r, 2, room));
        }
    };
    return dungeon_room_scene({.member = name, .door_clip = "ANM_" + name + "ae0_a", .doors = 0, .collision = true,
                               .extra = extra})
        .build();
}

}  // namespace ostwend::support
