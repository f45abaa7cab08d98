#pragma once

// Dungeon admissions over the room fixture: an area admission for a dungeon field, a generator that counts its
// calls and hands out a prepared floor set, the fixture's presentation, room admissions with two doors, and
// floors of rooms placed at chosen centres with their geometry built from the fixture's room set.

#include "client/field/dungeon_admission.hpp"

#include <gtest/gtest.h>

#include "data/dungeon/geometry.hpp"
#include "data/dungeon/lathrim_dungeon.hpp"
#include "data/dungeon/rooms.hpp"
#include "support/error_text.hpp"
#include "support/native_words.hpp"
#include "world/dungeon/room_fixture.hpp"

#include <array>
#include <string>
#include <memory>
#include <utility>
#include <vector>

namespace ostwend::client::fixture {

inline AreaAdmission dungeon_area(std::uint32_t field_type, std::uint16_t event_variant) {
    AreaAdmission a;
    a.attrs.field_type = field_type;
    a.scene_kind = 2;
    a.area_class = 13;
    a.event_variant = event_variant;
    a.background = static_cast<std::int32_t>(a.attrs.weather);
    return a;
}

/// Marks the layout cells (col0..col1, row0..row1) as the room's.
inline void claim_cells(data::DungeonLayout& layout, std::uint8_t room, int col0, int col1, int row0, int row1) {
    if (layout.cells.empty()) layout.cells.assign(data::DUNGEON_GRID_CELLS, {});
    for (int row = row0; row <= row1; ++row)
        for (int col = col0; col <= col1; ++col)
            layout.cells[static_cast<std::size_t>(row * data::DUNGEON_GRID_SIDE + col)].room = room;
}

// One floor whose room 0 covers rows 1..2 and columns 2..3, i.e. x in [750, 2250) and y in [1500, 3000) (a row
// lies along x, a column along y).
inline DungeonFloorSet one_room_dungeon(const data::FloorRoom& room) {
    DungeonFloorSet set;
    data::DungeonFloor floor;
    claim_cells(floor.layout, 0, 2, 3, 1, 2);
    floor.layout.rooms.push_back({.row = 1, .col = 2, .neighbours = {}, .size_class = 0, .door_mask = 0});
    floor.rooms.push_back(room);
    set.dungeon.floors.push_back(floor);
    set.dungeon.style = 0;
    set.floors.push_back(std::vector<data::RoomGeometry>(1));
    return set;
}

/// One floor of copies of `room` at the centres (size class 0), each covering the layout cell of its centre,
/// with the geometry the room set places.
inline DungeonFloorSet placed_rooms_dungeon(const data::FloorRoom& room, const data::DungeonRoomResources& resources,
                                            const std::vector<std::pair<float, float>>& centres) {
    data::GeneratedDungeon dungeon;
    dungeon.style = 0;
    data::DungeonFloor floor;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const auto [x, y] = centres[i];
        const int row = static_cast<int>(x / 750.0f), col = static_cast<int>(y / 750.0f);
        claim_cells(floor.layout, static_cast<std::uint8_t>(i), col, col, row, row);
        floor.layout.rooms.push_back({.row = row, .col = col, .neighbours = {}, .size_class = 0, .door_mask = 0});
        data::FloorRoom placed = room;
        placed.centre = {support::f(x), support::f(y), data::NATIVE_ZERO, data::NATIVE_ONE};
        floor.rooms.push_back(placed);
    }
    dungeon.floors.push_back(floor);
    auto set = data::build_floor_geometry(std::move(dungeon), resources);
    EXPECT_TRUE(set.has_value()) << support::error_text(set);
    return std::move(*set);
}

struct CountingGenerator final : DungeonGenerator {
    explicit CountingGenerator(DungeonFloorSet made) : made(std::move(made)) {}
    std::expected<DungeonFloorSet, data::AssetError> generate(DungeonContext&, std::uint8_t index, std::uint8_t style,
                                                              bool alternate, std::uint8_t tier,
                                                              std::optional<std::uint8_t> variant) override {
        ++generated;
        last = {index, style, alternate, tier};
        last_variant = variant;
        return made;
    }
    std::expected<std::pair<data::StairLanding, std::uint8_t>, data::AssetError> stairs(
        const DungeonContext&, const data::GeneratedDungeon&, std::uint8_t, bool) override {
        ++stair_calls;
        return std::pair<data::StairLanding, std::uint8_t>{};
    }
    DungeonFloorSet made;
    int generated = 0;
    int stair_calls = 0;
    std::array<std::uint32_t, 4> last{};
    std::optional<std::uint8_t> last_variant;
};

struct FixtureLook final : DungeonLook {
    std::expected<std::optional<world::DungeonMap>, data::AssetError> map_textures(
        const DungeonContext&, const data::SceneResource&) override {
        ++maps;
        return std::optional<world::DungeonMap>{};
    }
    std::expected<world::RoomPresentation, data::AssetError> room_presentation(const DungeonContext&,
                                                                               const data::GeneratedDungeon&,
                                                                               const data::FloorRoom&) override {
        return world::fixture::room_presentation("sd1");
    }
    int maps = 0;
};

/// An admission into the room with two doors at frame 1, arriving at (1000, 2000).
inline protocol::DungeonRoomAdmission room_admission(std::uint8_t index, std::uint8_t floor, std::uint8_t room) {
    protocol::DungeonRoomAdmission a;
    a.location = {protocol::Dungeon{index, floor, room}, 7};
    a.position = {1000.0f, 2000.0f, 0.0f};
    a.room_value = 5;
    a.room_word = 3;
    a.room_kind = 0;
    a.doors.assign(2, protocol::RoomDoor{.first = {}, .second = {}, .words = {256, 256, 256}, .door_flag = false});
    if (index == 2) a.boss_arena = 0;
    return a;
}

/// A dungeon field of type 7, origin 1, over the room fixture; the generator hands out `floors` (by default the
/// one-room floor without geometry).
struct AdmissionWorld {
    explicit AdmissionWorld(const support::DungeonRoomSceneOptions& options = {},
                            std::optional<std::vector<std::pair<float, float>>> centres = std::nullopt)
        : room(world::fixture::room_world(0, options)),
          generator(std::make_shared<CountingGenerator>(
              centres ? placed_rooms_dungeon(room.room, room.resources, *centres) : one_room_dungeon(room.room))) {
        auto made = resolve_dungeon_origin(nullptr, nullptr, dungeon_area(7, 2));
        EXPECT_TRUE(made.has_value());
        context = std::move(*made);
        context.room_resources = room.resources;
        context.generator = generator;
        context.look = look;
    }
    world::fixture::RoomWorld room;
    std::shared_ptr<CountingGenerator> generator;
    std::shared_ptr<FixtureLook> look = std::make_shared<FixtureLook>();
    DungeonContext context;
};

/// Hands out the one-room floor in the style the area's table gives each dungeon, loading that style's room set
/// from the room container into the context first.
struct StyleRoomGenerator final : DungeonGenerator {
    std::expected<DungeonFloorSet, data::AssetError> generate(DungeonContext& context, std::uint8_t, std::uint8_t style,
                                                              bool alternate, std::uint8_t,
                                                              std::optional<std::uint8_t>) override {
        const std::string name = data::dungeon_style_name(style, alternate);
        const auto scene = support::dungeon_room_scene({.member = name, .door_clip = "ANM_" + name + "ae0_a"});
        if (auto added = data::add_dungeon_room_set(context.room_resources, style, alternate, scene.shared()); !added)
            return std::unexpected(added.error());
        data::FloorRoom room = world::fixture::room_world(0, {}).room;
        room.style_name = name;
        DungeonFloorSet made = one_room_dungeon(room);
        made.dungeon.style = style;
        return made;
    }
    std::expected<std::pair<data::StairLanding, std::uint8_t>, data::AssetError> stairs(
        const DungeonContext&, const data::GeneratedDungeon&, std::uint8_t, bool) override {
        return std::pair<data::StairLanding, std::uint8_t>{};
    }
};

/// The fixture's presentation under the room's own style name.
struct StyleRoomLook final : DungeonLook {
    std::expected<std::optional<world::DungeonMap>, data::AssetError> map_textures(
        const DungeonContext&, const data::SceneResource&) override {
        return std::optional<world::DungeonMap>{};
    }
    std::expected<world::RoomPresentation, data::AssetError> room_presentation(const DungeonContext&,
                                                                               const data::GeneratedDungeon&,
                                                                               const data::FloorRoom& room) override {
        return world::fixture::room_presentation(room.style_name);
    }
};

}  // namespace ostwend::client::fixture
