#pragma once

// A dungeon room ready to build: the style's room set and the scene cache over the same container, the floor
// room record placed at (1000, 2000, 0) and the presentation made for its resource.

#include "data/dungeon/lathrim_dungeon.hpp"
#include "data/dungeon/rooms.hpp"
#include "support/dungeon_room_scene.hpp"
#include "support/error_text.hpp"
#include "support/native_words.hpp"
#include "world/dungeon/room_scene.hpp"
#include "world/model/model_fixture.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

namespace ostwend::world::fixture {

struct RoomWorld {
    data::DungeonRoomResources resources;
    fixture::CountingSceneSource source;
    SceneResourceCache cache{[](std::string_view) -> std::expected<data::SceneResource, data::AssetError> {
        return std::unexpected(data::AssetError::not_found("none"));
    }};
    data::FloorRoom room;
    std::uint8_t style = 0;
};

/// The room of the container at (1000, 2000, 0), its set loaded for the style unless told otherwise.
inline RoomWorld room_world(std::uint8_t style, const support::DungeonRoomSceneOptions& options,
                            bool load_set = true) {
    RoomWorld world;
    world.style = style;
    const support::WbxBuilder scene = support::dungeon_room_scene(options);
    if (load_set) {
        const auto added = data::add_dungeon_room_set(world.resources, style, false, scene.shared());
        EXPECT_TRUE(added.has_value()) << support::error_text(added);
    }
    world.source.members.emplace(options.member, scene);
    world.cache = SceneResourceCache(world.source.source());
    world.room.resource_name = "ANM_room";
    world.room.style_name = options.member;
    world.room.centre = {support::f(1000.0f), support::f(2000.0f), data::NATIVE_ZERO, data::NATIVE_ONE};
    world.room.rotation = 0;
    return world;
}

/// Fog from 100 to 1100 at 0 and 100 percent, colour (0x10, 0x20, 0x30), no texture swaps.
inline RoomPresentation room_presentation(const std::string& resource, bool backdrop = false) {
    RoomPresentation p{.resource_name = resource,
                       .settings = {.palettes = {},
                                    .fog_start = 100.0f,
                                    .fog_end = 1100.0f,
                                    .fog_start_percent = 0.0f,
                                    .fog_end_percent = 100.0f,
                                    .fog_colour = 0x302010u,
                                    .ambient = {0.5f, 0.5f, 0.5f}},
                       .background = std::nullopt};
    if (backdrop) {
        const float quarter = std::numbers::pi_v<float> / 2.0f;
        p.background = JungleBackgroundSpec{
            .layer_names = {"CMP_jg0", "CMP_jg1", "CMP_jg2", "CMP_jg3"},
            .material_name = "MAT_jungle",
            .layer_angles = {{{}, {data::NATIVE_ZERO, data::NATIVE_ZERO, support::f(quarter)}, {}, {}}},
            .speed = support::f(0.25f)};
    }
    return p;
}

}  // namespace ostwend::world::fixture
