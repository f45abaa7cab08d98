// A tier-4 water burst, a variant-4 homing spell, a falling object and a free emitter registered through the
// stand-in driver and stepped in one world until all have left (the objects the selector made of their
// requests included), against the timetables of their programs.

#include "data/effect/cinematic/cinematic_object.hpp"

#include "support/cinematic_driver.hpp"
#include "support/cinematic_objects.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace ostwend::data {
namespace {

constexpr std::uint64_t OBJECTS_E2E_WATER = 21;
constexpr std::uint64_t OBJECTS_E2E_HOMING = 22;
constexpr std::uint64_t OBJECTS_E2E_FALLING = 23;
constexpr std::uint64_t OBJECTS_E2E_EMITTER = 24;
constexpr std::uint32_t OBJECTS_E2E_CENTRE_X = 0x43FA0000u;  // the homing centre, 500
constexpr std::uint32_t OBJECTS_E2E_PIECE_X = 0x41200000u;   // the falling pieces' x, 10
constexpr std::uint32_t OBJECTS_E2E_FADE_ADDRESS = 0x545BD0;  // what a ground fade records

struct ObjectsE2eFrame {
    std::map<std::uint32_t, std::size_t> outputs;  // by output type
    std::vector<std::uint8_t> events;              // request types in order
    std::vector<std::uint64_t> draws;              // owners in order
    std::int32_t store_state = 0;
    std::uint32_t store_word = 0;
    bool operator==(const ObjectsE2eFrame&) const = default;
};

struct ObjectsE2eRun {
    std::vector<support::CinematicFrameResult> results;
    std::vector<ObjectsE2eFrame> trace;
};

ObjectsE2eRun objects_e2e_run() {
    CinematicWorld world;
    EXPECT_TRUE(support::register_water_burst(world, OBJECTS_E2E_WATER, support::tier4_water_burst()));
    EXPECT_TRUE(support::register_homing_spell(world, OBJECTS_E2E_HOMING, support::centred_homing_spell(4, 128, {0, 5})));
    EXPECT_TRUE(support::register_falling_object(world, OBJECTS_E2E_FALLING, support::two_piece_falling_object()));
    EXPECT_TRUE(insert_cinematic_object(world.globals, world.pool,
                                        FreeEmitterObject{support::plain_emitter(2), OBJECTS_E2E_EMITTER, 77}));
    EXPECT_FALSE(support::register_falling_object(world, OBJECTS_E2E_HOMING, support::two_piece_falling_object()));

    ViewRecord view;  // far from the centre: the screen actions never pass
    view.eye = {NativeFloat{0x469C4000u}, NativeFloat{0}, NativeFloat{0}, NATIVE_ONE};
    view.look_at = {NativeFloat{0x46A41000u}, NativeFloat{0}, NativeFloat{0}, NATIVE_ONE};
    support::ScriptedCinematicRandom random;
    ReturnAddressStore store;
    ObjectsE2eRun run;
    for (int frame = 1; frame <= 100; ++frame) {
        const std::size_t before = random.draws.size();
        auto result = support::drive_cinematic_frame(world, random, view, store);
        ObjectsE2eFrame summary;
        for (const CinematicOutput& o : result.outputs) ++summary.outputs[cinematic_output_type(o)];
        for (const CinematicEvent& e : result.events) summary.events.push_back(request_type(e.request));
        for (std::size_t k = before; k < random.draws.size(); ++k) summary.draws.push_back(random.draws[k].owner);
        summary.store_state = result.store.state;
        summary.store_word = result.store.payload[0];
        run.results.push_back(std::move(result));
        run.trace.push_back(std::move(summary));
        if (std::all_of(world.pool.begin(), world.pool.end(), [](std::uint32_t e) { return e == 0; })) break;
    }
    return run;
}

// The frame as the four timetables give it, objects in pool order: water, homing, falling, emitter.
ObjectsE2eFrame objects_e2e_expected(std::size_t f) {
    ObjectsE2eFrame e;
    // Water: the main piece alone until the first ring (frame 27) shows, then 43 and 86 more; gone on frame 60.
    if (f <= 59) e.outputs[0] = f <= 27 ? 1 : f <= 35 ? 44 : 87;
    const std::map<std::size_t, std::vector<std::uint8_t>> water{{1, {1}}, {16, {1, 1}}, {35, {1}}, {43, {1}}};
    if (const auto it = water.find(f); it != water.end()) e.events = it->second;
    if (f == 59) {
        e.events = {1, 1, 1};
        e.events.insert(e.events.end(), 37, 2);
        e.draws.assign(69, OBJECTS_E2E_WATER);
    }
    // Homing: two projectiles shown until the finale strikes on frame 36.
    if (f <= 36) e.outputs[8] = 2;
    const std::map<std::size_t, std::size_t> homing{{1, 2}, {4, 4}, {36, 3}};
    if (const auto it = homing.find(f); it != homing.end()) e.events.insert(e.events.end(), it->second, 15);
    if (f == 4) e.draws.assign(4, OBJECTS_E2E_HOMING);
    if (f == 36) e.draws.assign(1, OBJECTS_E2E_HOMING);
    // Falling: piece 0 on frames 1 to 7, piece 1 on frame 3; starts on 1 and 3, landings on 3 and 7, the cue on 6.
    if (f <= 7) e.outputs[6] = f == 3 ? 2 : 1;
    const std::map<std::size_t, std::size_t> falling{{1, 1}, {3, 2}, {6, 1}, {7, 1}};
    if (const auto it = falling.find(f); it != falling.end()) e.events.insert(e.events.end(), it->second, 10);
    if (f == 3 || f == 7) e.draws.push_back(OBJECTS_E2E_FALLING);
    // Emitter: two spawned on frame 1 (two draws each), shown on frames 2 to 7, finished on 8.
    if (f >= 2 && f <= 7) e.outputs[10] = 2;
    if (f == 1) e.draws.insert(e.draws.end(), 4, OBJECTS_E2E_EMITTER);
    // What the selector made of them: an animated object per landing and for the finale (its clip is empty, so
    // one step each), a ground fade of twenty steps per homing strike and per splash spray.
    if (f == 3 || f == 7 || f == 36) e.outputs[14] = 1;
    if (f >= 4 && f <= 23) e.outputs[13] = 2;
    if (f >= 59 && f <= 78) e.outputs[13] = 5;
    // The store, as the last writer of each frame in slot order left it: the emitter's state 2 over the falling
    // piece's position, the animated object's state 1, the ground fades' address, the homing centre, and the
    // clearing of the homing spell and the water burst as they run and leave.
    const struct {
        std::size_t last;
        std::int32_t state;
        std::uint32_t word;
    } stores[] = {{2, 2, OBJECTS_E2E_PIECE_X}, {3, 1, OBJECTS_E2E_PIECE_X}, {23, 0, OBJECTS_E2E_FADE_ADDRESS},
                  {24, 1, OBJECTS_E2E_CENTRE_X}, {35, 0, OBJECTS_E2E_CENTRE_X}, {36, 1, OBJECTS_E2E_CENTRE_X},
                  {37, 1, 0}, {58, 0, 0},
                  {78, 0, OBJECTS_E2E_FADE_ADDRESS}, {79, 1, OBJECTS_E2E_FADE_ADDRESS}};
    for (const auto& s : stores) {
        if (f > s.last) continue;
        e.store_state = s.state;
        e.store_word = s.word;
        break;
    }
    return e;
}

TEST(CinematicObjectsEndToEnd, FourProgramsInOneWorldFollowTheirTimetablesAndRerunEqually) {
    const ObjectsE2eRun run = objects_e2e_run();
    ASSERT_EQ(run.trace.size(), 79u);  // the splash's ground fades outlive the burst
    for (std::size_t f = 1; f <= run.trace.size(); ++f)
        EXPECT_EQ(run.trace[f - 1], objects_e2e_expected(f)) << "frame " << f;
    EXPECT_EQ(objects_e2e_run().results, run.results);
}

}  // namespace
}  // namespace ostwend::data
