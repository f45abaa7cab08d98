#include "data/effect/cinematic/delayed_dark.hpp"

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"

#include "support/cinematic_driver.hpp"
#include "support/delayed_spells.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <map>
#include <vector>

namespace ostwend::data {
namespace {

using support::delayed_quad;

float dark_t_host(NativeFloat v) { return std::bit_cast<float>(v.bits); }

std::vector<std::uint8_t> dark_t_kinds(const std::vector<DelayedEvent>& events) {
    std::vector<std::uint8_t> kinds;
    for (const DelayedEvent& e : events) kinds.push_back(e.kind);
    return kinds;
}

TEST(DelayedDark, TierThreeLaunchesAnOrbAStepAndMarksTheArrivalsWithTheirSounds) {
    DelayedDarkInput input = support::small_delayed_dark(3);
    DelayedDark& dark = input.dark;
    std::vector<AnimationClock> clocks(3);
    const CinematicClip clip{2, false};
    support::ListedCinematicRandom random;
    const CinematicDraw draw{&random, 8, true};
    ReturnAddressStore store;
    const std::map<std::uint32_t, std::vector<std::uint8_t>> expected{
        {0, {9, 6, 1}},              // the centre, the spell's start, the launch sound
        {1, {8, 9}},                 // orb 0 flies, orb 1 launches quietly
        {3, {8, 8, 8, 9}},           // nothing left to launch
        {35, {8, 2, 1, 1, 8, 8, 9}},  // orb 0 arrives: its mark, 187 opening the window, 170 for every fourth orb
        {36, {8, 2, 8, 9}},          // orb 1 arrives inside the window: no sound
        {37, {8, 2, 9}},
        {60, {9, 0}},                // no orb moved: finished, with the moved position
    };
    std::vector<std::size_t> draws_by_step;
    for (std::uint32_t n = 0; n <= 60; ++n) {
        SCOPED_TRACE(n);
        std::vector<DelayedEvent> events;
        const std::size_t before = random.draws.size();
        const NativeVec4 orb0_before = dark.orbs[0].position;
        step_delayed_dark(dark, delayed_quad(500, 0, 0), RingReference{}, n == 60, false, draw, clocks, &clip, store,
                          events);
        draws_by_step.push_back(random.draws.size() - before);
        if (const auto it = expected.find(n); it != expected.end()) {
            EXPECT_EQ(dark_t_kinds(events), it->second);
        }
        if (n == 35) {
            // The mark shows the orb where it was before its last move; the sounds play at the sound position.
            EXPECT_EQ(events[1].point, orb0_before);
            EXPECT_EQ(events[1].word, 194u);
            EXPECT_EQ(events[2], (DelayedEvent{DARK_EVENT_SOUND, 0, 187, 72, 0, dark.sound_position, {}, {}}));
            EXPECT_EQ(events[3], (DelayedEvent{DARK_EVENT_SOUND, 0, 170, 52, 0, dark.sound_position, {}, {}}));
            EXPECT_TRUE(dark.arrival_window);
            EXPECT_EQ(dark.arrival_mark, 35u);
        }
        EXPECT_EQ(dark.finished, n == 60);
    }
    // Three values for each of the three launches, in steps 0 to 2; none after.
    for (std::size_t n = 0; n < draws_by_step.size(); ++n) EXPECT_EQ(draws_by_step[n], n < 3 ? 3u : 0u) << n;
    // The orbs flew from the centre to the target, the last move just past it (t 1.02 on bends at 500).
    EXPECT_NEAR(dark_t_host(dark.orbs[0].position[0]), 924.5f, 1.0f);
    EXPECT_EQ(dark.sound_position, delayed_quad(500, 0, 0));
}

TEST(DelayedDark, TierFourCirclesThreeLegsLandsAndFinishesAfterItsLastLaunch) {
    DelayedDarkInput input = support::small_delayed_dark(4);
    DelayedDark& dark = input.dark;
    support::ListedCinematicRandom random;
    const CinematicDraw draw{&random, 8, true};
    ReturnAddressStore store;
    std::vector<std::uint32_t> launches;
    std::vector<std::uint32_t> landings;
    std::size_t launch_sounds = 0;
    std::uint32_t finished_at = 0;
    for (std::uint32_t n = 0; n < 200 && !dark.finished; ++n) {
        std::vector<DelayedEvent> events;
        step_delayed_dark(dark, delayed_quad(500, 0, 0), RingReference{}, false, true, draw, {}, nullptr, store,
                          events);
        for (std::size_t i = 0; i < events.size(); ++i) {
            const DelayedEvent& e = events[i];
            if (e.kind == DARK_EVENT_PART && e.sub == DARK_PART_STARTED && e.index >= 2) launches.push_back(n);
            if (e.kind == DARK_EVENT_SOUND && e.word == 174) ++launch_sounds;
            if (e.kind != DARK_EVENT_LANDING) continue;
            landings.push_back(n);
            // A near landing: shake, rumble, the two sounds and the orb's end.
            ASSERT_LT(i + 5, events.size());
            EXPECT_EQ((std::vector<std::uint32_t>{events[i + 1].kind, events[i + 2].kind, events[i + 3].word,
                                                  events[i + 4].word, events[i + 5].kind}),
                      (std::vector<std::uint32_t>{4, 5, 57, 35, 6}));
            EXPECT_EQ(events[i + 5].sub, DARK_PART_ENDED);
        }
        if (n == 0) {
            EXPECT_EQ(dark_t_kinds(events), (std::vector<std::uint8_t>{6, 1, 9, 6}));
        }
        finished_at = n;
    }
    // Ten launches every sixteen steps, each of the first orb, which has always landed by then and may fly again.
    // Its step doubles in every flight: it lands 14 steps after its launch (three legs of four steps, a fourth of
    // two), then 7, then 4.
    EXPECT_EQ(launches, (std::vector<std::uint32_t>{0, 16, 32, 48, 64, 80, 96, 112, 128, 144}));
    EXPECT_EQ(landings, (std::vector<std::uint32_t>{14, 23, 36, 52, 68, 84, 100, 116, 132, 148}));
    EXPECT_EQ(launch_sounds, 1u);
    EXPECT_EQ(finished_at, 150u);
    // Per flight: three at its launch, one for its first leg, four for each later leg (four of them); from the
    // second flight on its step of 1.0 or more aims a fifth leg in its landing step.
    EXPECT_EQ(random.draws.size(), 20u + 9u * 24u);
}

TEST(AimDarkOrbLeg, TheFirstLegTakesOneOfThreeDirectionsAndTheMostNegativeDrawTheLandingHeight) {
    const struct {
        const char* name;
        std::uint32_t r0;
        float x, y;
    } cases[] = {
        {"zero", 0, 300, 0},
        {"one", 1, -150, 259.80762f},
        {"minus one", static_cast<std::uint32_t>(-1), -150, 259.80762f},
        {"two", 2, -150, -259.80762f},
        {"the most negative", static_cast<std::uint32_t>(INT_MIN), 0, 300},  // the landing's z is π/2
    };
    for (const auto& c : cases) {
        DarkOrb orb;
        orb.variant = DARK_ORB_CIRCLING;
        orb.target = delayed_quad(900, 0, 1.5707964f);
        support::ListedCinematicRandom random;
        random.values = {{0, c.r0}};
        aim_dark_orb_leg(orb, delayed_quad(0, 0, 0), delayed_quad(0, 0, 7), RingReference{},
                         CinematicDraw{&random, 8, true});
        ASSERT_TRUE(orb.end) << c.name;
        EXPECT_NEAR(dark_t_host((*orb.end)[0]), c.x, 1e-3f) << c.name;
        EXPECT_NEAR(dark_t_host((*orb.end)[1]), c.y, 1e-3f) << c.name;
        EXPECT_EQ((*orb.end)[2], delayed_quad(0, 0, 7)[2]) << c.name;
        EXPECT_EQ(random.draws.size(), 1u) << c.name;
    }
    // A later leg draws four values and keeps 300 to 500 away from the centre on the ground axes.
    DarkOrb orb;
    orb.legs = 2;
    orb.end = delayed_quad(5, 5, 5);
    support::ListedCinematicRandom random;
    random.values = {{1, 0x40000000u}, {2, 0xC0000000u}, {3, 0x40000000u}};
    aim_dark_orb_leg(orb, delayed_quad(1000, 0, 0), delayed_quad(0, 0, 0), RingReference{},
                     CinematicDraw{&random, 8, true});
    EXPECT_EQ(random.draws.size(), 4u);
    EXPECT_EQ(orb.start, delayed_quad(5, 5, 5));
    EXPECT_EQ(orb.end, delayed_quad(1400, -400, 100));
}

}  // namespace
}  // namespace ostwend::data
