/*
 * Checks the player camera against hand-worked numbers: where a reset puts the eye, how pad input
 * turns and zooms the orbit, how walls and ground move the eye, and which view comes out. The
 * tests start from a camera reset at the origin with heading 0 and then call the camera functions
 * directly. Distance, angles and recentring carry over from call to call inside the FollowCamera,
 * which is why the limit tests repeat a call on one camera. In a slot, a is the eye and b the
 * point it looks at.
 */
#include "world/character/player_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "character_world.hpp"
#include "data/native/native_angle.hpp"
#include "support/native_words.hpp"

namespace ostwend::world {
namespace {

using support::f;

// Native floats are held as bit patterns, so the bits are reinterpreted and not converted as a
// number.
float cam_test_value(data::NativeFloat x) { return std::bit_cast<float>(x.bits); }
data::NativeVec4 cam_test_point(float x, float y, float z) { return {f(x), f(y), f(z), f(1.0f)}; }

float cam_test_distance(const data::NativeVec4& a, const data::NativeVec4& b) {
    const float dx = cam_test_value(a[0]) - cam_test_value(b[0]);
    const float dy = cam_test_value(a[1]) - cam_test_value(b[1]);
    const float dz = cam_test_value(a[2]) - cam_test_value(b[2]);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// With the player at the origin and no rotation, the orbit target is (0, 0, 120) and the eye
// starts 970 from it on the +y side.
FollowCamera cam_test_reset(std::uint8_t orbit = ORBIT_STEERED) {
    FollowCamera camera;
    reset_player_camera(camera, cam_test_point(0, 0, 0), cam_test_point(0, 0, 0), orbit, {});
    return camera;
}

TEST(PlayerCamera, ResetPutsTheEyeBehindTheHeading) {
    const FollowCamera camera = cam_test_reset(0);
    const data::NativeVec4 target = cam_test_point(0, 0, 120);
    EXPECT_EQ(camera.slot1.b, target);
    EXPECT_NEAR(cam_test_distance(camera.slot1.a, target), 970.0f, 0.05f);
    // 0.14496118 is the pitch 1512 in radians, 1512 x 2 pi / 65536. It splits the 970 into about
    // 959.8 along +y and 140.1 upwards, so the eye stands near (0, 959.8, 260.1).
    EXPECT_NEAR(cam_test_value(camera.slot1.a[1]), 970.0f * std::cos(0.14496118f), 0.05f);  // heading 0 faces -y
    EXPECT_NEAR(cam_test_value(camera.slot1.a[2]), 120.0f + 970.0f * std::sin(0.14496118f), 0.05f);
    EXPECT_EQ(camera.slot1.pitch, 1512);
    EXPECT_EQ(camera.slot1.orbit_state, ORBIT_STEERED);  // 0 becomes 3
    EXPECT_EQ(camera.slot2, camera.slot1);
    EXPECT_EQ(camera.mode, 1);
    for (const CameraBlendSlot& s : camera.rig_state.blend) EXPECT_EQ(s.key, 255);
}

TEST(PlayerCamera, OrbitSteeringCases) {
    const data::NativeFloat down{0x00000000u};  // stick angle 0: cos 1 pushes the pitch down
    const data::NativeFloat pi{0x40490FDBu};    // stick angle pi: cos -1 pushes it up
    struct Case {
        const char* name;
        PadSample pad;
        int steps;
        float distance;
        std::uint16_t pitch;
    };
    // Button 0x02 zooms out and 0x08 zooms in. The pitch floor depends on the distance, 448 at 280
    // but 896 at 1950, so the floor cases zoom and tilt at once. The ceiling of 8191 is checked at
    // the unchanged 970.
    const Case cases[] = {
        {"zoom out stops at 1950", {.buttons = 0x02}, 20, 1950.0f, 1512},
        {"zoom in stops at 280", {.buttons = 0x08, .pressure = {255, 0}}, 20, 280.0f, 1512},
        {"pitch floor at 280", {.buttons = 0x08, .right_angle = down, .pressure = {255, 0}, .right_magnitude = 255},
         40, 280.0f, 448},
        {"pitch floor at 1950", {.buttons = 0x02, .right_angle = down, .right_magnitude = 255}, 40, 1950.0f, 896},
        {"pitch ceiling", {.right_angle = pi, .right_magnitude = 255}, 60, 970.0f, 8191},
    };
    CollisionWorld world = fixture::character_world(std::nullopt);
    for (const Case& c : cases) {
        FollowCamera camera = cam_test_reset();
        // The step counts run past the limits, so the exact comparisons below show a value held at
        // its limit and not merely near it.
        for (int i = 0; i < c.steps; ++i) steer_orbit_camera(camera, cam_test_point(0, 0, 120), c.pad, false, world);
        EXPECT_EQ(cam_test_value(camera.slot1.distance), c.distance) << c.name;
        EXPECT_EQ(camera.slot1.pitch, c.pitch) << c.name;
    }
}

TEST(PlayerCamera, ZoomInput) {
    struct Case {
        CameraControls controls;
        PadSample pad;
        float change;
    };
    // Pressure 228 gives 30 + 0.75 x (228 - 128) = 105, while 100 is below 128 and leaves the base
    // of 30. A pressure of 0 with the button down gives the same as 255 would: 30 + 0.75 x 127 =
    // 125.25. Zooming in reads the other pressure byte and turns the sign. In scheme 1 the right
    // stick sets the change, and invert_y flips it.
    const Case cases[] = {
        {{}, {}, 0.0f},
        {{}, {.buttons = 0x02, .pressure = {0, 0}}, 125.25f},     // no pressure reported
        {{}, {.buttons = 0x02, .pressure = {0, 100}}, 30.0f},     // light pressure
        {{}, {.buttons = 0x02, .pressure = {0, 228}}, 105.0f},    // 30 + 0.75 x 100
        {{}, {.buttons = 0x08, .pressure = {228, 0}}, -105.0f},   // zoom in
        {{}, {.buttons = 0x0A, .pressure = {0, 100}}, 30.0f},     // both: out wins
        {{.scheme = 1}, {.right_magnitude = 64}, 0.0f},           // inside the analog dead zone
        {{.scheme = 1}, {.right_magnitude = 232}, 80.0f},         // (232 - 32) x 0.4
        {{.scheme = 1, .invert_y = 1}, {.right_magnitude = 232}, -80.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(cam_test_value(camera_zoom_input(c.controls, c.pad)), c.change, 1e-3f);
}

TEST(PlayerCamera, WallStopsTheEyeTenUnitsShort) {
    // The wall stands between the target at y 0 and the unblocked eye at about y 959.8, so the
    // sight line has to cross it.
    CollisionWorld world = fixture::character_world(600.0f);
    FollowCamera camera = cam_test_reset();
    const data::NativeVec4 target = cam_test_point(0, 0, 120);
    steer_orbit_camera(camera, target, {}, true, world);
    // The line from the target to the unblocked eye crosses y = 600 at 600 / (970 cos p) of its length.
    const float hit = 970.0f * 600.0f / (970.0f * std::cos(0.14496118f));
    EXPECT_NEAR(cam_test_distance(camera.slot1.a, target), hit - 10.0f, 0.05f);
    EXPECT_LT(cam_test_value(camera.slot1.a[1]), 600.0f);
    // Pulling the eye in must not move the target, or the view would shift as well as shorten.
    EXPECT_EQ(camera.slot1.b, target);
}

// Ground 400 high from y = 450 on, flat before it.
class CameraTestHill final : public HeightSource {
public:
    // The rise at y 450 lies between the sample points at 300 and 600, so the result shows which
    // sample met the hill.
    data::NativeFloat height(data::NativeFloat, data::NativeFloat y) const override {
        return cam_test_value(y) >= 450.0f ? f(400.0f) : f(0.0f);
    }
};

TEST(PlayerCamera, FieldEyeClimbsTheGroundAlongTheView) {
    CollisionWorld world = fixture::character_world(std::nullopt);
    world.fallback_source = std::make_shared<CameraTestHill>();
    world.generated_bounds = GENERATED_FIELD_BOUNDS;
    world.fallback_enabled = 1;
    FollowCamera camera = cam_test_reset();
    steer_orbit_camera(camera, cam_test_point(0, 0, 120), {}, true, world);
    // Steps of 300 along y: the first sample (y 300) is clear, the second (y 600) lies under the hill.
    EXPECT_NEAR(cam_test_value(camera.slot1.a[0]), 0.0f, 1e-3f);
    // At y 600 the sight line is 120 + 600 tan p high, about 207.6, which is under the ground at
    // 400. The eye stops over that sample and is lifted to 400 + 50.
    EXPECT_NEAR(cam_test_value(camera.slot1.a[1]), 600.0f, 0.01f);
    EXPECT_EQ(camera.slot1.a[2], f(450.0f));

    // Flat ground below the eye leaves it where the orbit put it.
    world.fallback_source.reset();
    // A second camera is needed because the hill has already moved the eye of the first. Its eye
    // is copied before the call, since steering writes slot1.a again.
    FollowCamera flat = cam_test_reset();
    const data::NativeVec4 orbit = flat.slot1.a;
    steer_orbit_camera(flat, cam_test_point(0, 0, 120), {}, true, world);
    EXPECT_EQ(flat.slot1.a, orbit);
}

TEST(PlayerCamera, FreeCameraPitchHeldAsASignedAngle) {
    struct Case {
        float start_pitch16;
        std::uint8_t magnitude;
        bool up;
        std::int32_t pitch16;
    };
    // The sum start + trunc(m cos t) is read as a signed 16-bit angle and held to +-7936: a sum of 32767
    // gives 7936, one of 32768 or 32769 gives -7936. The radians of the start round-trip within one unit.
    const Case cases[] = {{7000, 255, false, 7255}, {7900, 255, false, 7936}, {32511, 255, false, 7936},
                          {32514, 255, false, -7936}, {-7900, 255, true, -7936}};
    for (const Case& c : cases) {
        FollowCamera camera = cam_test_reset(ORBIT_FREE);
        const data::NativeFloat start = data::angle16_to_radians(static_cast<std::int32_t>(c.start_pitch16));
        data::NativeVec4 state{start, f(0), f(0), f(1)};
        // The cosine is 1 at stick angle 0 and -1 at pi, so the full magnitude of 255 is added or
        // subtracted.
        const PadSample pad{.right_angle = c.up ? data::NativeFloat{0x40490FDBu} : f(0), .right_magnitude = c.magnitude};
        update_camera_heading(camera, cam_test_point(0, 0, 140), state, pad);
        EXPECT_NEAR(data::radians_to_angle16(state[0]), c.pitch16, 2) << c.start_pitch16;
        // The passed point itself becomes the eye and the looked-at point is computed 280 away
        // from it, the reverse of orbiting, where the target is given and the eye computed.
        EXPECT_EQ(camera.slot1.a, cam_test_point(0, 0, 140));
        EXPECT_NEAR(cam_test_distance(camera.slot1.b, camera.slot1.a), 280.0f, 0.05f);
    }
}

TEST(PlayerCamera, RecentreSteps) {
    struct Case {
        std::int32_t difference;
        std::int32_t first_step;  // 0: snapped at once
    };
    // A quarter of the remaining difference per step, at least 32 and at most 5120, snapping once it is small.
    const Case cases[] = {{100, 0}, {-100, 0}, {400, 100}, {-400, -100}, {20000, 5000}, {30000, 5120}};
    for (const Case& c : cases) {
        FollowCamera camera = cam_test_reset();
        camera.slot1.distance = f(1500.0f);
        camera.slot1.pitch = 4000;
        std::uint32_t state = 0;
        const data::NativeFloat heading = data::angle16_to_radians(c.difference);
        // Bit 2 of pressed starts the recentring, and the same call already takes the first step.
        toggle_camera_mode(camera, {.pressed = 1u << 2}, heading, true, false, state);
        const auto target = static_cast<std::int16_t>(camera.recentre_target);
        // Both angles are read as signed 16-bit values, so a turn of -100 does not show up as
        // 65436.
        const std::int32_t first = static_cast<std::int16_t>(camera.slot1.heading);
        if (c.first_step == 0)
            EXPECT_EQ(first, target) << c.difference;
        else
            EXPECT_NEAR(first, c.first_step, 1) << c.difference;
        // (1512 - 4000) / 4 = -622 takes the pitch to 3378. This holds even when the heading has
        // snapped, so recentring has to stay on until the pitch has arrived too.
        EXPECT_EQ(camera.slot1.pitch, 4000 + (1512 - 4000) / 4);
        // The later calls pass an empty pad, so the steps come from the recentring state kept in
        // the camera. If it never settles, the bound of 60 ends the loop and the check below
        // fails.
        for (int step = 0; step < 60 && camera.recentring != 0; ++step) toggle_camera_mode(camera, {}, heading, true, false, state);
        EXPECT_EQ(camera.recentring, 0) << c.difference;
        EXPECT_EQ(static_cast<std::int16_t>(camera.slot1.heading), target);
        EXPECT_EQ(camera.slot1.pitch, 1512);
        EXPECT_EQ(camera.slot1.distance, f(970.0f));
    }
}

TEST(PlayerCamera, ToggleSwitchesOrbitStates) {
    FollowCamera camera = cam_test_reset(ORBIT_FREE);
    std::uint32_t state = 0;
    // Bit 10 of pressed asks for the switch, the fourth argument permits it and the fifth forces
    // the orbit state. The resulting state is also written to the caller's word.
    toggle_camera_mode(camera, {.pressed = 1u << 10}, f(0), true, false, state);
    EXPECT_EQ(camera.slot1.orbit_state, ORBIT_STEERED);
    EXPECT_EQ(state, ORBIT_STEERED);
    toggle_camera_mode(camera, {.pressed = 1u << 10}, f(0), false, false, state);  // not allowed
    EXPECT_EQ(camera.slot1.orbit_state, ORBIT_STEERED);
    toggle_camera_mode(camera, {.pressed = 1u << 10}, f(0), true, false, state);
    EXPECT_EQ(camera.slot1.orbit_state, ORBIT_FREE);
    // Neither button nor permission is given here: forcing needs neither.
    toggle_camera_mode(camera, {}, f(0), false, true, state);  // forced back to orbit
    EXPECT_EQ(camera.slot1.orbit_state, ORBIT_STEERED);
}

TEST(PlayerCamera, ViewLooksFromTheEyeAtTheTarget) {
    FollowCamera camera = cam_test_reset();
    update_camera_view(camera, cam_test_point(0, 0, 0));
    EXPECT_EQ(camera.view, data::look_at_matrix(camera.slot1.a, camera.slot1.b));
    // On the torus the eye of a player just past the seam comes out next to the player.
    FollowCamera wrapped = cam_test_reset();
    // The torus repeats after 48000, so eye and target both move back by that much, from 47990 to
    // -10 and from 47995 to -5. Moving one alone would turn the view round.
    wrapped.slot1.a = cam_test_point(47990, 0, 200);
    wrapped.slot1.b = cam_test_point(47995, 0, 100);
    update_camera_view_wrapped(wrapped, cam_test_point(10, 0, 0));
    EXPECT_EQ(wrapped.view, data::look_at_matrix(cam_test_point(-10, 0, 200), cam_test_point(-5, 0, 100)));
    // The screen matrix has to come from the same wrapped view, not from the unshifted slot.
    EXPECT_EQ(wrapped.screen[0], data::native_vec4_mul_mat4(player_screen_projection(), wrapped.view[0]));
}

TEST(PlayerCamera, TownFixedCamera) {
    FollowCamera camera = cam_test_reset();
    data::NativeVec4 rotation{f(0), f(0), f(0), f(0)};
    set_town_fixed_camera(camera, cam_test_point(100, 200, 0), rotation);
    EXPECT_EQ(camera.mode, 3);
    EXPECT_EQ(camera.slot3.b, cam_test_point(100, 200, 100));
    EXPECT_NEAR(cam_test_distance(camera.slot3.a, camera.slot3.b), 500.0f, 0.05f);
    // The expected angle is 0.2 - pi / 2, written into the caller's rotation.
    EXPECT_NEAR(cam_test_value(rotation[2]), -1.3707963f, 1e-6f);
    // Addresses are compared because another slot with equal contents would pass a comparison by
    // value.
    EXPECT_EQ(&active_camera_slot(camera), &camera.slot3);
}

}  // namespace
}  // namespace ostwend::world
