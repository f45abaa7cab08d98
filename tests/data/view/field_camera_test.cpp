#include "data/view/field_camera.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>

namespace ostwend::data {
namespace {

constexpr NativeFloat FOV45{0x42340000u};
constexpr NativeFloat SEVEN_SIXTHS{0x3F955555u};

TEST(CameraProjection, FieldFrameParameters) {
    const ProjectionParams p = camera_projection(FOV45, SEVEN_SIXTHS, 512, 448);
    EXPECT_EQ(p.ax.bits, 0x3F800000u);
    EXPECT_EQ(p.ay, SEVEN_SIXTHS);
    EXPECT_EQ(p.cx.bits, 0x45000000u);     // 2048
    EXPECT_EQ(p.cy.bits, 0x44FFFFFFu);     // 2047.99988, one unit below 2048
    EXPECT_EQ(p.focal.bits, 0x441A827Au);  // 618.038696
    EXPECT_EQ(p.half_width.bits, 0x43A00000u);
    EXPECT_EQ(p.half_height.bits, 0x43700000u);
}

TEST(CameraProjection, SixFortyByFourEighty) {
    const ProjectionParams p = camera_projection(FOV45, SEVEN_SIXTHS, 640, 480);
    EXPECT_EQ(p.cx.bits, 0x45000000u);
    EXPECT_EQ(p.cy.bits, 0x45000000u);
    EXPECT_EQ(p.focal.bits, 0x44412319u);  // 772.5484
}

TEST(CameraProjection, AZeroExponentAspectIsZero) {
    EXPECT_EQ(camera_projection(FOV45, NativeFloat{0x80000123u}, 512, 448).ay.bits, 0x80000000u);
}

TEST(CameraScreenMatrices, FieldFrameMatrices) {
    const ScreenMatrices m = camera_screen_matrices(camera_projection(FOV45, SEVEN_SIXTHS, 512, 448));
    const struct {
        const char* name;
        const NativeMat4& matrix;
        std::array<std::uint32_t, 16> bits;
    } cases[] = {
        {"camera to screen", m.camera_to_screen,
         {0x441A827Au, 0, 0, 0, 0, 0x443442E3u, 0, 0, 0x45000000u, 0x44FFFFFFu, 0xC4FFE07Fu, 0x3F800000u, 0, 0,
          0x4F00003Fu, 0}},
        {"camera to clip", m.camera_to_clip,
         {0x3FF7372Au, 0, 0, 0, 0, 0x4024CF71u, 0, 0, 0, 0, 0x3F800080u, 0x3F800000u, 0, 0, 0xC1800040u, 0}},
        {"clip to screen", m.clip_to_screen,
         {0x439FFFFFu, 0, 0, 0, 0, 0x438BFFFFu, 0, 0, 0, 0, 0xCCFFFFFFu, 0, 0x45000000u, 0x44FFFFFFu, 0x4D000000u,
          0x3F800000u}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(c.matrix[i / 4][i % 4].bits, c.bits[i]) << "entry " << i;
    }
}

}  // namespace
}  // namespace ostwend::data

namespace ostwend::data {
namespace {

NativeVec4 camera_test_point(float x, float y, float z) {
    return {NativeFloat{std::bit_cast<std::uint32_t>(x)}, NativeFloat{std::bit_cast<std::uint32_t>(y)},
            NativeFloat{std::bit_cast<std::uint32_t>(z)}, NativeFloat{0x3F800000u}};
}

float camera_test_value(NativeFloat x) { return std::bit_cast<float>(x.bits); }

TEST(LookAtMatrix, RowsOfTheDocumentedViews) {
    struct Case {
        NativeVec4 eye;
        NativeVec4 target;
        std::array<std::array<float, 4>, 4> rows;
    };
    const Case cases[] = {
        {camera_test_point(10, 20, 30), camera_test_point(10, 120, 30),
         {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {-10, 30, -20, 1}}}},
        {camera_test_point(0, 0, 0), camera_test_point(0, 0, -100),  // straight down: +x is up
         {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}}},
    };
    for (const Case& c : cases) {
        const NativeMat4 m = look_at_matrix(c.eye, c.target);
        for (std::size_t i = 0; i < 4; ++i)
            for (std::size_t j = 0; j < 4; ++j)
                EXPECT_FLOAT_EQ(camera_test_value(m[i][j]), c.rows[i][j]) << i << "," << j;
    }
}

TEST(CameraEyeAndTarget, RigOffsetShareGrowsWithDistance) {
    CameraRig rig{.offset = camera_test_point(10, 20, 30), .rows = native_identity_matrix()};
    rig.offset[3] = NativeFloat{0};
    const auto [eye, target] = camera_eye_and_target(rig, camera_test_point(0, 0, 0), camera_test_point(0, 100, 0), true);
    EXPECT_NEAR(camera_test_value(eye[0]), -5.0f, 1e-4f);
    EXPECT_NEAR(camera_test_value(eye[1]), -10.0f, 1e-4f);
    EXPECT_NEAR(camera_test_value(eye[2]), 15.0f, 1e-4f);
    EXPECT_NEAR(camera_test_value(target[0]), -6.786f, 1e-3f);
    EXPECT_NEAR(camera_test_value(target[1]), 86.429f, 1e-3f);
    EXPECT_NEAR(camera_test_value(target[2]), 20.357f, 1e-3f);

    // Along +y the share of the offset on the target is 0.5 + 0.5 × min(d / 280, 1).
    const std::pair<float, float> shares[] = {{0, 0.5f}, {100, 0.67857f}, {279, 0.99821f}, {280, 1.0f}, {1000, 1.0f}};
    for (const auto& [d, share] : shares) {
        const auto [e, t] =
            camera_eye_and_target(rig, camera_test_point(0, 0, 0), camera_test_point(0, d, 0), true);
        EXPECT_NEAR(camera_test_value(t[2]), 30.0f * share, 1e-3f) << d;
    }
    const auto [same_eye, same_target] =
        camera_eye_and_target(rig, camera_test_point(1, 2, 3), camera_test_point(4, 5, 6), false);
    EXPECT_EQ(same_eye, camera_test_point(1, 2, 3));
    EXPECT_EQ(same_target, camera_test_point(4, 5, 6));
}

}  // namespace
}  // namespace ostwend::data

namespace ostwend::data {
namespace {

NativeVec4 words4(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w) {
    return {NativeFloat{x}, NativeFloat{y}, NativeFloat{z}, NativeFloat{w}};
}

const ProjectionParams& field_projection() {
    static const ProjectionParams p = camera_projection(FOV45, SEVEN_SIXTHS, 512, 448);
    return p;
}

TEST(CameraMatrices, HandWorkedViews) {
    const CameraMatrices identity = camera_matrices(field_projection(), native_identity_matrix());
    const NativeMat4 flipped{words4(0x3F800000, 0, 0, 0), words4(0, 0xBF800000, 0, 0), words4(0, 0, 0xBF800000, 0),
                             words4(0, 0, 0, 0x3F800000)};
    EXPECT_EQ(identity.rotation, flipped);
    EXPECT_EQ(identity.world_to_screen, identity.camera_to_screen);
    EXPECT_EQ(identity.view_direction, words4(0, 0, 0xBF800000, 0));

    // A quarter turn about z moved to (100, 200, 300): the translation row of world-to-screen is
    // ((100 S00 + 300 cx), (200 S11 + 300 cy), 300 S22 + S32, 300), each product and sum truncated.
    const NativeMat4 turned{words4(0, 0x3F800000, 0, 0), words4(0xBF800000, 0, 0, 0), words4(0, 0, 0x3F800000, 0),
                            words4(0x42C80000, 0x43480000, 0x43960000, 0x3F800000)};
    const CameraMatrices t = camera_matrices(field_projection(), turned);
    EXPECT_EQ(t.world_to_screen[3], words4(0x492516BD, 0x4939350F, 0x4EFFEDC0, 0x43960000));
    EXPECT_EQ(t.world_to_camera, turned);
    EXPECT_EQ(t.clip_to_screen, identity.clip_to_screen);

    // Zero products keep their signs: the camera-to-world column of x holds (-1, -0, +0, -5), so the first
    // lane of the view direction sums four negative zeros.
    const NativeMat4 mirrored{words4(0xBF800000, 0x80000000, 0, 0), words4(0x80000000, 0xBF800000, 0, 0),
                              words4(0, 0, 0x3F800000, 0), words4(0xC0A00000, 0xC0A00000, 0, 0x3F800000)};
    EXPECT_EQ(camera_matrices(field_projection(), mirrored).view_direction,
              words4(0x80000000, 0x80000000, 0xBF800000, 0));
}

TEST(BuildFieldCamera, FollowsAcrossSaturatedDifferences) {
    // Points at the far ends of the number range: their differences saturate to exponent-255 words, whose
    // heading the follow camera still takes (along +x here, so the rig turns a quarter).
    CameraRig rig{.offset = camera_test_point(10, 0, 0), .rows = native_identity_matrix()};
    rig.offset[3] = NativeFloat{0};
    const NativeVec4 eye = words4(0xFF7FFFFF, 0, 0, 0x3F800000);
    const NativeVec4 target = words4(0x7F7FFFFF, 0, 0, 0x3F800000);
    const auto [e, t] = camera_eye_and_target(rig, eye, target, true);
    EXPECT_NEAR(camera_test_value(e[1]), 5.0f, 1e-4f);  // half the offset, turned onto +y
    EXPECT_NEAR(camera_test_value(t[1]), 10.0f, 1e-4f);
    const CameraMatrices m = build_field_camera(eye, target, FieldCameraRing{}, 1, rig);
    EXPECT_EQ(m.world_to_camera, look_at_matrix(e, t));
}

TEST(BuildFieldCamera, BringsTheCameraNextToTheRingReference) {
    CameraRig rig{.offset = camera_test_point(10, 20, 30), .rows = native_identity_matrix()};
    const FieldCameraRing ring{1, camera_test_point(47900, 100, 0)};
    const FieldCameraRing plain{0, camera_test_point(47900, 100, 0)};
    // Stored across the seam from the reference, and the same pair unwrapped next to it.
    const NativeVec4 eye = camera_test_point(200, 100, 500), target = camera_test_point(300, 150, 0);
    const NativeVec4 near_eye = camera_test_point(48200, 100, 500), near_target = camera_test_point(48300, 150, 0);
    for (const std::int16_t mode : {0, 3}) {
        SCOPED_TRACE(mode);
        const CameraMatrices across = build_field_camera(eye, target, ring, mode, rig);
        EXPECT_EQ(across, build_field_camera(near_eye, near_target, plain, mode, rig));
        EXPECT_NE(across, build_field_camera(eye, target, plain, mode, rig));
    }
    // The rig is applied before the points are moved, so the follow camera only lands near the unwrapped one
    // (its sums truncate at other magnitudes): the depth of the world origin differs by under a unit.
    const CameraMatrices follow = build_field_camera(eye, target, ring, 1, rig);
    EXPECT_NEAR(camera_test_value(follow.world_to_camera[3][2]),
                camera_test_value(build_field_camera(near_eye, near_target, plain, 1, rig).world_to_camera[3][2]), 1.0f);
    // Only mode 1 applies the rig.
    EXPECT_NE(build_field_camera(eye, target, ring, 1, rig), build_field_camera(eye, target, ring, 0, rig));
    EXPECT_EQ(build_field_camera(eye, target, ring, 3, rig), build_field_camera(eye, target, ring, 0, rig));
    EXPECT_EQ(build_field_camera(eye, target, plain, 0, rig),
              camera_matrices(field_projection(), look_at_matrix(eye, target)));
}

}  // namespace
}  // namespace ostwend::data
