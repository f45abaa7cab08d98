/*
 * Answers fixed rules about dungeons: the styles open to a field type, the floor count, and a
 * blank cell buffer. The style lists are constants, and callers receive a view of them instead of
 * a copy.
 */
#include "data/tables/dungeon_styles.hpp"

#include <array>

namespace ostwend::data {

namespace {

// The lists must keep static storage, because the returned spans point into them after the call
// ends.
constexpr std::array<std::uint8_t, 1> DUNGEON_STYLE_LIST_2 = {2};
constexpr std::array<std::uint8_t, 1> DUNGEON_STYLE_LIST_1 = {1};
constexpr std::array<std::uint8_t, 1> DUNGEON_STYLE_LIST_3 = {3};
constexpr std::array<std::uint8_t, 2> DUNGEON_STYLE_LIST_8_2 = {8, 2};
constexpr std::array<std::uint8_t, 1> DUNGEON_STYLE_LIST_0 = {0};
constexpr std::array<std::uint8_t, 1> DUNGEON_STYLE_LIST_10 = {10};

}  // namespace

std::expected<std::span<const std::uint8_t>, AssetError> dungeon_styles_for_field_type(std::uint32_t field_type) {
    switch (field_type) {
    case 0:
    case 9: return DUNGEON_STYLE_LIST_2;
    case 1:
    case 5:
    case 6: return DUNGEON_STYLE_LIST_1;
    case 2:
    case 3:
    case 8: return DUNGEON_STYLE_LIST_3;
    // The one type with two styles, 8 before 2.
    case 4: return DUNGEON_STYLE_LIST_8_2;
    case 7:
    case 10: return DUNGEON_STYLE_LIST_0;
    case 11: return DUNGEON_STYLE_LIST_10;
    default: return std::unexpected(AssetError::format("invalid Lathrim normal field type"));
    }
}

std::expected<std::uint8_t, AssetError> dungeon_floor_count(std::uint32_t requested, bool four_floors, std::uint8_t style) {
    // Styles 8 and 9 keep the requested count even with four_floors set. The override precedes the
    // range check, so 300 becomes 4 for style 2.
    const std::uint32_t count = four_floors && style != 8 && style != 9 ? 4u : requested;
    if (count > 255) return std::unexpected(AssetError::format("invalid floor count"));
    return static_cast<std::uint8_t>(count);
}

DungeonCellBuffer new_cell_buffer() { return {}; }

}  // namespace ostwend::data
