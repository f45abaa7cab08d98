#include "data/view/camera_aim.hpp"

#include "data/native/host_single.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::f;
using support::w;

NativeVec4 at(float x, float y, float z) { return {f(x), f(y), f(z), f(1)}; }

TEST(CameraAim, TargetHeightIsRaisedAndHeldToItsBand) {
    const struct {
        float z, raised;
    } cases[] = {{900, 800}, {700, 800}, {699, 799}, {-150, 0}, {-100, 0}, {0, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        NativeVec4 target = at(0, 0, c.z);
        NativeVec4 eye = at(100, 0, 5);
        offset_eye_from_target(target, eye);
        EXPECT_EQ(target[2], f(c.raised));
        EXPECT_EQ(eye[2], f(105));
    }
    // A zero-exponent height after the raise is not clamped (nor read as negative).
    NativeVec4 target{f(0), f(0), w(0xC2C80001), f(1)};  // -100.000008
    NativeVec4 eye = at(100, 0, 0);
    offset_eye_from_target(target, eye);
    EXPECT_EQ(native_exponent(target[2]), 0u);
}

TEST(CameraAim, EyeSwingsFortyDegreesRoundTheTarget) {
    const struct {
        const char* name;
        NativeVec4 eye;
        float x, y;
    } cases[] = {
        // From +x the eye moves 240 units at -40 degrees.
        {"east", at(100, 0, 0), 100 + 183.8507f, -154.2690f},
        // From just below -x the angle passes -pi and is raised by 2 pi: the same direction either way.
        {"west, below the axis", at(-100, -1, 0), -100 - 185.7125f, -1 + 152.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NativeVec4 target = at(0, 0, 0);
        NativeVec4 eye = c.eye;
        const auto [e, t] = offset_eye_from_target(target, eye);
        EXPECT_EQ(e, eye);
        EXPECT_EQ(t, target);
        EXPECT_NEAR(host_single(eye[0]), c.x, 0.5f);
        EXPECT_NEAR(host_single(eye[1]), c.y, 0.5f);
        EXPECT_EQ(eye[3], f(2));  // w grows by the turned offset's w
    }
}

TEST(CameraAim, ViewAnglesOfTheDocumentedViews) {
    const struct {
        const char* name;
        NativeVec4 eye, target;
        NativeFloat pitch, yaw;
    } cases[] = {
        // The arctangent's pi/2, pi/4 and pi are the words one unit below the nearest ones.
        {"straight above: h = 0", at(5, 5, 100), at(5, 5, 0), w(0x3FC90FDA), w(0x40490FDA)},
        {"straight below", at(5, 5, -100), at(5, 5, 0), w(0xBFC90FDA), w(0x40490FDA)},
        {"level along +y", at(0, 0, 0), at(0, 100, 0), w(0), w(0x40490FDA)},
        {"down along +x", at(0, 0, 100), at(100, 0, 0), w(0x3F490FDA), w(0x3FC90FDA)},
        {"level along -x", at(0, 0, 0), at(-100, 0, 0), w(0), w(0xBFC90FDA)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NativeVec4 a = camera_view_angles(c.eye, c.target);
        EXPECT_EQ(a, (NativeVec4{c.pitch, f(0), c.yaw, f(0)}));
    }
}

}  // namespace
}  // namespace ostwend::data
