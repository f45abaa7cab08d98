// A normal field generated from a keyword, built from its synthetic archives, presented around the camera and
// rendered through the real headless frame.

#include "gs/asset_services.hpp"

#include "data/archive/archive.hpp"
#include "data/field/field_placement.hpp"
#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/archive_fixture.hpp"
#include "support/field_scene.hpp"
#include "world/field/lathrim_field.hpp"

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
        desktop::Layers layers;
        world::present_field(scene, layers, field_frame_view(camera), camera, true);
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

}  // namespace
}  // namespace ostwend::gs
