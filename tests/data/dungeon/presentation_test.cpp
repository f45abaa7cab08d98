/*
 * Checks how a dungeon's style, alternate flag, tier and variant are routed to one fog record, a
 * list of decoration names and a resource name, and which combinations are refused with an error
 * text. The appearance tests share one set of made-up tables whose records carry their own key, so
 * a result shows which row was read. The remaining tests cover the search for the next room to
 * prepare and the floor label text, and need no tables.
 */
#include "data/dungeon/map.hpp"
#include "data/dungeon/presentation.hpp"

#include "support/error_text.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::error_text;

// Every record the routes can reach, each marked by its key in the word after the ranges.
DungeonPresentationTables presentation_test_tables() {
    DungeonPresentationTables tables;
    // Some bases lie only 144 bytes apart, so the fifth 36-byte row of one is the first row of the
    // next: 0x6B01C0 + 4 * 36 is 0x6B0250. Writing such a key twice is harmless because a record's
    // contents depend on nothing but its key.
    const std::uint32_t bases[] = {0x6B0070, 0x6B0130, 0x6B01C0, 0x6B02E0, 0x6B0250, 0x6B0370, 0x6B0790};
    for (const std::uint32_t base : bases)
        for (std::uint32_t r = 0; r < 5; ++r) {
            const std::uint32_t key = base + 36 * r;
            // Colours 300.7, 2.9, -1.5; ranges 10, 20; lights 255, 127.5, 0.
            tables.records[key] = {0x43965999, 0x4039999A, 0xBFC00000, 0x41200000, 0x41A00000,
                                   key,        0x437F0000, 0x42FF0000, 0x00000000};
        }
    // List number and suffix both stay readable in a joined name: "deco2a_x" can only come from
    // list 2 and the first text.
    for (std::size_t l = 0; l < 5; ++l) tables.name_lists[l] = {"deco" + std::to_string(l) + "a", "deco" + std::to_string(l) + "b"};
    tables.texts = {"_x", "_y", "_z"};
    for (std::size_t e = 0; e < 4; ++e) tables.entries[e].label = "variant" + std::to_string(e);
    return tables;
}

TEST(SelectDungeonAppearance, RoutesToTheFogRecordAndDecorations) {
    const DungeonPresentationTables tables = presentation_test_tables();
    struct Case {
        std::uint8_t style, alternate, tier;
        std::uint32_t variant;
        std::uint32_t key;
        std::vector<std::string> names;
        const char* resource;
        const char* variant_label;  // nullptr: none
    };
    // Styles 1 to 3 pick both row and name list by style, so style 2 reads base + 36 * 2 = base +
    // 72 and list 2. Style 8 takes its row from the variant instead: variant 3 gives 108.
    const Case cases[] = {
        {2, 1, 3, 0, 0x6B02E0 + 72, {"deco2a_x", "deco2b_x"}, "sd3a", nullptr},
        {0, 0, 2, 0, 0x6B0070, {}, "sd1", nullptr},
        {3, 0, 4, 0, 0x6B0250 + 108, {"deco3a_y", "deco3b_y"}, "sd5", nullptr},
        {1, 1, 4, 0, 0x6B0370 + 36, {"deco1a_y", "deco1b_y"}, "sd2a", nullptr},
        {8, 0, 3, 0, 0x6B0790, {}, "sd4", "variant0"},
        {8, 0, 2, 3, 0x6B0790 + 108, {"deco4a_z", "deco4b_z"}, "sd4", "variant3"},
        {10, 0, 2, 0, 0x6B0070 + 144, {}, "sdb", nullptr},
    };
    for (const Case& c : cases) {
        const auto appearance = select_dungeon_appearance(tables, c.style, c.alternate, c.tier, c.variant);
        ASSERT_TRUE(appearance.has_value()) << error_text(appearance) << " style " << int(c.style);
        EXPECT_EQ(appearance->word, c.key) << int(c.style);
        // The reported base and row must lead back to the same record that the word was read from.
        EXPECT_EQ(appearance->fog_base + 36u * appearance->record_index, c.key);
        EXPECT_EQ(appearance->decoration_names, c.names) << int(c.style);
        EXPECT_EQ(appearance->resource_name, c.resource);
        EXPECT_EQ(appearance->variant.has_value(), c.variant_label != nullptr);
        if (c.variant_label) { EXPECT_EQ(appearance->variant->label, c.variant_label); }
    }
}

TEST(SelectDungeonAppearance, ConvertsTheColoursOfItsRecord) {
    const auto appearance = select_dungeon_appearance(presentation_test_tables(), 0, 0, 2, 0);
    ASSERT_TRUE(appearance.has_value());
    // 300 keeps its low byte (0x2C), 2.9 truncates to 2, -1.5 to -1 in the high half.
    EXPECT_EQ(appearance->fog_colour, 0xFFFF022Cu);
    // Lights are scaled by 1/255, so 255 becomes 1.0 and 127.5 becomes 0.5, while the ranges below
    // keep their bits.
    EXPECT_EQ(appearance->light[0].bits, 0x3F800000u);
    EXPECT_EQ(appearance->light[1].bits, 0x3F000000u);
    EXPECT_EQ(appearance->light[2].bits, 0x00000000u);
    EXPECT_EQ(appearance->ranges[0].bits, 0x41200000u);
    EXPECT_EQ(appearance->ranges[1].bits, 0x41A00000u);
    EXPECT_EQ(appearance->zero, 0u);
}

TEST(SelectDungeonAppearance, RefusesRoutesWithoutARecord) {
    const DungeonPresentationTables tables = presentation_test_tables();
    DungeonPresentationTables sparse = tables;
    // Plain style 1 at tier 3 reaches this row, so its route is accepted and only the record
    // lookup fails.
    sparse.records.erase(0x6B01C0 + 36);
    struct Case {
        const DungeonPresentationTables* tables;
        std::uint8_t style, alternate, tier;
        std::uint32_t variant;
        const char* error;
    };
    // Tiers 1 and 5 lie just outside the accepted 2 to 4. Variant 4 of style 8 would find a record
    // at 0x6B0790 + 144, so its refusal comes from the route and not from a missing row.
    const Case cases[] = {
        {&tables, 0, 0, 1, 0, "format: invalid Lathrim dungeon appearance"},
        {&tables, 0, 0, 5, 0, "format: invalid Lathrim dungeon appearance"},
        {&tables, 8, 1, 2, 0, "format: unrecovered Lathrim dungeon presentation route"},
        {&tables, 8, 0, 2, 4, "format: unrecovered Lathrim dungeon presentation route"},
        {&tables, 10, 0, 3, 0, "format: unrecovered Lathrim dungeon presentation route"},
        {&tables, 4, 0, 2, 0, "format: unrecovered Lathrim dungeon presentation route"},
        {&sparse, 1, 0, 3, 0, "format: missing Lathrim fog row"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_text(select_dungeon_appearance(*c.tables, c.style, c.alternate, c.tier, c.variant)), c.error)
            << int(c.style) << " " << int(c.tier);
}

TEST(NextUnpreparedRoom, FindsTheFirstUnpreparedAmongTheFloorsRooms) {
    std::array<std::uint8_t, DUNGEON_FLOOR_ROOM_SLOTS> flags{1, 1, 0};
    EXPECT_EQ(next_unprepared_room(flags, 5), std::optional<std::uint8_t>{2});
    EXPECT_EQ(next_unprepared_room(flags, 2), std::nullopt);
    EXPECT_EQ(next_unprepared_room(flags, 0), std::nullopt);
    flags.fill(1);
    // Slot 5 is the first one past a count of five, so it is found only with the larger count.
    flags[5] = 0;
    EXPECT_EQ(next_unprepared_room(flags, 5), std::nullopt);
    EXPECT_EQ(next_unprepared_room(flags, 20), std::optional<std::uint8_t>{5});
    flags[5] = 1;
    EXPECT_EQ(next_unprepared_room(flags, 20), std::nullopt);  // only the 15 slots are examined
}

TEST(DungeonFloorLabels, FrameTheFloorNumberInFullWidthMarks) {
    const auto labels = dungeon_floor_labels();
    // The literal is split before the B because a hex escape would take B and 1 as further digits.
    // The length is 4 + 3 + 2 = 9 bytes, and index 0 holds floor 1.
    EXPECT_EQ(labels[0], std::string("\x81\x40\x81\x60" "B1F\x81\x60", 9));
    EXPECT_EQ(labels[9], std::string("\x81\x40\x81\x60" "B10F\x81\x60", 10));
}

}  // namespace
}  // namespace ostwend::data
