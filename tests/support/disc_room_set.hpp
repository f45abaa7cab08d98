#pragma once

// The synthetic disc's room set of one dungeon style: the room container of support/dungeon_room_scene under the
// style's name with the dungeon map's two textures, and one room clip for every room the catalogue names for the
// style (its three lists and its final room). Every room is the same hall: a floor of ±4000 in tiles of 500 in
// two colours with four walls 800 high, unlit and below the container's floor plate and its collision square, and
// a stair point; no doors.

#include "data/tables/dungeon_room_catalog.hpp"

#include <cstdint>
#include <vector>

namespace ostwend::support {

/// The hall's colours: its floor tiles (alternating) and its walls.
inline constexpr std::uint32_t DISC_ROOM_FLOOR_A = 0x80203868u;
inline constexpr std::uint32_t DISC_ROOM_FLOOR_B = 0x80182850u;
inline constexpr std::uint32_t DISC_ROOM_WALL = 0x80606020u;

/// The container "<style name>" of the style's rooms in the catalogue.
std::vector<std::uint8_t> disc_room_set_member(const data::DungeonRoomCatalog& catalog, std::uint8_t style);

}  // namespace ostwend::support
