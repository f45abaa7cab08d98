#pragma once

// The dungeon minimap window of a field frame: the room the player stands in is drawn into its floor's raster
// first, then the floor's map is drawn from that raster at the player's place, at the UI's minimap opacity.

#include "data/native/native_float.hpp"
#include "world/minimap/minimap_dungeon.hpp"
#include "world/minimap/minimap_types.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace ostwend::desktop {
struct FontBundle;
struct Layers;
}  // namespace ostwend::desktop

namespace ostwend::client {

struct ActiveRoom;

/// What the window shows besides the floor: the player, the floor's objects and items, the two special marks,
/// the other players' markers and the label font.
struct MinimapWindowFrame {
    data::NativeVec4 position{};
    data::NativeFloat heading;  // radians
    std::span<const world::DungeonMapObject> objects;
    std::span<const world::DungeonMapObject> items;
    world::DungeonMapMark first_mark;
    world::DungeonMapMark second_mark;
    std::uint8_t room_state = 0;
    std::span<const world::MinimapMarker> markers;
    const desktop::FontBundle* font = nullptr;
};

/// The minimap's opacity from the UI's minimap alpha (128 = opaque), in host single precision.
data::NativeFloat minimap_window_fade(std::int32_t minimap_alpha);

/// Draws the window: false without a dungeon room or while the dungeon has no map textures, true when the map
/// was drawn; the raster's error text ("invalid Lathrim map room size", "Lathrim map polygon hit outside the
/// floor raster") or the planner's.
std::expected<bool, std::string> draw_minimap_window(world::MinimapView& view, std::int32_t minimap_alpha,
                                                     const ActiveRoom* room, const MinimapWindowFrame& frame,
                                                     desktop::Layers& layers);

}  // namespace ostwend::client
