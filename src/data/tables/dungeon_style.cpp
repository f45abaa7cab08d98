/*
 * Answers fixed rules about dungeons: the styles open to a field type, the floor count, and a
 * blank cell buffer. Nothing is read from the program image and no state is kept between calls.
 */
#include "data/tables/dungeon_style.hpp"

namespace ostwend::data {

std::expected<std::vector<std::uint8_t>, AssetError> dungeon_styles_for_field_type(std::uint32_t field_type) {
    switch (field_type) {
        case 0: case 9: return std::vector<std::uint8_t>{2};
        case 1: case 5: case 6: return std::vector<std::uint8_t>{1};
        case 2: case 3: case 8: return std::vector<std::uint8_t>{3};
        // The one type with two styles; 8 comes first.
        case 4: return std::vector<std::uint8_t>{8, 2};
        case 7: case 10: return std::vector<std::uint8_t>{0};
        case 11: return std::vector<std::uint8_t>{10};
        default: return std::unexpected(AssetError::format("invalid Lathrim normal field type"));
    }
}

std::expected<std::uint8_t, AssetError> dungeon_floor_count(std::uint32_t requested, bool flag, std::uint8_t style) {
    // The override precedes the range check, so a request of 300 with the flag set gives 4 for
    // style 2 but fails for style 8.
    const std::uint32_t count = (flag && style != 8 && style != 9) ? 4 : requested;
    if (count > 255) return std::unexpected(AssetError::format("invalid floor count"));
    return static_cast<std::uint8_t>(count);
}

DungeonCellBuffer new_cell_buffer() { return {}; }

}  // namespace ostwend::data
