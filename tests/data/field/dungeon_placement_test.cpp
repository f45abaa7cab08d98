#include "data/field/dungeon_placement.hpp"

#include <gtest/gtest.h>

#include "data/scene/animation_types.hpp"
#include "support/native_words.hpp"

namespace ostwend::data {
namespace {

using support::F;
using support::FOUR;
using support::MINUS_ONE;
using support::ONE;
using support::THREE;
using support::TWO;
using support::ZERO;


TEST(PlacementRecordMatrix, ScalesTheRotationRowsAndAddsTheTranslation) {
    PoseSample pose;
    // A quarter turn about Z: x goes to y, y to -x.
    pose.rotation = {ZERO, ONE, ZERO, MINUS_ONE, ZERO, ZERO, ZERO, ZERO, ONE};
    pose.scale = {TWO, THREE, FOUR};
    pose.position = {F(0x41200000), F(0xC1A00000), F(0x3F000000)};  // 10, -20, 0.5
    // By value, so that the sign of a zero sum does not matter.
    const double expected[4][4] = {{0, 2, 0, 0}, {-3, 0, 0, 0}, {0, 0, 4, 0}, {10, -20, 0.5, 1}};
    const NativeMat4 m = placement_record_matrix(pose);
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(support::native_value(m[r][c]), expected[r][c]) << r << "," << c;
}

TEST(DungeonPiecePlacement, TurnsEveryRowAboutZAndMovesOnlyXAndY) {
    NativeMat4 piece = native_identity_matrix();
    piece[3] = {F(0x40A00000), F(0x40C00000), F(0x40E00000), ONE};  // (5, 6, 7)
    const NativeFloat half_pi{0x3FC90FDB};
    const NativeMat4 placed = dungeon_piece_placement(piece, half_pi, F(0x42C80000), F(0xC2C80000));  // +100, -100

    const double expected[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {-6 + 100, 5 - 100, 7, 1}};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(support::native_value(placed[r][c]), expected[r][c], 1e-5) << r << "," << c;
    // Z and w of the translation are not touched by the offset.
    EXPECT_EQ(placed[3][3], ONE);

    NativeMat4 turn = vu_rotate_matrix(native_identity_matrix(), 2, half_pi);
    turn = vu_rotate_matrix(vu_rotate_matrix(turn, 1, ZERO), 0, ZERO);
    const NativeMat4 product = vu_mat4_mul(turn, piece);  // the rows of the piece through the turn
    EXPECT_EQ(placed[0], product[0]);
    EXPECT_EQ(placed[2], product[2]);
    EXPECT_EQ(placed[3][2], product[3][2]);
}

}  // namespace
}  // namespace ostwend::data
