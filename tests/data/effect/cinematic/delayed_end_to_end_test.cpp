// One delayed spell of each variant registered as the driver registers them and stepped through the stand-in
// driver until every one has been released: the trigger's wait, fade and start, each program's first frame,
// the emitters and the release, frame by frame; a rerun gives the same frames.

#include "data/effect/cinematic/delayed_owners.hpp"

#include "support/cinematic_driver.hpp"
#include "support/delayed_spells.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace ostwend::data {
namespace {

using support::delayed_quad;

constexpr std::uint64_t DELAYED_E2E_FIRST = 41;

struct DelayedE2eRun {
    std::vector<support::CinematicFrameResult> frames;
    std::vector<std::string> log;
    std::size_t objects_left = 0;
    std::size_t owners_left = 0;
};

void delayed_e2e_register(CinematicWorld& world) {
    const DelayedAnchor anchor = support::delayed_anchor();
    std::uint64_t owner = DELAYED_E2E_FIRST;
    EXPECT_TRUE(register_delayed_owner_0(world, owner++, support::small_delayed_thunder(4), {}, anchor, false));
    const DelayedWoodItem mark{WOOD_TAG_MARK, 0, 32, 0, delayed_quad(1, 1, 1), {}, {}};
    EXPECT_TRUE(register_delayed_owner_1(world, owner++, support::small_delayed_wood(4), std::span(&mark, 1), anchor,
                                         std::make_shared<const CinematicClip>(CinematicClip{20, true}), false));
    EXPECT_TRUE(register_delayed_owner_2(world, owner++, support::small_delayed_dark(4), {}, anchor,
                                         std::make_shared<const CinematicClip>(CinematicClip{8, false}), false));
    EXPECT_TRUE(register_cinematic_owner(
        world, owner++, support::constructed_delayed_owner(3, support::small_delayed_shots(4), anchor), {}));
    EXPECT_TRUE(register_cinematic_owner(world, owner++,
                                         support::constructed_delayed_owner(4, support::small_delayed_water(), anchor),
                                         {}));
    const DelayedOwner prepared = tier_delayed_owner(5, 4, anchor, anchor.moved_position, false);
    const DelayedPointsInput points{support::small_delayed_points(), 3, prepared.emitter, prepared.trigger,
                                    prepared.timer};
    EXPECT_TRUE(register_delayed_owner_5(world, owner++, points, {}, anchor, false));
}

DelayedE2eRun delayed_e2e_run() {
    DelayedE2eRun run;
    support::LogCapture log("ostwend_data::cinematic_world");
    CinematicWorld world;
    world.clip = std::make_shared<const CinematicClip>(CinematicClip{4, false});
    delayed_e2e_register(world);
    ViewRecord view;  // far away: nothing is near
    view.eye = delayed_quad(20000, 0, 0);
    view.look_at = delayed_quad(30000, 0, 0);
    support::ScriptedCinematicRandom random;
    ReturnAddressStore store;
    for (int f = 0; f < 400 && !world.delayed_owners.empty(); ++f)
        run.frames.push_back(support::drive_cinematic_frame(world, random, view, store));
    run.log = log.lines();
    run.owners_left = world.delayed_owners.size();
    run.objects_left = static_cast<std::size_t>(std::ranges::count_if(world.pool, [](std::uint32_t e) { return e != 0; }));
    return run;
}

// The first frame (1-based) with an output of the type, 0 when none.
std::size_t delayed_e2e_first(const DelayedE2eRun& run, std::uint32_t type) {
    for (std::size_t f = 0; f < run.frames.size(); ++f)
        for (const CinematicOutput& output : run.frames[f].outputs)
            if (cinematic_output_type(output) == type) return f + 1;
    return 0;
}

std::size_t delayed_e2e_markers(const support::CinematicFrameResult& frame) {
    return static_cast<std::size_t>(std::ranges::count_if(
        frame.outputs, [](const CinematicOutput& o) { return cinematic_output_type(o) == 9; }));
}

TEST(DelayedSpellsEndToEnd, EachVariantWaitsForItsTriggerPlaysAndIsReleased) {
    const DelayedE2eRun run = delayed_e2e_run();
    ASSERT_LT(run.frames.size(), 400u);
    EXPECT_EQ(run.owners_left, 0u);
    EXPECT_EQ(run.objects_left, 0u);
    // The marker fades in over sixteen frames before the delay counts; the programs run from its thirtieth
    // frame, frame 45: the wood's models, the dark centre, the first drop and the points' clip. The shots launch
    // then and show from the frame after.
    for (const std::uint32_t type : {1u, 2u, 4u, 12u}) EXPECT_EQ(delayed_e2e_first(run, type), 45u) << type;
    EXPECT_EQ(delayed_e2e_first(run, 11), 46u);
    // Until then the only outputs are the six markers and the emitters' elements.
    for (std::size_t f = 0; f < 44; ++f) {
        EXPECT_EQ(delayed_e2e_markers(run.frames[f]), 6u) << f;
        for (const CinematicOutput& output : run.frames[f].outputs)
            EXPECT_TRUE(cinematic_output_type(output) == 9 || cinematic_output_type(output) == 10) << f;
    }
    // The delay's fade-out starts at age 60 (frame 76) and takes thirty frames; the markers then leave together.
    std::size_t last_marker = 0;
    for (std::size_t f = 0; f < run.frames.size(); ++f)
        if (delayed_e2e_markers(run.frames[f]) != 0) {
            EXPECT_EQ(delayed_e2e_markers(run.frames[f]), 6u) << f;
            last_marker = f + 1;
        }
    EXPECT_GE(last_marker, 76u + 30u);
    EXPECT_LE(last_marker, 76u + 32u);
    // The first request of the wood spell was selected at its registration; the frames' events belong to the
    // six owners only.
    std::set<std::uint64_t> owners;
    for (const auto& frame : run.frames)
        for (const CinematicEvent& event : frame.events) owners.insert(event.owner);
    for (const std::uint64_t owner : owners) {
        EXPECT_GE(owner, DELAYED_E2E_FIRST);
        EXPECT_LT(owner, DELAYED_E2E_FIRST + 6);
    }
    // The thunder's barrage starts on frame 45 too; its first bolts show a segment from the frame after.
    EXPECT_EQ(delayed_e2e_first(run, 7), 46u);
    std::size_t thunder_events = 0;
    for (const auto& frame : run.frames)
        for (const CinematicEvent& event : frame.events)
            if (event.owner == DELAYED_E2E_FIRST && request_type(event.request) == 3) ++thunder_events;
    EXPECT_GT(thunder_events, 0u);
    EXPECT_TRUE(run.log.empty());
}

TEST(DelayedSpellsEndToEnd, ARerunGivesTheSameFrames) {
    const DelayedE2eRun first = delayed_e2e_run();
    const DelayedE2eRun second = delayed_e2e_run();
    ASSERT_EQ(first.frames.size(), second.frames.size());
    for (std::size_t f = 0; f < first.frames.size(); ++f) EXPECT_EQ(first.frames[f], second.frames[f]) << f;
}

}  // namespace
}  // namespace ostwend::data
