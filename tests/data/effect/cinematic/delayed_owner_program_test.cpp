/*
 * Runs the program of one delayed owner a step at a time and checks what each step leaves behind.
 * The records go straight into the world's map, so neither registration nor the marker object
 * takes part, and each test sets the age, the fade state and the spell's own state by hand. A step
 * then shows its effect in the record itself, in the world's outputs and step requests, and for
 * variants 4 and 5 in the return-address store.
 */
#include "data/effect/cinematic/delayed_owner_program.hpp"

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/delayed_owners.hpp"

#include "support/cinematic_driver.hpp"
#include "support/delayed_spells.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ostwend::data {
namespace {

using support::delayed_quad;

// Runs the owner's program once, as the kind-12 object does.
struct ProgramTRun {
    CinematicWorld world;
    support::ListedCinematicRandom random;
    ViewRecord view;
    // The nines are a sentinel: a step that leaves the store alone can be told from one that
    // writes zeros or ones into it.
    ReturnAddressStore store{1, {9, 9, 9, 9}};

    void step(std::uint64_t owner) {
        // Requests from an earlier step would otherwise be counted with this one's. The outputs
        // are not cleared here, so a test that counts them steps a fresh run once.
        world.step_requests.clear();
        CinematicStepContext context{world, random, view, store, std::nullopt};
        step_delayed_owner(context, owner, CinematicDraw{&random, owner, true}, world.pool);
    }
};

DelayedOwner program_t_owner(std::uint8_t variant, DelayedState state) {
    DelayedOwner record = support::constructed_delayed_owner(variant, std::move(state), support::delayed_anchor());
    record.moved = false;
    return record;
}

TEST(DelayedOwnerProgram, VariantsZeroToThreeRunFromAgeThirtyAndStartTheFadeAtSixty) {
    ProgramTRun run;
    DelayedShots shots = support::small_delayed_shots(3);
    // One shot with a delay of 1000 cannot run out within the steps below, so its delay works as a
    // plain counter of the steps in which the program ran.
    shots.shots.resize(1);
    shots.shots[0].delay = 1000;  // counts down only while the program runs
    DelayedOwner record = program_t_owner(3, shots);
    record.trigger.alpha = NativeFloat{0x3F800000u};
    record.trigger.alpha_count = DELAY_WAITING;
    run.world.delayed_owners[5] = record;
    for (int age = 1; age <= 61; ++age) {
        run.step(5);
        const DelayedOwner& now = run.world.delayed_owners.at(5);
        EXPECT_EQ(now.timer.count, age);
        const auto& shot = std::get<DelayedShots>(now.state).shots[0];
        // The step that brings the age to 29 still leaves 1000, the one that brings it to 30
        // leaves 999, and after age 61 it is 968. The program therefore keeps running while the
        // marker fades.
        EXPECT_EQ(shot.delay, 1000 - std::max(0, age - 29)) << age;
        EXPECT_EQ(now.trigger.alpha_count, age <= 60 ? DELAY_WAITING : DELAY_FADING) << age;
    }
    const DelayedOwner& fading = run.world.delayed_owners.at(5);
    // 0x41F00000 is 30.0, so the speed is -1/30 a frame and an alpha of 1 takes thirty frames to
    // reach 0.
    EXPECT_EQ(fading.trigger.alpha_speed, native_negate(native_div(NATIVE_ONE, NativeFloat{0x41F00000u})));
    EXPECT_EQ(fading.trigger.alpha_target, NATIVE_ZERO);
    // The variants 0 to 3 leave the store alone.
    EXPECT_EQ(run.store, (ReturnAddressStore{1, {9, 9, 9, 9}}));

    // The marker's fade is over: the trigger starts; once the program has finished, the owner is done.
    run.world.delayed_owners.at(5).trigger.alpha_count = DELAY_FINISHED;
    run.step(5);
    const DelayedOwner& started = run.world.delayed_owners.at(5);
    EXPECT_EQ(started.trigger.ended, 1);
    EXPECT_EQ(started.timer.running, 0);
    EXPECT_EQ(started.timer.completions, 1u);
    EXPECT_EQ(started.timer.expired, 0);
    // The shot still has over 900 steps to wait, so the end of the program is set by hand. Until
    // then the started owner must stay unexpired, as the check above shows.
    std::get<DelayedShots>(run.world.delayed_owners.at(5).state).finished = true;
    run.step(5);
    EXPECT_EQ(run.world.delayed_owners.at(5).timer.expired, 1);
}

TEST(DelayedOwnerProgram, VariantsFourAndFiveRunThroughTheDelayThatWritesTheStore) {
    const struct {
        const char* name;
        std::uint8_t variant;
        DelayTimer timer;
        std::uint32_t state;
        ReturnAddressStore store;
    } cases[] = {
        {"points while pending", 5, {29, 0, 0, 1}, DELAY_WAITING, {0, {0, 0, 0, 0}}},
        {"water once started", 4, {40, 1, 0, 0}, DELAY_FINISHED, {2, {1, 0, 0, 0}}},
        {"water in its last visit", 4, {40, 0, 0, 1}, DELAY_FINISHED, {0, {1, 0, 0, 0}}},
        {"points once started", 5, {40, 1, 0, 0}, DELAY_FINISHED, {0, {0, 0, 0, 0}}},
        {"water too young", 4, {3, 0, 0, 1}, DELAY_WAITING, {1, {9, 9, 9, 9}}},
    };
    // Each row takes a single step from its starting timer. A count of 29 becomes 30, the first
    // age at which the program runs, so the pending points already write the store. The water that
    // starts at 3 is too young to run and must leave the nines in place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramTRun run;
        DelayedOwner record = c.variant == 5 ? program_t_owner(5, support::small_delayed_points())
                                             : program_t_owner(4, support::small_delayed_water());
        // Registration, which refuses a points spell with fewer clocks than points, is bypassed
        // here, so the test has to supply the clocks itself.
        record.clocks.resize(3);
        record.timer = c.timer;
        record.trigger.alpha_count = c.state;
        run.world.delayed_owners[6] = record;
        run.step(6);
        EXPECT_EQ(run.store, c.store);
    }
}

TEST(DelayedOwnerProgram, DarkOrbsShowTheirClocksAndEveryEventBecomesARequest) {
    ProgramTRun run;
    DelayedDarkInput input = support::small_delayed_dark(3);
    DarkOrb& orb = input.dark.orbs[0];
    orb.variant = DARK_ORB_HOMING;
    orb.active = true;
    orb.arrival = DARK_ARRIVAL_MOVING;
    orb.position = delayed_quad(1, 2, 3);
    orb.rotation = delayed_quad(0, 0.5f, 0.25f);
    orb.scale = delayed_quad(3, 3, 3);
    input.dark.step = 40;  // nothing launches
    input.dark.frame_counter = 1;
    DelayedOwner record = program_t_owner(2, input.dark);
    record.clocks.assign(3, AnimationClock{});
    record.clip = std::make_shared<const CinematicClip>(CinematicClip{2, false});
    // At 30 the wait is already over, so the single step below runs the program.
    record.timer.count = 30;
    run.world.delayed_owners[8] = record;
    run.step(8);
    // The orb's clip ends in this frame: its output shows the clock it reached, which then starts over.
    ASSERT_EQ(run.world.outputs.size(), 2u);
    EXPECT_EQ(run.world.outputs[0], (CinematicOutput{OrbOutput{AnimationClock{256, 256}, delayed_quad(1, 2, 3),
                                                                delayed_quad(0, 0.5f, 0.25f), delayed_quad(3, 3, 3)}}));
    EXPECT_EQ(run.world.outputs[1], (CinematicOutput{CentreOutput{delayed_quad(0, 0, 0)}}));
    EXPECT_EQ(run.world.delayed_owners.at(8).clocks[0], AnimationClock{});
    ASSERT_EQ(run.world.step_requests.size(), 2u);
    // The request carries the orb's placement as it stood when the step began, the same one the
    // output shows. The other two orbs are not in flight and add neither an output nor a request.
    const CinematicRequest& frame = run.world.step_requests[0];
    EXPECT_EQ(request_type(frame), 5);
    EXPECT_EQ(frame.bytes[8], DARK_EVENT_ORB);
    EXPECT_EQ(frame.bytes[9], 1);  // the clip ended
    EXPECT_EQ(request_u64(frame, 16), 0u);
    EXPECT_EQ(request_quad(frame, 6), delayed_quad(1, 2, 3));
    EXPECT_EQ(request_quad(frame, 14), delayed_quad(3, 3, 3));
    EXPECT_EQ(request_type(run.world.step_requests[1]), 5);
    EXPECT_EQ(run.world.step_requests[1].bytes[8], DARK_EVENT_CENTRE);
}

TEST(DelayedOwnerProgram, WoodModelsAndShotsShowTheirModelsByName) {
    ProgramTRun run;
    DelayedWood wood = support::small_delayed_wood(4);
    wood.started = 1;
    wood.counter = 5;
    // With one petal left, and that one gone, this step finishes the spell, yet the petal's model
    // is still shown in it.
    wood.petals.resize(1);
    wood.petals[0].phase = PETAL_GONE;
    DelayedOwner record = program_t_owner(1, wood);
    record.clip = std::make_shared<const CinematicClip>(CinematicClip{100, false});
    record.timer.count = 30;
    run.world.delayed_owners[2] = record;
    run.step(2);
    // Eight models with the clip, the core by name and with the clip, the petal by its name.
    ASSERT_EQ(run.world.outputs.size(), 11u);
    // The models share the record's one clock, which moves on by 256 for each model shown: the
    // first shows 256, the eighth 2048 and the core 2304. The clip of 100 is long enough not to
    // end on the way.
    for (std::size_t i = 0; i < 8; ++i) {
        const auto& clip = std::get<ClipOutput>(run.world.outputs[i]);
        EXPECT_EQ(clip.clock, (AnimationClock{256 * static_cast<std::uint32_t>(i + 1), 256 * static_cast<std::uint32_t>(i + 1)}));
    }
    EXPECT_EQ(std::get<ModelOutput>(run.world.outputs[8]).asset, "CMP_x401b_1");
    EXPECT_EQ(std::get<ClipOutput>(run.world.outputs[9]).clock.time, 9u * 256u);
    EXPECT_EQ(std::get<ModelOutput>(run.world.outputs[10]).asset, "petal-a");
    EXPECT_TRUE(run.world.step_requests.empty());
    EXPECT_TRUE(std::get<DelayedWood>(run.world.delayed_owners.at(2).state).finished);

    ProgramTRun shots_run;
    DelayedShots shots = support::small_delayed_shots(3);
    // A shot shows only from the step after its launch, so both are marked as launched beforehand
    // to appear in a single step.
    shots.shots[0].launched = shots.shots[1].launched = true;
    DelayedOwner shooter = program_t_owner(3, shots);
    shooter.timer.count = 30;
    shots_run.world.delayed_owners[4] = shooter;
    shots_run.step(4);
    ASSERT_EQ(shots_run.world.outputs.size(), 2u);
    EXPECT_EQ(std::get<ShotOutput>(shots_run.world.outputs[0]).asset, "shot-a");
    EXPECT_EQ(std::get<ShotOutput>(shots_run.world.outputs[1]).asset, "shot-b");
    EXPECT_EQ(std::get<ShotOutput>(shots_run.world.outputs[1]).index, 1u);
}

}  // namespace
}  // namespace ostwend::data
