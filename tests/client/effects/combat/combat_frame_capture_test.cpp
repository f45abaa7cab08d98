// End to end: a spell's shared cinematic events over several server frames through the combat effect frame and
// its cinematic queue driver, over the homing state loaded from a synthetic "particle" member, then the homing
// visuals, the particles, the screen flashes and the tint drawn and rendered headless.

#include "client/effects/combat/combat_effect_frame.hpp"

#include "client/effects/cinematic/cinematic_queue.hpp"
#include "client/effects/cinematic/homing_draw.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/particles/particle_draw.hpp"
#include "client/effects/slot_pass/slot_families.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/archive/archive.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/view/field_camera.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/archive_fixture.hpp"
#include "support/effect_scene.hpp"
#include "support/headless_frame.hpp"
#include "support/layer_draws.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"
#include "world/effect/ground_queries.hpp"
#include "world/model/model_types.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using data::NativeVec4;
using support::f;
namespace ce = data::cinematic_event;

NativeVec4 capture_at(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(1)}; }

class CombatFrameCapture : public support::HeadlessFrameTest {
protected:
    CombatFrameCapture()
        : HeadlessFrameTest(
              support::scanned_archive("client-combat-frame", {{"particle", support::homing_effect_member()}})) {}

    // What the run showed: the last frame's models and primitives, and whether a tint or flash ran.
    struct Drawn {
        std::size_t models = 0;
        std::size_t prims = 0;
        bool tint = false;
        bool flash = false;
    };

    // The server frames of an earth point spell, a four-ring wood burst and a thunder wave; the picture of the
    // last frame.
    std::vector<std::uint8_t> spell_run(std::size_t frames, Drawn& drawn) {
        auto loaded = load_homing_cinematic_assets(world::archive_scene_source(archive_));
        EXPECT_TRUE(loaded) << loaded.error();
        if (!loaded) return {};
        HomingCinematicFx& homing = *loaded;
        FieldEffectState effects;
        FieldParticleState particles{support::every_sprite_particle_fx(), {}};
        const NativeVec4 eye = capture_at(0, -900, 700);
        const data::ViewFrame view{{data::COORDINATE_PLAIN, {}}, eye, capture_at(0, 60, 0)};
        data::ActorMap actors;
        actors[data::ActorKey::narrow(1)] = {{0.0f, -200.0f, 0.0f}, 160.0f};
        data::LcgStream random{99};
        FieldSlotFamilies families;
        FieldHitSpawnServices hits;
        CombatEffectServices services{families, hits};
        CombatEffectScratch scratch;
        const world::GroundScene ground{};
        // The tint samples the frame before it, so each run starts from a renderer without one and renders its
        // last two frames.
        state_ = gs::GsFrameState{};
        std::vector<std::uint8_t> picture;
        for (std::size_t k = 0; k < frames; ++k) {
            std::vector<FieldSoundCue> cues;
            std::vector<data::ServerCinematicEvent> events;
            if (k == 0) {
                events.emplace_back(ce::Start{capture_at(-200, 100), 5, 200});
                events.emplace_back(ce::Animation{6, 252, capture_at(200, 100), {}});
            }
            if (k < 3) {
                ce::Part part{.kind = 63, .owner = 7, .effect = 259, .part_index = static_cast<std::uint16_t>(k),
                              .anchor = capture_at(0, 300, 400), .origin = {}, .value = 0,
                              .group_words = {8, 0}, .part_position = capture_at(-150.0f + 150.0f * k, 250, 0)};
                events.emplace_back(std::move(part));
            }
            // No family built yet raises the white flash (the water bursts do), so the run raises one as the
            // world would, a few frames before the picture.
            if (k + 4 == frames) {
                std::vector<data::CombatEffectCommand> handed;
                route_cinematic_command(homing, cues, 5, {data::command::Flash1{}}, handed);
            }
            combat_effect_frame(effects, homing, particles, events, {view, actors, random, cues, ground}, services,
                                scratch);
            drawn.tint = drawn.tint || homing.screen_quad.has_value();
            drawn.flash = drawn.flash || !homing.screen_rects.empty();
            if (k + 2 >= frames) picture = draw_frame(homing, particles, eye, k + 1 == frames ? &drawn : nullptr);
        }
        return picture;
    }

    // The field's draws of the frame: the homing visuals, the particles, the screen flashes and the tint.
    std::vector<std::uint8_t> draw_frame(HomingCinematicFx& homing, FieldParticleState& particles,
                                         const NativeVec4& eye, Drawn* drawn) {
        const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
        const data::CameraMatrices camera = data::build_field_camera(eye, capture_at(0, 60, 0), {}, 0, rig);
        const data::CameraRotation rotation = support::camera_rotation_of(camera);
        const world::LightRig lights;
        desktop::Layers layers;
        advance_homing_cinematics(homing, {.layers = layers,
                                           .view = spell_frame_matrix(camera.world_to_screen),
                                           .origin = {.no_ring = true},
                                           .lights = lights,
                                           .sprite_camera = rotation,
                                           .sprite_view = camera.world_to_screen});
        draw_particle_entries(particles.fx, layers, rotation, camera.world_to_screen, lights, false);
        draw_screen_flashes(homing, layers);
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        if (drawn != nullptr) {
            const support::ListCounts counts = support::list_counts(list);
            drawn->models += counts.models;
            drawn->prims += counts.prims;
        }
        return render(list);
    }
};

TEST_F(CombatFrameCapture, ASpellOverServerFramesDrawsTheSamePictureTwice) {
    for (const std::size_t frames : {std::size_t{12}, std::size_t{120}}) {
        SCOPED_TRACE(frames);
        Drawn drawn;
        const auto run = [&] {
            drawn = {};
            return spell_run(frames, drawn);
        };
        expect_steady_frame(run, 2000u, "the spell's models, particles and flash cover part of the frame",
                            fmt::format("client-combat-frame-{}", frames));
        EXPECT_GT(drawn.models, 0u);
        EXPECT_GT(drawn.prims, 0u);
        EXPECT_TRUE(drawn.flash);
        EXPECT_EQ(drawn.tint, frames > 40);  // the point spell's shake step tints the screen
    }
}

// While the tint shows, its quad samples the frame the renderer drew before, so that picture is checked but not
// compared with a rerun.
TEST_F(CombatFrameCapture, TheTintShowsOverTheSpell) {
    Drawn drawn;
    const std::vector<std::uint8_t> picture = spell_run(45, drawn);
    ASSERT_EQ(picture.size(), 512u * 448 * 4);
    EXPECT_TRUE(drawn.tint);
    EXPECT_GT(drawn.prims, 1u);  // the tint quad besides the flash and the sprites
    EXPECT_GT(support::lit_pixels(picture), 2000u);
    if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    support::expect_checked_png(support::scratch_dir("client-combat-frame-tint") / "frame.png", picture);
}

}  // namespace
}  // namespace ostwend::client
