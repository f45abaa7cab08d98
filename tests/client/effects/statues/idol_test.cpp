/*
 * Runs statues through load_statue, update_statues and finish_statue and checks what is left in
 * their state, clip cursor, orbit, emitter, particle world and sound cues. A row is built as bytes
 * and parsed, its scene comes from a source that knows a single name, and IdolRig keeps the loaded
 * statue beside the particle effects, id counter and random stream that a step changes.
 * IdolRig::step puts a scripted program in place of the real one: it queues one list of commands,
 * and the update that follows takes that list from the front. Effects carry over between the steps
 * of one rig, so the order of calls in a test matters.
 */
#include "client/effects/statues/idol.hpp"

#include "client/effects/particles/particle_fx.hpp"
#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"

#include "support/animation_builder.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"
#include "support/pond_statue_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

namespace ostwend::client {
namespace {

using support::f;

// A statue scene of the kind's name: "CMP_trall" with the given clips (one of `frames` frames each).
world::SceneSource idol_source(std::string scene_name, std::vector<std::string> clips, std::string model = "CMP_trall") {
    support::BodyScene body{.name = scene_name, .model_name = model};
    // The first clip becomes the body's own clip and the rest become motion clips, so three names
    // give motion_clips = 2. An empty list falls back to a placeholder name, and the size check
    // below keeps size() - 1 from wrapping round to a huge count.
    body.clip_name = clips.empty() ? "ANM_none" : clips[0];
    for (std::size_t i = 1; i < clips.size(); ++i) body.motion_clip_names.push_back(clips[i]);
    body.motion_clips = static_cast<std::uint32_t>(clips.size() > 1 ? clips.size() - 1 : 0);
    const data::SharedBytes bytes = support::body_scene(body).shared();
    // The lambda holds its own copies of the bytes and the name, so the source stays usable after
    // this function returns. A request for another name gives a not-found error, which the load
    // failure test relies on.
    return [bytes, scene_name](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        if (name != scene_name) return std::unexpected(data::AssetError::not_found(std::string{name}));
        data::LoadProfile profile("scene-resource", name, false);
        return data::build_scene_resource(name, bytes, profile);
    };
}

// Holds the three clips the tests meet: ANM_xgsanut0 for a standing row, ANM_xgsadwn0 after a clip
// command with argument 1, and ANM_xgsanut1 for a down row or a finished statue.
world::SceneSource standard_idol_source() {
    return idol_source("xgsabod1", {"ANM_xgsanut0", "ANM_xgsadwn0", "ANM_xgsanut1"});
}

// Goes through the row's byte form and its reader instead of filling StatueRow directly. The
// default kind 38 is the one whose scene is xgsabod1, so it must stay paired with
// standard_idol_source.
StatueRow idol_row(std::uint64_t state = IDOL_ROW_STANDING, std::uint8_t kind = 38) {
    return read_statue_row(support::statue_row_bytes({.state = state, .identity = 9,
                                                      .position = {0, 500, 0, 1}, .kind = kind}))
        .value();
}

// The statue program's double: hands out scripted steps in order and keeps every query.
class ScriptedProgram final : public IdolProgram {
public:
    // Both containers are mutable because step is const in the interface, yet it has to consume
    // the script and log the query.
    mutable std::deque<std::vector<data::StatueCommand>> script;
    mutable std::vector<std::uint32_t> queries;
    std::uint8_t centre_after = 1;  // the active byte each step leaves

    data::StatueStep step(data::StatueState& state, std::uint32_t query) const override {
        queries.push_back(query);
        data::StatueStep out;
        // With no script left the step returns no commands, but the query is still logged and the
        // active byte still written.
        if (!script.empty()) {
            for (const data::StatueCommand& c : script.front()) out.commands[out.count++] = c;
            script.pop_front();
        }
        // Overwrites the flag on every step, so a test decides through centre_after whether the
        // update sees the statue's centre as active.
        state.centre_flag = centre_after;
        return out;
    }
    // Only the commands are scripted; shard positions come from the real ring function, so the
    // shard tests depend on its results.
    std::array<data::StatueRingPoint, 8> shards(const data::StatueState& state, std::uint32_t random) const override {
        return data::statue_ring_points(state, random);
    }
};

// The members are initialised in the order they are declared, and idol is loaded from cache, so
// cache has to stay above it.
struct IdolRig {
    world::SceneResourceCache cache{standard_idol_source()};
    ParticleFx fx = support::every_sprite_particle_fx();
    std::uint64_t ids = 70;
    data::LcgStream random{5};
    ScriptedProgram program;
    data::ViewFrame view{.space = {.kind = data::COORDINATE_PLAIN},
                         .eye = {f(0), f(0), f(0), f(1)},
                         .look_at = {f(0), f(100), f(0), f(1)}};
    Idol idol = load_statue(cache, idol_row()).value();

    // The update works on the rig's own counter and random stream through this context, which is
    // why tests can read rig.ids and rig.random afterwards.
    IdolContext context() { return {view, fx, ids, random, program}; }
    std::vector<FieldSoundCue> step(std::vector<data::StatueCommand> events) {
        program.script.push_back(std::move(events));
        return update_statues(idol, context());
    }
};

// Counts every slot that is not free, whatever other state it is in.
std::size_t idol_live_slots(const ParticleFx& fx) {
    return static_cast<std::size_t>(std::ranges::count_if(
        fx.world.online, [](const data::OnlineParticleSlot& s) { return s.state != data::PARTICLE_SLOT_FREE; }));
}

// Finds how many values were drawn by advancing a copy of the earlier stream until it equals the
// later one. Equal streams give 0, and the largest count it can report is 63.
std::size_t idol_lcg_draws(data::LcgStream before, const data::LcgStream& after) {
    for (std::size_t n = 0; n < 64; ++n) {
        if (before == after) return n;
        (void)data::lcg_next(before);
    }
    // No match within 63 draws; 999 is a count no test expects, so the comparison fails visibly.
    return 999;
}

TEST(Idol, RowsBuildTheirKindsStatue) {
    struct Case {
        std::uint64_t state;
        std::uint32_t mode;
        std::uint32_t mark;
        std::uint8_t centre;
        const char* clip;
    };
    // A standing row starts with its centre active and its mark set, while a down row starts in
    // mode 2 with both clear and on a different clip.
    for (const Case c : {Case{IDOL_ROW_STANDING, 0, 1, 1, "ANM_xgsanut0"}, Case{IDOL_ROW_DOWN, 2, 0, 0, "ANM_xgsanut1"}}) {
        SCOPED_TRACE(c.state);
        world::SceneResourceCache cache(standard_idol_source());
        const auto idol = load_statue(cache, idol_row(c.state));
        ASSERT_TRUE(idol) << idol.error();
        EXPECT_EQ(idol->state.mode, c.mode);
        EXPECT_EQ(idol->state.mark, c.mark);
        EXPECT_EQ(idol->state.centre_flag, c.centre);
        EXPECT_EQ(idol->state.kind, 38);
        EXPECT_EQ(idol->state.position, (data::NativeVec4{f(0), f(500), f(0), f(1)}));
        EXPECT_EQ(idol->cursor, (world::ClipCursor{.clip = idol->scene->clip_by_name.at(c.clip), .step = 256}));
        EXPECT_EQ(idol->fresh, 1);
        EXPECT_EQ(idol->orbit_tag, IDOL_NO_ORBIT);
        EXPECT_FALSE(idol->emitter);
    }
}

TEST(Idol, LoadFailuresAreTexts) {
    struct Case {
        world::SceneSource source;
        std::uint8_t kind;
        std::string text;
    };
    // Kinds 45 and 37 are refused as rows before a scene matters. Kind 39 is accepted but asks for
    // xgsfbod1, which this source does not know. The last two find the scene, but one lacks the
    // third clip and the other names its model differently.
    const std::vector<Case> cases{
        {standard_idol_source(), 45, "format: Lathrim statue row"},
        {standard_idol_source(), 37, "format: Lathrim statue row"},
        {standard_idol_source(), 39, "not found: xgsfbod1"},
        {idol_source("xgsabod1", {"ANM_xgsanut0", "ANM_xgsadwn0"}), 38, "missing Lathrim statue animation"},
        {idol_source("xgsabod1", {"ANM_xgsanut0", "ANM_xgsadwn0", "ANM_xgsanut1"}, "CMP_other"), 38,
         "not found: CMP_trall"},
    };
    for (const Case& c : cases) {
        world::SceneResourceCache cache(c.source);
        const auto idol = load_statue(cache, idol_row(IDOL_ROW_STANDING, c.kind));
        ASSERT_FALSE(idol);
        EXPECT_EQ(idol.error(), c.text);
    }
}

TEST(Idol, QueryCarriesFreshOnceAndTheClipsEnd) {
    IdolRig rig;
    // The steps carry no commands, so nothing switches the clip and it can run on to its end.
    for (int i = 0; i < 6; ++i) rig.step({});
    // The first query announces the fresh statue; the clip of four frames reaches its last frame at the third
    // advance and keeps reporting its end.
    constexpr std::uint32_t end = 11 + (1u << 24);
    EXPECT_EQ(rig.program.queries, (std::vector<std::uint32_t>{11 + (1u << 17), 11, end, end, end, end}));
}

TEST(Idol, EventsOfAStep) {
    const data::NativeVec4 at{f(10), f(20), f(30), f(1)};
    struct Case {
        const char* name;
        std::vector<data::StatueCommand> events;
        std::size_t instances;
        std::size_t cues;
        std::size_t live_slots;
        std::size_t lcg_draws;
    };
    // Eight shards take 16 draws from the stream, two for each live slot. Kind 255 stops the list,
    // so the sound queued behind it gives no cue, and kind 0 does nothing while no orbit exists.
    const std::vector<Case> cases{
        {"orbit step without an orbit", {{.kind = 0}}, 0, 0, 0, 0},
        {"emitter", {{.kind = 1, .point = at}}, 1, 0, 0, 0},
        {"sound", {{.kind = 2, .code = 73, .point = at}}, 0, 1, 0, 0},
        {"burst and orbit", {{.kind = 3, .point = at}}, 1, 0, 0, 0},
        {"shards", {{.kind = 8}}, 0, 0, 8, 16},
        {"markers", {{.kind = 5}, {.kind = 6}, {.kind = 9}, {.kind = 10}}, 0, 0, 0, 0},
        {"end of the list", {{.kind = 255}, {.kind = 2, .code = 1}}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdolRig rig;
        // A copy taken before the step, since the step advances rig.random itself.
        const data::LcgStream before = rig.random;
        const std::vector<FieldSoundCue> cues = rig.step(c.events);
        EXPECT_EQ(rig.fx.world.instances.size(), c.instances);
        EXPECT_EQ(cues.size(), c.cues);
        EXPECT_EQ(idol_live_slots(rig.fx), c.live_slots);
        EXPECT_EQ(idol_lcg_draws(before, rig.random), c.lcg_draws);
        if (c.cues != 0) EXPECT_EQ(cues[0], (FieldSoundCue{.sound = 73, .position = at, .option_tag = CUE_NO_OPTION}));
    }
}

TEST(Idol, ShardsWithAFullPoolConsumeOneValueEach) {
    IdolRig rig;
    for (data::OnlineParticleSlot& s : rig.fx.world.online) s.state = data::PARTICLE_SLOT_LIVE;
    // The slots were marked live by hand, so the world's free count has to be rebuilt before the
    // step relies on it.
    data::recount_free_records(rig.fx.world);
    const data::LcgStream before = rig.random;
    const data::Mt19937 twister = rig.fx.random;
    rig.step({{.kind = 8}});
    // Each of the eight shards draws one value here against two when it gets a slot: 8 instead of
    // 16.
    EXPECT_EQ(idol_lcg_draws(before, rig.random), 8u);
    EXPECT_NE(rig.fx.random, twister);  // the shard angle is drawn first
}

TEST(Idol, TwoEmittersInAStepLeaveTheSecond) {
    IdolRig rig;
    rig.step({{.kind = 1, .point = {f(1), f(0), f(0), f(1)}}, {.kind = 1, .point = {f(2), f(0), f(0), f(1)}}});
    ASSERT_EQ(rig.fx.world.instances.size(), 2u);
    // State 2 marks an emitter that has been told to finish: starting the second one ends the
    // first.
    EXPECT_EQ(rig.fx.world.instances[0].emitter.state, 2);
    EXPECT_NE(rig.fx.world.instances[1].emitter.state, 2);
    // The statue refers to its emitter by the instance's generation, not by its place in the list.
    EXPECT_EQ(rig.idol.emitter, rig.fx.world.instances[1].generation);
    // A step that ends with the active byte clear finishes it.
    rig.program.centre_after = 0;
    // The command list is empty, so the cleared active byte alone ends the emitter.
    rig.step({});
    EXPECT_FALSE(rig.idol.emitter);
    EXPECT_EQ(rig.fx.world.instances[1].emitter.state, 2);
}

TEST(Idol, OrbitTakesAnIdWhileShown) {
    IdolRig rig;
    const data::NativeVec4 at{f(0), f(500), f(0), f(1)};
    // The command creates the ring without an id; the id is taken by the next orbit step that
    // shows it.
    rig.step({{.kind = 3, .point = at}});
    EXPECT_EQ(rig.idol.orbit_tag, IDOL_ORBIT_UNNAMED);
    EXPECT_EQ(rig.idol.orbit, start_orbit_ring(at));
    rig.step({{.kind = 0}});
    EXPECT_EQ(rig.idol.orbit_tag, IDOL_ORBIT_NAMED);
    EXPECT_EQ(rig.idol.orbit_id, 70u);
    // A second orbit step keeps id 70, so the counter moves only once, from 70 to 71.
    rig.step({{.kind = 0}});
    EXPECT_EQ(rig.idol.orbit_id, 70u);
    EXPECT_EQ(rig.ids, 71u);
    // Run the ring out: once it is no longer shown its id goes.
    for (int i = 0; i < 80 && rig.idol.orbit.active != 0; ++i) rig.step({{.kind = 0}});
    // The loop stops after 80 steps at the latest, so a ring that never ends fails here instead of
    // hanging the test.
    EXPECT_EQ(rig.idol.orbit.active, 0);
    EXPECT_EQ(rig.idol.orbit_tag, IDOL_ORBIT_UNNAMED);
}

TEST(Idol, ClipSwitchesAndFinish) {
    IdolRig rig;
    rig.step({{.kind = 7, .argument = 1}});
    EXPECT_EQ(rig.idol.cursor, (world::ClipCursor{.clip = rig.idol.scene->clip_by_name.at("ANM_xgsadwn0"), .step = 256}));
    // Gives the statue both an emitter and an orbit, so that finish_statue has something to
    // release. The script leaves the active byte at 1, so the zero checked below comes from
    // finish_statue.
    rig.step({{.kind = 1, .point = {f(1), f(0), f(0), f(1)}}, {.kind = 3, .point = {f(0), f(0), f(0), f(1)}}});
    finish_statue(rig.idol, rig.fx);
    EXPECT_FALSE(rig.idol.emitter);
    EXPECT_EQ(rig.idol.orbit_tag, IDOL_NO_ORBIT);
    EXPECT_EQ(rig.idol.state.mode, data::STATUE_ENDING);
    EXPECT_EQ(rig.idol.state.mark, 0u);
    EXPECT_EQ(rig.idol.state.centre_flag, 0);
    EXPECT_EQ(rig.idol.cursor, (world::ClipCursor{.clip = rig.idol.scene->clip_by_name.at("ANM_xgsanut1"), .step = 256}));
}

TEST(Idol, ViewArcDecidesInView) {
    // The eye is at the origin and looks along +y, so 500 lies ahead and -500 behind. Only the
    // row's position is changed, which makes it the input that decides in_view.
    for (const float y : {500.0f, -500.0f}) {
        IdolRig rig;
        rig.idol.row.position = {f(0), f(y), f(0), f(1)};
        rig.step({});
        EXPECT_EQ(rig.idol.in_view, y > 0 ? 1 : 0);
    }
}

TEST(Idol, DownRowReleasesNothingOnItsFirstStep) {
    IdolRig rig;
    rig.idol = load_statue(rig.cache, idol_row(IDOL_ROW_DOWN)).value();
    // Keeps the active byte at the 0 the down row loaded with, so the step sees no change that
    // could start or end an emitter.
    rig.program.centre_after = 0;
    rig.step({});
    EXPECT_TRUE(rig.fx.world.instances.empty());
    EXPECT_FALSE(rig.idol.emitter);
}

TEST(Idol, RealProgramStartsAStatueWithItsEvents) {
    IdolRig rig;
    rig.idol.state.mode = data::STATUE_ACTIVE;  // started by the server
    // Leaves out the program argument, so the context's default program runs and the rig's
    // scripted one is not used.
    const IdolContext context{rig.view, rig.fx, rig.ids, rig.random};
    const std::vector<FieldSoundCue> cues = update_statues(rig.idol, context);
    // The start: its sound, the burst particle with a fresh orbit, the down clip.
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].sound, 73u);
    EXPECT_EQ(rig.idol.orbit_tag, IDOL_ORBIT_UNNAMED);
    EXPECT_EQ(rig.idol.cursor.clip, rig.idol.scene->clip_by_name.at("ANM_xgsadwn0"));
    // The fresh flag announced the centre: its emitter runs.
    EXPECT_TRUE(rig.idol.emitter);
}

TEST(IdolDeathTest, EventStatueStartIsNotTheClientsToRun) {
    IdolRig rig;
    // The statement runs in a child process, which must die with this message; the rig in the test
    // process is not changed by it.
    EXPECT_DEATH(rig.step({{.kind = 4}}), "event statue has a separate owner");
}

}  // namespace
}  // namespace ostwend::client
