// End to end: a cinematic world holding a visual of every kind, two screen flashes and the tint, loaded from a
// synthetic "particle" member, drawn by the homing pass and the flash pass and rendered headless.

#include "client/effects/cinematic/homing_draw.hpp"

#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/archive/archive.hpp"
#include "data/view/field_camera.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "gs/asset_services.hpp"
#include "gs/frame_capture.hpp"
#include "gs/gs_frame.hpp"
#include "gs/gs_renderer.hpp"
#include "gs/png_writer.hpp"
#include "support/archive_fixture.hpp"
#include "support/effect_scene.hpp"
#include "support/iso_builder.hpp"
#include "support/native_words.hpp"
#include "support/test_paths.hpp"
#include "world/model/model_types.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using data::NativeVec4;
using support::f;

NativeVec4 frame_at(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(1)}; }
NativeVec4 frame_scale(float s) { return {f(s), f(s), f(s), f(1)}; }

// One visual of every kind, laid along rows in front of the camera.
std::vector<data::CinematicOutput> homing_frame_visuals() {
    const NativeVec4 upright{f(0), f(0), f(0), f(1)};
    data::WaterPiece water{.position = frame_at(-240, 0, 40), .scale = frame_scale(1), .value = f(1)};
    water.asset = "CMP_x203a";
    data::NativeMat4 bolt = data::native_identity_matrix();
    bolt[3] = frame_at(240, 0, 40);
    data::FallingPiece falling;
    falling.position = frame_at(-240, -120, 40);
    falling.further = frame_scale(1);
    falling.drawn = 1;
    data::FallingPiece puddle = falling;
    puddle.position = frame_at(0, -120, 40);
    return {
        data::WaterPieceOutput{water},
        data::ClipOutput{f(1), {0, 0}, frame_at(-160, 0, 40), upright, frame_scale(1)},
        data::ModelOutput{f(1), frame_at(-80, 0, 40), upright, frame_scale(1), "CMP_x407_1"},
        data::OrbOutput{{256, 256}, frame_at(0, 0, 40), upright, frame_scale(1)},
        data::CentreOutput{frame_at(80, 0, 40)},
        data::PieceOutput{frame_at(160, 0, 40), upright, frame_scale(1), f(1), 1, {}, "ANM_x605"},
        data::ThunderSegment{bolt, f(1), 0},
        data::TriggerOutput{4, frame_at(-240, 120, 40), frame_scale(1), f(1)},
        data::EmitterOutput{136, frame_at(-160, 120, 40), f(1), 1},
        data::ShotOutput{frame_at(-80, 120, 40), upright, 0, f(0.75f), "CMP_x102c"},
        data::WaterSnapshotOutput{data::WaterDropSnapshot{{f(1), f(0)}, 0, frame_at(0, 120, 40), frame_scale(4)}},
        data::GroundFadeOutput{163, f(1), f(1), frame_at(80, 120, 40), upright},
        data::AnimatedOutput{64, f(1), {0, 0}, frame_at(160, 120, 40), upright, frame_scale(1)},
        data::FallingOutput{4, 0, falling, 0, {}},
        data::HomingOutput{frame_at(-120, -120, 40), upright, frame_scale(1), f(1), 0, 2, 1, 0, {}},
        data::WaterSnapshotOutput{data::FallingSnapshot{0, puddle}},
    };
}

class HomingDrawFrame : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = gs::new_headless_gs(gs::GsAssets{}, gs::headless_device_factory(true));
        if (!made) GTEST_SKIP() << "no EGL surfaceless context: " << made.error();
        renderer_ = std::move(*made);
    }

    void TearDown() override {
        if (renderer_ == nullptr) return;
        for (const auto& e : renderer_->device().take_errors()) ADD_FAILURE() << "GL error: " << e;
    }

    std::vector<std::uint8_t> render(const draw::DrawList& list) {
        gs::render_gs_frame(*renderer_, state_, services_, list);
        return gs::capture_frame(*renderer_->render_image().colour, renderer_->device());
    }

    std::shared_ptr<const data::Archive> archive_ =
        support::scanned_archive("client-homing-frame", {{"particle", support::homing_effect_member()}});
    std::unique_ptr<gs::GsRenderer> renderer_;
    gs::AssetServices services_{gs::GsAssets{archive_}};
    gs::GsFrameState state_;
};

TEST_F(HomingDrawFrame, EveryKindFlashesAndTintDrawTheSameFrameTwice) {
    auto loaded = load_homing_cinematic_assets(world::archive_scene_source(archive_));
    ASSERT_TRUE(loaded) << loaded.error();
    HomingCinematicFx& fx = *loaded;
    fx.world.outputs = homing_frame_visuals();
    fx.screen_rects = {{.rect = {f(0), f(0), f(512), f(384)}, .channel = 0, .colour = 0x20FFFFFFu},
                       {.rect = {f(32), f(32), f(128), f(64)}, .channel = 1, .colour = 0x400000FFu}};
    fx.screen_quad = HomingScreenQuad{5, 0x3F839581u, 0x30808080u};

    const data::NativeVec4 eye = frame_at(0, -500, 700);
    const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
    const data::CameraMatrices camera = data::build_field_camera(eye, frame_at(0, 60, 0), {}, 0, rig);
    data::CameraRotation rotation{};
    for (std::size_t r = 0; r < 3; ++r) rotation[r] = {camera.rotation[r][0], camera.rotation[r][1], camera.rotation[r][2]};
    const draw::Matrix4 view = spell_frame_matrix(camera.world_to_screen);
    const world::LightRig lights;

    const auto frame = [&] {
        desktop::Layers layers;
        advance_homing_cinematics(fx, {.layers = layers,
                                       .view = view,
                                       .origin = {.no_ring = true},
                                       .lights = lights,
                                       .sprite_camera = rotation,
                                       .sprite_view = camera.world_to_screen});
        draw_screen_flashes(fx, layers);
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        std::size_t models = 0, prims = 0;
        for (const draw::Cmd& cmd : list.cmds) {
            models += std::holds_alternative<draw::Box<draw::ModelDraw>>(cmd) ? 1 : 0;
            prims += std::holds_alternative<draw::Prim>(cmd) ? 1 : 0;
        }
        EXPECT_EQ(models, 13u);  // every visual but the three sprites
        EXPECT_EQ(prims, 6u);    // three sprites, two flashes and the tint
        return render(list);
    };
    const std::vector<std::uint8_t> first = frame();
    const std::vector<std::uint8_t> second = frame();
    ASSERT_EQ(first.size(), 512u * 448 * 4);
    EXPECT_EQ(first, second);
    std::size_t lit = 0;
    for (std::size_t i = 0; i < first.size(); i += 4) lit += (first[i] | first[i + 1] | first[i + 2]) != 0 ? 1 : 0;
    EXPECT_GT(lit, 2000u) << "the models, sprites and flashes cover part of the frame";

    if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    const auto path = support::scratch_dir("client-homing-frame") / "frame.png";
    support::write_file(path.string(), gs::write_png_rgba(512, 448, first));
    const auto checked = support::run_capture("pngcheck -v " + path.string() + " 2>&1");
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find("512 x 448 image, 32-bit RGB+alpha"), std::string::npos) << checked.output;
}

}  // namespace
}  // namespace ostwend::client
