/*
 * Builds a gate ring from a gate scene held in memory and a town scene, then drives it with events
 * and single steps and checks its state, clip cursors, sound cues and model draws. The helpers at
 * the top supply the inputs: the town scene is loaded once and shared, while each ring is built
 * afresh so that a test may change it. Control follows the ring's own life: build, send an event,
 * step, then present. Presenting reads the cursors and the state that stepping leaves behind, so
 * the draw tests can set the state by hand.
 */
#include "world/town/lathrim_gate.hpp"

#include <gtest/gtest.h>

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "support/error_text.hpp"
#include "support/layer_draws.hpp"
#include "support/native_words.hpp"
#include "support/town_scene.hpp"
#include "world/model/model_fixture.hpp"

namespace ostwend::world {
namespace {

using support::f;

// The function-local static is loaded on the first call and then shared by the tests, so callers
// must treat the scene as read-only.
const data::SceneResource& gate_town_scene() {
    static const data::SceneResource scene = fixture::load_model_scene(support::town_scene(), "town07");
    return scene;
}

fixture::CountingSceneSource gate_source(const support::GateSceneSpec& spec = {}) {
    fixture::CountingSceneSource source;
    source.members.emplace("chgate", support::gate_scene(spec));
    return source;
}

// A failed build is recorded as a non-fatal failure and a default ring is returned, because
// gtest's fatal asserts cannot be used in a function that returns a value.
GateRing gate_ring_built(const support::GateSceneSpec& spec = {}) {
    auto ring = build_gate_ring(gate_source(spec).source(), gate_town_scene());
    EXPECT_TRUE(ring.has_value()) << support::error_text(ring);
    return ring ? std::move(*ring) : GateRing{};
}

TEST(GateRing, StandsAtTheGateDummyTurnedHalfAround) {
    const GateRing ring = gate_ring_built();
    EXPECT_EQ(ring.position, (data::NativeVec4{f(300), f(-400), f(10), f(1)}));
    // Row 3 of the transform carries the translation, so it must equal the position, including the
    // w of 1.
    EXPECT_EQ(ring.transform[3], ring.position);
    // Half a turn takes the x axis from 1 to -1. Only a bound is checked, so rounding in the
    // rotation does not fail the test.
    EXPECT_LT(data::host_single(ring.transform[0][0]), -0.999f);  // the x axis points back
    EXPECT_EQ(ring.state, GATE_IDLE);
    // Both cursors have a clip from the start: the state cursor already points at its clip while
    // the ring is idle.
    EXPECT_EQ(ring.base_cursor.clip, ring.scene->clip_by_name.at("ANM_xmgtcir1"));
    EXPECT_EQ(ring.state_cursor.clip, ring.scene->clip_by_name.at("ANM_xmgtcir2"));
    EXPECT_EQ(gate_ring_position(ring), ring.position);
}

// The first row takes the dummy out of the town, the second empties the member source, and the
// others leave one named piece out of the gate scene. Each error text must name the piece that was
// taken away.
TEST(GateRing, RefusesMissingPieces) {
    const struct {
        const char* missing;
        bool gate_dummy;
        bool gate_member;
        const char* text;
    } cases[] = {
        {"", false, true, "not found: DMY_gate"},
        {"", true, false, "not found: chgate"},
        {"CMP_xmgtwav0", true, true, "not found: CMP_xmgtwav0"},
        {"CMP_xmgtcir0", true, true, "not found: CMP_xmgtcir0"},
        {"ANM_xmgtcir1", true, true, "not found: ANM_xmgtcir1"},
        {"ANM_xmgtcir2", true, true, "not found: ANM_xmgtcir2"},
        {"ANM_xmgtcir3", true, true, "not found: ANM_xmgtcir3"},
        {"ANM_xmgtcir4", true, true, "not found: ANM_xmgtcir4"},
    };
    const data::SceneResource no_gate = fixture::load_model_scene(support::town_scene({.gate_dummy = false}), "town07");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fixture::CountingSceneSource source = gate_source({.missing = c.missing});
        if (!c.gate_member) source.members.clear();
        const auto ring = build_gate_ring(source.source(), c.gate_dummy ? gate_town_scene() : no_gate);
        // Fatal because error() may be read only when there is no value. It also ends the test, so
        // the rows after a failing one do not run.
        ASSERT_FALSE(ring.has_value());
        EXPECT_EQ(ring.error().text(), c.text);
    }
}

// One row of a script. Rows run in order on the same ring, so the state a row starts from is the
// one the row before it left.
struct GateScriptRow {
    const char* name;
    std::optional<std::int16_t> event;  // sent before the steps
    std::uint32_t steps;
    std::uint32_t state;                // after the steps
    std::vector<std::int32_t> sounds;   // queued by the steps
};

void run_gate_script(GateRing& ring, const std::vector<GateScriptRow>& rows) {
    for (const GateScriptRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The event is sent once, ahead of the steps. A row with 0 steps therefore shows what the
        // event does alone: open on idle only moves the ring to GATE_OPEN_REQUESTED.
        if (row.event) gate_ring_event(ring, *row.event);
        std::vector<TownSoundCue> cues;
        for (std::uint32_t i = 0; i < row.steps; ++i) step_gate_ring(ring, cues);
        EXPECT_EQ(ring.state, row.state);
        std::vector<std::int32_t> sounds;
        for (const TownSoundCue& cue : cues) {
            EXPECT_EQ(cue.kind, TOWN_CUE_SOUND);
            EXPECT_EQ(cue.position, ring.position);
            sounds.push_back(cue.sound);
        }
        // The whole list is compared, so a sound that is missing, repeated or out of order fails
        // the row.
        EXPECT_EQ(sounds, row.sounds);
    }
}

TEST(GateRing, OpensLoopsAndClosesWithItsSounds) {
    // With 40 open frames the sound is queued on the 32nd step after the event: 1 step starts the
    // clip, 30 pass silently and the next one sounds. The 60 steps after that carry the ring past
    // the end of the clip into the loop.
    GateRing ring = gate_ring_built({.open_frames = 40, .close_frames = 3});
    run_gate_script(ring, {
                              {"idle steps only the base clip", std::nullopt, 3, GATE_IDLE, {}},
                              {"ignored event", 7, 1, GATE_IDLE, {}},
                              {"open on idle", GATE_EVENT_OPEN, 0, GATE_OPEN_REQUESTED, {}},
                              {"the open clip starts", std::nullopt, 1, GATE_OPENING, {}},
                              {"thirty steps opening", std::nullopt, 30, GATE_OPENING, {}},
                              {"the thirty-first sounds", std::nullopt, 1, GATE_OPENING, {GATE_SOUND_OPEN}},
                              {"the open clip ends in the loop", std::nullopt, 60, GATE_LOOPING, {}},
                              {"close", GATE_EVENT_CLOSE, 1, GATE_CLOSING, {GATE_SOUND_CLOSE}},
                              {"back to idle", std::nullopt, 10, GATE_IDLE, {}},
                              {"close on idle plays the close clip", GATE_EVENT_CLOSE, 1, GATE_CLOSING,
                               {GATE_SOUND_CLOSE}},
                              {"open while closing loops at once", GATE_EVENT_OPEN, 1, GATE_LOOPING, {}},
                          });
    EXPECT_EQ(ring.state_cursor.clip, ring.scene->clip_by_name.at("ANM_xmgtcir3"));
    // The rows add up to 109 steps, yet the frame must still lie below 1024.
    EXPECT_LT(ring.base_cursor.frame, 4u * 256u);  // the looping base clip wraps

    // A clip of 10 frames is over before the step on which the longer one sounded, so 40 steps
    // reach the loop with no cue at all.
    GateRing quick = gate_ring_built({.open_frames = 10});
    run_gate_script(quick, {{"a short open clip never sounds", GATE_EVENT_OPEN, 40, GATE_LOOPING, {}}});
}

TEST(GateRing, AnAbsentRingIgnoresEvents) {
    GateRing ring = gate_ring_built();
    // The flag is set on a ring that was built in full, so it alone accounts for the ignored
    // events and the absent position.
    ring.finished = GATE_RING_ABSENT;
    gate_ring_event(ring, GATE_EVENT_OPEN);
    gate_ring_event(ring, GATE_EVENT_CLOSE);
    EXPECT_EQ(ring.state, GATE_IDLE);
    EXPECT_FALSE(gate_ring_position(ring).has_value());
}

TEST(GateRing, DrawsItsClumpLitAtTheCursor) {
    const GateRing ring = gate_ring_built();
    LightRig rig{.lights = {{.position = {300, -400, 100}, .colour = {1, 1, 1}, .intensity = 1, .kind = 4}},
                 .gs_fog = std::nullopt,
                 .ambient = {0.5f, 0.5f, 0.5f}};
    desktop::Layers layers;
    present_gate_ring(ring, layers, 10, IDENTITY_MATRIX, rig, ring.base_cursor);
    const auto draws = support::finished_model_draws(layers);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].clump_id, 8u);  // MDL_ring, drawn directly
    ASSERT_TRUE(draws[0].lights.has_value());
    EXPECT_EQ(draws[0].lights->ambient, rig.ambient);
    // The view is the identity matrix, so the translation in the model view is the ring's own
    // place in the world.
    EXPECT_NEAR(draws[0].model_view[12], 300.0f, 1e-3f);
    EXPECT_NEAR(draws[0].model_view[13], -400.0f, 1e-3f);
    // The rig carries no gs_fog, and the draw must then have its fog switched off.
    EXPECT_FALSE(draws[0].fog.present);
}

TEST(GateRing, DrawsTheStatePoseOnlyWhileTheGateMoves) {
    const std::pair<std::uint32_t, std::size_t> cases[] = {{GATE_IDLE, 1}, {GATE_OPENING, 2}, {GATE_LOOPING, 2}, {GATE_CLOSING, 2}};
    for (const auto& [state, models] : cases) {
        GateRing ring = gate_ring_built();
        // The state is set without any step, so the state cursor still holds the clip from the
        // build. Only the number of models is checked: one for the base pose, and a second for the
        // state pose in the three states other than idle.
        ring.state = state;
        desktop::Layers layers;
        present_gate_ring_states(ring, layers, 10, IDENTITY_MATRIX, LightRig{});
        EXPECT_EQ(support::finished_model_draws(layers).size(), models) << "state " << state;
    }
}

}  // namespace
}  // namespace ostwend::world
