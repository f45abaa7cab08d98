/*
 * Loads a pond figure from generated scene bytes and drives it in its two modes, by local idle
 * steps and by server snapshots. The rig owns all that a step touches: particle world, screen
 * effect, id counter and random stream, which are handed over through a context and read back
 * afterwards. An idle step advances the figure by itself, whereas a snapshot overwrites its state
 * and marks it remote-driven, after which idle steps just test the view until a reset. Events from
 * either side run through one player that returns the sound codes. The last test checks the
 * shortcut that advances a clip cursor many steps at once.
 */
#include "client/effects/pond/pond_figure.hpp"

#include "client/effects/particles/particle_fx.hpp"
#include "data/core/load_profile.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/pose.hpp"

#include "support/animation_builder.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"
#include "support/pond_statue_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace ostwend::client {
namespace {

using support::f;

// Makes a source that answers for one scene name and reports not found for the rest. Model and
// clip names are parameters, so a test can leave out the one the loader will ask for.
world::SceneSource pond_source(std::string model, std::string clip, bool loops = false) {
    support::BodyScene body{.name = "xgwater0", .model_name = model};
    body.clip_name = clip;
    body.loops = loops;
    const data::SharedBytes bytes = support::body_scene(body).shared();
    // The lambda holds its own handle to the shared bytes, so the source stays usable after this
    // function returns.
    return [bytes](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        if (name != "xgwater0") return std::unexpected(data::AssetError::not_found(std::string{name}));
        data::LoadProfile profile("scene-resource", name, false);
        return data::build_scene_resource(name, bytes, profile);
    };
}

// A figure at the origin, a player and a camera 500 units south of it looking north.
struct PondRig {
    // Must stay declared before pond, whose initializer loads from it: members are initialized in
    // order of declaration. The names match what size 16 asks for, otherwise value() would throw.
    world::SceneResourceCache cache{pond_source("CMP_trall1", "ANM_xgwater1a", true)};
    ParticleFx fx = support::every_sprite_particle_fx();
    data::ScreenEffect flashes;
    // The next free id. The two lights take 40 and 41 and leave 42 here.
    std::uint64_t ids = 40;
    // A fixed seed makes the draws repeatable, so a copy taken before a step can be replayed to
    // count them.
    data::LcgStream random{77};
    std::vector<data::NativeVec4> points{{f(0), f(-500), f(0), f(1)}};
    data::ViewFrame view{.space = {.kind = data::COORDINATE_PLAIN},
                         .eye = {f(0), f(-500), f(0), f(1)},
                         .look_at = {f(0), f(0), f(0), f(1)}};
    PondFigure pond = load_field_water_models(cache, {f(0), f(0), f(10), f(1)}, 16).value();

    // Each call builds a new context over the same members, so tests can read the advanced id
    // counter and random stream from the rig afterwards.
    PondContext context() { return {view, points, fx, flashes, ids, random}; }
    // Moves the player point and the camera eye together, which puts the figure out of view. The
    // camera still looks at the figure, so distance is what changes and not direction.
    void move_player_away() {
        points = {{f(0), f(-8000), f(0), f(1)}};
        view.eye = {f(0), f(-8000), f(0), f(1)};
    }
};

std::size_t pond_live_slots(const ParticleFx& fx) {
    return static_cast<std::size_t>(std::ranges::count_if(
        fx.world.online, [](const data::OnlineParticleSlot& s) { return s.state != data::PARTICLE_SLOT_FREE; }));
}

// Counts the draws between two stream states by stepping a private copy until it matches. It
// recognises up to 63 draws; 999 means no match and cannot be mistaken for a real count.
std::size_t pond_lcg_draws(data::LcgStream before, const data::LcgStream& after) {
    for (std::size_t n = 0; n < 64; ++n) {
        if (before == after) return n;
        (void)data::lcg_next(before);
    }
    return 999;
}

TEST(PondFigure, SizeChoosesModelClipAndLightColour) {
    struct Case {
        std::int32_t size;
        const char* model;
        const char* clip;
        std::uint8_t large;
    };
    // Sizes 16 and 17 lie on either side of the boundary. Each source holds just the names for its
    // own size, so a wrong choice would fail to load.
    for (const Case c : {Case{16, "CMP_trall1", "ANM_xgwater1a", 0}, Case{17, "CMP_trall2", "ANM_xgwater2a", 1}}) {
        SCOPED_TRACE(c.size);
        world::SceneResourceCache cache(pond_source(c.model, c.clip));
        const auto pond = load_field_water_models(cache, {f(1), f(2), f(3), f(1)}, c.size);
        ASSERT_TRUE(pond) << pond.error();
        EXPECT_EQ(pond->large, c.large);
        // The starting phases are fixed and not random. The last one is also the jitter state
        // checked next, so the first idle step continues from 0xE257.
        EXPECT_EQ(pond->phases, (std::array<std::uint16_t, 4>{0xAEB6, 0x698D, 0x4CE8, 0xE257}));
        EXPECT_EQ(pond->jitter, 0xE257);
        EXPECT_EQ(pond->height, f(3));
        EXPECT_EQ(pond->fade, f(1));
        // Cursor frames count in 256ths, so this step moves the clip on by one frame per step.
        EXPECT_EQ(pond->cursor.step, 256u);
        EXPECT_EQ(pond->active, 1);
        // A loaded figure is active but not yet shown, and its emitters are wanted but not
        // started; starting them is left to the first idle step.
        EXPECT_EQ(pond->shown, 0);
        EXPECT_EQ(pond->emitters_wanted, 1);
        EXPECT_FALSE(pond->emitters);

        // The lights of a figure in view take the size's colour.
        PondFigure lit = *pond;
        // No step has run on this copy, so the view flag and the light ids that a step would set
        // are filled in by hand.
        lit.in_view = 1;
        lit.ids = std::pair{5u, 6u};
        const std::vector<PondLight> lights = pond_figure_lights(lit, {.kind = data::COORDINATE_PLAIN});
        ASSERT_EQ(lights.size(), 2u);
        const data::NativeFloat full = f(1);
        const data::NativeFloat half = f(128.0f / 255.0f);
        // The large figure has its first colour component full and the small one its third; the
        // other two are half.
        EXPECT_EQ(lights[0].colour, c.large ? (data::NativeVec3{full, half, half}) : (data::NativeVec3{half, half, full}));
    }
}

TEST(PondFigure, LoadFailuresAreTexts) {
    struct Case {
        world::SceneSource source;
        std::string text;
    };
    // Size 1 selects the small names. The cases remove the clip, then the model, then the scene
    // itself, and each text names the item that was missing.
    const std::vector<Case> cases{
        {pond_source("CMP_trall1", "ANM_other"), "Lathrim pond animation ANM_xgwater1a missing"},
        {pond_source("CMP_other", "ANM_xgwater1a"), "not found: CMP_trall1"},
        {[](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
             return std::unexpected(data::AssetError::not_found(std::string{name}));
         },
         "not found: xgwater0"},
    };
    for (const Case& c : cases) {
        world::SceneResourceCache cache(c.source);
        const auto pond = load_field_water_models(cache, {}, 1);
        // Must stop the test here, because reading error() from a successful result is undefined.
        ASSERT_FALSE(pond);
        EXPECT_EQ(pond.error(), c.text);
    }
}

TEST(PondFigure, IdleStepsBreatheSparkleAndPlayOnlyInView) {
    struct Case {
        bool shown;
        bool far;
        bool in_view;
    };
    // Being in view takes both a shown figure and a near player. The second and third cases each
    // lack one of these, and the checks below that do not use in_view must hold for them too.
    for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.shown << c.far);
        PondRig rig;
        rig.pond.shown = c.shown ? 1 : 0;
        rig.pond.bob = f(10);
        if (c.far) rig.move_player_away();
        const std::array<std::uint16_t, 4> before = rig.pond.phases;

        std::vector<std::size_t> live;
        for (int step = 1; step <= 8; ++step) {
            // A copy from before the step, against which the draws of this one step are counted.
            const data::LcgStream lcg = rig.random;
            EXPECT_TRUE(update_pond_particles(rig.pond, rig.context()).empty());
            // Every fourth step a sparkle burst of four particles, each taking two values of the stream.
            EXPECT_EQ(pond_lcg_draws(lcg, rig.random), step % 4 == 0 ? 8u : 0u);
            live.push_back(pond_live_slots(rig.fx));
            if (step == 1) {
                // The jitter state left by loading, stepped here alongside the figure.
                std::uint16_t g = 0xE257;
                // A mask limits how much jitter a phase receives and a fixed step is added on top.
                // The first phase thus moves by 0x345 to 0x444 per step, the fourth by 0x456 to
                // 0x4D5.
                constexpr std::array<std::uint16_t, 4> masks{0xFF, 0xFF, 0xFF, 0x7F};
                constexpr std::array<std::uint16_t, 4> steps{0x345, 0x456, 0x234, 0x456};
                for (std::size_t k = 0; k < 4; ++k) {
                    // One generator feeds all four phases in turn, so their order matters: each
                    // phase uses the value after the one its predecessor used.
                    g = pond_jitter_next(g);
                    // The sum is computed as int, and the cast brings it back to 16 bits so that a
                    // phase wraps as the stored one does.
                    EXPECT_EQ(rig.pond.phases[k], static_cast<std::uint16_t>(before[k] + (g & masks[k]) + steps[k]));
                }
                // The bob decays by a hundredth toward 0.
                EXPECT_EQ(rig.pond.bob, data::native_plus(f(10), data::native_mul(f(-10), data::NativeFloat{0x3C23D70Au})));
            }
        }
        // Bursts come at steps 4 and 8. The first four particles still count at step 8, since
        // nothing in this loop ages them.
        EXPECT_EQ(live, (std::vector<std::size_t>{0, 0, 0, 4, 4, 4, 4, 8}));
        EXPECT_EQ(rig.pond.counter, 8u);
        // Both pond emitters run once.
        EXPECT_TRUE(rig.pond.emitters);
        EXPECT_EQ(rig.fx.world.instances.size(), 2u);
        EXPECT_EQ(rig.pond.in_view, c.in_view ? 1 : 0);
        // The clip moves while the figure is in view and rests at frame 0 otherwise, although the
        // counter, the sparkles and the emitters go on.
        EXPECT_EQ(rig.pond.cursor.sample_frame != 0 || rig.pond.cursor.frame != 0, c.in_view);
        EXPECT_EQ(rig.pond.ids.has_value(), c.in_view);
        // Ids are taken once, on coming into view, and not again on each of the eight steps.
        EXPECT_EQ(rig.ids, c.in_view ? 42u : 40u);
        if (c.in_view) EXPECT_EQ(*rig.pond.ids, (std::pair<std::uint64_t, std::uint64_t>{40, 41}));
    }
}

TEST(PondFigure, SparklesNearTheBaseAtTheirHeight) {
    PondRig rig;
    // Four steps, because the first burst comes on the fourth.
    for (int step = 0; step < 4; ++step) update_pond_particles(rig.pond, rig.context());
    std::size_t seen = 0;
    for (const data::OnlineParticleSlot& s : rig.fx.world.online) {
        if (s.state == data::PARTICLE_SLOT_FREE) continue;
        ++seen;
        // The burst ring of radius 30 round a point within 100 of the base, at −50.
        const float x = data::host_single(s.particle.position[0]);
        const float z = data::host_single(s.particle.position[2]);
        // 100 for the distance of the point plus 30 for the ring gives the bound of 130.
        EXPECT_LE(std::abs(x), 130.0f);
        EXPECT_FLOAT_EQ(z, -50.0f);
    }
    // Without this count the test would pass even if no particle had been made and the loop had
    // checked nothing.
    EXPECT_EQ(seen, 4u);
}

// A particle that finds no slot still takes one value from the stream, so a burst of four takes
// four values instead of the usual eight. Skipping the draw would shift every later random value.
TEST(PondFigure, SparkleWithAFullPoolConsumesOneValuePerParticle) {
    PondRig rig;
    for (data::OnlineParticleSlot& s : rig.fx.world.online) s.state = data::PARTICLE_SLOT_LIVE;
    // The free count is kept apart from the slot states, so it has to be renewed after the states
    // are changed by hand.
    data::recount_free_records(rig.fx.world);
    const data::LcgStream before = rig.random;
    // Four particles flip this four times, an even number, so the value after the burst equals the
    // one saved here.
    const bool toggle = rig.fx.world.search_from_front;
    const PondEvent sparkle{.kind = POND_SPARKLE, .position = {f(0), f(0), f(0), f(1)}};
    run_pond_events(std::span{&sparkle, 1}, rig.context());
    EXPECT_EQ(pond_lcg_draws(before, rig.random), 4u);
    // The search side flips for every particle, found or not.
    EXPECT_EQ(rig.fx.world.search_from_front, toggle);
}

TEST(PondFigure, TintEventsTakeAChannelUnlessTheyWouldCountNoSteps) {
    struct Case {
        std::uint16_t a;
        std::uint16_t b;
        std::optional<data::ScreenEffectChannel> channel;
    };
    const std::array<data::NativeFloat, 4> screen{f(0), f(0), f(512), f(384)};
    // With both words set the tint rises for 10 steps and fades out over 20. With the first word 0
    // there is no rise: it starts at full tint and falls over 20. With the second word 0 no
    // channel is taken, whatever the first word is.
    const std::vector<Case> cases{
        {10, 20, data::ScreenEffectChannel{.rect = screen, .start_colour = 0x00FFFFFF, .target_colour = 0x80FFFFFF,
                                           .flags = 5, .duration = 10, .fade_out_duration = 20}},
        {0, 20, data::ScreenEffectChannel{.rect = screen, .start_colour = 0x80FFFFFF, .target_colour = 0x00FFFFFF,
                                          .flags = 3, .duration = 20}},
        {0, 0, std::nullopt},
        {10, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "," << c.b);
        PondRig rig;
        // Occupies the first channel, so the tint has to go into the second one, which is checked
        // below.
        rig.flashes.channels[0] = {.flags = 1, .duration = 100};  // busy
        // The sound after the tint must be returned even when the tint is refused, which shows
        // that a refused tint does not end the list.
        const std::array<PondEvent, 2> events{PondEvent{.kind = POND_TINT, .word_a = c.a, .word_b = c.b},
                                              PondEvent{.kind = POND_SOUND, .code = 9}};
        EXPECT_EQ(run_pond_events(events, rig.context()), (std::vector<std::uint32_t>{9}));
        // Where no channel is expected, the second one must still equal a default channel.
        EXPECT_EQ(rig.flashes.channels[1], c.channel.value_or(data::ScreenEffectChannel{}));
        // The played channel reaches its end without a fault.
        std::vector<data::ScreenTintEntry> out;
        // Forty rounds are more than the 10 + 20 steps of the longest tint, so the end of the
        // channel is passed as well.
        for (int i = 0; i < 40; ++i) data::interpolate_screen_effect(rig.flashes, 0, 1, out);
    }
}

TEST(PondFigure, EventsPlayInOrderUpToAKindPastTheLast) {
    PondRig rig;
    // Kind 5 lies past the last known kind and ends the run: neither its own code 4 nor the sound
    // 8 behind it is returned. The three events before it still take effect.
    const std::array<PondEvent, 5> events{
        PondEvent{.kind = POND_SOUND, .code = 3}, PondEvent{.kind = POND_EMITTER, .position = {f(5), f(0), f(0), f(1)}},
        PondEvent{.kind = POND_PARTICLE, .position = {f(6), f(0), f(0), f(1)}}, PondEvent{.kind = 5, .code = 4},
        PondEvent{.kind = POND_SOUND, .code = 8}};
    EXPECT_EQ(run_pond_events(events, rig.context()), (std::vector<std::uint32_t>{3}));
    ASSERT_EQ(rig.fx.world.instances.size(), 2u);
    // The events carry no particle numbers, so the definition follows from the event kind: the
    // emitter event gives 118 and the particle event 94.
    EXPECT_EQ(rig.fx.world.instances[0].definition.particle(), 118);
    EXPECT_EQ(rig.fx.world.instances[0].definition.resource(), 101);
    EXPECT_EQ(rig.fx.world.instances[1].definition.particle(), 94);
}

// Snapshot kinds are numbered differently from client kinds. Entries 4, 5 and 6 become 2, 3 and 4
// for everyone, while the tint from entry 3 and one of the two sounds appear only with the own
// flag set.
TEST(PondFigure, SnapshotEventsConvertByTheOwnFlag) {
    support::PondSnapshotSpec spec;
    const std::array<float, 4> at{1, 2, 3, 1};
    spec.events = {support::PondEventSpec{.kind = 0, .code = 1}, {.kind = 1, .code = 2},
                   {.kind = 2, .code = 3},  {.kind = 3, .code = 4, .word_a = 7, .word_b = 8},
                   {.kind = 4, .position = at}, {.kind = 5, .position = at},
                   {.kind = 6, .position = at}, {.kind = 255}};
    const PondSnapshot s = read_pond_snapshot(support::pond_snapshot_bytes(spec)).value();
    const data::NativeVec4 p{f(1), f(2), f(3), f(1)};
    struct Case {
        bool own;
        std::vector<std::uint8_t> kinds;
    };
    for (const Case& c : {Case{true, {0, 0, 1, 2, 3, 4}}, Case{false, {0, 2, 3, 4}}}) {
        const std::vector<PondEvent> events = client_pond_events(s, c.own);
        std::vector<std::uint8_t> kinds;
        for (const PondEvent& e : events) kinds.push_back(e.kind);
        EXPECT_EQ(kinds, c.kinds);
        // The last result carries the position of the kind 6 entry; the 255 after it adds nothing.
        EXPECT_EQ(events.back().position, p);
        if (c.own) EXPECT_EQ(events[2], (PondEvent{.kind = POND_TINT, .code = 4, .word_a = 7, .word_b = 8,
                                                   .position = s.events[3].position}));
    }
}

TEST(PondFigure, SnapshotReadsItsFieldsAndRefusesAShortRecord) {
    // Values differ between fields, so reading one field at another's offset would show up.
    support::PondSnapshotSpec spec{.sequence = 0x1'0000'0002ull, .state = 4, .counter = 9,
                                   .position = {1, 2, 3, 1}, .rotation = {0, 0, 0.5f, 0}, .scale = {2, 2, 2, 1},
                                   .fade = 0.25f, .flags = 5, .sway = 0.75f, .clip_steps = 300, .player = 12,
                                   .filler = 0xEE};
    const auto bytes = support::pond_snapshot_bytes(spec);
    const auto s = read_pond_snapshot(bytes);
    ASSERT_TRUE(s);
    // The number does not fit in 32 bits; a read of just the lower half would give 2.
    EXPECT_EQ(s->sequence, 0x1'0000'0002ull);
    EXPECT_EQ(s->state, 4);
    EXPECT_EQ(s->counter, 9u);
    EXPECT_EQ(s->position, (data::NativeVec4{f(1), f(2), f(3), f(1)}));
    EXPECT_EQ(s->rotation[2], f(0.5f));
    EXPECT_EQ(s->scale[0], f(2));
    EXPECT_EQ(s->fade, f(0.25f));
    EXPECT_EQ(s->flags, 5u);
    EXPECT_EQ(s->sway, f(0.75f));
    EXPECT_EQ(s->clip_steps, 300u);
    EXPECT_EQ(s->player, 12u);
    // A record that is too short is refused as a whole and gives no partly filled snapshot.
    EXPECT_FALSE(read_pond_snapshot(std::span{bytes}.first(271)));
}

TEST(PondFigure, SnapshotsPlayTheClipOnOrRestartIt) {
    struct Case {
        std::uint64_t sequence;     // the snapshot's; the figure holds sequence 1 with 3 steps done
        std::uint32_t clip_steps;
        bool far;
        bool restarted;
        std::uint32_t played;       // advances from the figure's cursor (restarted: from frame 0)
    };
    // The figure has done 3 steps. A count of 5 in the same sequence plays the 2 that are missing,
    // and a count of 3 plays none. A new sequence, or a count below 3, starts over and plays the
    // full count of 2. Far away nothing is played, though a new sequence still returns the clip to
    // frame 0.
    const std::vector<Case> cases{
        {1, 5, false, false, 2}, {1, 3, false, false, 0}, {2, 2, false, true, 2},
        {1, 2, false, true, 2},  {1, 9, true, false, 0},  {2, 9, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sequence << " " << c.clip_steps << " " << c.far);
        PondRig rig;
        rig.pond.sequence = 1;
        rig.pond.steps_done = 3;
        // Starts the cursor away from frame 0, so that a restart can be told from merely standing
        // still.
        rig.pond.cursor.frame = 256;
        rig.pond.cursor.sample_frame = 256;
        if (c.far) rig.move_player_away();
        world::ClipCursor expected = rig.pond.cursor;
        if (c.restarted) expected.frame = expected.sample_frame = 0;
        // The expected cursor is built from single advances, independent of the way the snapshot
        // code gets there.
        for (std::uint32_t i = 0; i < c.played; ++i) world::advance_clip_cursor(expected, *rig.pond.scene);

        const support::PondSnapshotSpec spec{.sequence = c.sequence, .clip_steps = c.clip_steps};
        apply_pond_snapshot(rig.pond, read_pond_snapshot(support::pond_snapshot_bytes(spec)).value(), true,
                            rig.context());
        EXPECT_EQ(rig.pond.remote_driven, 1);
        EXPECT_EQ(rig.pond.in_view, c.far ? 0 : 1);
        // The server's count is taken over even when the figure is out of view and played nothing.
        // Steps missed there are therefore not made up by a later snapshot of the same sequence.
        EXPECT_EQ(rig.pond.steps_done, c.clip_steps);
        EXPECT_EQ(rig.pond.sequence, c.sequence);
        EXPECT_EQ(rig.pond.cursor, expected);
        EXPECT_EQ(rig.pond.ids.has_value(), !c.far);

        // Remote-driven, the idle step does nothing but test the view.
        const std::uint32_t counter = rig.pond.counter;
        EXPECT_TRUE(update_pond_particles(rig.pond, rig.context()).empty());
        EXPECT_EQ(rig.pond.counter, counter);
        EXPECT_EQ(rig.pond.cursor, expected);
    }
}

TEST(PondFigure, SnapshotCopiesTheFigureAndItsFlags) {
    PondRig rig;
    // Flags of 3 must give a shown and active figure whose emitters are no longer wanted.
    support::PondSnapshotSpec spec{.state = 3, .counter = 17, .position = {4, 5, 6, 1}, .rotation = {0, 0, 1, 0},
                                   .scale = {2, 3, 4, 1}, .fade = 0.5f, .flags = 3, .sway = 0.25f};
    spec.events[0] = {.kind = 0, .code = 21};
    spec.events[1] = {.kind = 1, .code = 22};
    const PondSnapshot s = read_pond_snapshot(support::pond_snapshot_bytes(spec)).value();
    update_pond_particles(rig.pond, rig.context());  // the emitters start
    ASSERT_TRUE(rig.pond.emitters);
    // Applied without the own flag, so the sound 21 of kind 0 is returned and the 22 of kind 1 is
    // dropped.
    EXPECT_EQ(apply_pond_snapshot(rig.pond, s, false, rig.context()), (std::vector<std::uint32_t>{21}));
    EXPECT_EQ(rig.pond.state, 3);
    EXPECT_EQ(rig.pond.counter, 17u);
    EXPECT_EQ(rig.pond.position, (data::NativeVec4{f(4), f(5), f(6), f(1)}));
    EXPECT_EQ(rig.pond.scale[2], f(4));
    EXPECT_EQ(rig.pond.fade, f(0.5f));
    EXPECT_EQ(rig.pond.shown, 1);
    EXPECT_EQ(rig.pond.active, 1);
    EXPECT_EQ(rig.pond.emitters_wanted, 0);
    EXPECT_EQ(rig.pond.sway, f(0.25f));
    // Emitters no longer wanted finish.
    EXPECT_FALSE(rig.pond.emitters);
    // The figure lets go of its emitters at once, but their instances stay in the world in state
    // 2.
    for (const data::ParticleInstance& i : rig.fx.world.instances) EXPECT_EQ(i.emitter.state, 2);
    // The sway takes the place of the breathing in the lights.
    const std::vector<PondLight> lights = pond_figure_lights(rig.pond, rig.view.space);
    ASSERT_EQ(lights.size(), 2u);
    // b is 0.25 + 1 = 1.25, so the intensity comes to 1.75 and the range to 1.25 x 1000 + 1000 =
    // 2250. The lights sit at heights 6 - 30 = -24 and 6 + 100 = 106.
    const data::NativeFloat b = data::native_plus(f(0.25f), f(1));
    EXPECT_EQ(lights[0].intensity, data::native_plus(b, f(0.5f)));
    EXPECT_EQ(lights[1].range, data::native_plus(data::native_mul(b, f(1000)), f(1000)));
    EXPECT_EQ(lights[0].position[2], data::native_plus(f(6), f(-30)));
    EXPECT_EQ(lights[1].position[2], data::native_plus(f(6), f(100)));
}

// A reset ends remote control and clears the sequence, the step count and the sway. The finished
// flag decides whether the figure returns to idle or is gone for good.
TEST(PondFigure, ResetReturnsToIdleOrGone) {
    for (const bool finished : {false, true}) {
        SCOPED_TRACE(finished);
        PondRig rig;
        update_pond_particles(rig.pond, rig.context());
        apply_pond_snapshot(rig.pond, read_pond_snapshot(support::pond_snapshot_bytes({.clip_steps = 2})).value(), true,
                            rig.context());
        // Saved before the reset, which draws the new phases from the running jitter state and
        // does not return to the constants used at load time.
        const std::uint16_t jitter = rig.pond.jitter;
        reset_pond_figure(rig.pond, finished, rig.fx);
        EXPECT_EQ(rig.pond.remote_driven, 0);
        EXPECT_EQ(rig.pond.steps_done, 0u);
        EXPECT_EQ(rig.pond.sequence, 0u);
        EXPECT_EQ(rig.pond.cursor.frame, 0u);
        EXPECT_FALSE(rig.pond.sway);
        EXPECT_FALSE(rig.pond.emitters);
        EXPECT_EQ(rig.pond.phases[0], pond_jitter_next(jitter));
        for (const data::ParticleInstance& i : rig.fx.world.instances) EXPECT_EQ(i.emitter.state, 2);
        EXPECT_EQ(rig.pond.state, finished ? POND_STATE_GONE : POND_STATE_IDLE);
        EXPECT_EQ(rig.pond.active, finished ? 0 : 1);
        // Idle again: a gone figure stays gone and starts no emitters.
        rig.pond.shown = 1;
        update_pond_particles(rig.pond, rig.context());
        EXPECT_EQ(rig.pond.emitters.has_value(), !finished);
        // shown was set to 1 just before, so a 0 here was written by the idle step of the gone
        // figure.
        EXPECT_EQ(rig.pond.shown, finished ? 0 : 1);
    }
}

// Compares the worked-out advance with plain repetition over clips with and without a loop,
// including an empty clip and one of a single frame.
TEST(PondFigure, CursorAdvancesWorkedOutEqualSingleAdvances) {
    struct Clip {
        std::uint32_t frames;
        bool loops;
    };
    for (const Clip clip_case : {Clip{0, false}, Clip{1, true}, Clip{2, false}, Clip{2, true}, Clip{5, false},
                                 Clip{5, true}, Clip{9, true}}) {
        data::AnimationClip clip;
        clip.frame_count = clip_case.frames;
        clip.ends_with_minus_two = clip_case.loops;
        // 256 is a whole frame, 100 a part of one, 1000 skips more than three at once, and 0 must
        // not move or divide by zero.
        for (const std::uint32_t step : {256u, 100u, 1000u, 0u}) {
            // The later starts lie beyond the end of the shorter clips, and 5000 is past even the
            // nine frames, which end at 2304. The shortcut must treat such cursors as a single
            // advance does.
            for (const std::uint32_t start : {0u, 100u, 512u, 1024u, 2000u, 5000u}) {
                for (std::uint64_t count = 0; count < 40; ++count) {
                    SCOPED_TRACE(testing::Message() << clip_case.frames << clip_case.loops << " step " << step
                                                    << " start " << start << " count " << count);
                    // The odd sample_frame shows that a count of 0 leaves the cursor untouched,
                    // since it must then still be 7.
                    world::ClipCursor expected{.frame = start, .sample_frame = 7, .step = step};
                    world::ClipCursor worked = expected;
                    for (std::uint64_t i = 0; i < count; ++i) world::advance_clip_cursor_in(expected, clip);
                    advance_clip_cursor_times(worked, clip, count);
                    ASSERT_EQ(worked, expected);
                }
            }
        }
        // A server count of every step there is returns at once with the clip's end state.
        world::ClipCursor huge{.step = 256};
        // About 4.29 billion steps, far too many to loop over, so the result has to be calculated.
        // No single-step reference is possible here, and just the upper bound is checked.
        advance_clip_cursor_times(huge, clip, 0xFFFFFFFFu);
        EXPECT_LE(huge.frame, clip_case.frames * 256u);
    }
}

}  // namespace
}  // namespace ostwend::client
