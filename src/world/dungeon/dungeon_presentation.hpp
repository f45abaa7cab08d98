#pragma once

// How a dungeon's rooms are dressed: the style's appearance turned into what a room scene takes, its fog, the
// decoration textures that take their tier's twins, and the jungle backdrop of the style's variant record.

#include "data/core/asset_error.hpp"
#include "world/dungeon/room_scene.hpp"

#include <cstdint>
#include <expected>

namespace ostwend::data {
struct DungeonPresentationTables;
}

namespace ostwend::world {

/// The room presentation of a dungeon of `style`, `alternate` and presentation `tier` (2..4); `variant` is the
/// field's weather, read by style 8 only. The appearance's errors unchanged: "invalid Lathrim dungeon
/// appearance", "unrecovered Lathrim dungeon presentation route", "missing Lathrim fog row", "invalid Lathrim
/// dungeon resource selection".
std::expected<RoomPresentation, data::AssetError> dungeon_presentation(const data::DungeonPresentationTables& tables,
                                                                       std::uint8_t style, std::uint8_t alternate,
                                                                       std::uint8_t tier, std::uint32_t variant);

}  // namespace ostwend::world
