// A character body of a synthetic member, presented through the clump draws into layers and rendered through
// the real headless frame.

#include "gs/asset_services.hpp"

#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "gs/png_writer.hpp"
#include "support/animation_builder.hpp"
#include "support/archive_fixture.hpp"
#include "world/model/body.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

using fixture::Rgba;

class BodyFrame : public fixture::GsDrawTest {
protected:
    std::shared_ptr<const data::Archive> archive =
        support::scanned_archive("gs-body-frame", {{"body", support::body_scene().build()}});
    AssetServices services{GsAssets{archive}};
    GsFrameState state;
};

TEST_F(BodyFrame, PresentedBodyIsDrawnAndCaptured) {
    world::SceneSource source = world::archive_scene_source(archive);
    auto body = world::load_named_part(source, "body.wbx", "CMP_body");
    ASSERT_TRUE(body.has_value()) << body.error().text();
    auto cursor = world::find_body_clip(*body, "ANM_walk");
    ASSERT_TRUE(cursor.has_value());

    // Model units to frame pixels at w = 16: the torso's square covers x 100..164, y 100..164.
    const world::Matrix4 view{16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 16};
    world::Matrix4 placement = world::IDENTITY_MATRIX;
    placement[12] = 100;
    placement[13] = 100;
    const world::LightRig rig{.lights = {}, .gs_fog = std::nullopt, .ambient = {1, 1, 1}};
    world::ClumpShading shading;
    desktop::Layers layers;
    world::present_body(*body, layers, world::BODY_LAYER, view, *cursor, placement, 1.0f, rig, 0, {}, shading, 1.0f);
    const draw::DrawList list = desktop::finish_layers(std::move(layers));
    ASSERT_EQ(list.cmds.size(), 3u);  // the torso's opaque and translucent parts, the hand

    render_gs_frame(*renderer, state, services, list);
    const auto frame = capture();
    const Rgba torso = pixel(frame, 104, 140);
    EXPECT_GT(int{torso.r} + torso.g + torso.b, 0);
    EXPECT_EQ(pixel(frame, 300, 300), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 90, 140), (Rgba{0, 0, 0, 255}));

    expect_checked_png("gs-body-frame-png", frame);
}

}  // namespace
}  // namespace ostwend::gs
