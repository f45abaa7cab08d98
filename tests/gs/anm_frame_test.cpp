// A 2D animation of a synthetic scene member, played, drawn into layers and rendered through the real
// headless frame.

#include "gs/asset_services.hpp"

#include "data/scene/scene_resource.hpp"
#include "desktop/anm.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/anm_scene.hpp"
#include "support/archive_fixture.hpp"
#include "support/wbx_builder.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

using fixture::Rgba;
using support::anm_f;
using support::anm_v3;

class AnmFrame : public fixture::GsDrawTest {
protected:
    std::shared_ptr<const data::Archive> archive =
        support::scanned_archive("gs-anm-frame", {{"xwindow", support::textured_square_scene({})}});
    AssetServices services{GsAssets{archive}};
    GsFrameState state;
};

// The member's square (object 3, model 4) shown by two instances at half opacity, at the depths 618 and 700
// in front of the default camera: 618 is one pixel per unit.
std::shared_ptr<const data::SceneResource> two_squares(const data::Archive& archive) {
    auto resource = data::load_scene_resource(archive, "xwindow");
    EXPECT_TRUE(resource.has_value()) << resource.error().text();
    data::AnimationClip clip;
    clip.frame_count = 2;
    clip.objects = {{3, 3}, {5, 3}};
    clip.tracks = {support::anm_track(3, anm_v3(-48, 0, -618)), support::anm_track(5, anm_v3(-16, 0, -700))};
    for (data::ObjectTrack& track : clip.tracks)
        track.scalar = {.kind = data::CurveKind::Constant, .constant = anm_f(0.5f)};
    resource->clips = {clip};
    resource->clip_hierarchies = {data::build_instance_set(clip, resource->metadata).value()};
    resource->clip_camera_events = {{}};
    resource->clip_by_name = {{"ANM_squares", 0}};
    return std::make_shared<const data::SceneResource>(std::move(*resource));
}

TEST_F(AnmFrame, TranslucentInstancesDrawFarToNear) {
    desktop::AnmPlayer player = desktop::new_anm_player("test");
    desktop::select_animation(player, two_squares(*archive), "ANM_squares");
    desktop::advance_animation(player);
    desktop::Layers layers;
    layers.scene_view = desktop::default_scene_view();
    desktop::draw_animation(player, layers);
    const draw::DrawList list = desktop::finish_layers(std::move(layers));
    ASSERT_EQ(list.cmds.size(), 2u);
    // Both are translucent, sorted by projected depth: the farther (smaller GS depth) first.
    const auto& first = *std::get<draw::Box<draw::ModelDraw>>(list.cmds[0]);
    const auto& second = *std::get<draw::Box<draw::ModelDraw>>(list.cmds[1]);
    EXPECT_GT(first.model_view[15], second.model_view[15]);
    EXPECT_EQ(first.parts[0].alpha, 0.5f);

    render_gs_frame(*renderer, state, services, list);
    const auto frame = capture();
    // The near square covers x 208..272, y 150..224 in checker cells of 16 pixels; the far one x 242..298. Row
    // y 180 crosses no texel of the English delta.
    const Rgba near_only = pixel(frame, 232, 180);
    const Rgba far_only = pixel(frame, 290, 180);
    const Rgba both = pixel(frame, 264, 180);  // the near square's cell of the same colour
    EXPECT_EQ(pixel(frame, 100, 100), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 215, 230), (Rgba{0, 0, 0, 255}));
    EXPECT_GT(int{near_only.r} + near_only.g + near_only.b, 0);
    EXPECT_GT(int{far_only.r} + far_only.g + far_only.b, 0);
    // The near square is blended over the far one, not hidden behind it by the depth test.
    EXPECT_GT(int{both.r} + both.g + both.b, int{near_only.r} + near_only.g + near_only.b);
}

}  // namespace
}  // namespace ostwend::gs
