#pragma once

// A dungeon room catalogue in which every key of every style and size class is a choice of two names,
// "c{class}k{key}a" and "...b", turned by its key, with "final" as every style's final room, and room resources
// giving every room the same marker counts.

#include "data/dungeon/lathrim_dungeon.hpp"
#include "data/dungeon/rooms.hpp"
#include "data/tables/dungeon_room_catalog.hpp"

#include <fmt/format.h>

namespace ostwend::support {

struct DungeonTestWorld {
    data::DungeonRoomCatalog catalog;
    data::DungeonRoomResources resources;
};

inline DungeonTestWorld dungeon_test_world(data::RoomMarkerCounts counts) {
    DungeonTestWorld world;
    for (std::uint8_t style = 0; style < data::DUNGEON_STYLE_COUNT; ++style) {
        world.catalog.final_room_names[style] = "final";
        for (std::uint8_t size_class = 0; size_class < 3; ++size_class)
            for (std::uint32_t key = 0; key < 0x40; ++key) {
                const std::string stem = fmt::format("c{}k{}", size_class, key);
                world.catalog.room_lists[style][size_class].push_back({{stem + "a", stem + "b"}, static_cast<std::uint8_t>(key), key});
            }
        for (const bool alternate : {false, true}) {
            const char* name = data::dungeon_style_name(style, alternate);
            if (name == nullptr) continue;
            auto& rooms = world.resources.marker_counts[name];
            rooms["final"] = counts;
            for (const auto& list : world.catalog.room_lists[style])
                for (const data::RoomChoice& choice : list)
                    for (const std::string& room : choice.names) rooms[room] = counts;
        }
    }
    return world;
}

}  // namespace ostwend::support
