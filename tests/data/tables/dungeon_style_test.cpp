/*
 * Checks the style list of each normal field type, the floor count rule and the fresh cell buffer,
 * with errors compared as full text including their "format: " prefix.
 */
#include "data/tables/dungeon_style.hpp"

#include "support/error_text.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

TEST(DungeonStyle, StylesPerNormalFieldType) {
    // Order within a list counts: type 4 must give 8 before 2.
    const std::vector<std::uint8_t> expected[] = {{2}, {1}, {3}, {3}, {8, 2}, {1}, {1}, {0}, {3}, {2}, {0}, {10}};
    for (std::uint32_t t = 0; t < 12; ++t) EXPECT_EQ(dungeon_styles_for_field_type(t).value(), expected[t]) << t;
    EXPECT_EQ(support::error_text(dungeon_styles_for_field_type(12)), "format: invalid Lathrim normal field type");
}

TEST(DungeonStyle, FloorCounts) {
    // With the flag set, styles 0 and 2 get 4 floors even for a request of 1000, so the limit of
    // 255 does not apply there. Styles 8 and 9 ignore the flag and keep the request.
    const struct {
        std::uint32_t requested;
        bool flag;
        std::uint8_t style;
        const char* result;
    } cases[] = {{7, true, 2, "4"},     {1000, true, 0, "4"},  {7, true, 8, "7"}, {256, true, 9, "format: invalid floor count"},
                 {255, false, 2, "255"}, {256, false, 3, "format: invalid floor count"}};
    for (const auto& c : cases) {
        const auto n = dungeon_floor_count(c.requested, c.flag, c.style);
        EXPECT_EQ(n ? std::to_string(*n) : n.error().text(), c.result);
    }
    const DungeonCellBuffer buffer = new_cell_buffer();
    EXPECT_EQ(buffer.cells.size(), 65536u);
    EXPECT_EQ(buffer, DungeonCellBuffer{});
}

}  // namespace
}  // namespace ostwend::data
