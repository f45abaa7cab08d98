// End to end: a cinematic world holding a visual of every kind, two screen flashes and the tint, loaded from a
// synthetic "particle" member, drawn by the homing pass and the flash pass and rendered headless.

#include "client/effects/cinematic/homing_draw.hpp"

#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/archive/archive.hpp"
#include "data/view/field_camera.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/archive_fixture.hpp"
#include "support/headless_frame.hpp"
#include "support/effect_scene.hpp"
#include "support/layer_draws.hpp"
#include "support/native_words.hpp"
#include "world/model/model_types.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using data::NativeVec4;
using support::f;

// The fourth word is a one, so the result can serve as the translation row of a matrix as well as
// a position; the thunder segment below relies on that.
NativeVec4 frame_at(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(1)}; }
NativeVec4 frame_scale(float s) { return {f(s), f(s), f(s), f(1)}; }

// One visual of every kind, laid along rows in front of the camera.
std::vector<data::CinematicOutput> homing_frame_visuals() {
    const NativeVec4 upright{f(0), f(0), f(0), f(1)};
    data::WaterPiece water{.position = frame_at(-240, 0, 40), .scale = frame_scale(1), .value = f(1)};
    water.asset = "CMP_x203a";
    // A thunder segment takes a whole matrix where the others take a position, so the identity
    // supplies the axes and row 3 is replaced by the place.
    data::NativeMat4 bolt = data::native_identity_matrix();
    bolt[3] = frame_at(240, 0, 40);
    data::FallingPiece falling;
    falling.position = frame_at(-240, -120, 40);
    falling.further = frame_scale(1);
    falling.drawn = 1;
    // Copied after the scale and the drawn flag are set, so only the position differs; a copy
    // taken earlier would lack both.
    data::FallingPiece puddle = falling;
    puddle.position = frame_at(0, -120, 40);
    // Sixteen outputs on three rows, all at z 40: seven at y 0, from x -240 to 240 in steps of 80,
    // six at y 120 and three at y -120. The counts in the frame test depend on this list, so an
    // entry added or dropped here changes one of them.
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

class HomingDrawFrame : public support::HeadlessFrameTest {
protected:
    HomingDrawFrame()
        : HeadlessFrameTest(
              support::scanned_archive("client-homing-frame", {{"particle", support::homing_effect_member()}})) {}
};

TEST_F(HomingDrawFrame, EveryKindFlashesAndTintDrawTheSameFrameTwice) {
    auto loaded = load_homing_cinematic_assets(world::archive_scene_source(archive_));
    ASSERT_TRUE(loaded) << loaded.error();
    HomingCinematicFx& fx = *loaded;
    // The outputs are written straight into the world and no object is inserted in its pool, so
    // the visuals to draw are exactly the ones listed above.
    fx.world.outputs = homing_frame_visuals();
    fx.screen_rects = {{.rect = {f(0), f(0), f(512), f(384)}, .channel = 0, .colour = 0x20FFFFFFu},
                       {.rect = {f(32), f(32), f(128), f(64)}, .channel = 1, .colour = 0x400000FFu}};
    fx.screen_quad = HomingScreenQuad{5, 0x3F839581u, 0x30808080u};

    const data::NativeVec4 eye = frame_at(0, -500, 700);
    const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
    // The rotation, the view and the sprite view are all derived from this one camera; taken from
    // different cameras, sprites and models would no longer line up.
    const data::CameraMatrices camera = data::build_field_camera(eye, frame_at(0, 60, 0), {}, 0, rig);
    const data::CameraRotation rotation = support::camera_rotation_of(camera);
    const draw::Matrix4 view = spell_frame_matrix(camera.world_to_screen);
    const world::LightRig lights;

    const auto frame = [&] {
        // The layers are local because finish_layers consumes them. Each run starts empty, and the
        // counts below would not hold if draws of an earlier run stayed in.
        desktop::Layers layers;
        advance_homing_cinematics(fx, {.layers = layers,
                                       .view = view,
                                       .origin = {.no_ring = true},
                                       .lights = lights,
                                       .sprite_camera = rotation,
                                       .sprite_view = camera.world_to_screen});
        // The flashes and the tint join the visuals in the same layers, so this call has to come
        // before finish_layers.
        draw_screen_flashes(fx, layers);
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        const auto [models, prims] = support::list_counts(list);
        // Sixteen outputs less three sprites give 13 models; three sprites, two rects and one quad
        // give 6 primitives. EXPECT is used because a fatal ASSERT cannot stand in a lambda that
        // returns a value.
        EXPECT_EQ(models, 13u);  // every visual but the three sprites
        EXPECT_EQ(prims, 6u);    // three sprites, two flashes and the tint
        return render(list);
    };
    expect_steady_frame(frame, 2000u, "the models, sprites and flashes cover part of the frame", "client-homing-frame");
}

}  // namespace
}  // namespace ostwend::client
