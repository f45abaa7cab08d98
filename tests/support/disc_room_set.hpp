#pragma once

// The synthetic disc's room set of one dungeon style: the room container of support/dungeon_room_scene under the
// style's name with the dungeon map's two textures, the style's door clip, and one room clip for every room the
// catalogue names for the style (its three lists and its final room). Every room is the same hall: a floor of
// ±4000 in tiles of 500 in two colours with four walls 800 high, unlit and below the container's floor plate and
// its collision square, a floor collision as wide as the hall, and a stair point. A room of the lists has a door
// at the middle of each side its choice's key opens (the room's edge for its size class, turned by the choice's
// rotation), across the two door cells; the final room, one clip for every one-door room of the middle size class,
// has one on its side of lower rows, which the rotation of the choice it fills turns onto that choice's side. The
// door is a leaf 1500 wide and 800 high with a wall on both faces, the blocking child, which its clip raises out of
// the way.

#include "data/tables/dungeon_room_catalog.hpp"

#include <cstdint>
#include <vector>

namespace ostwend::support {

/// The hall's colours: its floor tiles (alternating) and its walls.
inline constexpr std::uint32_t DISC_ROOM_FLOOR_A = 0x80203868u;
inline constexpr std::uint32_t DISC_ROOM_FLOOR_B = 0x80182850u;
inline constexpr std::uint32_t DISC_ROOM_WALL = 0x80606020u;
/// The door leaf's colour.
inline constexpr std::uint32_t DISC_ROOM_DOOR = 0x809030C0u;
/// The door clip's frames (not looping) and how far the leaf rises over them.
inline constexpr std::uint32_t DISC_ROOM_DOOR_FRAMES = 121;
inline constexpr float DISC_ROOM_DOOR_RISE = 1000.0f;

/// The container "<style name>" of the style's rooms in the catalogue.
std::vector<std::uint8_t> disc_room_set_member(const data::DungeonRoomCatalog& catalog, std::uint8_t style);

}  // namespace ostwend::support
