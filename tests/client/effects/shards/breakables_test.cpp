/*
 * Steps breakable objects one frame at a time and checks whether they are shown, animated, hidden
 * or ended, then checks how camera distance turns an alpha into a fade. An object carries its own
 * state between steps, so the hiding test calls the step repeatedly on one object and watches its
 * countdown. The fade function is called with parameters alone, once for each table row. A seeded
 * random stream is passed into the steps and compared afterwards to show when a step stops drawing
 * from it.
 */
#include "client/effects/shards/breakables.hpp"

#include "data/effect/random_streams.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

// Reinterprets the stored bits as a host float without converting the value, so results can be
// compared with a tolerance.
float fade_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

NativeVec4 at(float x, float y = 0, float z = 0) { return {f(x), f(y), f(z), f(1)}; }

// The camera at the origin looking along +x, a plain scene.
const data::ViewFrame VIEW{.space = {}, .eye = at(0), .look_at = at(1000)};

// The clip has 10 frames, so a single step of 256 cannot reach its end and wrap back to 0.
BreakableObject breakable_at(float x, float y) {
    auto scene = std::make_shared<data::SceneResource>();
    scene->clips.push_back(data::AnimationClip{.frame_count = 10});
    return BreakableObject{.position = at(x, y), .kind = 9, .scene = std::move(scene)};
}

// Distance is taken to the nearest point and 7000 itself still counts: 8000 against 1000 is shown,
// 8000.5 is not, but adding a point at 1001 brings it to 6999.5. Being near is not enough, since
// the view test must pass as well.
TEST(BreakableObject, IsDrawnAndAnimatedOnlyNearAPointAndInView) {
    const struct {
        const char* name;
        float x, y;
        std::vector<NativeVec4> points;
        bool visible;
    } cases[] = {
        {"near and in view", 3000, 0, {at(1000)}, true},
        {"exactly 7000 away", 8000, 0, {at(1000)}, true},
        {"just past 7000", 8000.5f, 0, {at(1000)}, false},
        {"the nearest of several points counts", 8000.5f, 0, {at(-9000), at(1001), at(30000)}, true},
        {"near but behind the camera", -3000, 0, {at(-1000)}, false},
        {"no points at all", 3000, 0, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BreakableObject object = breakable_at(c.x, c.y);
        // Starts from the opposite of the expected answer, so the row fails if the step leaves the
        // flag untouched.
        object.visible = !c.visible;
        data::Mt19937 stream = data::mt19937_seed(3);
        step_breakable_object(object, VIEW, c.points, stream);
        EXPECT_EQ(object.visible, c.visible);
        EXPECT_EQ(object.clip.frame, c.visible ? 256u : 0u);
        EXPECT_FALSE(object.hiding);
    }
}

// The step that finds the object gone already hides it and leaves 2 on the countdown. The next two
// steps bring it to 1 and 0, and only the one after that sets ended.
TEST(BreakableObject, HidesForThreeFramesOnceGoneThenEnds) {
    BreakableObject object = breakable_at(3000, 0);
    object.state.mode = data::COLLECTIBLE_GONE;
    data::Mt19937 stream = data::mt19937_seed(3);
    const std::vector<NativeVec4> points{at(1000)};
    step_breakable_object(object, VIEW, points, stream);
    EXPECT_FALSE(object.visible);
    EXPECT_TRUE(object.hiding);
    EXPECT_EQ(object.hide_countdown, 2);
    EXPECT_EQ(object.clip.frame, 0u);
    // Taken after the first step, because the checks below only require that later steps leave the
    // stream alone.
    const data::Mt19937 after_gone = stream;
    for (const std::int8_t countdown : {1, 0}) {
        // Set back by hand before each step to prove that a hiding object has its flag cleared
        // again each time.
        object.visible = true;
        EXPECT_EQ(step_breakable_object(object, VIEW, points, stream).count, 0);
        EXPECT_FALSE(object.visible);
        EXPECT_EQ(object.hide_countdown, countdown);
        EXPECT_FALSE(object.ended);
    }
    EXPECT_EQ(step_breakable_object(object, VIEW, points, stream).count, 0);
    EXPECT_TRUE(object.ended);
    object.visible = true;
    EXPECT_EQ(step_breakable_object(object, VIEW, points, stream).count, 0);
    EXPECT_FALSE(object.visible);
    EXPECT_EQ(stream, after_gone);  // hidden and ended objects no longer move
}

// The near fade runs from 0.8 to 1.25 times the radius. At 410 it gives (410 - 320) / 180 = 0.5,
// so alpha 0.8 fades to 0.4 while the draw alpha stays 0.8. In the far band both values drop
// together: 4390 leaves 10 / 400 = 0.025, which is under the 0.05 needed to be visible.
TEST(CameraFadeAlpha, FadesNearTheCameraAndFarFromIt) {
    // Near radius 400 (angle 0 takes the radius at 0); near fade from 320 to 500.
    const CameraFadeParams near{.reference = at(0), .radius_at_0 = f(400), .radius_at_8192 = f(1000)};
    CameraFadeParams blended = near;
    blended.angle = 8192;
    CameraFadeParams small = near;
    small.radius_at_0 = f(100);
    CameraFadeParams plain_camera = near;
    plain_camera.camera_kind = 1;
    CameraFadeParams wide = near;
    wide.wide = true;
    CameraFadeParams off = near;
    off.mode = 3;
    const struct {
        const char* name;
        CameraFadeParams params;
        float distance;
        bool near_test;
        float alpha;
        float faded, draw;
        bool visible;
    } cases[] = {
        {"at the inner near radius", near, 320, true, 0.8f, 0, 0.8f, true},
        {"half way through the near fade", near, 410, true, 0.8f, 0.4f, 0.8f, true},
        {"at the outer near radius: the far rule", near, 500, true, 0.8f, 0.8f, 0.8f, true},
        {"the radius at 8192", blended, 900, true, 0.8f, 0.8f * 100 / 450, 0.8f, true},
        {"a near radius below 180 is 180", small, 144, true, 1.0f, 0, 1.0f, true},
        {"near test off", near, 320, false, 0.8f, 0.8f, 0.8f, true},
        {"camera kind 1 has no near fade", plain_camera, 320, true, 0.8f, 0.8f, 0.8f, true},
        {"half way through the far band", near, 4200, false, 1.0f, 0.5f, 0.5f, true},
        {"at the end of the far band", near, 4400, false, 1.0f, 0, 0, false},
        {"faded below 0.05", near, 4390, false, 1.0f, 0.025f, 0.025f, false},
        {"wide far band", wide, 7300, false, 1.0f, 0.5f, 0.5f, true},
        {"fading off", off, 100000, true, 0.04f, 0.04f, 0.04f, false},
        {"fading off, visible", off, 100, true, 0.5f, 0.5f, 0.5f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraFadeResult r = camera_fade_alpha(c.params, at(0, c.distance, 0), f(c.alpha), c.near_test, {});
        EXPECT_NEAR(fade_host(r.faded), c.faded, 1e-5);
        EXPECT_NEAR(fade_host(r.draw_alpha), c.draw, 1e-5);
        EXPECT_EQ(r.visible, c.visible);
    }
}

// The ring closes at 48000, so from 47900 to 220 is 100 + 220 = 320. Without the ring space the
// same two points are far apart, and the piece is no longer visible.
TEST(CameraFadeAlpha, MeasuresAcrossTheSeamOfTheFieldRing) {
    const CameraFadeParams params{.reference = at(47900), .radius_at_0 = f(400), .radius_at_8192 = f(400)};
    const data::CoordinateSpace ring{.kind = data::COORDINATE_FIELD_RING, .origin = at(47900)};
    const CameraFadeResult across = camera_fade_alpha(params, at(220), f(1), true, ring);
    EXPECT_EQ(across.faded, support::ZERO);  // 320 away round the seam: the inner near radius
    EXPECT_EQ(across.draw_alpha, support::ONE);
    EXPECT_TRUE(across.visible);
    const CameraFadeResult plain = camera_fade_alpha(params, at(220), f(1), true, {});
    EXPECT_EQ(plain.faded, support::ZERO);  // 47680 away: far past the band
    EXPECT_FALSE(plain.visible);
}

}  // namespace
}  // namespace ostwend::client
