// End to end: the scenario runner's draw list of an element hit and a landing strike, drawn by the field's
// spell pass and rendered headless.

#include "client/effects/spells/spell_draw_pass.hpp"

#include "data/archive/archive.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/view/field_camera.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/archive_fixture.hpp"
#include "support/headless_frame.hpp"
#include "support/effect_pool_fixture.hpp"
#include "support/spell_scene.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::nf;
using support::npoint;

// Puts one synthetic member named "spells" into the test archive. The test loads the scene by that
// name, so the two strings have to agree.
class SlotPassFrame : public support::HeadlessFrameTest {
protected:
    SlotPassFrame()
        : HeadlessFrameTest(
              support::scanned_archive("client-slot-pass-frame", {{"spells", support::spell_effect_member()}})) {}
};

TEST_F(SlotPassFrame, AnElementHitAndALandingStrikeDrawTheSameFrameTwice) {
    auto loaded = data::load_scene_resource(*archive_, "spells");
    ASSERT_TRUE(loaded) << loaded.error().text();
    // The scene is shared because the spray pieces keep it as an asset after the wave and falling
    // assets have been loaded from it.
    const auto scene = std::make_shared<const data::SceneResource>(std::move(*loaded));

    support::EffectScenario run;
    SpellDrawAssets& assets = run.pass.state->spell_draws.assets;
    auto wave = load_physical_wave_assets(scene);
    auto falling = load_falling_assets(scene);
    // Both results are checked before they are moved from, so a failed load ends the test with its
    // message.
    ASSERT_TRUE(wave) << wave.error();
    ASSERT_TRUE(falling) << falling.error();
    assets.wave = std::move(*wave);
    assets.falling = std::move(*falling);
    assets.spray_scene = scene;
    // All five piece numbers use the same square mesh, which is enough here because the test asks
    // for coverage and not for shapes.
    for (std::uint16_t piece : {9, 10, 11, 118, 126}) assets.spray_models[piece] = {support::SPELL_MEMBER_SQUARE};

    // The strike starts 120 above a floor at 0 and is marked as falling, at an anchor near the
    // camera's target.
    data::AnchoredPiece strike{.kind = 16, .height = nf(120), .floor = nf(0), .falling = true};
    strike.anchor = {nf(520), nf(40)};
    // Both events are queued before the run starts, so the twelve steps that follow carry the hit
    // and the strike side by side.
    run.events.push_back({0, {0, ElementHitEvent{npoint(480, -40, 0), 16}}});
    run.events.push_back({0, {1, StrikeStartEvent{.anchor = BindingKey::narrow(3), .piece = strike}}});
    run.run(12);
    const std::vector<SpellDrawEntry>& entries = run.pass.state->spell_draws.entries;
    std::size_t waves = 0, falls = 0, pieces = 0;
    for (const SpellDrawEntry& e : entries) {
        // Each comparison adds 0 or 1, which sorts the entries into three counts in one walk.
        waves += e.kind == SPELL_DRAW_WAVE;
        falls += e.kind == SPELL_DRAW_FALLING;
        pieces += e.kind == SPELL_DRAW_SPRAY_PIECE;
    }
    EXPECT_GT(waves, 0u);
    EXPECT_GE(falls, 2u);  // the strike, its falling model or the spray growth it left
    EXPECT_GT(pieces, 9u);

    const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
    // The camera looks from (0, 0, 300) towards (500, 0, 0), the area where both events were
    // placed.
    const data::CameraMatrices camera =
        data::build_field_camera(npoint(0, 0, 300), npoint(500, 0, 0), {}, 0, rig);
    const data::CameraRotation rotation = support::camera_rotation_of(camera);
    const world::LightRig lights;
    const CastEffectState casts;
    // The drawers are built once from the finished state and reused for each rendered frame.
    const std::unique_ptr<SpellFamilyDrawers> families = spell_family_drawers(casts, *run.pass.state);
    // Each call starts with empty layers but draws from the same pool state. Two calls can only
    // give the same picture if drawing leaves the queued entries and their assets as they were.
    const auto frame = [&] {
        desktop::Layers layers;
        const SpellPassView view{.layers = layers,
                                 .camera = rotation,
                                 .screen = camera.world_to_screen,
                                 .eye = {nf(0), nf(0), nf(300)},
                                 .space = {.kind = data::COORDINATE_PLAIN},
                                 .lights = lights};
        step_spell_effects(*run.pass.state, *families, view);
        return render(desktop::finish_layers(std::move(layers)));
    };
    // The callable is passed instead of an image, so the helper can render the frame again and
    // compare the results.
    expect_steady_frame(frame, 500u, "the pieces cover part of the frame", "client-slot-pass-frame");
}

}  // namespace
}  // namespace ostwend::client
