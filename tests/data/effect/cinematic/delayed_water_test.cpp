/*
 * Steps a delayed water and checks, step by step, the snapshots and events it gives and how many
 * random draws it takes. The water has two forms: a list of drops, of which one hits per step, and
 * a falling object held in its falling member. Both go through step_delayed_water, which changes
 * the water in place and appends to the two vectors, so each step starts with fresh ones. The
 * random source keeps a record of its draws, and the growth of that record over a step is the
 * step's draw count.
 */
#include "data/effect/cinematic/delayed_water.hpp"

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"

#include "support/cinematic_driver.hpp"
#include "support/cinematic_objects.hpp"
#include "support/delayed_spells.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::data {
namespace {

using support::delayed_quad;

// Kept as a bit pattern so that event words compare exactly, with no rounding from a decimal
// literal.
constexpr NativeFloat WATER_T_MINUS_HALF_PI{0xBFC90FDBu};

// Keeps the order of the events, so a comparison checks their sequence as well as their number.
std::vector<std::uint32_t> water_t_kinds(const std::vector<WaterEvent>& events) {
    std::vector<std::uint32_t> kinds;
    for (const WaterEvent& e : events) kinds.push_back(e.kind);
    return kinds;
}

TEST(DelayedWater, DropsHitInTurnWithSoundsEveryFourthAndSpraysEveryOdd) {
    DelayedWater water = support::small_delayed_water();
    support::ListedCinematicRandom random;
    const CinematicDraw draw{&random, 6, true};
    const ViewRecord view;
    // Row s is the step that handles drop s. An even drop takes one draw and an odd one six, so
    // the spray costs five more. The last row is a call on a water that has already finished: it
    // draws nothing and reports nothing.
    const struct {
        std::size_t draws;
        std::vector<std::uint32_t> kinds;
    } steps[] = {
        {1, {2, 0, 3, 3, 5}},  // drop 0 of a moved owner: splash, effect, both sounds, the moved point; no spray
        {6, {2, 0, 0}},        // drop 1 sprays
        {1, {2, 0}},
        {6, {2, 0, 0}},
        {1, {2, 0, 3, 3}},  // drop 4 plays the sounds
        {6, {2, 0, 0}},
        {0, {}},
    };
    for (std::size_t s = 0; s < std::size(steps); ++s) {
        SCOPED_TRACE(s);
        std::vector<WaterSnapshot> snapshots;
        std::vector<WaterEvent> events;
        const std::size_t before = random.draws.size();
        step_delayed_water(water, delayed_quad(500, 0, 0), RingReference{}, true, view, draw, snapshots, events);
        EXPECT_EQ(random.draws.size() - before, steps[s].draws);
        EXPECT_EQ(water_t_kinds(events), steps[s].kinds);
        EXPECT_EQ(water.finished, s >= 5);
        // The step after the last drop has no events, so the indexed reads below would run past
        // the end.
        if (s > 5) continue;
        // Each drop shows once, in its hit step, and is at rest after it.
        ASSERT_EQ(snapshots.size(), 1u);
        // Read after the step, so the snapshot has to match the drop as the step left it.
        const WaterDrop& drop = water.drops[s];
        EXPECT_EQ(std::get<WaterDropSnapshot>(snapshots[0]),
                  (WaterDropSnapshot{drop.carried, s, drop.position, drop.second}));
        EXPECT_TRUE(drop.done);
        // Drop s lands at x = 100 × s, drop 3 at 300 for example, and not at the moved owner's
        // 500.
        const NativeVec4 at = delayed_quad(100.0f * s, 0, 0);
        // The first value is 45.0; the falling form's splash has 20.0 in that place.
        EXPECT_EQ(events[0], DelayedWordWriter<10>(WATER_EVENT_SPLASH).value(NativeFloat{0x42340000u}).word(10).quad(at)
                                 .value(WATER_T_MINUS_HALF_PI).value(NATIVE_ZERO).value(NATIVE_ZERO).value(NATIVE_ONE)
                                 .done());
        EXPECT_EQ(events[1], delayed_effect_event<10>(WATER_EVENT_EFFECT, 161, at, WATER_T_MINUS_HALF_PI, NATIVE_ZERO,
                                                      NATIVE_ZERO));
        if (s % 2 == 1) {
            // All draws 0: the spray lands 100 along x, one further in w.
            EXPECT_EQ(events[2], delayed_effect_event<10>(WATER_EVENT_EFFECT, 190, delayed_quad(100.0f * s + 100, 0, 0, 2),
                                                          NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO));
        }
    }
    // The sounds play where the moved owner is.
    std::vector<WaterSnapshot> snapshots;
    std::vector<WaterEvent> events;
    // The first water has finished, so a new one is needed to get drop 0's events again.
    DelayedWater again = support::small_delayed_water();
    step_delayed_water(again, delayed_quad(500, 0, 0), RingReference{}, true, view, draw, snapshots, events);
    EXPECT_EQ(events[2], delayed_sound_event<10>(WATER_EVENT_SOUND, 35, delayed_quad(500, 0, 0), std::nullopt));
    EXPECT_EQ(events[3], delayed_sound_event<10>(WATER_EVENT_SOUND, 66, delayed_quad(500, 0, 0), 52));
}

TEST(DelayedWater, TheFallingFormRingsAndSplashesEveryLandingAndSoundsTheFirstOnce) {
    DelayedWater water;
    FallingCinematic falling = support::two_piece_falling_object().falling;
    falling.element = 8;
    water.falling = falling;
    support::ListedCinematicRandom random;
    const CinematicDraw draw{&random, 6, true};
    ViewRecord view;  // far away: no landing is near
    view.eye = delayed_quad(20000, 0, 0);
    view.look_at = delayed_quad(30000, 0, 0);
    std::size_t landings = 0;
    std::size_t first_landing_sounds = 0;
    // The limit of 40 makes a water that does not finish fail the check below instead of looping
    // for ever.
    for (int s = 0; s < 40 && !water.finished; ++s) {
        std::vector<WaterSnapshot> snapshots;
        std::vector<WaterEvent> events;
        const std::size_t before = random.draws.size();
        step_delayed_water(water, delayed_quad(500, 0, 0), RingReference{}, true, view, draw, snapshots, events);
        std::size_t rings = 0;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i].kind != WATER_EVENT_RING) continue;
            ++rings;
            // A ring must have two more events behind it, as both are read by index next.
            ASSERT_LT(i + 2, events.size());
            EXPECT_EQ(events[i + 1].kind, WATER_EVENT_SPLASH);
            EXPECT_EQ(events[i + 1].words[0], 0x41A00000u);  // 20.0
            // Rebuilds the ring's place from its raw words, to show that the sound plays exactly
            // where the ring lies.
            const NativeVec4 mark{NativeFloat{events[i].words[2]}, NativeFloat{events[i].words[3]},
                                  NativeFloat{events[i].words[4]}, NativeFloat{events[i].words[5]}};
            EXPECT_EQ(events[i + 2], delayed_sound_event<10>(WATER_EVENT_SOUND, 65, mark, std::nullopt));
        }
        for (const WaterEvent& e : events)
            if (e.kind == WATER_EVENT_SOUND && e.words[0] == 66) ++first_landing_sounds;
        // One draw per landing, no other.
        EXPECT_EQ(random.draws.size() - before, rings) << s;
        landings += rings;
        for (const WaterSnapshot& snapshot : snapshots) EXPECT_EQ(snapshot.index(), 0u);
    }
    EXPECT_TRUE(water.finished);
    // One landing for each of the two pieces, while sound 66 comes only once for both.
    EXPECT_EQ(landings, 2u);
    EXPECT_EQ(first_landing_sounds, 1u);
}

}  // namespace
}  // namespace ostwend::data
