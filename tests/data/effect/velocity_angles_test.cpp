#include "data/effect/velocity_angles.hpp"

#include "data/native/host_single.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace ostwend::data {
namespace {

using support::f;

// The forward axis (1, 0, 0) turned the way a particle applies its angles: about z, then y, then x.
std::array<double, 3> velocity_forward(const NativeVec3& angles) {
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
        EXPECT_EQ(angles[1].bits, 0x80000000u);
        for (const std::size_t axis : {0u, 2u}) {
            EXPECT_LE(std::fabs(host_single(angles[axis])), host_single(NATIVE_PI));
        }
        const auto forward = velocity_forward(angles);
        const double length = std::hypot(host_single(d[0]), host_single(d[1]), host_single(d[2]));
        double along = 0;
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
        EXPECT_NEAR(host_single(angles[0]), c.about_x, 2e-6);
        EXPECT_NEAR(host_single(angles[2]), c.about_z, 2e-6);
        EXPECT_EQ(angles[1].bits, 0x80000000u);
    }
}

}  // namespace
}  // namespace ostwend::data
