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
#include "support/archive_fixture.hpp"
#include "support/effect_scene.hpp"
#include "support/headless_frame.hpp"
#include "support/layer_draws.hpp"
#include "support/native_words.hpp"
#include "world/model/model_types.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

// Sets w to 1, so the result is a point and not a direction; z stays 0 unless given.
data::NativeVec4 state_frame_at(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(1)}; }

// Moves the members into the list of name and byte pairs that scanned_archive takes, so their
// bytes are not copied here.
std::shared_ptr<const data::Archive> effect_state_frame_archive() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> members;
    for (auto& m : support::effect_state_members()) members.push_back(std::move(m));
    return support::scanned_archive("client-effect-state-frame", members);
}

// Hands the archive to the base fixture, so the test loads its scenes through archive_ from the
// same members the fixture was built with.
class EffectStateFrame : public support::HeadlessFrameTest {
protected:
    EffectStateFrame() : HeadlessFrameTest(effect_state_frame_archive()) {}
};

TEST_F(EffectStateFrame, BlockPhaseDelayedClumpAndGroundSprayDrawTheSameFrameTwice) {
    auto loaded = load_field_effect_state(world::archive_scene_source(archive_));
    ASSERT_TRUE(loaded) << loaded.error();
    // A reference into loaded, which must live until the last frame is rendered, since the drawers
    // and the slot reference below point into this state.
    FieldEffectState& state = *loaded;
    const data::NativeVec4 eye = state_frame_at(0, -500, 700);

    // The block phase at the left, stepped five times (its clip of 20 frames runs on).
    auto block = bind_phase_animation(state.block_phase->scene,
                                      {.position = state_frame_at(-150, 160, 0), .instance = 1, .kind = PHASE_KIND_BLOCK,
                                       .flags = 0x13},
                                      nullptr, 0);
    ASSERT_TRUE(block) << block.error();
    // Fixed answers in place of the field: the ring leaves a point where it is, the stored
    // position is the eye, and the arc test passes every point.
    const PhaseFrame phase_frame{.ring_nearest_position = [](const data::NativeVec4& p) { return p; },
                                 .stored_position = [&] { return eye; },
                                 .arc_test = [](const data::NativeVec4&) { return true; }};
    std::vector<FieldSoundCue> cues;
    PhaseDraw phase;
    // Each step overwrites phase, so only the fifth step's draw is kept. The cues are collected
    // because the call needs somewhere to put them; the test does not check them.
    for (int i = 0; i < 5; ++i) phase = step_phase_animation(*block, phase_frame, cues);
    ASSERT_TRUE(phase.drawn);
    // The entry pairs the kind with the draw of that kind, and the two must match. The entries are
    // filled by hand here, which leaves the spell pass only the drawing.
    state.spell_draws.entries.push_back({SPELL_DRAW_BLOCK_PHASE, phase});

    // A delayed clump in the middle at age 20, and a ground spray piece at the right at age 15.
    start_delayed_ground_clump(state, 2, 0, state_frame_at(0, 160, 0), data::NATIVE_ZERO, f(40));
    // The loaded state has a fresh pool and a claim takes the lowest free slot, so the clump is in
    // slot 0. With another content there, std::get would throw.
    DelayedClump& clump = std::get<DelayedClumpSlot>(state.slots[0]).clump;
    std::optional<DelayedClumpDraw> delayed;
    // i runs from 0 to 20, so the 21st call gives the draw at age 20; the earlier draws are
    // overwritten.
    for (int i = 0; i < 21; ++i) delayed = advance_delayed_clump(*state.delayed, clump);
    ASSERT_TRUE(delayed);
    state.spell_draws.entries.push_back({SPELL_DRAW_DELAYED_CLUMP, *delayed});
    // Built by hand and not through the pool, so one piece of the spray is drawn and not the whole
    // set. Position and origin begin equal, as start_ground_spray leaves them.
    GroundSpraySlot spray{.position = state_frame_at(150, 160, 0), .second = state_frame_at(0, 0, 0),
                          .origin = state_frame_at(150, 160, 0), .piece = 1, .value = 16, .tier = 2};
    std::optional<GroundClumpDraw> ground;
    for (int i = 0; i < 16; ++i) ground = step_ground_clump(spray);
    ASSERT_TRUE(ground);
    state.spell_draws.entries.push_back({SPELL_DRAW_GROUND_CLUMP, *ground});

    // No offset and identity rows, so the view follows from the eye and the look-at point alone.
    const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
    const data::CameraMatrices camera = data::build_field_camera(eye, state_frame_at(0, 60, 0), {}, 0, rig);
    const data::CameraRotation rotation = support::camera_rotation_of(camera);
    const world::LightRig lights;
    // No cast is running, so the six models counted below come from the three entries pushed
    // above.
    const CastEffectState casts;
    const std::unique_ptr<SpellFamilyDrawers> families = spell_family_drawers(casts, state);

    // Every call starts from empty layers, because finish_layers consumes them by move, while the
    // effect state is shared between calls. The model count is checked inside, so a call that lost
    // an entry would fail even before its image is compared.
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
        EXPECT_EQ(support::list_counts(list).models, 3u + 2u + 1u);  // the block clip's three objects, the clump's two, the spray's one
        return render(list);
    };
    // Takes the lambda and not a finished image, so the frame can be built and rendered anew from
    // the same state.
    expect_steady_frame(frame, 1000u, "the three effects cover part of the frame", "client-effect-state-frame");
}

}  // namespace
}  // namespace ostwend::client
