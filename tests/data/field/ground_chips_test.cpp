/*
 * Checks how ground chips and cover pieces are built from a field of 40x40 cells whose terrain
 * heights lie on an 80x80 grid. The expected heights are worked out from the same vertex tables
 * the builders use, applied to a field whose heights identify their own grid point. The cases
 * cover centres, wrapping at the field edge, heights cut to 16 bits, refusals with their exact
 * error text, and colour packing.
 */
#include "data/field/ground_chips.hpp"

#include "data/field/field_placement.hpp"
#include "support/error_text.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::F;
using support::f;

// Grid point (row, column) holds row * 100 + column, so (6, 14) holds 614. Columns stay below 100,
// which keeps the values distinct.
LathrimFieldPlacement chips_field() {
    LathrimFieldPlacement p;
    for (std::size_t i = 0; i < 80; ++i)
        for (std::size_t j = 0; j < 80; ++j) p.terrain.map[i * 80 + j] = native_i32_to_f32(static_cast<std::int32_t>(i * 100 + j));
    return p;
}

TEST(GroundChips, ChipsCentreOnTheirCellsAndReadTheirVertices) {
    LathrimFieldPlacement field = chips_field();
    // The array has one entry per chip, at row * 40 + column. Setting this one makes chip (39, 39)
    // the case that is not solid.
    field.check3[39 * 40 + 39] = 1;
    // A chip is 1200 units wide and its row drives x: row 3 gives 3 * 1200 + 600 = 4200, column 7
    // gives 9000.
    const struct {
        std::uint32_t row, column;
        NativeFloat x, z;
        bool solid;
    } cases[] = {{0, 0, f(600), f(600), true}, {39, 39, f(47400), f(47400), false}, {3, 7, f(4200), f(9000), true}};
    for (const auto& c : cases) {
        const auto chip = build_ground_chip(field, c.row, c.column, NATIVE_ONE, nullptr);
        ASSERT_TRUE(chip.has_value());
        EXPECT_EQ(chip->centre_x, c.x);
        EXPECT_EQ(chip->centre_z, c.z);
        EXPECT_EQ(chip->solid, c.solid);
        EXPECT_TRUE(chip->colours.empty());
        ASSERT_EQ(chip->heights.size(), 24u);
        for (std::size_t k = 0; k < 24; ++k) {
            const ChipVertexEntry& e = GROUND_CHIP_VERTEX_TABLE[k];
            // A chip starts two grid points after its neighbour. In chip (3, 7) the offset (0, 0)
            // is grid point (6, 14), and 614 * 4096 keeps only (614 mod 16) * 4096 = 24576.
            const std::uint32_t r = (2 * c.row + e.row) % 80, col = (2 * c.column + e.column) % 80;
            EXPECT_EQ(chip->heights[k].id, e.id);
            EXPECT_EQ(chip->heights[k].height, static_cast<std::int16_t>(static_cast<std::uint16_t>((r * 100 + col) * 4096)))
                << k;
        }
    }
    // The last chip row reads its third vertex row from grid row 0.
    const auto last = build_ground_chip(field, 39, 0, NATIVE_ONE, nullptr);
    // Row 2 * 39 + 2 = 80 wraps to 0, where column 1 holds the height 1.
    EXPECT_EQ(last->heights[8].height, static_cast<std::int16_t>(1 * 4096));
}

TEST(GroundChips, HeightsKeepTheLow16Bits) {
    LathrimFieldPlacement field;
    field.terrain.map.fill(f(100.0f));
    const auto chip = build_ground_chip(field, 1, 1, NATIVE_ONE, nullptr);
    EXPECT_EQ(chip->heights[0].height, 16384);  // 409,600 keeps 0x4000
    // The scale divides the height: 100 / 2 * 4096 = 204,800 = 0x32000, whose low 16 bits are
    // 0x2000.
    const auto halved = build_ground_chip(field, 1, 1, f(2.0f), nullptr);
    EXPECT_EQ(halved->heights[0].height, static_cast<std::int16_t>(204800 & 0xFFFF));
    const auto zero_scale = build_ground_chip(field, 1, 1, F(0), nullptr);
    EXPECT_EQ(zero_scale->heights[0].height, -1);  // the signed maximum's integer 0x7FFFFFFF
}

TEST(GroundChips, CoversSitOnOneCellOfTheirQuadrant) {
    const LathrimFieldPlacement field = chips_field();
    // Bit 0 of the quadrant moves x and the grid row, bit 1 moves z and the grid column. Quadrant
    // 3 of chip (39, 39) has x = 39 * 1200 + 900.
    const struct {
        std::uint32_t row, column, quadrant;
        NativeFloat x, z;
        std::uint32_t base_row, base_column;
    } cases[] = {{0, 0, 0, f(300), f(300), 1, 1}, {0, 0, 1, f(900), f(300), 2, 1},
                 {0, 0, 2, f(300), f(900), 1, 2}, {39, 39, 3, f(47700), f(47700), 80, 80}};
    for (const auto& c : cases) {
        const auto cover = build_cover_piece(field, 5, c.row, c.column, c.quadrant, NATIVE_ONE, nullptr);
        ASSERT_TRUE(cover.has_value());
        EXPECT_EQ(cover->centre_x, c.x);
        EXPECT_EQ(cover->centre_z, c.z);
        EXPECT_EQ(cover->mesh_index, 5u);
        EXPECT_EQ(cover->mesh_value, f(2.5f));
        for (std::size_t k = 0; k < 6; ++k) {
            const ChipVertexEntry& e = COVER_VERTEX_TABLE[k];
            const std::uint32_t r = (c.base_row + e.row) % 80, col = (c.base_column + e.column) % 80;
            EXPECT_EQ(cover->heights[k].height, static_cast<std::int16_t>(static_cast<std::uint16_t>((r * 100 + col) * 4096)));
        }
    }
}

TEST(GroundChips, BoundsAndColourLengthsAreChecked) {
    const LathrimFieldPlacement field = chips_field();
    const GroundColours short_colours(6399);
    const struct {
        std::string text, expected;
    } cases[] = {
        {support::error_text(build_ground_chip(field, 40, 0, NATIVE_ONE, nullptr)),
         "format: Lathrim ground chip (40,0) is outside 40x40"},
        {support::error_text(build_ground_chip(field, 0, 0, NATIVE_ONE, &short_colours)),
         "format: Lathrim ground colours have length 6399, expected 6400"},
        {support::error_text(build_cover_piece(field, 0, 1, 2, 4, NATIVE_ONE, nullptr)),
         "format: Lathrim cover (1,2,4) is outside its native bounds"},
        {support::error_text(build_cover_piece(field, 0, 1, 2, 3, NATIVE_ONE, &short_colours)),
         "format: Lathrim cover colours have length 6399, expected 6400"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(GroundChips, ColoursPackIdAndTruncatedChannels) {
    // One colour everywhere except at grid point 0 shows which point each vertex read.
    GroundColours colours(6400, NativeVec3{f(1.9f), f(128.5f), f(255.0f)});
    colours[0] = {f(7), f(8), f(9)};
    const LathrimFieldPlacement field = chips_field();
    const auto chip = build_ground_chip(field, 0, 0, NATIVE_ONE, &colours);
    ASSERT_EQ(chip->colours.size(), 24u);
    EXPECT_EQ(chip->colours[0], 0xFF800100u | 0);   // id 0 at (0, 1)
    EXPECT_EQ(chip->colours[1], 0x09080701u);       // id 1 at (0, 0)
    // Channels wrap to eight bits instead of clamping: 256 becomes 0x00 and -1 becomes 0xFF.
    EXPECT_EQ(pack_vertex_colour({f(256.0f), f(-1.0f), f(3.0f)}), 0x03FF00u);
}

}  // namespace
}  // namespace ostwend::data
