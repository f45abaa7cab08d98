/*
 * Checks the matrices that turn sprites toward the camera, and the fog value taken from a finished
 * matrix. A camera rotation is transposed and flipped into a facing factor, which is then combined
 * with scale, an optional turn, position and view. Small hand-worked matrices fix the order of
 * those steps, and a look-at camera confirms the facing at several pitches. A random sweep then
 * holds the batch function to the single-sprite one, word for word.
 */
#include "data/view/sprite_billboard.hpp"

#include "data/native/host_single.hpp"
#include "data/view/field_camera.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace ostwend::data {
namespace {

using support::f;
using support::w;

std::uint64_t scale_pair(float sx, float sy) { return native_pack_pair(f(sx).bits, f(sy).bits); }

NativeMat4 rows(std::array<std::array<float, 4>, 4> m) {
    NativeMat4 out{};
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j) out[i][j] = f(m[i][j]);
    return out;
}

const CameraRotation IDENTITY_CAMERA{NativeVec3{f(1), f(0), f(0)}, NativeVec3{f(0), f(1), f(0)},
                                     NativeVec3{f(0), f(0), f(1)}};

// Vectors are rows, so the position lands in the last row and the view is applied after it: x 10
// becomes 10 * 2 + 1 = 21. The pair scales the first two rows and leaves the third alone. The flip
// negates rows two and three, which is how a height scale of 3 shows up as -3, and as -6 after the
// doubling view.
TEST(SpriteBillboard, MatrixTurnsBackTheCameraFlipsScalesAndPlaces) {
    // A camera whose rows are a permutation with a sign: its transpose is easy to read off.
    const CameraRotation camera{NativeVec3{f(0), f(1), f(0)}, NativeVec3{f(0), f(0), f(-1)},
                                NativeVec3{f(1), f(0), f(0)}};
    const NativeMat4 view = rows({{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, -1, 5, 1}}});
    const struct {
        const char* name;
        const CameraRotation& camera;
        NativeMat4 view;
        std::uint64_t scale;
        NativeMat4 expected;
    } cases[] = {
        {"identity camera and view", IDENTITY_CAMERA, native_identity_matrix(), scale_pair(2, 3),
         rows({{{2, 0, 0, 0}, {0, -3, 0, 0}, {0, 0, -1, 0}, {10, 20, 30, 1}}})},
        {"camera rows transposed, y and z flipped", camera, native_identity_matrix(), scale_pair(1, 1),
         rows({{{0, 0, 1, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {10, 20, 30, 1}}})},
        {"through the view", IDENTITY_CAMERA, view, scale_pair(2, 3),
         rows({{{4, 0, 0, 0}, {0, -6, 0, 0}, {0, 0, -2, 0}, {21, 39, 65, 1}}})},
    };
    const NativeVec3 position{f(10), f(20), f(30)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Either sign of zero must count as no turn and give the same matrix.
        for (const NativeFloat zero : {w(0x00000000), w(0x80000000)})
            EXPECT_EQ(sprite_billboard_matrix(c.camera, c.view, position, c.scale, zero), c.expected);
    }
}

TEST(SpriteBillboard, AWorldToCameraRotationFacesEveryPitch) {
    // The sprite's x and y rows must lie in the camera's image plane: right along the camera's x axis, up against
    // its y axis (camera y points down). The camera record's own rotation passes only a level camera.
    const NativeVec4 target{f(0), f(60), f(0), f(1)};
    // With 560 units between eye and target along y, these heights give a level view, two views
    // down of about 28 and 51 degrees, and one up of about 36.
    for (const float height : {0.0f, 300.0f, 700.0f, -400.0f}) {
        SCOPED_TRACE(height);
        const NativeVec4 eye{f(0), f(-500), f(height), f(1)};
        const NativeMat4 to_camera = look_at_matrix(eye, target);
        // Inverting the rigid matrix puts the camera's axes, in world space, into rows 0 to 2,
        // ready to compare with the sprite's rows.
        const NativeMat4 to_world = native_invert_rigid_matrix(to_camera);
        const NativeMat4 sprite = sprite_billboard_matrix(sprite_facing_rotation(to_camera), native_identity_matrix(),
                                                          NativeVec3{f(0), f(0), f(0)}, scale_pair(1, 1), w(0));
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // The flip leaves x along the camera's axis and reverses y and z, so only row 0
            // compares with a plus sign.
            const float sign = axis == 0 ? 1.0f : -1.0f;
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(host_single(sprite[axis][k]), sign * host_single(to_world[axis][k]), 1e-6f)
                    << "row " << axis << " element " << k;
        }
    }
}

// The scale is applied before the turn, so each row keeps its own length: 2 moves from [0][0] to
// [0][1], and 3 from [1][1] to [1][0].
TEST(SpriteBillboard, OnlyANonZeroAngleTurnsTheScale) {
    const NativeVec3 origin{f(0), f(0), f(0)};
    const NativeMat4 turned = sprite_billboard_matrix(IDENTITY_CAMERA, native_identity_matrix(), origin,
                                                      scale_pair(2, 3), f(1.5707964f));
    // A quarter turn swaps the scaled axes; the flip still negates the second and third columns.
    EXPECT_NEAR(std::fabs(host_single(turned[0][1])), 2.0f, 1e-5f);
    EXPECT_NEAR(host_single(turned[0][0]), 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(host_single(turned[1][0])), 3.0f, 1e-5f);
    EXPECT_NEAR(host_single(turned[1][1]), 0.0f, 1e-5f);
    // The turn is about z, so this entry holds only the flip and can be compared exactly.
    EXPECT_EQ(turned[2][2], f(-1));
    // Opposite turns mirror each other.
    const NativeMat4 back = sprite_billboard_matrix(IDENTITY_CAMERA, native_identity_matrix(), origin,
                                                    scale_pair(2, 3), f(-1.5707964f));
    EXPECT_EQ(host_single(back[0][1]), -host_single(turned[0][1]));
}

TEST(SpriteBillboard, ManyMatricesAreEachMatrixMadeAlone) {
    // Facing factors, views, places and scales from a seeded stream, now and then an edge word: signed zeros,
    // zero-exponent words, the ends of the products' range and words the host cannot read as numbers.
    std::mt19937 engine{70411};
    // The list includes neighbours on both sides of 0x28000000 and 0x58000000, where the handling
    // of products could change, as well as the host's infinities and a NaN.
    const std::uint32_t edges[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00800000u, 0x27FFFFFFu,
                                   0x28000000u, 0xA8000000u, 0x57FFFFFFu, 0xD7FFFFFFu, 0x58000000u, 0x7F7FFFFFu,
                                   0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x3F800000u};
    // One draw in `odds` is an edge word. At 96, about one edge word turns up in every six 16-word
    // matrices; at 10, positions and scales meet them often.
    const auto value = [&](float lo, float hi, std::uint32_t odds) {
        if (engine() % odds == 0) return w(edges[engine() % std::size(edges)]);
        // Dropping 8 bits leaves 24, which a float holds exactly, so the fraction runs from 0 up
        // to but not including 1.
        return f(lo + (hi - lo) * static_cast<float>(engine() >> 8) * 0x1p-24f);
    };
    std::size_t matrices = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        // A camera's facing factor, or any matrix: one whose last column sums to -0 keeps its w through the move.
        NativeMat4 facing{};
        // Even rounds use a real facing factor. Odd rounds use arbitrary matrices, and every other
        // one of those is set up to reach a negative zero w.
        if (round % 2 == 0) {
            CameraRotation camera{};
            for (NativeVec3& row : camera)
                for (NativeFloat& x : row) x = value(-1, 1, 96);
            facing = sprite_facing_factor(camera);
        } else {
            for (NativeVec4& row : facing)
                for (NativeFloat& x : row) x = value(-2, 2, 96);
            if (round % 4 == 1) {
                // A placed last row of -0 words: moved by -0, its w must stay -0 for the view's last row to be -0.
                for (std::size_t k = 0; k < 3; ++k)
                    for (NativeFloat& x : facing[k]) x = value(-2, -1, 96);
                facing[3] = {w(0x80000000), w(0x80000000), w(0x80000000), w(0x80000000)};
            }
        }
        NativeMat4 view{};
        // The entries must stay positive in the negative-zero rounds: -0 times a positive number
        // is -0, but times a negative one it is +0, and a single +0 in the sum makes the result
        // +0.
        for (NativeVec4& row : view)
            for (NativeFloat& x : row) x = round % 4 == 1 ? value(1, 3000, 96) : value(-3000, 3000, 96);
        const std::size_t count = 1 + engine() % 20;
        std::vector<NativeVec3> positions(count);
        std::vector<std::uint64_t> scales(count);
        for (std::size_t i = 0; i < count; ++i) {
            positions[i] = {value(-5000, 5000, 10), value(-5000, 5000, 10), value(-500, 500, 10)};
            // Only even places are replaced, so the special sprites share a batch with ordinary
            // ones.
            if (round % 4 == 1 && i % 2 == 0) positions[i] = {w(0x80000000), w(0x80000000), w(0x80000000)};
            scales[i] = native_pack_pair(value(0, 4, 10).bits, value(0, 4, 10).bits);
        }
        std::vector<NativeMat4> out(count);
        {
            // The unit lives only for the batch call and is gone before the single-sprite function
            // runs below.
            const NativeHostUnit unit;
            sprite_billboard_matrices_facing(unit, facing, view, positions, scales, out);
        }
        for (std::size_t i = 0; i < count; ++i) {
            // The batch call takes no angle, so its match is the single matrix with a zero turn.
            const NativeMat4 alone = sprite_billboard_matrix_facing(facing, view, positions[i], scales[i], w(0));
            // Comparing words rather than numbers tells +0 from -0 and lets a NaN word equal
            // itself.
            for (std::size_t r = 0; r < 4; ++r)
                for (std::size_t c = 0; c < 4; ++c)
                    ASSERT_EQ(out[i][r][c].bits, alone[r][c].bits) << "sprite " << i << " word " << r << ", " << c;
            ++matrices;
        }
    }
    // Batches average 10.5 sprites, so 400 rounds give about 4200. The bound catches a sweep that
    // has quietly shrunk.
    EXPECT_GT(matrices, 3000u);
}

// The value is base + slope * w, held first to the far value and then to the near one, so near
// wins when the two cross: a NaN takes far 20 and is then raised to near 50. The result passes
// through sixteenths and a shift right by 4. That makes -1.5 into -24 and then -2, and a saturated
// 0x7FFFFFFF into 0x7FFFFFF.
TEST(SpriteBillboard, FogIsClampedAsDoublesWithOverflowTakingTheFarValue) {
    const struct {
        const char* name;
        float base, slope, w, near_value, far_value;
        std::int32_t expected;
    } cases[] = {
        {"inside", 100, 2, 50, 0, 255, 200},
        {"above far", 300, 0, 0, 0, 255, 255},
        {"below near", -50, 0, 0, 10, 255, 10},
        {"fraction truncated", 12.9f, 0, 0, 0, 255, 12},
        {"negative floors by the shift", -1.5f, 0, 0, -10, 255, -2},
        {"overflow reads as NaN: far", 0, 3e38f, 10, 0, 200, 200},
        {"negative overflow also far, not near", 0, -3e38f, 10, 5, 200, 200},
        {"NaN's far value held up by near", 0, 3e38f, 10, 50, 20, 50},
        {"saturating by sixteen", 1e9f, 0, 0, 0, 1e10f, 0x7FFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NativeMat4 sprite = native_identity_matrix();
        // The fog distance is read from this entry of the finished matrix: with w 50, 100 + 2 * 50
        // gives 200.
        sprite[3][3] = f(c.w);
        EXPECT_EQ(sprite_fog_value(sprite, {f(c.near_value), f(c.far_value), f(c.base), f(c.slope)}), c.expected);
    }
}

}  // namespace
}  // namespace ostwend::data
