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
#include "support/archive_fixture.hpp"
#include "support/headless_frame.hpp"
#include "support/layer_draws.hpp"
#include "support/native_words.hpp"
#include "support/spell_scene.hpp"
#include "world/model/model_types.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

// The fourth component is 1, as for a point; the scale vectors in this test carry 0 there.
data::NativeVec4 spell_frame_at(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(1)}; }

class SpellDrawFrame : public support::HeadlessFrameTest {
protected:
    // The synthetic member is put into a scanned archive under the name "spells", so the test body
    // loads it through the same call as any archived scene.
    SpellDrawFrame()
        : HeadlessFrameTest(
              support::scanned_archive("client-spell-frame", {{"spells", support::spell_effect_member()}})) {}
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
    // The moves below dereference all four results, which is valid for successful loads alone, so
    // the test stops here with the loader's own message if one failed.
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
    // Piece 3 gets a sprite and piece 5 a model list. The two spray entries below use these
    // numbers, so one ends up among the primitives and the other among the models.
    assets.spray_sprites = {{3, std::make_shared<const EffSprite>(std::move(*spray_sprite))}};
    assets.spray_models = {{5, {support::SPELL_MEMBER_SQUARE}}};

    const data::NativeVec4 ones{f(1), f(1), f(1), f(0)};
    // The pieces stand apart so that they do not hide one another: five in a row at y 0, spaced
    // 110 units from -220 to 220, and three behind them at y 160. The farthest is about 975 units
    // from the eye at (0, -500, 700). That is far below 3000, so distance fades nothing and the
    // record alphas hold.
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
    const data::CameraRotation rotation = support::camera_rotation_of(camera);
    const world::LightRig lights;
    const CastEffectState casts;
    // Declared after casts and field, from which it is built, so it is destroyed before them.
    const std::unique_ptr<SpellFamilyDrawers> families = spell_family_drawers(casts, field);

    // The field is captured by reference and shared by repeated calls, while the layers and the
    // view are new in each. Equal frames therefore require that drawing leaves the entries and
    // assets as they were.
    const auto frame = [&] {
        desktop::Layers layers;
        const SpellPassView view{.layers = layers,
                                 .camera = rotation,
                                 .screen = camera.world_to_screen,
                                 .eye = {f(0), f(-500), f(700)},
                                 .space = {.kind = data::COORDINATE_PLAIN},
                                 .lights = lights};
        // The view is passed the layers of this call, so the pass has to run before finish_layers
        // consumes them. The extrusion value is also read before that move.
        step_spell_effects(field, *families, view);
        EXPECT_EQ(layers.extrusion, 450.0f);  // the viewed clump's shadow float stays for the frame
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        const auto [models, prims] = support::list_counts(list);
        // The eight entries split into six models and two primitives; an entry that is dropped or
        // drawn twice changes one of these counts.
        EXPECT_EQ(models, 6u);  // wave, falling, burst, ring model, viewed clump, spray models
        EXPECT_EQ(prims, 2u);   // the ring's and the spray's sprites
        return render(list);
    };
    expect_steady_frame(frame, 2000u, "the pieces cover part of the frame", "client-spell-frame");
}

}  // namespace
}  // namespace ostwend::client
