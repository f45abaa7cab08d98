#pragma once

// The three minimap drawings: plan, put the other players' markers in front of the marker layer, emit into
// the frame's layers as right-anchored overlay primitives, and scale by the player's setting.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "world/minimap/minimap_types.hpp"

namespace ostwend::desktop {
struct FontBundle;
struct Layers;
}  // namespace ostwend::desktop

namespace ostwend::world {

struct DungeonMap;
struct DungeonMapRoom;
struct FieldMinimap;
struct FieldMinimapActor;
struct TownMinimap;

/// The town map at the player's ground position (player words 0, 1) and heading (second record's word 2).
void draw_town_minimap(TownMinimap& town, MinimapView& view, const std::array<NativeFloat, 4>& player,
                       const std::array<NativeFloat, 4>& second, std::span<const MinimapMarker> markers,
                       desktop::Layers& layers);

/// The field map in the view's mode; labels in the font.
void draw_field_minimap(FieldMinimap& field, MinimapView& view, const std::array<NativeFloat, 4>& player,
                        const std::array<NativeFloat, 4>& second, std::span<FieldMinimapActor> actors,
                        std::uint8_t lake, std::span<const MinimapMarker> markers, const desktop::FontBundle* font,
                        desktop::Layers& layers);

/// The dungeon floor with the view's mode and fade; the planner's error is returned and nothing is drawn.
std::expected<void, std::string> draw_dungeon_minimap(DungeonMap& map, MinimapView& view, DungeonMapRoom room,
                                                      std::span<const MinimapMarker> markers,
                                                      const desktop::FontBundle* font, desktop::Layers& layers);

}  // namespace ostwend::world
