#include "data/effect/cinematic/delayed_thunder.hpp"

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/effect/cinematic/delayed_owners.hpp"

#include "support/cinematic_driver.hpp"
#include "support/delayed_spells.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

namespace ostwend::data {
namespace {

using support::delayed_quad;

constexpr std::uint64_t THUNDER_T_OWNER = 7;

float thunder_t_host(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// A bolt from 2000.0 above the point down to it, `shown` segments already grown.
FallingThunder thunder_t_fall(const NativeVec4& end, std::uint32_t shown) {
    FallingThunder fall;
    fall.start = end;
    fall.start[2] = native_plus(end[2], NativeFloat{0x44FA0000u});
    fall.end = end;
    fall.segment_count = shown;
    fall.fade = NATIVE_ONE;
    return fall;
}

DelayedThunder thunder_t_program(std::uint8_t tier) {
    DelayedThunder thunder;
    thunder.tier = tier;
    thunder.target = delayed_quad(100, 0, 0);
    for (std::size_t i = 0; i < THUNDER_FALLS; ++i)
        thunder.falls[i] = thunder_t_fall(delayed_quad(100.0f + 10.0f * static_cast<float>(i), 50, 0), 0);
    return thunder;
}

// The program stepped directly on a world of its own, the pool not taken out.
struct ThunderTRun {
    CinematicWorld world;
    support::ListedCinematicRandom random;
    ViewRecord view;  // far away unless a test brings it near
    ReturnAddressStore store{1, {9, 9, 9, 9}};
    DelayedThunder thunder;
    std::vector<ThunderEvent> events;
    std::vector<ThunderSegment> segments;
    std::uint64_t inserted = 0;

    explicit ThunderTRun(DelayedThunder program) : thunder(std::move(program)) {
        view.eye = delayed_quad(20000, 0, 0);
        view.look_at = delayed_quad(30000, 0, 0);
    }

    void step(bool moved = false, const NativeVec4& moved_position = {}) {
        events.clear();
        segments.clear();
        ThunderSpawn spawn{world, world.pool, THUNDER_T_OWNER, 0};
        step_delayed_thunder(thunder, moved_position, RingReference{}, moved, view,
                             CinematicDraw{&random, THUNDER_T_OWNER, true}, spawn, store, events, segments);
        inserted += spawn.inserted;
    }

    std::vector<std::uint32_t> kinds() const {
        std::vector<std::uint32_t> k;
        for (const ThunderEvent& e : events) k.push_back(e.kind);
        return k;
    }

    FallingThunder& strike_bolt(std::size_t slot) {
        return world.thunder_bolts.at(thunder.strikes[slot].bolt).bolt;
    }
};

std::size_t thunder_t_active(const DelayedThunder& thunder) {
    return static_cast<std::size_t>(std::ranges::count_if(thunder.strikes, [](const ThunderStrike& s) { return s.active; }));
}

TEST(DelayedThunder, TheBarrageSpawnsTwoStrikesEveryEighthStepBelowSixty) {
    ThunderTRun run(thunder_t_program(4));
    for (std::uint32_t c = 0; c < 60; ++c) {
        SCOPED_TRACE(c);
        const std::size_t draws = run.random.draws.size();
        run.step();
        const bool spawning = c % 8 == 0;
        // A spawn step draws two values per strike and flashes and sounds once at the target.
        EXPECT_EQ(run.random.draws.size() - draws, spawning ? 4u : 0u);
        EXPECT_EQ(run.kinds(), spawning ? (std::vector<std::uint32_t>{THUNDER_EVENT_FLASH, THUNDER_EVENT_SOUND})
                                        : std::vector<std::uint32_t>{});
        if (spawning) EXPECT_EQ(run.events[1].words[0], 41u);
        EXPECT_TRUE(run.segments.empty());  // the falls wait for the barrage
    }
    // Eight spawn steps, two strikes each: the sixteen slots are full and every strike is a kind-2 bolt.
    EXPECT_EQ(thunder_t_active(run.thunder), 16u);
    EXPECT_EQ(run.inserted, 16u);
    EXPECT_EQ(run.world.thunder_bolts.size(), 16u);
    EXPECT_EQ(std::ranges::count_if(run.world.globals, [](const auto& g) { return g && g->index() == 2; }), 16);
    // From the sixtieth step on the falls step, 36 draws each, growing from no segment by one a step.
    const std::size_t draws = run.random.draws.size();
    run.step();
    EXPECT_EQ(run.random.draws.size() - draws, 36u * THUNDER_FALLS);
    EXPECT_TRUE(run.segments.empty());
    run.step();
    EXPECT_EQ(run.segments.size(), THUNDER_FALLS);
    EXPECT_EQ(run.thunder.counter, 62u);
}

TEST(DelayedThunder, StrikePointsLieWithinFiveHundredOfTheTarget) {
    const struct {
        const char* name;
        std::uint32_t radius_draw;
        float x;  // the angle draw is 0: the strike lies on +x
    } cases[] = {
        {"zero is the target itself", 0, 100},
        {"the lowest signed draw reaches 500 exactly", 0x80000000u, 600},
        {"the highest draw truncates to 499", 0x7FFFFFFFu, 599},
        {"a quarter", 0x20000000u, 225},
        {"a negative quarter is turned positive", 0xE0000000u, 225},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThunderTRun run(thunder_t_program(4));
        run.random.values = {{0, c.radius_draw}};
        run.step();
        const FallingThunder& bolt = run.strike_bolt(0);
        EXPECT_EQ(thunder_t_host(bolt.end[0].bits), c.x);
        EXPECT_EQ(thunder_t_host(bolt.end[1].bits), 0.0f);
        EXPECT_EQ(thunder_t_host(bolt.end[2].bits), 0.0f);
        EXPECT_EQ(thunder_t_host(bolt.start[0].bits), c.x);
        EXPECT_EQ(thunder_t_host(bolt.start[2].bits), 2000.0f);
        EXPECT_EQ(bolt.fade, NATIVE_ONE);
    }
}

TEST(DelayedThunder, StrikesAcrossTheRingSeamComeBackOntoTheRing) {
    ThunderTRun run(thunder_t_program(4));
    // The target lies just past the seam from the ring's origin: the strike is placed next to the origin.
    run.thunder.target = delayed_quad(100, 100, 0);
    run.random.values = {{0, 0x80000000u}};  // 500 along +x
    ThunderSpawn spawn{run.world, run.world.pool, THUNDER_T_OWNER, 0};
    const RingReference ring{0, delayed_quad(47800, 0, 0)};
    step_delayed_thunder(run.thunder, {}, ring, false, run.view, CinematicDraw{&run.random, THUNDER_T_OWNER, true},
                         spawn, run.store, run.events, run.segments);
    const FallingThunder& bolt = run.strike_bolt(0);
    EXPECT_EQ(thunder_t_host(bolt.end[0].bits), 48600.0f);
    EXPECT_EQ(thunder_t_host(bolt.end[1].bits), 100.0f);
    EXPECT_EQ(thunder_t_host(bolt.start[2].bits), 2000.0f);
}

TEST(DelayedThunder, OnlyTheFirstSixStrikeSlotsReportTheirHitsOnce) {
    ThunderTRun run(thunder_t_program(4));
    for (int s = 0; s < 25; ++s) run.step();  // spawns at 0, 8, 16 and 24: eight strikes alive
    ASSERT_EQ(thunder_t_active(run.thunder), 8u);
    for (std::size_t slot = 0; slot < 8; ++slot) run.strike_bolt(slot).state = THUNDER_FADING;
    run.strike_bolt(0).end = delayed_quad(150, 0, 0);
    run.step();
    // Slots 0..5 report a mark grown to 2.0 and the ground fade 195, in that order; the store is reset.
    std::vector<std::uint32_t> expected;
    for (int i = 0; i < 6; ++i) {
        expected.push_back(THUNDER_EVENT_HIT_MARK);
        expected.push_back(THUNDER_EVENT_HIT_FADE);
    }
    EXPECT_EQ(run.kinds(), expected);
    EXPECT_EQ(run.events[0].words, (std::array<std::uint32_t, 10>{0x40000000u, 2, 0x43160000u, 0, 0, 0x3F800000u, 0,
                                                                   0, 0, 0x3F800000u}));
    EXPECT_EQ(run.events[1].words, (std::array<std::uint32_t, 10>{195, 0x43160000u, 0, 0, 0x3F800000u, 0, 0, 0, 0,
                                                                   0x3F800000u}));
    EXPECT_EQ(run.store, (ReturnAddressStore{0, {0, 0, 0, 0x3F800000u}}));
    // Reported once; a finished strike frees its slot, which the next spawn takes first; slots 6 and 7 keep theirs.
    run.store = ReturnAddressStore{1, {}};
    for (std::size_t slot = 0; slot < 8; ++slot) run.strike_bolt(slot).finished = true;
    run.step();
    EXPECT_TRUE(run.events.empty());
    EXPECT_EQ(run.store, (ReturnAddressStore{1, {}}));
    EXPECT_EQ(thunder_t_active(run.thunder), 2u);
    EXPECT_TRUE(run.thunder.strikes[6].active);
    EXPECT_TRUE(run.thunder.strikes[7].active);
    while (run.thunder.counter != 33) run.step();
    EXPECT_TRUE(run.thunder.strikes[0].active);
    EXPECT_TRUE(run.thunder.strikes[1].active);
    EXPECT_FALSE(run.thunder.strikes[2].active);
}

TEST(DelayedThunder, AFullWorldEndsTheSpawning) {
    ThunderTRun run(thunder_t_program(4));
    run.world.pool.fill(1);
    run.world.pool[500] = 0;  // room for one object
    run.step();
    EXPECT_EQ(run.inserted, 1u);
    EXPECT_EQ(thunder_t_active(run.thunder), 1u);
    EXPECT_EQ(run.world.thunder_bolts.size(), 1u);  // the second bolt's record left with its object
    EXPECT_EQ(run.kinds(), (std::vector<std::uint32_t>{THUNDER_EVENT_FLASH, THUNDER_EVENT_SOUND}));
}

TEST(DelayedThunder, FallsReportTheirLandingsWithTheSoundsOnce) {
    DelayedThunder program = thunder_t_program(3);
    program.falls[0] = thunder_t_fall(delayed_quad(100, 50, 0), 18);  // lands on the first step
    program.falls[5] = thunder_t_fall(delayed_quad(150, 50, 0), 17);  // and this one on the second
    ThunderTRun run(std::move(program));
    run.view.eye = delayed_quad(100, -500, 0);
    run.view.look_at = delayed_quad(100, 50, 0);  // fall 0 lands in view, the last fall does too
    const NativeVec4 moved = delayed_quad(120, 0, 0);

    run.step(true, moved);
    EXPECT_EQ(run.kinds(), (std::vector<std::uint32_t>{THUNDER_EVENT_SOUND, THUNDER_EVENT_SOUND, THUNDER_EVENT_FLASH,
                                                        THUNDER_EVENT_SOUND, THUNDER_EVENT_RUMBLE,
                                                        THUNDER_EVENT_TARGET}));
    EXPECT_EQ(run.events[0].words[0], 56u);
    EXPECT_EQ(run.events[0].words[5], 1u);  // option present
    EXPECT_EQ(run.events[0].words[6], 72u);
    EXPECT_EQ(run.events[1].words[0], 35u);
    EXPECT_EQ(run.events[3].words[0], 41u);
    for (const ThunderEvent& e : run.events)
        if (e.kind != THUNDER_EVENT_RUMBLE) {
            const std::uint32_t x = e.kind == THUNDER_EVENT_SOUND ? e.words[1] : e.words[0];
            EXPECT_EQ(thunder_t_host(x), 120.0f);  // the moved target
        }
    EXPECT_EQ(run.events[4].words, (std::array<std::uint32_t, 10>{2, 2, 30, 2}));
    // Each fall draws its grown segments, tagged with its index.
    std::vector<std::uint64_t> tags;
    for (const ThunderSegment& s : run.segments) tags.push_back(s.fall);
    std::vector<std::uint64_t> expected_tags(18, 0);
    expected_tags.insert(expected_tags.end(), 17, 5);
    EXPECT_EQ(tags, expected_tags);

    // The sixth fall marks its point; the sounds are not issued again.
    run.step(true, moved);
    EXPECT_EQ(run.kinds(), (std::vector<std::uint32_t>{THUNDER_EVENT_LAST_FALL, THUNDER_EVENT_RUMBLE}));
    EXPECT_EQ(thunder_t_host(run.events[0].words[0]), 150.0f);

    // The other four land on the nineteenth step, out of reach; nothing then until all have faded.
    run.view.eye = delayed_quad(20000, 0, 0);
    run.view.look_at = delayed_quad(30000, 0, 0);
    for (int s = 2; s < 18; ++s) {
        run.step();
        EXPECT_TRUE(run.events.empty()) << s;
    }
    run.step();
    EXPECT_TRUE(run.events.empty());
    EXPECT_TRUE(std::ranges::all_of(run.thunder.landed, [](bool b) { return b; }));
    int steps = 0;
    while (!run.thunder.finished && steps < 100) {
        run.step();
        ++steps;
    }
    // Fifteen fade steps for the last falls (the first on their landing step), then one that finds nothing left.
    EXPECT_EQ(steps, 15);
    EXPECT_TRUE(std::ranges::all_of(run.thunder.falls, [](const FallingThunder& f) { return f.finished; }));
    const std::size_t draws = run.random.draws.size();
    run.step();
    EXPECT_EQ(run.random.draws.size(), draws);
}

TEST(DelayedThunder, TheTargetEventFollowsTheFirstFallAtTierThreeAndTheLastAtTierFour) {
    for (const std::uint8_t tier : {3, 4}) {
        SCOPED_TRACE(static_cast<int>(tier));
        DelayedThunder program = thunder_t_program(tier);
        program.counter = 60;  // past the barrage
        for (FallingThunder& fall : program.falls) fall.segment_count = 18;
        ThunderTRun run(std::move(program));
        run.step(true, delayed_quad(120, 0, 0));
        std::vector<std::uint32_t> expected{THUNDER_EVENT_SOUND, THUNDER_EVENT_SOUND, THUNDER_EVENT_FLASH,
                                            THUNDER_EVENT_SOUND};
        if (tier == 3) expected.push_back(THUNDER_EVENT_TARGET);
        expected.push_back(THUNDER_EVENT_LAST_FALL);
        if (tier == 4) expected.push_back(THUNDER_EVENT_TARGET);
        EXPECT_EQ(run.kinds(), expected);
        // Without the moved flag there is no target event.
        DelayedThunder still = thunder_t_program(tier);
        still.counter = 60;
        for (FallingThunder& fall : still.falls) fall.segment_count = 18;
        ThunderTRun quiet(std::move(still));
        quiet.step();
        EXPECT_EQ(std::ranges::count(quiet.kinds(), THUNDER_EVENT_TARGET), 0);
    }
}

TEST(DelayedThunder, TheOwnerProgramRunsTheThunderAndCountsItsStrikes) {
    CinematicWorld world;
    DelayedThunder program = thunder_t_program(4);
    ASSERT_TRUE(register_delayed_owner_0(world, THUNDER_T_OWNER, program, {}, support::delayed_anchor(), false));
    support::ScriptedCinematicRandom random;
    ViewRecord view;
    view.eye = delayed_quad(20000, 0, 0);
    view.look_at = delayed_quad(30000, 0, 0);
    ReturnAddressStore store;
    std::size_t frames = 0;
    std::size_t most_live = 0;
    std::size_t strike_frames = 0;
    bool sounded = false;
    // Until the world is empty: the ground fades and marks of the hits outlive the spell.
    const auto busy = [&] { return std::ranges::any_of(world.pool, [](std::uint32_t e) { return e != 0; }); };
    while (busy() && frames < 1000) {
        const support::CinematicFrameResult frame = support::drive_cinematic_frame(world, random, view, store);
        ++frames;
        if (const auto it = world.delayed_owners.find(THUNDER_T_OWNER); it != world.delayed_owners.end())
            most_live = std::max<std::size_t>(most_live, it->second.live_objects);
        for (const CinematicEvent& event : frame.events) {
            ASSERT_EQ(event.owner, THUNDER_T_OWNER);
            ASSERT_EQ(request_type(event.request), 3);
            if (request_word(event.request, 1) == THUNDER_EVENT_HIT_MARK) ++strike_frames;
            if (request_word(event.request, 1) == THUNDER_EVENT_SOUND && request_word(event.request, 2) == 56)
                sounded = true;
        }
    }
    EXPECT_LT(frames, 1000u);
    // The trigger, emitter and program objects and strikes alive together. A strike lands 19 steps after its
    // spawn and is seen one step later: only the spawns of steps 0, 8 and 16 (slots 0..5) and of step 40 (slots
    // 0 and 1 again, freed at step 33) land inside the barrage in a slot that is looked at.
    EXPECT_GT(most_live, 3u);
    EXPECT_EQ(strike_frames, 8u);
    EXPECT_TRUE(sounded);
    EXPECT_TRUE(world.delayed_owners.empty());
    EXPECT_TRUE(world.thunder_bolts.empty());
}

}  // namespace
}  // namespace ostwend::data
