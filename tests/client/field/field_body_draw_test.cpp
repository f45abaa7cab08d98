#include "client/field/field_body_draw.hpp"

#include "data/effect/coordinate_space.hpp"
#include "data/native/host_single.hpp"
#include "world/character/player_camera.hpp"
#include "world/character/player_motion.hpp"
#include "world/collision/collision_world.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

struct BodyFadeCamera {
    world::FollowCamera camera;
    world::PlayerMotion motion;
    BodyFadeCamera() {
        const data::NativeVec4 at{f(1000.0f), f(1000.0f), f(0.0f), f(1.0f)};
        motion = world::new_player_motion(at, {}, f(27.5f), f(45.0f), f(160.0f));
        world::reset_player_camera(camera, at, motion.rotation, 0, {});
        world::update_camera_view(camera, at);
    }
    // The camera fade of a point `distance` from the camera's point, straight up from it.
    CameraFadeResult fade_at(float distance, const world::CollisionWorld* collision) const {
        const data::NativeVec4& eye = world::active_camera_slot(camera).a;
        const data::NativeVec4 point{eye[0], eye[1], data::native_word(data::host_single(eye[2]) + distance), f(1.0f)};
        return camera_fade_alpha(body_fade_params(camera, motion, collision), point, f(1.0f), true,
                                 data::CoordinateSpace{});
    }
};

TEST(BodyDistanceFade, BodiesFadeFarFromTheCameraByTheAreasReach) {
    BodyFadeCamera view;
    world::CollisionWorld terrain;
    terrain.fallback_enabled = 1;
    const world::CollisionWorld rooms;
    const struct {
        const char* name;
        const world::CollisionWorld* collision;
        float distance;
        float alpha;
        bool visible;
    } cases[] = {
        {"a room within its reach", &rooms, 3000.0f, 1.0f, true},
        {"a room, half way through its band", &rooms, 4200.0f, 0.5f, true},
        {"a room, past its band", &rooms, 4400.0f, 0.0f, false},
        {"no area at all fades as a room", nullptr, 4200.0f, 0.5f, true},
        {"a field on its terrain, still whole", &terrain, 4200.0f, 1.0f, true},
        {"a field on its terrain, half way", &terrain, 7300.0f, 0.5f, true},
        {"near the camera the body is drawn whole", &rooms, 100.0f, 1.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraFadeResult fade = view.fade_at(c.distance, c.collision);
        EXPECT_NEAR(data::host_single(fade.draw_alpha), c.alpha, 1e-4f);  // the native root is a table's
        EXPECT_EQ(fade.visible, c.visible);
    }
}

TEST(BodyDistanceFade, TheFocusViewAndTheFreeOrbitLeaveTheirFades) {
    BodyFadeCamera view;
    const world::CollisionWorld rooms;
    // Close to the camera point the near test fades the body's own alpha, but draws it whole.
    const CameraFadeResult near = view.fade_at(100.0f, &rooms);
    EXPECT_FLOAT_EQ(data::host_single(near.faded), 0.0f);
    EXPECT_FLOAT_EQ(data::host_single(near.draw_alpha), 1.0f);
    // In its free orbit the camera has no near test: the same point is simply within reach.
    view.camera.slot1.orbit_state = world::ORBIT_FREE;
    EXPECT_FLOAT_EQ(data::host_single(view.fade_at(100.0f, &rooms).faded), 1.0f);
    // The focus view fades nothing, however far.
    view.camera.mode = 3;
    const CameraFadeResult focus = view.fade_at(9000.0f, &rooms);
    EXPECT_FLOAT_EQ(data::host_single(focus.draw_alpha), 1.0f);
    EXPECT_TRUE(focus.visible);
}

}  // namespace
}  // namespace ostwend::client
