/*
 * Checks terrain generation: the initial draws that are thrown away, the 80 x 80 random base
 * heights, and the spline-shaped hills laid over them. Tests replay the same random stream beside
 * the generator, so they depend on the exact order of draws: initial draws, 6,400 heights, then
 * size, control values and position attempts for a hill. Altered constants leave one hill or none,
 * so single values can be predicted. The height map has two cells for each cell of the 40 x 40
 * mount grid.
 */
#include "data/field/field_terrain.hpp"

#include "support/error_text.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::F;

LathrimFieldTerrainParams terrain_params(std::uint32_t seed, std::uint8_t type, std::uint8_t weather, std::uint8_t ground,
                                         bool skip = false) {
    return {.seed = seed, .field_type = type, .weather = weather, .ground = ground, .skip_init = skip};
}

// A block with one large hill of the given size range and no small hills, on every ground.
FieldGenerationConstants terrain_one_hill_constants(std::uint32_t large, std::uint32_t base, std::uint32_t range) {
    // Entries 68..73 are pairs for each ground, the small hill count first and the large one
    // second. Large sizes run from base to base + range - 1, so 20 and 10 give 20..29.
    FieldGenerationConstants c = FIELD_GENERATION_CONSTANTS;
    for (std::size_t g = 0; g < 3; ++g) {
        c[68 + 2 * g] = 0;
        c[69 + 2 * g] = large;
    }
    c[75] = base;
    c[77] = range;
    return c;
}

TEST(FieldTerrain, DiscardsTheTablesInitialDrawsBeforeTheFirstHeight) {
    // The number of discarded draws depends on field type and weather together: weather 3 costs
    // none on type 1 and 721 on type 5. With skip_init set nothing is discarded.
    const struct {
        std::uint8_t type, weather;
        bool skip;
        std::uint16_t draws;
    } cases[] = {{0, 0, false, 112}, {0, 9, false, 112}, {1, 3, false, 0},  {3, 5, false, 21},
                 {5, 3, false, 721}, {6, 4, false, 1621}, {6, 9, true, 0},  {11, 9, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.type} << "/" << int{c.weather});
        const auto terrain = generate_field_terrain(terrain_params(77, c.type, c.weather, 0, c.skip));
        ASSERT_TRUE(terrain.has_value());
        EXPECT_EQ(terrain->init_draws, c.draws);
        LathrimRng rng{.seed = 77, .count = 0};
        for (std::uint32_t k = 0; k < c.draws; ++k) lathrim_rng_next(rng);
        const std::uint32_t first = lathrim_rng_next(rng);
        const std::uint32_t second = lathrim_rng_next(rng);
        // The first heights stand outside any hill on some seeds only; compare the base heights via a hill-free ground.
        const auto flat = generate_field_terrain(terrain_params(77, c.type, c.weather, 0, c.skip),
                                                 terrain_one_hill_constants(0, 20, 10));
        ASSERT_TRUE(flat.has_value());
        // A base height is the low six bits of one draw, 0..63; a draw of 200 gives 200 & 63 = 8.
        EXPECT_EQ(flat->map[0], native_i32_to_f32(static_cast<std::int32_t>(first & 63)));
        EXPECT_EQ(flat->map[1], native_i32_to_f32(static_cast<std::int32_t>(second & 63)));
        // One draw for each of the 80 * 80 heights; with no hills nothing follows them.
        EXPECT_EQ(flat->rng.count, c.draws + 6400u);
    }
}

TEST(FieldTerrain, RangeChecksComeInOrder) {
    // The first rows break several limits at once, so each text shows which check comes first:
    // type, then weather, then ground.
    const struct {
        LathrimFieldTerrainParams params;
        const char* text;
    } cases[] = {
        {terrain_params(0, 12, 10, 3), "format: Lathrim field type 12 is outside 0..11"},
        {terrain_params(0, 11, 10, 3), "format: Lathrim field weather 10 is outside 0..9"},
        {terrain_params(0, 11, 9, 3), "format: Lathrim field ground 3 is outside 0..2"},
        {terrain_params(0, 11, 9, 2), "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(support::error_text(generate_field_terrain(c.params)), c.text);
}

TEST(FieldTerrain, HillCountsFollowTheGround) {
    const std::size_t expected[] = {4, 6, 9};
    for (std::uint8_t ground = 0; ground < 3; ++ground) {
        const auto terrain = generate_field_terrain(terrain_params(1234, 7, 0, ground));
        ASSERT_TRUE(terrain.has_value());
        ASSERT_EQ(terrain->hills.size(), expected[ground]);
        // The large hill comes first, sized 20..29, and the small ones of 10..19 follow it.
        EXPECT_GE(terrain->hills[0].size, 20u);
        EXPECT_LE(terrain->hills[0].size, 29u);
        for (std::size_t k = 1; k < terrain->hills.size(); ++k) {
            EXPECT_GE(terrain->hills[k].size, 10u);
            EXPECT_LE(terrain->hills[k].size, 19u);
        }
    }
}

TEST(FieldTerrain, AHillUsesItsDrawsAndIsWrittenFromEvenCorners) {
    // Search a seed whose only hill lands on an odd corner; the search itself is deterministic.
    const FieldGenerationConstants constants = terrain_one_hill_constants(1, 20, 10);
    for (std::uint32_t seed = 1;; ++seed) {
        const auto terrain = generate_field_terrain(terrain_params(seed, 1, 0, 0), constants);
        ASSERT_TRUE(terrain.has_value());
        ASSERT_EQ(terrain->hills.size(), 1u);
        const LathrimTerrainHill hill = terrain->hills[0];
        // With an even corner, rounding changes nothing and the test would prove nothing, so such
        // seeds are passed over.
        if (hill.x % 2 == 0 && hill.y % 2 == 0) continue;
        // Size, 25 control values, one successful attempt on an empty field.
        EXPECT_EQ(terrain->rng.count, 6400u + 1 + 25 + 2);
        LathrimRng rng{.seed = seed, .count = 0};
        // Skips the base heights and the size draw, so that the next 25 draws are the hill's
        // control values.
        for (int k = 0; k < 6400 + 1; ++k) lathrim_rng_next(rng);
        const std::vector<NativeFloat> patch = build_hill_patch(rng, hill.size);
        // The recorded corner stays as drawn, but the patch is written from the corner rounded
        // down to even: 7 becomes 6. That lines it up with the mount cells.
        const std::uint32_t x0 = hill.x & ~1u, y0 = hill.y & ~1u;
        for (std::uint32_t a = 0; a < hill.size; ++a)
            for (std::uint32_t b = 0; b < hill.size; ++b)
                ASSERT_EQ(terrain->map[(x0 + a) * 80 + (y0 + b)], patch[a * hill.size + b]) << a << "," << b;
        for (std::uint32_t i = 0; i < 40; ++i)
            for (std::uint32_t j = 0; j < 40; ++j) {
                // A mount cell is marked if the patch touches either of its two height cells. From
                // x0 = 6 with size 21 the last height is 26, so cells 3..13 are marked.
                const bool inside = i >= x0 / 2 && i <= (x0 + hill.size - 1) / 2 && j >= y0 / 2 &&
                                    j <= (y0 + hill.size - 1) / 2;
                ASSERT_EQ(terrain->mount[i * 40 + j], inside ? 1 : 0) << i << "," << j;
            }
        break;
    }
}

TEST(FieldTerrain, HillSplineHitsItsKnots) {
    const struct {
        std::uint32_t f;
        std::array<std::int32_t, 5> knots;
        NativeFloat h3;
    } cases[] = {{10, {0, 2, 4, 6, 10}, F(0x40800000)}, {29, {0, 7, 14, 21, 29}, F(0x41000000)}};
    const std::array<NativeFloat, 5> q{F(0x41200000), F(0x42C80000), F(0x40A00000), F(0x43000000), F(0x42000000)};
    for (const auto& c : cases) {
        HillSpline spline = prepare_hill_spline(q, c.f);
        EXPECT_EQ(spline.knots, c.knots);
        EXPECT_EQ(spline.lengths[3], c.h3);
        std::vector<NativeFloat> samples;
        for (std::uint32_t n = 0; n < c.f; ++n) samples.push_back(next_hill_spline_sample(spline));
        // The first sample lies at position 1, so the knot at position p is sample p - 1. The knot
        // at 0 is never sampled, which is why k starts at 1.
        for (std::size_t k = 1; k < 5; ++k) EXPECT_EQ(samples[c.knots[k] - 1], q[k]) << k;
    }
}

TEST(FieldTerrain, ColumnPassStoresNegativeOvershootAsPlusZero) {
    // A row spline dips below zero between equal knots; the row pass keeps that value.
    HillSpline row = prepare_hill_spline({F(0), F(0), F(0x42C80000), F(0), F(0)}, 12);
    const NativeFloat dip = next_hill_spline_sample(row);
    EXPECT_EQ(native_sign(dip), 1u);
    HillSpline zeros = prepare_hill_spline({F(0), F(0), F(0), F(0), F(0)}, 12);
    for (int n = 0; n < 12; ++n) EXPECT_EQ(native_magnitude_bits(next_hill_spline_sample(zeros)), 0u);
    for (std::uint32_t seed : {3u, 99u, 4242u}) {
        LathrimRng rng{.seed = seed, .count = 0};
        const std::vector<NativeFloat> patch = build_hill_patch(rng, 29);
        EXPECT_EQ(rng.count, 25u);
        // Only a negative value with a non-zero exponent fails; a zero exponent passes with either
        // sign.
        for (NativeFloat v : patch) ASSERT_FALSE(native_sign(v) && native_exponent(v) != 0);
    }
}

TEST(FieldTerrain, HillsThatNeverFitEndWithATextAndBadSizesAreRefused) {
    // Two hills of 41 both cover coarse cell 19: the second is redrawn until the cap.
    EXPECT_EQ(support::error_text(generate_field_terrain(terrain_params(5, 1, 0, 0), terrain_one_hill_constants(2, 41, 1))),
              "format: Lathrim field hills could not be placed after 1000 hill draws");
    // The whole size range is checked in advance, so 75..84 is refused although a draw could have
    // given 79 or less. A range of 0 gives the empty span 20..19.
    EXPECT_EQ(support::error_text(generate_field_terrain(terrain_params(5, 1, 0, 0), terrain_one_hill_constants(1, 75, 10))),
              "format: Lathrim hill sizes 75..84 are outside 1..79");
    EXPECT_EQ(support::error_text(generate_field_terrain(terrain_params(5, 1, 0, 0), terrain_one_hill_constants(1, 20, 0))),
              "format: Lathrim hill sizes 20..19 are outside 1..79");
}

TEST(FieldTerrain, TheSameParamsGiveTheSameTerrain) {
    const auto a = generate_field_terrain(terrain_params(0xDEADBEEF, 5, 7, 2));
    const auto b = generate_field_terrain(terrain_params(0xDEADBEEF, 5, 7, 2));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(*a, *b);
}

}  // namespace
}  // namespace ostwend::data
