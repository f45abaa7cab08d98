// End to end: the field effect state loaded from the synthetic effect members, then a block phase, a delayed
// clump and a ground spray piece stepped, drawn by the field's spell pass and rendered headless.

#include "client/effects/combat/field_effect_loading.hpp"

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/spells/spell_draw_pass.hpp"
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
#include "support/effect_scene.hpp"
#include "support/native_words.hpp"
#include "support/test_paths.hpp"
#include "world/model/model_types.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

data::NativeVec4 state_frame_at(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(1)}; }

class EffectStateFrame : public ::testing::Test {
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

    std::shared_ptr<const data::Archive> archive_ = support::scanned_archive("client-effect-state-frame", [] {
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> members;
        for (auto& m : support::effect_state_members()) members.push_back(std::move(m));
        return members;
    }());
    std::unique_ptr<gs::GsRenderer> renderer_;
    gs::AssetServices services_{gs::GsAssets{archive_}};
    gs::GsFrameState state_;
};

TEST_F(EffectStateFrame, BlockPhaseDelayedClumpAndGroundSprayDrawTheSameFrameTwice) {
    auto loaded = load_field_effect_state(world::archive_scene_source(archive_));
    ASSERT_TRUE(loaded) << loaded.error();
    FieldEffectState& state = *loaded;
    const data::NativeVec4 eye = state_frame_at(0, -500, 700);

    // The block phase at the left, stepped five times (its clip of 20 frames runs on).
    auto block = bind_phase_animation(state.block_phase->scene,
                                      {.position = state_frame_at(-150, 160, 0), .instance = 1, .kind = PHASE_KIND_BLOCK,
                                       .flags = 0x13},
                                      nullptr, 0);
    ASSERT_TRUE(block) << block.error();
    const PhaseFrame phase_frame{.ring_nearest_position = [](const data::NativeVec4& p) { return p; },
                                 .stored_position = [&] { return eye; },
                                 .arc_test = [](const data::NativeVec4&) { return true; }};
    std::vector<FieldSoundCue> cues;
    PhaseDraw phase;
    for (int i = 0; i < 5; ++i) phase = step_phase_animation(*block, phase_frame, cues);
    ASSERT_TRUE(phase.drawn);
    state.spell_draws.entries.push_back({SPELL_DRAW_BLOCK_PHASE, phase});

    // A delayed clump in the middle at age 20, and a ground spray piece at the right at age 15.
    start_delayed_ground_clump(state, 2, 0, state_frame_at(0, 160, 0), data::NATIVE_ZERO, f(40));
    DelayedClump& clump = std::get<DelayedClumpSlot>(state.slots[0]).clump;
    std::optional<DelayedClumpDraw> delayed;
    for (int i = 0; i < 21; ++i) delayed = advance_delayed_clump(*state.delayed, clump);
    ASSERT_TRUE(delayed);
    state.spell_draws.entries.push_back({SPELL_DRAW_DELAYED_CLUMP, *delayed});
    GroundSpraySlot spray{.position = state_frame_at(150, 160, 0), .second = state_frame_at(0, 0, 0),
                          .origin = state_frame_at(150, 160, 0), .piece = 1, .value = 16, .tier = 2};
    std::optional<GroundClumpDraw> ground;
    for (int i = 0; i < 16; ++i) ground = step_ground_clump(spray);
    ASSERT_TRUE(ground);
    state.spell_draws.entries.push_back({SPELL_DRAW_GROUND_CLUMP, *ground});

    const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
    const data::CameraMatrices camera = data::build_field_camera(eye, state_frame_at(0, 60, 0), {}, 0, rig);
    data::CameraRotation rotation{};
    for (std::size_t r = 0; r < 3; ++r) rotation[r] = {camera.rotation[r][0], camera.rotation[r][1], camera.rotation[r][2]};
    const world::LightRig lights;
    const CastEffectState casts;
    const std::unique_ptr<SpellFamilyDrawers> families = spell_family_drawers(casts, state);

    const auto frame = [&] {
        desktop::Layers layers;
        const SpellPassView view{.layers = layers,
                                 .camera = rotation,
                                 .screen = camera.world_to_screen,
                                 .eye = {eye[0], eye[1], eye[2]},
                                 .space = {.kind = data::COORDINATE_PLAIN},
                                 .lights = lights};
        step_spell_effects(state, *families, view);
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        std::size_t models = 0;
        for (const draw::Cmd& cmd : list.cmds) models += std::holds_alternative<draw::Box<draw::ModelDraw>>(cmd) ? 1 : 0;
        EXPECT_EQ(models, 3u + 2u + 1u);  // the block clip's three objects, the clump's two, the spray's one
        return render(list);
    };
    const std::vector<std::uint8_t> first = frame();
    const std::vector<std::uint8_t> second = frame();
    ASSERT_EQ(first.size(), 512u * 448 * 4);
    EXPECT_EQ(first, second);
    std::size_t lit = 0;
    for (std::size_t i = 0; i < first.size(); i += 4) lit += (first[i] | first[i + 1] | first[i + 2]) != 0 ? 1 : 0;
    EXPECT_GT(lit, 1000u) << "the three effects cover part of the frame";

    if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    const auto path = support::scratch_dir("client-effect-state-frame") / "frame.png";
    support::write_file(path.string(), gs::write_png_rgba(512, 448, first));
    const auto checked = support::run_capture("pngcheck -v " + path.string() + " 2>&1");
    EXPECT_EQ(checked.status, 0) << checked.output;
}

}  // namespace
}  // namespace ostwend::client
