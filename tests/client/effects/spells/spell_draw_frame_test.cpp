// End to end: a frame's spell draw list over a synthetic effect member (waves, falling objects, a burst, both
// ring draws, a viewed clump and ground-spray pieces), drawn by the field's pass and rendered headless.

#include "client/effects/spells/spell_draw_pass.hpp"

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "data/archive/archive.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/view/field_camera.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "gs/asset_services.hpp"
#include "gs/frame_capture.hpp"
#include "gs/gs_frame.hpp"
#include "gs/gs_renderer.hpp"
#include "gs/png_writer.hpp"
#include "support/archive_fixture.hpp"
#include "support/iso_builder.hpp"
#include "support/native_words.hpp"
#include "support/spell_scene.hpp"
#include "support/test_paths.hpp"
#include "world/model/model_types.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

data::NativeVec4 spell_frame_at(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(1)}; }

class SpellDrawFrame : public ::testing::Test {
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
        support::scanned_archive("client-spell-frame", {{"spells", support::spell_effect_member()}});
    std::unique_ptr<gs::GsRenderer> renderer_;
    gs::AssetServices services_{gs::GsAssets{archive_}};
    gs::GsFrameState state_;
};

TEST_F(SpellDrawFrame, SpellKindsDrawTheSameFrameTwice) {
    auto loaded = data::load_scene_resource(*archive_, "spells");
    ASSERT_TRUE(loaded) << loaded.error().text();
    const auto scene = std::make_shared<const data::SceneResource>(std::move(*loaded));

    FieldEffectState field;
    SpellDrawAssets& assets = field.spell_draws.assets;
    auto wave = load_physical_wave_assets(scene);
    auto falling = load_falling_assets(scene);
    auto burst = load_burst_assets(scene);
    auto ring = load_special_ring_assets(scene);
    ASSERT_TRUE(wave) << wave.error();
    ASSERT_TRUE(falling) << falling.error();
    ASSERT_TRUE(burst) << burst.error();
    ASSERT_TRUE(ring) << ring.error();
    assets.wave = std::move(*wave);
    assets.falling = std::move(*falling);
    assets.burst = std::move(*burst);
    assets.ring = std::move(*ring);
    assets.viewed_scene = scene;
    assets.spray_scene = scene;
    auto spray_sprite = load_eff_resource(scene->index, "EFF_x402");
    ASSERT_TRUE(spray_sprite) << spray_sprite.error();
    assets.spray_sprites = {{3, std::make_shared<const EffSprite>(std::move(*spray_sprite))}};
    assets.spray_models = {{5, {support::SPELL_MEMBER_SQUARE}}};

    const data::NativeVec4 ones{f(1), f(1), f(1), f(0)};
    field.spell_draws.entries = {
        {SPELL_DRAW_WAVE, PhysicalWaveDraw{.position = spell_frame_at(-220, 0), .scale = ones, .alpha = f(1), .clump = 79}},
        {SPELL_DRAW_FALLING, FallingDraw{.position = spell_frame_at(-110, 0), .clump = 4, .scale = f(1), .alpha = f(1)}},
        {SPELL_DRAW_BURST, BurstDraw{.position = {f(0), f(0), f(0)}, .yaw = f(0.5f), .alpha = f(0.6f)}},
        {SPELL_DRAW_RING_MODEL, RingModelDraw{.position = spell_frame_at(110, 0), .scale = ones, .alpha = f(1)}},
        {SPELL_DRAW_VIEWED_CLUMP, ViewedClumpDraw{.position = {f(220), f(0), f(0)}, .in_view = true}},
        {SPELL_DRAW_SPECIAL_RING, SpecialRingDraw{.position = spell_frame_at(-160, 160, 40), .size = f(2), .alpha = f(1), .piece = 166}},
        {SPELL_DRAW_SPRAY_PIECE, GroundSprayPieceDraw{.piece = 3, .position = {f(0), f(160), f(40)}, .scale = f(2),
                                                      .alpha = f(1), .sprite_frame = 1}},
        {SPELL_DRAW_SPRAY_PIECE, GroundSprayPieceDraw{.piece = 5, .position = {f(160), f(160), f(0)}, .alpha = f(1)}},
    };

    // Behind and above the middle of the row, looking down at it.
    const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
    const data::CameraMatrices camera = data::build_field_camera(spell_frame_at(0, -500, 700), spell_frame_at(0, 60, 0), {}, 0, rig);
    data::CameraRotation rotation{};
    for (std::size_t r = 0; r < 3; ++r) rotation[r] = {camera.rotation[r][0], camera.rotation[r][1], camera.rotation[r][2]};
    const world::LightRig lights;
    const CastEffectState casts;
    const std::unique_ptr<SpellFamilyDrawers> families = spell_family_drawers(casts, field);

    const auto frame = [&] {
        desktop::Layers layers;
        const SpellPassView view{.layers = layers,
                                 .camera = rotation,
                                 .screen = camera.world_to_screen,
                                 .eye = {f(0), f(-500), f(700)},
                                 .space = {.kind = data::COORDINATE_PLAIN},
                                 .lights = lights};
        step_spell_effects(field, *families, view);
        EXPECT_EQ(layers.extrusion, 450.0f);  // the viewed clump's shadow float stays for the frame
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        std::size_t models = 0, prims = 0;
        for (const draw::Cmd& cmd : list.cmds) {
            models += std::holds_alternative<draw::Box<draw::ModelDraw>>(cmd) ? 1 : 0;
            prims += std::holds_alternative<draw::Prim>(cmd) ? 1 : 0;
        }
        EXPECT_EQ(models, 6u);  // wave, falling, burst, ring model, viewed clump, spray models
        EXPECT_EQ(prims, 2u);   // the ring's and the spray's sprites
        return render(list);
    };
    const std::vector<std::uint8_t> first = frame();
    const std::vector<std::uint8_t> second = frame();
    ASSERT_EQ(first.size(), 512u * 448 * 4);
    EXPECT_EQ(first, second);
    std::size_t lit = 0;
    for (std::size_t i = 0; i < first.size(); i += 4) lit += (first[i] | first[i + 1] | first[i + 2]) != 0 ? 1 : 0;
    EXPECT_GT(lit, 2000u) << "the pieces cover part of the frame";

    if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    const auto path = support::scratch_dir("client-spell-frame") / "frame.png";
    support::write_file(path.string(), gs::write_png_rgba(512, 448, first));
    const auto checked = support::run_capture("pngcheck -v " + path.string() + " 2>&1");
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find("512 x 448 image, 32-bit RGB+alpha"), std::string::npos) << checked.output;
}

}  // namespace
}  // namespace ostwend::client
