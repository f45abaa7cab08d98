/*
 * Checks the ground height query on small hand-made terrains whose answers can be worked out on
 * paper. The query drops a vertical ray from 2500 to -1200 onto the two triangles of a height
 * cell, after first looking for a hole. The tests cover flat and sloping ground, holes, the wrap
 * at the far edge, positions off the grid, and the remainder and normalize helpers beneath the
 * query.
 */
#include "data/field/field_ground_height.hpp"

#include "data/native/native_vec3.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::data {
namespace {

using support::F;
using support::f;

// 80 x 80 heights and 40 x 40 hole cells, flat at zero and without holes until a test changes
// them. The index is x * 80 + y for heights and x * 40 + y for holes.
struct GroundHeightGrid {
    std::vector<NativeFloat> map = std::vector<NativeFloat>(6400, NATIVE_ZERO);
    std::vector<std::uint8_t> holes = std::vector<std::uint8_t>(1600, 0);
    NativeFloat at(float x, float y) const { return field_ground_height(map, holes, f(x), f(y)); }
};

TEST(FieldGroundHeight, FlatGroundAnswersItsHeightEverywhere) {
    GroundHeightGrid grid;
    for (NativeFloat& h : grid.map) h = f(100.0f);
    // The ray's unit direction is one unit short of -1, so the answer lies a few units above the ground.
    const NativeFloat centre = grid.at(300, 300);
    EXPECT_NEAR(support::native_value(centre), 100.0, 1e-3);
    const float points[][2] = {{0, 0}, {100, 500}, {599.5f, 0.25f}, {1234, 40000}, {47999, 47999}};
    // Exact equality is meant: on flat ground the position inside the cell must not reach the
    // result, not even in its last bit.
    for (const auto& p : points) EXPECT_EQ(grid.at(p[0], p[1]), centre) << p[0] << "," << p[1];
}

TEST(FieldGroundHeight, HolesAnswerTheirDepthOnAllFourCells) {
    GroundHeightGrid grid;
    grid.holes[3 * 40 + 5] = 1;  // height cells 6..7 x 10..11
    EXPECT_EQ(grid.at(6 * 600 + 10, 10 * 600 + 10), FIELD_HOLE_HEIGHT);
    EXPECT_EQ(grid.at(7 * 600 + 590, 11 * 600 + 590), FIELD_HOLE_HEIGHT);
    // Height cell 8 belongs to hole cell 4, just past the hole, so it answers like the open ground
    // at (10, 10).
    EXPECT_EQ(grid.at(8 * 600 + 10, 10 * 600 + 10), grid.at(10, 10));
    EXPECT_NE(grid.at(10, 10), FIELD_HOLE_HEIGHT);
}

TEST(FieldGroundHeight, GroundOutsideTheRayIsMissed) {
    const struct {
        float height;
        // 2600 lies above the ray's start and -1300 below its end, while 2400 and -1100 are inside
        // by 100.
        NativeFloat expected;
    } cases[] = {{2600.0f, FIELD_MISS_HEIGHT}, {-1300.0f, FIELD_MISS_HEIGHT}, {2400.0f, f(2400.0f)},
                 {-1100.0f, f(-1100.0f)}};
    for (const auto& c : cases) {
        GroundHeightGrid grid;
        for (NativeFloat& h : grid.map) h = f(c.height);
        if (c.expected == FIELD_MISS_HEIGHT) EXPECT_EQ(grid.at(900, 900), FIELD_MISS_HEIGHT) << c.height;
        else EXPECT_NEAR(support::native_value(grid.at(900, 900)), c.height, 1e-2) << c.height;
    }
}

TEST(FieldGroundHeight, SlopesAndTheWrapReadTheRightCorners) {
    // Height rises by 60 per height cell along x only: a plane, so both triangles agree.
    GroundHeightGrid slope;
    for (std::size_t i = 0; i < 80; ++i)
        for (std::size_t j = 0; j < 80; ++j) slope.map[i * 80 + j] = native_i32_to_f32(static_cast<std::int32_t>(60 * i));
    // 60 per 600 units is a tenth of x: 3300 gives 330 and 4500 gives 450, whatever y is.
    const struct {
        float x, y, expected;
    } cases[] = {{3300, 300, 330}, {3300, 3300, 330}, {3000, 600, 300}, {4500, 4500, 450}};
    for (const auto& c : cases)
        EXPECT_NEAR(support::native_value(slope.at(c.x, c.y)), c.expected, 1e-2) << c.x << "," << c.y;

    // The last column of cells reads its far corners from index 0.
    GroundHeightGrid wrap;
    // Raises the vertices at x = 0. The last cell runs from 47400 to 48000, so its middle, 47700,
    // is halfway between 0 and the wrapped 600.
    for (std::size_t j = 0; j < 80; ++j) wrap.map[j] = f(600.0f);
    EXPECT_NEAR(support::native_value(wrap.at(47700, 1000)), 300.0, 1e-2);
    EXPECT_NEAR(support::native_value(wrap.at(47400, 1000)), 0.0, 1e-2);
}

TEST(FieldGroundHeight, NegativeAndHugePositionsNeverReadOutsideTheGrid) {
    GroundHeightGrid grid;
    for (NativeFloat& h : grid.map) h = f(5.0f);
    // Includes the largest finite values of both signs, a word of exponent 255, and -0. Which
    // height comes back is left open; it must be the miss value or lie near the ray's range.
    for (const NativeFloat x : {f(-1.0f), f(-47999.0f), F(0xFF7FFFFF), F(0x7F7FFFFF), F(0x7FFFFFFF), F(0x80000000)}) {
        const NativeFloat h = field_ground_height(grid.map, grid.holes, x, f(300.0f));
        const double v = support::native_value(h);
        EXPECT_TRUE(h == FIELD_MISS_HEIGHT || (v > -1200.0 && v < 2500.0)) << std::hex << x.bits << " " << h.bits;
    }
    // A short map reads missing corners as 0.0.
    GroundHeightGrid zero;
    const std::vector<NativeFloat> none;
    EXPECT_EQ(field_ground_height(none, grid.holes, f(300.0f), f(300.0f)), zero.at(300, 300));
}

TEST(FieldGroundHeight, RemainderBy600KeepsTheSign) {
    // The result takes the sign of the input even when it is zero, so -1200 gives -0. The denormal
    // word 0x00400000 counts as zero and gives +0.
    const struct {
        NativeFloat in, out;
    } cases[] = {{f(0.0f), f(0.0f)},       {F(0x80000000), F(0x80000000)}, {f(600.0f), f(0.0f)},
                 {f(1200.5f), f(0.5f)},    {f(-700.0f), f(-100.0f)},     {f(47999.0f), f(599.0f)},
                 {f(-1200.0f), F(0x80000000)}, {f(0.25f), f(0.25f)},      {F(0x00400000), F(0)}};
    for (const auto& c : cases) EXPECT_EQ(field_fmod_600(c.in), c.out) << std::hex << c.in.bits;
    // Words of exponent 255 are large ordinary values: 2^128 mod 600 = 256 (2^k mod 600 cycles).
    EXPECT_EQ(field_fmod_600(F(0x7F800000)), f(256.0f));
}

TEST(FieldGroundHeight, NormalizeMatchesTheOnePlusZeroFreeFormula) {
    // The shared native_normalize3 adds +0 to the root; that addition never changes a root.
    const NativeVec3 vectors[] = {{F(0), F(0), F(0)},
                                  {F(0x80000000), F(0), F(0x80000000)},
                                  {f(0.0f), f(0.0f), f(-3700.0f)},
                                  {f(1e-30f), f(-2e-30f), f(3e-30f)},
                                  {F(0x7FFFFFFF), F(0x7FFFFFFF), F(0x7FFFFFFF)},
                                  {f(3.0f), f(4.0f), f(12.0f)},
                                  {F(0x00400000), F(0x80000001), f(1.0f)}};
    for (const NativeVec3& v : vectors) {
        // One reciprocal root multiplied into the components; dividing each component by the root
        // could round differently in the last bit.
        const NativeFloat s = native_div(NATIVE_ONE, native_sqrt(native_dot3(v, v)));
        const NativeVec4 expected{native_mul(v[0], s), native_mul(v[1], s), native_mul(v[2], s), NATIVE_ZERO};
        EXPECT_EQ(native_normalize3(v), expected);
    }
}

TEST(FieldGroundHeight, EdgeToleranceLetsRaysThroughOnEdges) {
    // A tilted cell: the point on the shared diagonal and points on the outer edges still hit.
    GroundHeightGrid grid;
    // Raises the corner of cell (0, 0) opposite the origin, so both of its triangles are tilted.
    grid.map[1 * 80 + 1] = f(300.0f);
    for (const float p : {0.0f, 150.0f, 599.0f})
        EXPECT_NE(grid.at(p, p), FIELD_MISS_HEIGHT) << p;
    EXPECT_NE(grid.at(0.0f, 599.0f), FIELD_MISS_HEIGHT);
    EXPECT_NE(grid.at(599.0f, 0.0f), FIELD_MISS_HEIGHT);
}

}  // namespace
}  // namespace ostwend::data
