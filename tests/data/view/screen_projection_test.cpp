/*
 * Checks how world points become integer screen positions, and how labels are placed from them. An
 * identity matrix lets the tests write GS coordinates directly, so the expected pixels follow from
 * subtracting the frame's origin. The projection writes the offset and a w of 1 back into the
 * caller's point, which is why the table loops work on copies. The label tests then cover the
 * limits applied to the projected pixel.
 */
#include "data/view/screen_projection.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::f;
using support::w;

// The identity matrix puts a point's x, y and z straight onto the GS screen (w = 1).
ScreenTransform identity_screen(float width) { return {native_identity_matrix(), f(width)}; }
// The w of 7 is deliberately not 1: the projection must replace it, or the results would be
// divided by 7.
NativeVec4 gs(float x, float y, float z) { return {f(x), f(y), f(z), f(7)}; }
constexpr NativeVec3 NO_OFFSET{};

// Values are multiplied by 16 and cut toward zero, so -1.5 gives -24. 134217728 is 2^27, whose
// product 2^31 no longer fits and is held at the largest integer. A word with a zero exponent
// counts as 0.
TEST(ScreenProjection, FixedPointTruncatesAndSaturates) {
    const struct {
        NativeFloat value;
        std::int32_t fixed;
    } cases[] = {
        {f(1.0f), 16},          {f(-1.5f), -24},         {f(0.05f), 0},  // 0.8 truncates to 0
        {f(134217728.0f), 0x7FFFFFFF}, {f(-134217728.0f), INT32_MIN},
        {w(0x7F800000), 0x7FFFFFFF},  // exponent 255 is a large number, not an infinity
        {w(0x00400000), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.bits);
        EXPECT_EQ(screen_fixed16(c.value), c.fixed);
    }
}

// The frame's left edge is 2048 less half its width, so x 2048 gives 320 at width 640 and 256 at
// 512. The last two results are z and w in sixteenths. A point with z at or below 0, or from
// 16777216 up, is marked invalid and keeps x and y as raw sixteenths: 2040 * 16 = 32640.
TEST(ScreenProjection, MapsTheGsCentreAndTruncatesTowardZero) {
    const struct {
        const char* name;
        float width;
        NativeVec4 point;
        ScreenPoint want;
    } cases[] = {
        {"centre of 640", 640, gs(2048, 2048, 10), {1, 320, 224, 160, 16}},
        {"half units of 512", 512, gs(2048.5f, 2048.25f, 1), {1, 256, 224, 16, 16}},
        {"one pixel left of the frame", 640, gs(1727, 1823, 1), {1, -1, -1, 16, 16}},
        {"half a pixel left truncates to 0", 640, gs(1727.5f, 1823.5f, 1), {1, 0, 0, 16, 16}},
        {"on the camera: raw values", 640, gs(2048, 2040, 0), {0, 32768, 32640, 0, 16}},
        {"behind the camera", 640, gs(2048, 2048, -1), {0, 32768, 32768, -16, 16}},
        {"deepest valid", 640, gs(2048, 2048, 16777215), {1, 320, 224, 268435440, 16}},
        {"past the depth range", 640, gs(2048, 2048, 16777216), {0, 32768, 32768, 268435456, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NativeVec4 p = c.point;
        EXPECT_EQ(project_to_screen(identity_screen(c.width), p, NO_OFFSET), c.want);
    }
}

TEST(ScreenProjection, TheOffsetStaysInTheCallersPoint) {
    NativeVec4 p = gs(2048, 2048, 10);
    // Each call adds this again to the same point, so x goes 2048, 2064, 2080 and the pixel 320,
    // 336, 352. A caller that reuses a point must expect the drift.
    const NativeVec3 lift{f(16), f(0), f(6)};
    EXPECT_EQ(project_to_screen(identity_screen(640), p, lift), (ScreenPoint{1, 336, 224, 256, 16}));
    EXPECT_EQ(p, (NativeVec4{f(2064), f(2048), f(16), f(1)}));  // w set to 1
    EXPECT_EQ(project_to_screen(identity_screen(640), p, lift), (ScreenPoint{1, 352, 224, 352, 16}));
    EXPECT_EQ(p[0], f(2080));

    // Through a perspective divide: w = 2 halves the screen position.
    NativeMat4 m = native_identity_matrix();
    // This makes w 2, so (4096, 4096, 20) divides down to (2048, 2048, 10), while the returned w
    // is 2 * 16 = 32.
    m[3][3] = f(2);
    NativeVec4 q = gs(4096, 4096, 20);
    EXPECT_EQ(project_to_screen({m, f(640)}, q, NO_OFFSET), (ScreenPoint{1, 320, 224, 160, 32}));
}

// Pixel (x, y) of a 640-wide frame lies at GS (x + 1728, y + 1824).
NativeVec4 pixel(float x, float y, float z = 10) { return gs(x + 1728, y + 1824, z); }

// There are two limits. A point at or beyond the outer margins is refused with a default anchor,
// while one between the margins and the label area is pulled to x 16..496 and y 16..440. For
// example, x -127 becomes 16 but x -128 is refused.
TEST(ScreenProjection, LabelAnchorsRefuseTheMarginsAndClampInside) {
    const struct {
        const char* name;
        NativeVec4 point;
        LabelAnchor want;
    } cases[] = {
        {"right of the label area", pixel(600, 300), {true, 496, 300}},
        {"past the right margin", pixel(650, 300), {}},
        {"left margin", pixel(-127, 300), {true, 16, 300}},
        {"past the left margin", pixel(-128, 300), {}},
        {"top margin", pixel(300, -31), {true, 300, 16}},
        {"past the top margin", pixel(300, -32), {}},
        {"bottom margin", pixel(300, 479), {true, 300, 440}},
        {"past the bottom margin", pixel(300, 480), {}},
        {"inside", pixel(20, 20), {true, 20, 20}},
        {"behind the camera", pixel(300, 300, -100), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NativeVec4 p = c.point;
        EXPECT_EQ(project_label_anchor(identity_screen(640), p, f(10)), c.want);
    }
    // The anchor sits at 0.9 of the height (truncated): 10 + 9 in depth here.
    NativeVec4 p = pixel(20, 20, 1);
    project_label_anchor(identity_screen(640), p, f(10));
    EXPECT_EQ(p[2], native_plus(f(1), w(0x410FFFFF)));
}

// Mode 0 answers 1 inside the frame and 0 outside it. The other modes answer 1 inside a rectangle
// of their own and 2 outside: in mode 2 it covers x -19..471 and y 49..279.
TEST(ScreenProjection, TargetLabelCodesByMode) {
    const struct {
        const char* name;
        std::int32_t mode;
        NativeVec4 point;
        std::uint8_t code;
    } cases[] = {
        {"mode 0 inside the margins", 0, pixel(639, 479), 1},
        {"mode 0 outside", 0, pixel(640, 100), 0},
        {"mode 2 at y 48", 2, pixel(100, 48), 2},
        {"mode 2 at y 49, x 471", 2, pixel(471, 49), 1},
        {"mode 2 at x 472", 2, pixel(472, 100), 2},
        {"mode 2 at y 280", 2, pixel(100, 280), 2},
        {"mode 2 at x -19", 2, pixel(-19, 279), 1},
        {"mode 1 at x 531, y -15", 1, pixel(531, -15), 1},
        {"mode 1 at y 464", 1, pixel(100, 464), 2},
        {"mode 7 at x -20", 7, pixel(-20, 100), 2},
        {"mode 7 at y 463", 7, pixel(-19, 463), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NativeVec4 p = c.point;
        std::int32_t out[2] = {};
        EXPECT_EQ(place_target_label(identity_screen(640), p, NO_OFFSET, c.mode, out), c.code);
        // The position is written whatever the code, even for the mode 0 point outside the frame,
        // and it is not clamped.
        EXPECT_EQ(out[0], native_f32_to_i32(c.point[0]) - 1728);
        EXPECT_EQ(out[1], native_f32_to_i32(c.point[1]) - 1824);
    }
    // Not shown: code 0 and the output untouched.
    NativeVec4 behind = pixel(100, 100, -5);
    // These preset values reveal a stray write. Code 0 alone does not tell a caller whether the
    // position was filled in.
    std::int32_t out[2] = {7, 8};
    EXPECT_EQ(place_target_label(identity_screen(640), behind, NO_OFFSET, 1, out), 0);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 8);
}

}  // namespace
}  // namespace ostwend::data
