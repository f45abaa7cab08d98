#pragma once

// The dungeon map's rasters: each floor keeps 256 by 256 bytes of the ground the player has seen. A room is
// drawn once, by probing its meshes from above on a 300-unit grid and writing the kind of ground under each
// point: the room the player stands in, or, one a step, the next room of the floor not drawn yet.

#include "client/field/dungeon_admission.hpp"
#include "data/core/asset_error.hpp"
#include "data/field/collision_shape.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

namespace ostwend::client {

/// The raster byte of a hit's material flags: 3 for 0x20000, 2 for 0x80000, 4 for the 0xC0C0 ground, 0 for
/// the 0x303030 ground, else 1 (in that order of precedence).
std::uint8_t map_raster_value(std::uint32_t flags);

/// Draws room `room` of the floor's map from its meshes, its record's origin and its size class (0..2): marks
/// it, then writes each unwritten cell under a hit. "invalid Lathrim map room size" before marking; "Lathrim
/// map polygon hit outside the floor raster" when a probe with a negative index hits, leaving what was written.
std::expected<void, data::AssetError> draw_map_room(FloorMapState& map, std::uint8_t room,
                                                    std::span<const data::CollisionShape> meshes,
                                                    const data::FloorRoom& record, std::uint8_t size_class);

/// Draws the active room into its floor's map: false in the boss arena, for a room above 14 or one already
/// drawn; true when drawn now.
std::expected<bool, data::AssetError> mark_dungeon_map_raster(const ActiveRoom& room);

/// Draws the first room of the active room's floor (among its first 15) that is not drawn yet, placed with
/// its doors open when the room mask says so; the room drawn, or none in the boss arena or when every room is.
std::expected<std::optional<std::uint8_t>, data::AssetError> reveal_next_map_room(const DungeonContext& context,
                                                                                  const ActiveRoom& room);

}  // namespace ostwend::client
