// End to end: a frame's casts of every kind, a cast flash and both marks, loaded from a synthetic "particle"
// member, drawn by the field's spell pass and rendered headless.

#include "client/effects/particles/cast_fx.hpp"

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/spells/spell_draw_pass.hpp"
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
#include "support/cast_fx_fixture.hpp"
#include "support/iso_builder.hpp"
#include "support/native_words.hpp"
#include "support/test_paths.hpp"
#include "world/model/model_types.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

data::NativeVec4 cast_frame_at(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(1)}; }

class CastDrawFrame : public ::testing::Test {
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

    std::shared_ptr<const data::Archive> archive_ = support::scanned_archive(
        "client-cast-frame", {{"particle", support::cast_effect_member(support::cast_full_member())}});
    std::unique_ptr<gs::GsRenderer> renderer_;
    gs::AssetServices services_{gs::GsAssets{archive_}};
    gs::GsFrameState state_;
};

TEST_F(CastDrawFrame, CastsFlashAndMarksDrawTheSameFrameTwice) {
    auto loaded = load_cast_assets(world::archive_scene_source(archive_));
    ASSERT_TRUE(loaded) << loaded.error();
    CastEffectState& casts = loaded->casts;

    // Four casters along x, each casting one kind at age 10; kind 0 in the wind element, the others in fire.
    data::ActorMap anchors;
    FieldEffectState field;
    const data::ViewFrame view_frame{.space = {}, .eye = cast_frame_at(0, -500, 700), .look_at = cast_frame_at(0, 60, 0)};
    for (std::uint64_t kind = 0; kind < 4; ++kind) {
        anchors[data::ActorKey::narrow(static_cast<std::uint32_t>(kind))] = {
            .position = {-180.0f + 120.0f * static_cast<float>(kind), 0.0f, 0.0f}, .height = 100.0f};
        HitPartSlot slot{.target = data::ActorKey::narrow(static_cast<std::uint32_t>(kind)),
                         .part = kind,
                         .hit_flags = kind == 0 ? 0x10u : 0x04u,
                         .value = f(20).bits,
                         .counter = 10};
        const auto index = step_cast_effect(casts, anchors, view_frame, slot);
        ASSERT_TRUE(index);
        field.spell_draws.entries.push_back({SPELL_DRAW_CAST, CastDraw{.variant = CAST_FAMILY_MODEL, .index = *index}});
    }
    casts.records.cast_flash.push_back(
        {.value = 0x40, .point = {f(-120), f(160), f(40)}, .scale = f(2), .alpha = f(1), .tag = 0, .in_view = true});
    casts.records.weakness.push_back(
        {.point = cast_frame_at(0, 160, 40), .scale = f(2), .alpha = f(1), .sprite_id = 240, .in_view = true});
    casts.records.level_up.push_back({.point = cast_frame_at(120, 160, 40), .alpha = f(1), .in_view = true});
    field.spell_draws.entries.push_back({SPELL_DRAW_CAST, CastDraw{.variant = CAST_FAMILY_FLASH, .index = 0}});
    field.spell_draws.entries.push_back({SPELL_DRAW_CAST, CastDraw{.variant = CAST_FAMILY_WEAKNESS, .index = 0}});
    field.spell_draws.entries.push_back({SPELL_DRAW_CAST, CastDraw{.variant = CAST_FAMILY_LEVEL_UP, .index = 0}});

    const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
    const data::CameraMatrices camera =
        data::build_field_camera(view_frame.eye, view_frame.look_at, {}, 0, rig);
    data::CameraRotation rotation{};
    for (std::size_t r = 0; r < 3; ++r) rotation[r] = {camera.rotation[r][0], camera.rotation[r][1], camera.rotation[r][2]};
    const world::LightRig lights;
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
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        std::size_t models = 0, prims = 0;
        for (const draw::Cmd& cmd : list.cmds) {
            models += std::holds_alternative<draw::Box<draw::ModelDraw>>(cmd) ? 1 : 0;
            prims += std::holds_alternative<draw::Prim>(cmd) ? 1 : 0;
        }
        EXPECT_EQ(models, 4u);  // one cast model of each kind
        EXPECT_EQ(prims, 3u);   // the flash and the two marks
        return render(list);
    };
    const std::vector<std::uint8_t> first = frame();
    const std::vector<std::uint8_t> second = frame();
    ASSERT_EQ(first.size(), 512u * 448 * 4);
    EXPECT_EQ(first, second);
    std::size_t lit = 0;
    for (std::size_t i = 0; i < first.size(); i += 4) lit += (first[i] | first[i + 1] | first[i + 2]) != 0 ? 1 : 0;
    EXPECT_GT(lit, 2000u) << "the casts and sprites cover part of the frame";

    if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    const auto path = support::scratch_dir("client-cast-frame") / "frame.png";
    support::write_file(path.string(), gs::write_png_rgba(512, 448, first));
    const auto checked = support::run_capture("pngcheck -v " + path.string() + " 2>&1");
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find("512 x 448 image, 32-bit RGB+alpha"), std::string::npos) << checked.output;
}

}  // namespace
}  // namespace ostwend::client
