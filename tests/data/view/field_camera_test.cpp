#include "data/view/field_camera.hpp"

#include <gtest/gtest.h>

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
