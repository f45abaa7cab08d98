/*
 * Covers the lookup from field type to dungeon styles, the choice of a floor count, and the empty
 * cell buffer. The functions under test take plain values, so no disc fixture is needed.
 */
#include "data/tables/dungeon_styles.hpp"

#include "support/error_text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::data {
namespace {

TEST(DungeonStyles, ListsTheStylesOfEachFieldType) {
    const std::vector<std::vector<std::uint8_t>> expected = {{2}, {1}, {3}, {3}, {8, 2}, {1}, {1}, {0}, {3}, {2}, {0}, {10}};
    for (std::uint32_t type = 0; type < expected.size(); ++type) {
        const auto styles = dungeon_styles_for_field_type(type);
        ASSERT_TRUE(styles.has_value());
        // The result is copied into a vector so that the comparison covers both length and order.
        EXPECT_EQ(std::vector<std::uint8_t>(styles->begin(), styles->end()), expected[type]) << type;
    }
    EXPECT_EQ(support::error_text(dungeon_styles_for_field_type(12)), "format: invalid Lathrim normal field type");
}

// The request is used as it stands, 0 included, unless the flag forces four floors. Style 3 with
// 300 requested gives 4, while style 9 with 256 still fails because the flag has no effect on it
// and 256 exceeds 255.
TEST(DungeonStyles, FloorCount) {
    struct Case {
        std::uint32_t requested;
        bool four_floors;
        std::uint8_t style;
        std::string text;  // the count, or the error
    };
    const Case cases[] = {
        {7, true, 0, "4"},     {300, true, 3, "4"},   {7, true, 8, "7"},   {256, true, 9, "format: invalid floor count"},
        {255, false, 0, "255"}, {256, false, 0, "format: invalid floor count"}, {0, false, 2, "0"},
    };
    for (const Case& c : cases) {
        const auto count = dungeon_floor_count(c.requested, c.four_floors, c.style);
        EXPECT_EQ(count ? std::to_string(*count) : count.error().text(), c.text) << c.requested << " style " << int(c.style);
    }
}

TEST(DungeonStyles, TheCellBufferStartsEmpty) {
    const DungeonCellBuffer buffer = new_cell_buffer();
    EXPECT_EQ(buffer.cells.size(), DUNGEON_CELL_BUFFER_BYTES);
    EXPECT_EQ(buffer, DungeonCellBuffer{});
}

}  // namespace
}  // namespace ostwend::data
