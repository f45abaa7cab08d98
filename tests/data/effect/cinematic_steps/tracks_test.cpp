/*
 * Checks the building blocks of cinematic tracks: owner registration, random scaling, the kind 0
 * schedule, burst sound requests, Bezier points and emitter construction. The functions under test
 * are independent of each other, and each test builds its own input. The schedule and the owner
 * tests carry state from call to call, so the order of their calls matters. The others are mostly
 * tables whose rows sit on a limit, where an empty optional stands for a refusal.
 */
#include "data/effect/cinematic_steps/tracks.hpp"

#include "data/effect/cinematic/cinematic_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <optional>
#include <vector>

namespace ostwend::data {
namespace {

TEST(RegisterWoodOwner, TakesTheSmallestFreeKey) {
    CinematicWorld world = new_cinematic_world(nullptr);
    // Subscripting the map inserts a default owner, so this line alone occupies keys 0, 1 and 3
    // and leaves 2 as the gap.
    for (const std::uint64_t key : {0u, 1u, 3u}) world.wood_owners[key];
    WoodOwner owner;
    owner.mode_flag = true;
    const auto [placed, key] = register_wood_owner(world, owner);
    EXPECT_TRUE(placed);
    EXPECT_EQ(key, 2u);
    ASSERT_TRUE(world.wood_owners.contains(2));
    EXPECT_TRUE(world.wood_owners.at(2).mode_flag);
    EXPECT_EQ(world.wood_owners.at(2).live_objects, 1u);
    ASSERT_TRUE(world.globals[0].has_value());
    EXPECT_EQ(*world.globals[0], CinematicObject{OwnedCinematicObject<4>{2}});
    // Keys 0 to 3 are now taken, so the same owner registered again gets a second entry under 4.
    EXPECT_EQ(register_wood_owner(world, owner), (std::pair<bool, std::uint64_t>{true, 4}));

    // A full world stores nothing.
    for (auto& entry : world.pool) entry = 1;
    // A failed registration still reports the key it would have used, 5, but must not leave an
    // entry behind: the map keeps the three seeded owners plus keys 2 and 4.
    EXPECT_EQ(register_wood_owner(world, owner), (std::pair<bool, std::uint64_t>{false, 5}));
    EXPECT_FALSE(world.wood_owners.contains(5));
    EXPECT_EQ(world.wood_owners.size(), 5u);
}

// The result is range × r / 2^31, worked out in double and then cut toward zero to a float. For 3
// and 0x55555555 the double is just under 2, and rounding to nearest would give 2. The row for -3
// must give the same word with the sign bit set, which tells cutting toward zero from rounding
// down.
TEST(ScaleRandom, ScalesInDoubleAndNarrowsTowardZero) {
    const struct {
        std::uint32_t range;
        std::int32_t r;
        std::uint32_t bits;
    } cases[] = {
        {0x43FA0000u, 1 << 30, 0x437A0000u},            // 500 × 1/2 = 250
        {0x40490FDBu, 0, 0x00000000u},                  // π × 0
        {0x3F800000u, INT32_MIN, 0xBF800000u},          // the whole negative range
        {0x40400000u, 0x55555555, 0x3FFFFFFFu},         // 1.99999999953 is not rounded up to 2
        {0xC0400000u, 0x55555555, 0x3FFFFFFFu ^ 0x80000000u},
        {0x00000001u, INT32_MAX, 0x00000000u},          // a denormal range reads as zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(scale_random(NativeFloat{c.range}, c.r).bits, c.bits) << std::hex << c.range << " " << c.r;
}

// The events, the running number after the tick and the secondary flag of every tick that made any.
struct TracksTickRow {
    std::vector<Kind0Event> events;
    bool secondary = false;
    bool operator==(const TracksTickRow&) const = default;
};

// Runs one schedule from tick 0 until it finishes and returns the ticks that made something, keyed
// by tick. The tick at which the run stopped goes out through finished_at.
std::map<std::uint16_t, TracksTickRow> tracks_run(std::uint8_t tier, Kind0Source source, std::uint16_t& finished_at) {
    Kind0Schedule schedule{{}, 0, tier, 0, 0};
    std::map<std::uint16_t, TracksTickRow> rows;
    finished_at = 0;
    // The limit of 200 stops a schedule that never finishes; finished_at then comes out as 200 and
    // fails the caller's check.
    while (schedule.finished == 0 && schedule.tick < 200) {
        // The call advances schedule.tick, so the key used below is the tick number after the
        // call, not before it.
        const Kind0Tick tick = kind0_tick(schedule, source, {});
        // Only the first count entries of the events array belong to this tick, so the rest are
        // left out of the comparison.
        TracksTickRow row{{tick.events.begin(), tick.events.begin() + tick.count}, tick.secondary};
        // Quiet ticks are left out, so the expected maps stay short, and an event on an unexpected
        // tick still shows up as an extra key.
        if (!row.events.empty() || row.secondary) rows[schedule.tick] = row;
    }
    finished_at = schedule.tick;
    return rows;
}

TEST(Kind0Tick, SchedulesMarksAndRunningNumbersByTier) {
    std::uint16_t finished_at = 0;
    const auto tier3 = tracks_run(3, Kind0Source::Moving, finished_at);
    EXPECT_EQ(finished_at, 81);
    std::map<std::uint16_t, TracksTickRow> expected3{
        {20, {{{0, 0}, {2, 0}}, false}},
        {25, {{{0, 1}, {2, 0}}, false}},
        {30, {{{0, 2}, {2, 0}, {1, 0}}, false}},
        {35, {{{1, 1}}, false}},
        {40, {{{1, 2}}, true}},
    };
    // Tick 40 has both an event and the flag, so it is listed by hand above; the loop adds the
    // eight ticks that carry the flag alone.
    for (std::uint16_t t = 45; t <= 80; t += 5) expected3[t] = {{}, true};
    EXPECT_EQ(tier3, expected3);

    const auto tier4 = tracks_run(4, Kind0Source::Moving, finished_at);
    EXPECT_EQ(finished_at, 91);
    std::map<std::uint16_t, TracksTickRow> expected4{
        {30, {{{1, 0}}, false}},
        {35, {{{0, 3}, {2, 1}, {1, 1}}, false}},
        {40, {{{1, 2}}, false}},
        {45, {{{1, 3}}, false}},
    };
    // For tier 4 the flag starts only at 50, after the last event at 45, so no tick has both.
    for (std::uint16_t t = 50; t <= 90; t += 5) expected4[t] = {{}, true};
    EXPECT_EQ(tier4, expected4);

    // Another tier runs as tier 4 without its last advance; without a moving source nothing is secondary.
    const auto other = tracks_run(7, Kind0Source::None, finished_at);
    // The run is as long as for tier 4, but the event {1, 3} at tick 45 is absent, and with no
    // moving source the flagged ticks from 50 on vanish as well.
    EXPECT_EQ(finished_at, 91);
    EXPECT_EQ(other, (std::map<std::uint16_t, TracksTickRow>{{30, {{{1, 0}}, false}},
                                                             {35, {{{0, 3}, {2, 1}, {1, 1}}, false}},
                                                             {40, {{{1, 2}}, false}}}));
}

TEST(Kind0Tick, TheSourceMovesOrEndsTheSchedule) {
    const NativeVec4 start{NativeFloat{0x3F800000u}, {}, {}, {}};
    const NativeVec4 moved{NativeFloat{0x40000000u}, {}, {}, {}};
    Kind0Schedule schedule{start, 10, 3, 0, 0};
    // Without a source the passed position is ignored, yet the tick still counts up from 10 to 11.
    kind0_tick(schedule, Kind0Source::None, moved);
    EXPECT_EQ(schedule.position, start);
    EXPECT_EQ(schedule.tick, 11);
    kind0_tick(schedule, Kind0Source::Moving, moved);
    EXPECT_EQ(schedule.position, moved);
    EXPECT_EQ(schedule.tick, 12);

    // The final position ends the schedule at once, without a tick.
    schedule.tick = 19;
    // From 19 an ordinary call would reach tick 20, where tier 3 makes its first two events. The
    // empty result shows that the final position is handled before any event is made.
    const Kind0Tick last = kind0_tick(schedule, Kind0Source::Final, start);
    EXPECT_EQ(last, Kind0Tick{});
    EXPECT_EQ(schedule.position, start);
    EXPECT_EQ(schedule.tick, 19);
    EXPECT_EQ(schedule.finished, 1);
}

TEST(BurstSoundRequest, AttenuatesTheBaseVolumeByTheListenersDistance) {
    using Request = std::optional<std::array<std::uint8_t, 6>>;
    const NativeVec3 origin{};
    // The sound is at the origin, so d is the whole distance to the listener.
    const auto along_x = [](std::int32_t d) { return NativeVec3{native_i32_to_f32(d), NativeFloat{0}, NativeFloat{0}}; };
    const struct {
        const char* name;
        // The descriptor supplies parts of the request: in 0x00A07F603CAB005C the byte 0xAB
        // becomes the third byte and 0x60, or 96, the last. Top bits matter by position: 0xAC in
        // the lowest byte or 0xF0 as the volume yields no request, while 0xAB passes through.
        std::uint64_t descriptor;
        std::uint8_t byte;
        // Without a listener there is no distance to attenuate by, and the base volume is used as
        // it is.
        std::optional<NativeVec3> listener;
        Request request;
    } cases[] = {
        // Range 192: a reach of 192 × 5500 / 256 = 4125.
        {"at the edge of reach", BURST_SOUND_WIDE, 67, along_x(4125), std::nullopt},
        {"half way in volume", BURST_SOUND_WIDE, 67, along_x(3625), Request{{0xFD, 0x10, 0x00, 67, 0, 48}}},
        {"near: capped, then the base volume", BURST_SOUND_WIDE, 67, along_x(1125), Request{{0xFD, 0x10, 0x00, 67, 0, 96}}},
        {"beyond reach", BURST_SOUND_WIDE, 67, along_x(9000), std::nullopt},
        {"no listener", BURST_SOUND_NARROW, 56, std::nullopt, Request{{0xFD, 0x10, 0x00, 56, 0, 96}}},
        {"the passed byte", 0x00A07F603CAB005Cull, 56, std::nullopt, Request{{0xFD, 0x10, 0xAB, 56, 0, 96}}},
        {"a marked sound byte", BURST_SOUND_WIDE, 0x80, std::nullopt, std::nullopt},
        {"a marked descriptor byte", 0x00C07F603C0000ACull, 1, std::nullopt, std::nullopt},
        {"a negative base volume", 0x00C07FF03C00002Cull, 1, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(burst_sound_request(c.descriptor, c.byte, origin, c.listener), c.request) << c.name;
    // The distance is the full three-dimensional one: 3 × 1000 across three axes is √3 × 1000, not 3000.
    const NativeVec3 diagonal{native_i32_to_f32(1000), native_i32_to_f32(1000), native_i32_to_f32(1000)};
    EXPECT_EQ(vec3_length(diagonal), native_sqrt(native_i32_to_f32(3000000)));
    EXPECT_EQ(burst_sound_request(BURST_SOUND_WIDE, 67, origin, diagonal), (Request{{0xFD, 0x10, 0x00, 67, 0, 96}}));
}

TEST(BezierPoint, RunsFromTheFirstControlToTheLast) {
    const auto q = [](float x, float y, float z, float w) {
        return NativeVec4{NativeFloat{std::bit_cast<std::uint32_t>(x)}, NativeFloat{std::bit_cast<std::uint32_t>(y)},
                          NativeFloat{std::bit_cast<std::uint32_t>(z)}, NativeFloat{std::bit_cast<std::uint32_t>(w)}};
    };
    // The fourth component is 5 in every control, so a result that blended it would show 5 instead
    // of the fixed 1.
    const std::array<NativeVec4, 4> controls{q(0, 0, 0, 5), q(10, 0, 30, 5), q(20, 40, 30, 5), q(30, 40, 0, 5)};
    EXPECT_EQ(bezier_point(NativeFloat{0}, controls), q(0, 0, 0, 1));
    EXPECT_EQ(bezier_point(NativeFloat{0x3F800000u}, controls), q(30, 40, 0, 1));
    // Halfway: weights 1/8, 3/8, 3/8, 1/8.
    EXPECT_EQ(bezier_point(NativeFloat{0x3F000000u}, controls), q(15, 20, 22.5f, 1));
}

TEST(NewCinematicTrack, BuildsTheEmitterFromItsParameters) {
    const auto f = [](float v) { return NativeFloat{std::bit_cast<std::uint32_t>(v)}; };
    const NativeVec4 origin{f(100), f(200), f(30), f(1)};
    const NativeVec4 first{f(10), f(0.5f), f(100), f(1)};
    const NativeVec4 second{f(100), f(20), f(500), f(0.5f)};
    const NativeVec4 third{f(15), f(30), f(15), f(1)};
    // The second vector holds the amount per step, its change, the element count and a last value
    // that must be zero; 60 becomes the remaining steps.
    const auto track = new_cinematic_track(origin, {f(3), f(1), f(320), f(0)}, first, second, third, 60);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->elements.size(), 320u);
    EXPECT_TRUE(std::ranges::all_of(track->elements, [](const EmitterElement& e) { return e == EmitterElement{}; }));
    // The centre takes x, y and z from the origin but has its fourth component cleared from 1 to
    // 0.
    EXPECT_EQ(track->centre, (NativeVec4{f(100), f(200), f(30), f(0)}));
    EXPECT_EQ((std::array{track->base_speed, track->acceleration, track->max_speed, track->speed_spread}),
              (std::array{f(10), f(0.5f), f(100), f(1)}));
    EXPECT_EQ((std::array{track->radius, track->radius_growth, track->radius_limit, track->radius_spread}),
              (std::array{f(100), f(20), f(500), f(0.5f)}));
    EXPECT_EQ((std::array{track->fade_in, track->hold, track->fade_out, track->duration_spread}),
              (std::array{f(15), f(30), f(15), f(1)}));
    EXPECT_EQ((std::array{track->remaining, track->per_step, track->per_step_change}), (std::array{60, 3, 1}));
    EXPECT_FALSE(track->finished);

    const struct {
        const char* name;
        float count;
        float last;
        // Empty means that no track may be made. The count is cut toward zero before it is
        // checked, so -0.5 becomes a valid count of 0 while -1 is refused.
        std::optional<std::size_t> elements;
    } cases[] = {
        {"a fraction below zero", -0.5f, 0, 0},
        {"minus one", -1.0f, 0, std::nullopt},
        {"a whole part", 240.75f, 0, 240},
        {"a last parameter", 240, 1, std::nullopt},
        {"beyond any allocation", 3e9f, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto made = new_cinematic_track(origin, {f(3), f(1), f(c.count), f(c.last)}, first, second, third, 60);
        // This has to stop the test on a mismatch, because the size check below dereferences
        // c.elements whenever a track was made.
        ASSERT_EQ(made.has_value(), c.elements.has_value()) << c.name;
        if (made) {
            EXPECT_EQ(made->elements.size(), *c.elements) << c.name;
        }
    }
}

}  // namespace
}  // namespace ostwend::data
