#pragma once

// The town map's layers: the scrolled map picture, the player's blinking arrow, the plates and icons of the
// town's places and the two scroll indicators.

#include <array>
#include <cstdint>
#include <vector>

#include "world/minimap/minimap_types.hpp"

namespace ostwend::world {

struct TownMinimap;

/// The town picture's projection of a ground position (x / 100 and −y / 100 scaled, offsets added when not 0).
std::array<NativeFloat, 2> town_minimap_point(const TownMinimap& town, NativeFloat x, NativeFloat y);

/// The vertical scroll of a projected player y: the y moved into the window, the scroll c in −D..D and the
/// first visible picture row D + c.
struct TownMinimapScroll {
    NativeFloat y;
    std::int32_t scroll = 0;
    std::int32_t first_row = 0;
};
TownMinimapScroll town_minimap_scroll(const TownMinimap& town, NativeFloat projected_y);

/// The town map's layers for the player's ground position (player words 0, 1) and heading (second record's
/// word 2); none in town mode 1. Moves the blink, the icons' fades and positions on.
std::vector<MinimapLayer> plan_town_minimap(TownMinimap& town, const std::array<NativeFloat, 4>& player,
                                            const std::array<NativeFloat, 4>& second, std::uint32_t town_mode,
                                            NativeFloat fade);

/// The plans' lists as layers, in the order 2, 0, 1 (town kind 0) or 2, 3, 0, 1; the lists are left empty.
std::vector<MinimapLayer> collect_town_minimap_layers(TownMinimap& town);

}  // namespace ostwend::world
