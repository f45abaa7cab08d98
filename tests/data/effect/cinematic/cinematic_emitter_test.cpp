/*
 * Steps cinematic emitters and checks what they spawn, show, move and leave in the return-address
 * store. Whole frames go through the driver, which hands back outputs, events and the store;
 * single rules are checked by calling step_cinematic_emitter directly on an emitter. Random
 * numbers come from a listed source that also records its draws, so both the values used and the
 * number of calls can be compared. Floats are held as raw bits and compared exactly, except for a
 * position that depends on a quarter turn.
 */
#include "data/effect/cinematic/cinematic_emitter.hpp"

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"

#include "support/cinematic_driver.hpp"
#include "support/cinematic_objects.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace ostwend::data {
namespace {

constexpr NativeFloat EMITTER_T_ONE{0x3F800000u};

// EXPECT_NEAR needs a host float, so the stored bits are reinterpreted, not converted as a number.
float emitter_t_host(NativeFloat v) { return std::bit_cast<float>(v.bits); }

// Elements are shown before the step changes them. Frame 0 therefore spawns two and shows none,
// frames 1 to 6 show them, frame 7 only finishes the emitter and frame 8 removes the object.
TEST(CinematicEmitter, AFreeEmitterSpawnsIntoItsFreeElementsShowsThemBeforeEachStepAndFinishes) {
    CinematicWorld world;
    ASSERT_TRUE(insert_cinematic_object(world.globals, world.pool, FreeEmitterObject{support::plain_emitter(2), 9, 77}));
    support::ListedCinematicRandom random;
    ViewRecord view;
    ReturnAddressStore store;
    const struct {
        std::size_t draws;
        // A negative value marks a frame without outputs, and its fade column is then not read.
        // Otherwise z rises by 1 per frame, from 0 on frame 1 to 5 on frame 6.
        float z;  // of both elements, as shown
        float fade;
        // Stays 2 up to and including the frame on which the emitter finishes; the frame that
        // removes the object leaves 1.
        std::int32_t store_state;
    } frames[] = {
        {4, -1, 0, 2},  // per step 3 and two free elements: two spawned, two draws each
        {0, 0, 1.0f, 2}, {0, 1, 1.0f, 2}, {0, 2, 1.0f, 2}, {0, 3, 1.0f, 2}, {0, 4, 0.5f, 2}, {0, 5, 0, 2},
        {0, -1, 0, 2},  // nothing alive and nothing left to spawn: finished
        {0, -1, 0, 1},  // removed
    };
    for (std::size_t f = 0; f < std::size(frames); ++f) {
        // The draw list grows over the whole run, so a frame's own draws are a difference: 4 on
        // frame 0 and none later.
        const std::size_t before = random.draws.size();
        const auto result = support::drive_cinematic_frame(world, random, view, store);
        EXPECT_EQ(random.draws.size() - before, frames[f].draws) << f;
        EXPECT_EQ(result.store.state, frames[f].store_state) << f;
        if (frames[f].z < 0) {
            EXPECT_TRUE(result.outputs.empty()) << f;
            continue;
        }
        ASSERT_EQ(result.outputs.size(), 2u) << f;
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& shown = std::get<EmitterOutput>(result.outputs[i]);
            EXPECT_EQ(shown.code, 77u);
            EXPECT_EQ(shown.tag, 40 + i);
            EXPECT_EQ(shown.position, (NativeVec4{support::native_word(110), support::native_word(200), support::native_word(frames[f].z),
                                                  support::native_word(2)}))
                << f;
            EXPECT_EQ(shown.fade, support::native_word(frames[f].fade)) << f;
        }
    }
    EXPECT_EQ(world.pool[0], 0u);
    // The object's 9 comes back in each draw record, as its 77 did in the output code.
    for (const auto& d : random.draws) EXPECT_EQ(d, (support::CinematicDrawRecord{9, true}));
}

// Elements 0 and 2 are occupied, so the first search takes 1 and the next goes on from there to 3.
// With two spawns per step, element 4 stays free.
TEST(CinematicEmitter, SpawnSearchContinuesAfterTheLastTakenAndDrawsBothSpreads) {
    CinematicEmitter e = support::plain_emitter(5);
    e.elements[0].state = e.elements[2].state = EMITTER_HOLDING;
    e.elements[0].hold = e.elements[2].hold = support::native_word(50);
    e.per_step = 2;
    e.radius_spread = NativeFloat{0x3F000000u};     // 0.5
    e.speed_spread = NativeFloat{0x3F000000u};      // 0.5
    e.duration_spread = EMITTER_T_ONE;
    e.fade_in = support::native_word(2.7f);                 // whole steps: 2
    // A drawn word counts as a signed fraction: 0x40000000 is 0.5 and 0xC0000000 is −0.5. The
    // factor is 1 − spread + spread × draw, so with a spread of 0.5 a draw of 0.5 gives 0.75 and a
    // draw of 0 gives 0.5.
    support::ListedCinematicRandom random;
    // Per element: radius, angle, speed spread, duration spread.
    random.values = {{0, 0x40000000u}, {1, 0}, {2, 0x40000000u}, {3, 0xC0000000u},
                     {4, 0}, {5, 0x40000000u}, {6, 0}, {7, 0x40000000u}};
    CinematicWorld world;
    ReturnAddressStore store;
    step_cinematic_emitter(e, 1, CinematicDraw{&random, 3, true}, store, world);

    // Four draws for each of the two spawned elements, where the plain emitter in the test above
    // needed two.
    ASSERT_EQ(random.draws.size(), 8u);
    EXPECT_EQ(e.elements[1].state, EMITTER_FADING_IN);
    EXPECT_EQ(e.elements[3].state, EMITTER_FADING_IN);
    EXPECT_EQ(e.elements[4].state, EMITTER_FREE);
    EXPECT_EQ(e.elements[1].fade, EMITTER_T_ONE);
    // Radius 10 × (0.25 + 0.5) at angle 0; speed × (0.5 + 0.25); durations × |−0.5|.
    EXPECT_EQ(e.elements[1].position, (NativeVec4{support::native_word(107.5f), support::native_word(200), NativeFloat{0}, support::native_word(2)}));
    EXPECT_EQ(e.elements[1].speed, support::native_word(0.75f));
    // The 2.7 counts as 2 whole steps, and 2 × 0.5 is 1.0. The hold of 0.5 on the next line shows
    // that a scaled duration may keep a fraction.
    EXPECT_EQ(e.elements[1].fade_in, EMITTER_T_ONE);
    EXPECT_EQ(e.elements[1].hold, support::native_word(0.5f));
    // Radius 10 × 0.5 at a quarter turn; speed × 0.5; durations × 0.5.
    EXPECT_NEAR(emitter_t_host(e.elements[3].position[0]), 100.0f, 1e-4f);
    // A quarter turn goes through rounded trigonometry, so this position gets a tolerance; element
    // 1 at angle 0 matches exactly.
    EXPECT_NEAR(emitter_t_host(e.elements[3].position[1]), 205.0f, 1e-4f);
    EXPECT_EQ(e.elements[3].speed, support::native_word(0.5f));
    EXPECT_EQ(e.elements[3].fade_out, EMITTER_T_ONE);
}

TEST(CinematicEmitter, PerStepSpeedCapAndRadiusRules) {
    const struct {
        const char* name;
        // The change is added to per_step and the sign dropped: 1 − 3 = −2 becomes 2.
        std::int32_t per_step, change, remaining;
        // The maximum applies only if it exceeds the base speed: 1 + 5 is cut to 3 by a maximum of
        // 3, while 5 − 10 stays −5 with a maximum of 1.
        float base, acceleration, max;
        // Growth is added while the radius is below the limit, and the sum may pass it: 10 + 4
        // gives 14 with limit 11, but 10 stays 10 with limit 10 or 9.
        float radius, growth, limit;
        std::int32_t per_step_after;
        float speed_after;
        float radius_after;
        bool finished;
    } cases[] = {
        {"negative sum made positive", 1, -3, 5, 1, 0, 0, 10, 1, 20, 2, 1, 11, false},
        {"per step 0 spawns nothing and does not finish", 0, 0, -1, 1, 0, 0, 10, 1, 10, 0, 1, 10, false},
        {"capped when the maximum exceeds the base", 1, 0, 5, 1, 5, 3, 10, 4, 11, 1, 3, 14, false},
        {"a decelerating emitter is not floored", 1, 0, 5, 5, -10, 1, 10, 1, 9, 1, -5, 10, false},
        {"nothing alive and nothing left", 1, 0, 0, 1, 0, 0, 10, 1, 10, 1, 0, 10, true},
    };
    for (const auto& c : cases) {
        CinematicEmitter e = support::plain_emitter(1);
        e.per_step = c.per_step;
        e.per_step_change = c.change;
        e.remaining = c.remaining;
        e.base_speed = support::native_word(c.base);
        e.acceleration = support::native_word(c.acceleration);
        e.max_speed = support::native_word(c.max);
        e.radius = support::native_word(c.radius);
        e.radius_growth = support::native_word(c.growth);
        e.radius_limit = support::native_word(c.limit);
        support::ListedCinematicRandom random;
        CinematicWorld world;
        ReturnAddressStore store;
        step_cinematic_emitter(e, 1, CinematicDraw{&random, 3, true}, store, world);
        // Checked before the second step, which would change the values again: in the first row
        // per_step would go from 2 to 1.
        EXPECT_EQ(e.per_step, c.per_step_after) << c.name;
        EXPECT_EQ(e.radius, support::native_word(c.radius_after)) << c.name;
        EXPECT_EQ(e.finished, c.finished) << c.name;
        // With per_step 0, or with nothing remaining, no element was spawned, so those rows never
        // read speed_after.
        if (e.elements[0].state == EMITTER_FREE) continue;
        step_cinematic_emitter(e, 1, CinematicDraw{&random, 3, true}, store, world);  // the spawned one moves
        EXPECT_EQ(e.elements[0].speed, support::native_word(c.speed_after)) << c.name;
    }
}

// The emitter lives in the owner's record and the object carries only the owner's key, 7. Variant
// 4 gives output code 134.
TEST(CinematicEmitter, ADelayedEmitterTakesItsCodeFromTheOwnersVariant) {
    CinematicWorld world;
    DelayedOwner& owner = world.delayed_owners[7];
    owner.variant = 4;
    owner.live_objects = 1;
    owner.emitter = support::plain_emitter(1);
    // An element that is already holding gives an output on the first frame and keeps the emitter
    // from finishing, although nothing remains to spawn.
    owner.emitter.elements[0].state = EMITTER_HOLDING;
    owner.emitter.elements[0].hold = support::native_word(50);
    owner.emitter.remaining = 0;
    ASSERT_TRUE(insert_cinematic_object(world.globals, world.pool, OwnedCinematicObject<10>{7}));
    support::ListedCinematicRandom random;
    ReturnAddressStore store;
    const auto result = support::drive_cinematic_frame(world, random, ViewRecord{}, store);
    ASSERT_EQ(result.outputs.size(), 1u);
    EXPECT_EQ(std::get<EmitterOutput>(result.outputs[0]).code, 134u);
    EXPECT_TRUE(result.events.empty());
    EXPECT_EQ(store.state, 2);

    owner.emitter.finished = true;
    // A finished emitter must return without writing. The preset differs from the state 2 that a
    // running emitter leaves, so a write would show.
    store = {1, {4, 4, 4, 4}};
    step_cinematic_emitter(owner.emitter, 134, CinematicDraw{&random, 7, true}, store, world);
    EXPECT_EQ(store, (ReturnAddressStore{1, {4, 4, 4, 4}}));
}

}  // namespace
}  // namespace ostwend::data
