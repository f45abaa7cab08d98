/*
 * Checks the conversions from 512 by 384 desktop coordinates to GS pixels, fixed-point positions
 * and depth. A rectangle becomes a Scissor, a register word with a scale and an origin, which
 * offset_clip_rect then applies to points. The default projection and camera are checked alone and
 * then as the product that projected_depth reads. Expected floats are mostly raw words because the
 * native arithmetic truncates, and a rounded host result can differ in the last bit.
 */
#include "desktop/scene_view.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::desktop {
namespace {

constexpr NativeFloat f(std::uint32_t bits) { return NativeFloat{bits}; }
using support::H384;
using support::ONE;
using support::W512;
using support::ZERO;

std::uint64_t pack(std::uint64_t x0, std::uint64_t x1, std::uint64_t y0, std::uint64_t y1) {
    return x0 | (x1 << 16) | (y0 << 32) | (y1 << 48);
}

TEST(ScissorForRect, GivesTheConsolesRegisterAndFrame) {
    // Bounds are inclusive and rows are stretched by 7/6. Row 100 lands on 116.67 and snaps to
    // 117; the bottom edge, 200, lands on 233.33, snaps to 233 and loses one to give 232.
    const struct {
        const char* name;
        NativeFloat x, y, w, h;
        std::uint64_t reg;
        // The origin follows the snapped and masked bounds: 117 × 16 + 29184.5 is 31056.5, and x
        // 2052 masked to 4 gives 4 × 16 + 28672.5 = 28736.5.
        std::uint32_t origin_x, origin_y;
    } cases[] = {
        {"whole desktop", ZERO, ZERO, W512, H384, pack(0, 511, 0, 447), 0x46E00100u, 0x46E40100u},
        {"row 100 snaps to line 117", ZERO, f(0x42C80000u), W512, f(0x42C80000u), pack(0, 511, 117, 232),
         0x46E00100u, 0x46F2A100u},
        {"right and bottom edges at or before 0 wrap to 2047", f(0xC2C80000u), f(0xC2C80000u), f(0x42C80000u),
         f(0x42C80000u), pack(0, 2047, 0, 2047), 0x46E00100u, 0x46E40100u},
        {"an x0 past 2047 wraps through the mask", f(0x45004000u), ZERO, f(0x42000000u), H384,
         pack(4, 35, 0, 447), 0x46E08100u, 0x46E40100u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Scissor s = scissor_for_rect(c.x, c.y, c.w, c.h, ONE, ONE);
        EXPECT_EQ(s.gs_register, c.reg);
        EXPECT_EQ(s.scale_x.bits, 0x41800000u);  // 16
        EXPECT_EQ(s.scale_y.bits, 0x41955555u);  // 18.666666
        EXPECT_EQ(s.origin_x.bits, c.origin_x);
        EXPECT_EQ(s.origin_y.bits, c.origin_y);
    }
}

TEST(ScissorClipRect, ScalesAndLocalOffsets) {
    // The item list's factors 1 and 6/7 give one GS line per unit; the offset moves the origin.
    const Scissor s = scissor_clip_rect(pack(10, 20, 30, 40), ONE, f(0x3F5B6DB7u), f(0x40000000u), f(0x40400000u));
    EXPECT_EQ(s.scale_x.bits, 0x41800000u);
    EXPECT_EQ(s.scale_y.bits, 0x41800000u);           // exactly 16
    EXPECT_EQ(s.origin_x.bits, 0x46E18100u);  // 10 × 16 + 28672.5 + 2 × 16
    EXPECT_EQ(s.origin_y.bits, 0x46E83100u);  // 30 × 16 + 29184.5 + 3 × 16 × 448 / 384
}

TEST(OffsetClipRect, MapsDesktopPointsToGsFixedPoint) {
    const Scissor s = scissor_for_rect(ZERO, ZERO, W512, H384, ONE, ONE);
    // The origin carries an extra half that truncation removes: 256 × 16 + 28672.5 is 32768.5 and
    // gives 32768. The half also lets row 384, whose product falls just short of 7168, still reach
    // 36352. For -2000 the sum is -3327.5.
    const struct {
        NativeFloat x, y;
        std::int32_t gs_x, gs_y;
    } cases[] = {
        {ZERO, ZERO, 28672, 29184},
        {f(0x43800000u), f(0x43400000u), 32768, 32768},  // (256, 192) is the frame centre
        {W512, H384, 36864, 36352},
        {f(0xC4FA0000u), ZERO, -3327, 29184},  // −2000: truncated toward zero, not floored
    };
    for (const auto& c : cases) {
        const auto [x, y] = offset_clip_rect(s, c.x, c.y);
        EXPECT_EQ(x, c.gs_x);
        EXPECT_EQ(y, c.gs_y);
    }
}

TEST(ViewportGsCentre, DefaultViewport) {
    const auto [x, y] = viewport_gs_centre(DEFAULT_VIEWPORT);
    EXPECT_EQ(x.bits, 0x45000000u);  // 2048
    // 192 × 7/6 truncates to 223.99998, so the console's centre row lies one unit below 2048.
    EXPECT_EQ(y.bits, 0x44FFFFFFu);
    const ProjectionParams p = default_projection_params();
    EXPECT_EQ(p.centre_x, x);
    EXPECT_EQ(p.centre_y, y);
}

TEST(FullScreenScissor, HoldsTheFramesScreenBounds) {
    const ScreenScissor& s = full_screen_scissor();
    // The frame's corners in whole GS pixels: 28672 / 16 = 1792 and 29184 / 16 = 1824, then 512
    // and 448 further on.
    EXPECT_EQ(s.screen, (data::ScreenRect{f(0x44E00000u), f(0x44E40000u), f(0x45100000u), f(0x450E0000u)}));
    EXPECT_EQ(s.gs_register, 0x01BF000001FF0000ull);
    EXPECT_EQ(s.scale_y.bits, 0x41955555u);
    EXPECT_EQ(&s, &full_screen_scissor());
}

using Bits = std::array<std::array<std::uint32_t, 4>, 4>;

// Raw words keep 0 and -0 distinct, and let words that a host float would read as NaN, such as
// 0x7FFFFFFF, compare equal to themselves.
Bits bits_of(const NativeMat4& m) {
    Bits out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = m[i][j].bits;
    return out;
}

TEST(DefaultCamera, IsHalfATurnAboutXAtTheOrigin) {
    const Camera camera = default_camera();
    EXPECT_EQ(bits_of(camera.view), (Bits{{{0x3F800000u, 0, 0, 0},
                                           {0, 0xBF800000u, 0, 0},
                                           {0, 0, 0xBF800000u, 0},
                                           {0, 0, 0, 0x3F800000u}}}));
    EXPECT_EQ(camera.fov.bits, 0x42340000u);
    for (const NativeFloat v : camera.pose) EXPECT_EQ(v.bits, 0u);
}

// Points are row vectors, so row 2 is multiplied by z. Its last entry, 1, makes w equal z, and the
// screen centre sits in that row so that the division by w cancels the z. The focal length is 256
// / tan 22.5° = 618.0387, and y takes 7/6 of it, 721.045.
TEST(ViewportProjection, DefaultParameters) {
    // P = 618.0387 for 45 degrees; depth N + H / z runs from 2^28 at the near plane to 1 at the far plane.
    EXPECT_EQ(bits_of(viewport_projection(f(0x42340000u), default_projection_params())),
              (Bits{{{0x441A827Au, 0, 0, 0},
                     {0, 0x443442E3u, 0, 0},
                     {0x45000000u, 0x44FFFFFFu, 0xC4FFE07Fu, 0x3F800000u},
                     {0, 0, 0x4F00003Fu, 0}}}));
}

TEST(ViewportProjection, EqualPlanesDivideByZeroWithoutFailing) {
    ProjectionParams p = default_projection_params();
    // Equal planes make a divisor in the depth terms zero. The native division then yields the
    // largest magnitude with a sign, where host floats would give an infinity.
    p.far_plane = p.near_plane;
    const NativeMat4 m = viewport_projection(f(0x42340000u), p);
    EXPECT_EQ(m[3][2].bits, 0x7FFFFFFFu);  // H: the signed maximum
    EXPECT_EQ(m[2][2].bits, 0xFFFFFFFFu);  // N: negative numerator over zero
}

TEST(DefaultSceneView, CameraTimesProjection) {
    const SceneView view = default_scene_view();
    EXPECT_EQ(view.projection, default_projection_params());
    EXPECT_EQ(view.camera, default_camera());
    // The camera is the left factor, so its -1 entries negate rows 1 and 2 of the projection while
    // rows 0 and 3 carry over.
    EXPECT_EQ(bits_of(view.view_projection), (Bits{{{0x441A827Au, 0, 0, 0},
                                                    {0, 0xC43442E3u, 0, 0},
                                                    {0xC5000000u, 0xC4FFFFFFu, 0x44FFE07Fu, 0xBF800000u},
                                                    {0, 0, 0x4F00003Fu, 0}}}));
}

TEST(ProjectedDepth, PointThroughTheMatrixOrTheMatrixAlone) {
    const NativeMat4 m = default_scene_view().view_projection;
    const data::NativeVec3 ahead{f(0), f(0), f(0xC2C80000u)};  // 100 units in front of the default camera
    EXPECT_EQ(projected_depth(m, ahead).bits, 0x4BA3D35Au);   // 21472950
    EXPECT_EQ(projected_depth(m, std::nullopt).bits, 0xFFFFFFFFu);  // row 2, column 3 (−1) over row 3 column 3 (0)
    // Without a point the depth is entry [2][3] over [3][3], here 3 / 2. Reading the 5 in [3][2]
    // instead would give 2.5.
    NativeMat4 plain = data::native_identity_matrix();
    plain[2][3] = f(0x40400000u);  // 3
    plain[3][2] = f(0x40A00000u);  // 5: not the entry used
    plain[3][3] = f(0x40000000u);  // 2
    EXPECT_EQ(projected_depth(plain, std::nullopt).bits, 0x3FC00000u);  // 1.5
}

TEST(DefaultScreenMatrix, IsTheFortyFiveDegreeViewOfTheFrame) {
    const NativeMat4& m = default_screen_matrix();
    EXPECT_EQ(m[0][0].bits, 0x441A827Au);  // focal × 1
    EXPECT_EQ(m[1][1].bits, 0x443442E3u);  // focal × 7/6
    EXPECT_EQ(m[2][0].bits, 0x45000000u);  // centre x
    EXPECT_EQ(m[2][1].bits, 0x44FFFFFFu);  // centre y
    EXPECT_EQ(m[2][3].bits, 0x3F800000u);  // w = z
    EXPECT_EQ(&m, &default_screen_matrix());
}

TEST(MulMatrix4, MultipliesLeftByRight) {
    draw::Matrix4 left{};
    draw::Matrix4 right{};
    for (int i = 0; i < 16; ++i) {
        left[i] = static_cast<float>(i + 1);
        right[i] = i % 5 == 0 ? 2.0f : 0.0f;  // 2 × identity
    }
    right[12] = 10.0f;  // translation x
    // The second argument is the left factor. Entry 0 is row 0 of left times column 0 of right, 1
    // × 2 + 4 × 10 = 42; the swapped product would give 2. Entry 15 also depends on the order, 32
    // against 72, while entry 5 is 12 both ways.
    const draw::Matrix4 out = mul_matrix4(right, left);
    EXPECT_EQ(out[0], 2.0f * 1 + 10.0f * 4);
    EXPECT_EQ(out[5], 2.0f * 6);
    EXPECT_EQ(out[15], 2.0f * 16);
}

}  // namespace
}  // namespace ostwend::desktop
