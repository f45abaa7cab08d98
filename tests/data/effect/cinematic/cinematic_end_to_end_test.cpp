// Ground schedulers of both tiers and an animated object registered through the stand-in driver and stepped
// frame by frame until the world is empty, against the timetable their programs give.

#include "data/effect/cinematic/cinematic_object.hpp"

#include "support/cinematic_driver.hpp"

#include <gtest/gtest.h>

#include <map>

namespace ostwend::data {
namespace {

constexpr NativeFloat E2E_ONE{0x3F800000u};

struct E2eEvent {
    std::uint64_t owner = 0;
    std::uint8_t tag = 0;
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    bool operator==(const E2eEvent&) const = default;
};

struct E2eFrame {
    std::size_t ground_fades = 0;
    std::size_t animated = 0;
    std::vector<E2eEvent> events;
    std::int32_t store_state = 0;
    std::uint32_t store_address = 0;
    std::size_t live = 0;
    bool operator==(const E2eFrame&) const = default;
};

struct E2eRun {
    std::vector<support::CinematicFrameResult> frames;
    std::vector<E2eFrame> summary;
};

NativeVec4 e2e_point(std::uint32_t x, std::uint32_t y) { return {NativeFloat{x}, NativeFloat{y}, NativeFloat{0}, E2E_ONE}; }

E2eRun e2e_run() {
    CinematicWorld world;
    world.clip = std::make_shared<CinematicClip>(CinematicClip{30, false});
    GroundOwner near;
    near.code = 7;
    near.source = e2e_point(0x43FA0000u, 0);  // 500 ahead of the eye: in arc and reach
    near.source_mode = 1;
    near.schedule = {near.source, 0, 3, 0, 0};
    GroundOwner far = near;
    far.source = e2e_point(0x461C4000u, 0);  // 10000 ahead: out of reach
    far.schedule = {far.source, 0, 4, 0, 0};
    EXPECT_TRUE(support::register_ground_scheduler(world, 10, near));
    EXPECT_TRUE(support::register_ground_scheduler(world, 11, far));
    EXPECT_FALSE(support::register_ground_scheduler(world, 11, far));
    AnimatedObject animated;
    animated.code = 8;
    EXPECT_TRUE(insert_cinematic_object(world.globals, world.pool, animated));

    ViewRecord view;
    view.eye = e2e_point(0, 0);
    view.look_at = e2e_point(0x447A0000u, 0);
    support::ScriptedCinematicRandom random;
    ReturnAddressStore store{1, {5, 5, 5, 5}};
    E2eRun run;
    for (int frame = 1; frame <= 200; ++frame) {
        const support::CinematicFrameResult result = support::drive_cinematic_frame(world, random, view, store);
        E2eFrame summary;
        for (const CinematicOutput& output : result.outputs) {
            if (std::holds_alternative<GroundFadeOutput>(output)) ++summary.ground_fades;
            if (std::holds_alternative<AnimatedOutput>(output)) ++summary.animated;
        }
        for (const CinematicEvent& e : result.events)
            summary.events.push_back({e.owner, e.request.bytes[24], e.request.bytes[25], e.request.bytes[26]});
        summary.store_state = result.store.state;
        summary.store_address = result.store.payload[0];
        for (std::uint32_t entry : world.pool) summary.live += entry != 0;
        run.frames.push_back(result);
        run.summary.push_back(summary);
        if (summary.live == 0) break;
    }
    EXPECT_TRUE(random.draws.empty());
    return run;
}

TEST(CinematicEndToEnd, GroundSchedulersAndAnAnimatedObjectRunTheirTimetable) {
    const E2eRun run = e2e_run();
    ASSERT_EQ(run.summary.size(), 92u);  // the tier-four scheduler finishes at tick 91 and leaves on frame 92

    // Marks (kind 2) make ground fades in later slots, which show from the same frame for twenty frames.
    const std::vector<int> births{20, 25, 30, 35};
    std::map<int, std::vector<E2eEvent>> events{
        {20, {{10, 0, 0, 0}, {10, 0, 2, 0}}},
        {25, {{10, 0, 0, 1}, {10, 0, 2, 0}}},
        {30, {{10, 0, 0, 2}, {10, 0, 2, 0}, {10, 0, 1, 0}, {11, 0, 1, 0}}},
        {35, {{10, 0, 1, 1}, {11, 0, 0, 3}, {11, 0, 2, 1}, {11, 0, 1, 1}}},
        {40, {{10, 0, 1, 2}, {10, 1, 0, 0}, {11, 0, 1, 2}}},
        {41, {{10, 2, 0, 0}, {10, 3, 0, 0}}},  // the near scheduler's shake pair
        {45, {{10, 1, 0, 0}, {11, 0, 1, 3}}},
    };
    for (int t = 50; t <= 80; t += 5) events[t] = {{10, 1, 0, 0}, {11, 1, 0, 0}};
    for (int t = 85; t <= 90; t += 5) events[t] = {{11, 1, 0, 0}};

    for (int f = 1; f <= 92; ++f) {
        SCOPED_TRACE(f);
        const E2eFrame& got = run.summary[f - 1];
        std::size_t fades = 0;
        for (int b : births) fades += b <= f && f < b + 20;
        EXPECT_EQ(got.ground_fades, fades);
        EXPECT_EQ(got.animated, f <= 29 ? 1u : 0u);  // a 30-frame clip ends on its 29th step
        EXPECT_EQ(got.events, events.contains(f) ? events[f] : std::vector<E2eEvent>{});
        // The fades record their address while they live and the finishers set state 1, the last in pool order
        // winning: on frame 50 the third mark's fade (slot 5) leaves after the tier-four fade (slot 2) ran.
        if (f < 20) EXPECT_EQ(std::make_pair(got.store_state, got.store_address), std::make_pair(1, 5u));
        else if (f <= 54 && f != 50) EXPECT_EQ(std::make_pair(got.store_state, got.store_address), std::make_pair(0, 0x545BD0u));
        else EXPECT_EQ(std::make_pair(got.store_state, got.store_address), std::make_pair(1, 0x545BD0u));
        const std::size_t schedulers = (f <= 81 ? 1 : 0) + 1;
        EXPECT_EQ(got.live, schedulers + (f <= 29 ? 1 : 0) + fades - (f == 92 ? 1 : 0));
    }

    // A rerun is the same, frame by frame and field by field.
    EXPECT_EQ(e2e_run().frames, run.frames);
}

}  // namespace
}  // namespace ostwend::data
