/*
 * Checks how a direction becomes the angles that turn the forward axis onto it. One test turns the
 * axis with the returned angles and compares the result with the direction, and a table pins the
 * axis directions and the zero move. The other two compare whole results: single calls against the
 * same turns made with the exact matrix functions, and batches against single calls. The
 * generators have fixed seeds, so a failing input comes up again on the next run.
 */
#include "data/effect/velocity_angles.hpp"

#include "data/effect/coordinate_space.hpp"
#include "data/native/native_atan.hpp"

#include "data/native/host_single.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace ostwend::data {
namespace {

using support::f;

// The forward axis (1, 0, 0) turned the way a particle applies its angles: about z, then y, then x.
std::array<double, 3> velocity_forward(const NativeVec3& angles) {
    // Turns about different axes do not commute, so another order of these three calls would give
    // another axis for the same angles.
    NativeMat4 r = vu_rotate_matrix(native_identity_matrix(), 2, angles[2]);
    r = vu_rotate_matrix(r, 1, angles[1]);
    r = vu_rotate_matrix(r, 0, angles[0]);
    const NativeVec4 v = native_vec4_mul_mat4(r, {NATIVE_ONE, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO});
    return {host_single(v[0]), host_single(v[1]), host_single(v[2])};
}

TEST(VelocityAngles, TurnTheForwardAxisOntoTheDirection) {
    std::mt19937 rng{93};
    std::uniform_real_distribution<float> coordinate{-400.0f, 400.0f};
    for (int i = 0; i < 300; ++i) {
        const NativeVec3 d{f(coordinate(rng)), f(coordinate(rng)), f(coordinate(rng))};
        SCOPED_TRACE(testing::Message() << host_single(d[0]) << ' ' << host_single(d[1]) << ' ' << host_single(d[2]));
        const NativeVec3 angles = velocity_angles(d);
        // The bits are compared because -0.0 and 0.0 are equal as floats, and the y angle has to
        // be the word with only the sign set.
        EXPECT_EQ(angles[1].bits, 0x80000000u);
        for (const std::size_t axis : {0u, 2u}) {
            EXPECT_LE(std::fabs(host_single(angles[axis])), host_single(NATIVE_PI));
        }
        const auto forward = velocity_forward(angles);
        const double length = std::hypot(host_single(d[0]), host_single(d[1]), host_single(d[2]));
        double along = 0;
        // Adds up the dot product with the direction scaled to length one, which is the cosine of
        // the angle between the two. The limit of 0.9999 allows about 0.8 degrees.
        for (std::size_t c = 0; c < 3; ++c) along += forward[c] * host_single(d[c]) / length;
        EXPECT_GT(along, 0.9999);
    }
}

TEST(VelocityAngles, AxisDirectionsAndTheZeroMove) {
    const struct {
        const char* name;
        NativeVec3 direction;
        float about_x, about_z;
    } cases[] = {
        {"along +x", {f(5.0f), f(0.0f), f(0.0f)}, -1.5707964f, 0.0f},
        {"along +y: a full half turn stays at -pi", {f(0.0f), f(5.0f), f(0.0f)}, -3.1415927f, -1.5707964f},
        {"straight up", {f(0.0f), f(0.0f), f(5.0f)}, -1.5707964f, -1.5707964f},
        {"no move", {f(0.0f), f(0.0f), f(0.0f)}, -1.5707964f, -1.5707964f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NativeVec3 angles = velocity_angles(c.direction);
        // A tolerance of 2e-6 is far smaller than the gap between -pi and pi, so the half turn
        // case also fixes the sign.
        EXPECT_NEAR(host_single(angles[0]), c.about_x, 2e-6);
        EXPECT_NEAR(host_single(angles[2]), c.about_z, 2e-6);
        EXPECT_EQ(angles[1].bits, 0x80000000u);
    }
}

// The angles against the three turns of each step made word by word, over directions of every size and
// sign, zero components and words at the edges of the products' range.
TEST(VelocityAngles, MatchTheTurnsMadeWordByWord) {
    const auto turn = [](NativeFloat z, NativeFloat y, NativeFloat x) {
        NativeMat4 r = vu_rotate_matrix_exact(native_identity_matrix(), 2, z);
        r = vu_rotate_matrix_exact(r, 1, y);
        return vu_rotate_matrix_exact(r, 0, x);
    };
    std::mt19937 engine{4021};
    // Half the draws take exponents 110 to 139, magnitudes from 2^-17 to just under 2^13; a
    // quarter are zeros of either sign and a quarter take any exponent from 0 to 255.
    const auto word = [&] {
        const std::uint32_t bits = static_cast<std::uint32_t>(engine());
        switch (engine() % 4) {
            case 0: return NativeFloat{bits & NATIVE_SIGN_BIT};
            case 1: return NativeFloat{(bits & 0x807FFFFFu) | ((static_cast<std::uint32_t>(engine()) % 256) << 23)};
            default: return NativeFloat{(bits & 0x807FFFFFu) | ((110 + static_cast<std::uint32_t>(engine()) % 30) << 23)};
        }
    };
    int failures = 0;
    for (int t = 0; t < 50000; ++t) {
        const NativeVec3 d{word(), word(), word()};
        // A quarter turn about z takes x to y and y to -x, so (0, 5, 0) becomes about (-5, 0, 0).
        const NativeVec4 u = native_vec4_mul_mat4_exact(turn(NATIVE_HALF_PI, NATIVE_ZERO, NATIVE_ZERO), {d[0], d[1], d[2], NATIVE_ZERO});
        // For that example atan2(-5, 0) is -pi/2, and taking off another pi/2 gives -pi, the x
        // angle in the table above.
        const NativeFloat a = normalize_yaw(native_minus(native_atan2(u[0], u[2]), NATIVE_HALF_PI));
        // The second angle is measured only after the first is turned out. Half a turn about y
        // brings (-5, 0, 0) to (5, 0, 0), so atan2(0, 5) is 0 and c is -pi/2.
        const NativeVec4 w = native_vec4_mul_mat4_exact(turn(NATIVE_ZERO, native_negate(a), NATIVE_ZERO), u);
        const NativeFloat c = normalize_yaw(native_minus(native_atan2(w[1], w[0]), NATIVE_HALF_PI));
        const NativeVec3 expected{a, NativeFloat{NATIVE_SIGN_BIT}, c};
        if (velocity_angles(d) != expected && ++failures <= 4)
            ADD_FAILURE() << std::hex << d[0].bits << " " << d[1].bits << " " << d[2].bits;
    }
}

// The batch against one direction at a time over batches of every size round its blocks, in place and into
// another span, with the same edge words: zeros of both signs, zero exponents, exponent 255 and the products'
// range edges.
TEST(VelocityAngles, ABatchGivesWhatOneDirectionAtATimeGives) {
    std::mt19937 engine{9302};
    const auto word = [&] {
        const std::uint32_t bits = static_cast<std::uint32_t>(engine());
        switch (engine() % 5) {
            case 0: return NativeFloat{bits & NATIVE_SIGN_BIT};
            case 1: return NativeFloat{(bits & 0x807FFFFFu) | ((static_cast<std::uint32_t>(engine()) % 256) << 23)};
            case 2: return NativeFloat{(bits & 0x807FFFFFu) | (std::array<std::uint32_t, 6>{0, 1, 79, 80, 175, 255}[engine() % 6] << 23)};
            default: return NativeFloat{(bits & 0x807FFFFFu) | ((110 + static_cast<std::uint32_t>(engine()) % 30) << 23)};
        }
    };
    int failures = 0;
    for (const std::size_t size : {1u, 2u, 15u, 16u, 17u, 33u, 64u, 250u}) {
        for (int round = 0; round < 12; ++round) {
            std::vector<NativeVec3> directions(size);
            for (NativeVec3& d : directions) d = {word(), word(), word()};
            std::vector<NativeVec3> apart(size);
            velocity_angles_of(directions, apart);
            std::vector<NativeVec3> in_place = directions;
            // Source and destination are the same storage here, so no direction may be overwritten
            // before it is read. The untouched `directions` still supplies the expected values
            // below.
            velocity_angles_of(in_place, in_place);
            for (std::size_t i = 0; i < size; ++i) {
                const NativeVec3 expected = velocity_angles(directions[i]);
                // The counter moves only on a mismatch, and just the first four are printed.
                if ((apart[i] != expected || in_place[i] != expected) && ++failures <= 4)
                    ADD_FAILURE() << "batch of " << size << " at " << i << ": " << std::hex << directions[i][0].bits << " "
                                  << directions[i][1].bits << " " << directions[i][2].bits;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace ostwend::data
