// A normal field generated from a keyword, built from its synthetic archives, presented around the camera and
// rendered through the real headless frame.

#include "gs/asset_services.hpp"

#include "data/archive/archive.hpp"
#include "data/effect/camera_shake.hpp"
#include "data/view/field_camera.hpp"
#include "data/field/field_placement.hpp"
#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/archive_fixture.hpp"
#include "support/field_scene.hpp"
#include "world/field/lathrim_field.hpp"
#include "world/model/host_matrix.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

// Looking straight down on 20,000 x 17,500 units round the camera; heights become GS depth, higher nearer.
world::Matrix4 field_frame_view(const data::NativeVec4& camera) {
    const float s = 512.0f / 20000.0f;
    const float cx = data::host_single(camera[0]), cy = data::host_single(camera[1]);
    // Everything times w = 16, beyond the renderer's near limit.
    world::Matrix4 m{s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1000.0f, 0, 256.0f - cx * s, 224.0f - cy * s, 2147483648.0f, 1.0f};
    for (float& v : m) v *= 16.0f;
    return m;
}

class FieldFrame : public fixture::GsDrawTest {
protected:
    std::shared_ptr<const data::Archive> archive =
        support::archive_of_members("gs-field-frame", support::field_scene_members());
    AssetServices services{GsAssets{archive}};
    GsFrameState state;

    std::vector<std::uint8_t> render(world::NormalFieldScene& scene, const data::NativeVec4& camera) {
        return render_with(scene, field_frame_view(camera), camera);
    }

    std::vector<std::uint8_t> render_with(world::NormalFieldScene& scene, const world::Matrix4& view,
                                          const data::NativeVec4& camera) {
        desktop::Layers layers;
        world::present_field(scene, layers, view, camera, true);
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        render_gs_frame(*renderer, state, services, list);
        return capture();
    }
};

TEST_F(FieldFrame, KeywordFieldIsDrawnAndCapturedTheSameTwice) {
    const data::OfflineTables tables = support::field_scene_tables();
    auto placement = data::generate_field_surface(tables.area_directories, support::field_scene_keyword(3));
    ASSERT_TRUE(placement.has_value()) << placement.error().text();
    const data::NativeVec4 camera{placement->start_world[0], placement->start_world[1], data::NATIVE_ZERO,
                                  data::NATIVE_ONE};
    auto built = world::build_field_scene(
        *archive, tables, std::make_shared<const data::LathrimFieldPlacement>(std::move(*placement)), 0, 0, 0);
    ASSERT_TRUE(built.has_value()) << built.error().text();

    // Two scenes in the same state draw the same frame.
    world::NormalFieldScene again = *built;
    const auto frame = render(*built, camera);
    const auto second = render(again, camera);
    EXPECT_EQ(frame, second);

    std::size_t lit = 0;
    for (std::size_t i = 0; i + 3 < frame.size(); i += 4) lit += (frame[i] | frame[i + 1] | frame[i + 2]) != 0 ? 1 : 0;
    EXPECT_GT(lit, frame.size() / 4 / 2);  // the ground covers most of the frame

    expect_checked_png("gs-field-frame-png", frame);
}

// The field camera's world-to-screen matrix moved from GS screen units (centred on 2048) to the frame's
// pixels: x - 1792 w and y - 1824 w.
world::Matrix4 field_camera_view(const data::CameraMatrices& camera) {
    data::NativeMat4 to_frame = data::native_identity_matrix();
    to_frame[3][0] = data::native_i32_to_f32(-1792);
    to_frame[3][1] = data::native_i32_to_f32(-1824);
    return world::host_matrix_of(data::vu_mat4_mul(to_frame, camera.world_to_screen));
}

data::NativeVec4 raised(const data::NativeVec4& p, std::int32_t dy, std::int32_t dz) {
    return {p[0], data::native_plus(p[1], data::native_i32_to_f32(dy)), data::native_plus(p[2], data::native_i32_to_f32(dz)),
            data::NATIVE_ONE};
}

TEST_F(FieldFrame, TheFieldCameraDrawsTheSameFrameTwiceAndAShakenOneDiffers) {
    const data::OfflineTables tables = support::field_scene_tables();
    auto placement = data::generate_field_surface(tables.area_directories, support::field_scene_keyword(3));
    ASSERT_TRUE(placement.has_value()) << placement.error().text();
    const data::NativeVec4 player{placement->start_world[0], placement->start_world[1], data::NATIVE_ZERO,
                                  data::NATIVE_ONE};
    auto built = world::build_field_scene(
        *archive, tables, std::make_shared<const data::LathrimFieldPlacement>(std::move(*placement)), 0, 0, 0);
    ASSERT_TRUE(built.has_value()) << built.error().text();

    // Behind and above the player, looking down at the ground just past it, on the field's ring.
    const data::FieldCameraRing ring{1, player};
    const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
    const data::NativeVec4 eye = raised(player, -900, 700);
    const data::NativeVec4 target = raised(player, 200, 0);
    const world::Matrix4 view = field_camera_view(data::build_field_camera(eye, target, ring, 0, rig));

    world::NormalFieldScene again = *built;
    world::NormalFieldScene shaken_scene = *built;
    const auto frame = render_with(*built, view, player);
    EXPECT_EQ(frame, render_with(again, view, player));

    std::size_t lit = 0;
    for (std::size_t i = 0; i + 3 < frame.size(); i += 4) lit += (frame[i] | frame[i + 1] | frame[i + 2]) != 0 ? 1 : 0;
    EXPECT_GT(lit, frame.size() / 4 / 4);  // the ground fills the lower part of the frame at least

    // A blow: the shake's displacement, turned by its direction, moves the eye and the target alike.
    data::CameraShake shake;
    data::LcgStream rng{1};
    ASSERT_EQ(data::start_camera_shake(shake, 2, 0, 10, 1, rng), 1);
    update_camera_shake(shake);
    const data::NativeVec4 push = data::native_vec4_mul_mat4(shake.direction, shake.offset);
    data::NativeVec4 shaken_eye = eye, shaken_target = target;
    for (std::size_t i = 0; i < 3; ++i) {
        shaken_eye[i] = data::native_plus(eye[i], push[i]);
        shaken_target[i] = data::native_plus(target[i], push[i]);
    }
    const world::Matrix4 shaken_view =
        field_camera_view(data::build_field_camera(shaken_eye, shaken_target, ring, 0, rig));
    EXPECT_NE(render_with(shaken_scene, shaken_view, player), frame);

    expect_checked_png("gs-field-camera-png", frame);
}

}  // namespace
}  // namespace ostwend::gs
