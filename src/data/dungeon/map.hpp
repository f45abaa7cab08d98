#pragma once

// Floor bookkeeping of the dungeon minimap: the next room of a floor to prepare and the floor captions.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ostwend::data {

inline constexpr std::size_t DUNGEON_FLOOR_ROOM_SLOTS = 15;
inline constexpr std::size_t DUNGEON_FLOOR_LABELS = 10;

/// The first of the floor's rooms (at most 15 examined) whose prepared flag is 0, or none.
std::optional<std::uint8_t> next_unprepared_room(const std::array<std::uint8_t, DUNGEON_FLOOR_ROOM_SLOTS>& prepared,
                                                 std::uint32_t room_count);

/// The captions of floors 1 to 10 in the game's two-byte text encoding ("B1F" framed by full-width marks).
std::array<std::string, DUNGEON_FLOOR_LABELS> dungeon_floor_labels();

}  // namespace ostwend::data
