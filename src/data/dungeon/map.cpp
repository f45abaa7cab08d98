/*
 * Scans prepared flags in slot order and assembles the floor captions byte by byte.
 */
#include "data/dungeon/map.hpp"

#include <algorithm>

namespace ostwend::data {

std::optional<std::uint8_t> next_unprepared_room(const std::array<std::uint8_t, DUNGEON_FLOOR_ROOM_SLOTS>& prepared,
                                                 std::uint32_t room_count) {
    // The clamp keeps a room_count above 15 inside the array; a count of 0 gives none.
    const std::size_t examined = std::min<std::size_t>(room_count, DUNGEON_FLOOR_ROOM_SLOTS);
    for (std::size_t k = 0; k < examined; ++k)
        if (prepared[k] == 0) return static_cast<std::uint8_t>(k);
    return std::nullopt;
}

std::array<std::string, DUNGEON_FLOOR_LABELS> dungeon_floor_labels() {
    std::array<std::string, DUNGEON_FLOOR_LABELS> out;
    // "B" stays a separate literal because it would extend the hex escape before it.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::string("\x81\x40\x81\x60", 4) + "B" + std::to_string(i + 1) + "F" + std::string("\x81\x60", 2);
    return out;
}

}  // namespace ostwend::data
