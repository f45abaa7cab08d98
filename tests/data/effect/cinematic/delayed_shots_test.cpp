/*
 * Drives step_delayed_shots one call at a time with listed random draws and compares what each
 * call hands back. The shots, the random source and the return-address store carry over between
 * calls, while events and snapshots are gathered afresh, so each comparison covers one step. The
 * first test follows two shots from delay to arrival at tiers 3 and 4 with both flags off. The
 * second starts a lone shot on its target with both flags on and checks the payload and order of
 * the longer event list.
 */
#include "data/effect/cinematic/delayed_shots.hpp"

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"

#include "support/cinematic_driver.hpp"
#include "support/delayed_spells.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace ostwend::data {
namespace {

using support::delayed_quad;

// Reinterprets the stored bits as a host float without converting the number, so results can be
// compared with plain literals.
float shots_t_host(NativeFloat v) { return std::bit_cast<float>(v.bits); }

struct ShotsTStep {
    std::vector<std::uint64_t> moving;  // shots with a snapshot
    std::vector<std::uint32_t> kinds;
    // Shot 0's speed after the step, already raised for the next one: the row showing 51 is the
    // step that flew 50.
    float speed0;
};

TEST(DelayedShots, ShotsLaunchAfterTheirDelayFlyFasterAndArriveWithinSpeedPlusTen) {
    for (const std::uint8_t tier : {3, 4}) {
        // The cast makes the trace print a number; a uint8_t would print as a character.
        SCOPED_TRACE(static_cast<int>(tier));
        DelayedShots shots = support::small_delayed_shots(tier);
        support::ListedCinematicRandom random;
        random.values = {{0, 0x40000000u}, {1, 0xC0000000u}};  // the first mark: +50 on x, −50 on y, 0 on z
        const CinematicDraw draw{&random, 2, true};
        // State starts at 1 so that the 0 expected after a moving step proves the store was
        // written.
        ReturnAddressStore store{1, {}};
        // Shot 0 arrives on step 6 (250 short after step 2, then 199, 147, 94, 40 ≤ 64); shot 1 waits two steps,
        // launches on the third and arrives on step 5 (14 short ≤ 16).
        const std::vector<std::uint32_t> tier3_arrival{0, 4, 6};
        // Tier 4 adds kind 1, the ring mark. Shake, rumble and moved events stay out at both tiers
        // because both flags are false.
        const std::vector<std::uint32_t> tier4_arrival{0, 1, 4, 6};
        const auto& arrival = tier == 4 ? tier4_arrival : tier3_arrival;
        const ShotsTStep steps[] = {
            {{}, {}, 50}, {{0}, {}, 51}, {{0}, {}, 52}, {{0, 1}, {}, 53}, {{0, 1}, arrival, 54}, {{0}, arrival, 55},
            {{}, {}, 55},
        };
        for (std::size_t s = 0; s < std::size(steps); ++s) {
            SCOPED_TRACE(s);
            std::vector<ShotEvent> events;
            std::vector<ShotSnapshot> snapshots;
            step_delayed_shots(shots, delayed_quad(500, 0, 0), RingReference{}, false, false, draw, store, events,
                               snapshots);
            std::vector<std::uint64_t> moving;
            for (const ShotSnapshot& shot : snapshots) moving.push_back(shot.index);
            EXPECT_EQ(moving, steps[s].moving);
            std::vector<std::uint32_t> kinds;
            for (const ShotEvent& e : events) kinds.push_back(e.kind);
            EXPECT_EQ(kinds, steps[s].kinds);
            EXPECT_EQ(shots_t_host(shots.shots[0].speed), steps[s].speed0);
            if (!snapshots.empty()) {
                // The store holds where the last moving shot went; plain coordinates are the field's.
                EXPECT_EQ(store.state, 0);
                EXPECT_EQ(NativeFloat{store.payload[1]}, snapshots.back().position[1]);
            }
        }
        EXPECT_TRUE(shots.finished);
        // Two arrivals at three draws each, one per axis of the mark's offset; tier 3 has no mark
        // and draws nothing.
        EXPECT_EQ(random.draws.size(), tier == 4 ? 6u : 0u);
        // A shot flying along +y faces a heading of π.
        EXPECT_NEAR(shots_t_host(shots.shots[0].rotation[2]), 3.14159274f, 1e-6f);
        // 50 + 51 + 52 + 53 + 54 = 260: arrival leaves the shot 40 short instead of snapping it to
        // the target.
        EXPECT_NEAR(shots_t_host(shots.shots[0].position[1]), 260.0f, 0.01f);
    }
}

TEST(DelayedShots, AnArrivalReportsEffectMarksAndSoundAtTheShot) {
    DelayedShots shots;
    DelayedShot shot;
    shot.position = delayed_quad(0, 0, 0);
    // With no distance left, the shot is within reach at once and arrives on the first step.
    shot.target = delayed_quad(0, 0, 0);
    shot.speed = NativeFloat{0x42C80000u};  // already 100.0
    shot.launched = true;
    shot.fade = NativeFloat{0x3F800000u};
    shots.shots.push_back(shot);
    shots.tier = 4;
    support::ListedCinematicRandom random;
    random.values = {{0, 0x40000000u}, {1, 0xC0000000u}};
    const CinematicDraw draw{&random, 2, true};
    ReturnAddressStore store;
    std::vector<ShotEvent> events;
    std::vector<ShotSnapshot> snapshots;
    step_delayed_shots(shots, delayed_quad(500, 0, 0), RingReference{}, true, true, draw, store, events, snapshots);
    // Stops the test here on a wrong count, since the checks below index up to events[6].
    ASSERT_EQ(events.size(), 7u);
    // Read after the step, because the events are expected to carry the position and rotation the
    // shot ends with.
    const NativeVec4 at = shots.shots[0].position;
    const NativeVec4 facing = shots.shots[0].rotation;
    EXPECT_EQ(events[0], DelayedWordWriter<11>(SHOT_EVENT_EFFECT).word(196).quad(at).quad(facing).done());
    NativeVec4 mark = at;
    // 0x42480000 is 50.0 and 0xC2480000 is -50.0. The sums use native_plus so they match the
    // expected event bit for bit.
    mark[0] = native_plus(mark[0], NativeFloat{0x42480000u});
    mark[1] = native_plus(mark[1], NativeFloat{0xC2480000u});
    mark[2] = native_plus(mark[2], NATIVE_ZERO);
    EXPECT_EQ(events[1], DelayedWordWriter<11>(SHOT_EVENT_RING).value(NATIVE_ONE).word(5).quad(mark).word(0).word(0)
                             .word(0).value(NATIVE_ONE).done());
    EXPECT_EQ(events[2], DelayedWordWriter<11>(SHOT_EVENT_SHAKE).word(20).done());
    EXPECT_EQ(events[3], delayed_rumble_event<11>(SHOT_EVENT_RUMBLE, 20));
    EXPECT_EQ(events[4], DelayedWordWriter<11>(SHOT_EVENT_SPLASH).value(NativeFloat{0x42340000u}).word(4).quad(at)
                             .quad(facing).done());
    // This event carries the position passed into the call, not the shot's own.
    EXPECT_EQ(events[5], DelayedWordWriter<11>(SHOT_EVENT_MOVED).quad(delayed_quad(500, 0, 0)).done());
    EXPECT_EQ(events[6], DelayedWordWriter<11>(SHOT_EVENT_SOUND).word(65).quad(at).done());
    // The speed stays at its cap; the shot still shows in its arrival step.
    EXPECT_EQ(shots.shots[0].speed, NativeFloat{0x42C80000u});
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_TRUE(shots.finished);
}

}  // namespace
}  // namespace ostwend::data
