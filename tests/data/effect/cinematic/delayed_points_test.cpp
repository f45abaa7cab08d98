#include "data/effect/cinematic/delayed_points.hpp"

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"

#include "support/cinematic_driver.hpp"
#include "support/delayed_spells.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::data {
namespace {

using support::delayed_quad;

constexpr NativeFloat POINTS_T_HALF_PI{0x3FC90FDBu};

struct PointsTStep {
    std::size_t draws;
    std::vector<std::uint32_t> kinds;
    std::vector<NativeVec4> shown;  // the clip frames' places
    bool finished;
};

TEST(DelayedPoints, HitsWhenTheCountdownRunsFromOneAndShowsTheClipFromThen) {
    DelayedPoints points = support::small_delayed_points();
    std::vector<AnimationClock> clocks(3);
    const CinematicClip clip{2, false};  // ends on its first frame step
    CinematicWorld world;
    support::ListedCinematicRandom random;
    random.values = {{0, 0x40000000u}, {2, 0x40000000u}};  // the first hit: angle a π/2, radius 250
    const CinematicDraw draw{&random, 4, true};
    const PointsTStep steps[] = {
        // Point 1 hits (effect, sound, shake, rumble); point 2 never hits and only shows the clip.
        {5, {0, 1, 2, 3}, {delayed_quad(200, 0, 0), delayed_quad(300, 0, 0)}, false},
        // Point 0 hits and, as the first point of a moved owner, reports the moved position.
        {5, {0, 1, 2, 3, 4}, {delayed_quad(100, 0, 0)}, true},
        {0, {}, {}, true},
    };
    for (std::size_t s = 0; s < std::size(steps); ++s) {
        SCOPED_TRACE(s);
        world.outputs.clear();
        std::vector<PointEvent> events;
        const std::size_t before = random.draws.size();
        step_delayed_points(points, delayed_quad(500, 0, 0), RingReference{}, true, true, draw, clocks, &clip, world,
                            events);
        EXPECT_EQ(random.draws.size() - before, steps[s].draws);
        std::vector<std::uint32_t> kinds;
        for (const PointEvent& e : events) kinds.push_back(e.kind);
        EXPECT_EQ(kinds, steps[s].kinds);
        ASSERT_EQ(world.outputs.size(), steps[s].shown.size());
        for (std::size_t i = 0; i < steps[s].shown.size(); ++i) {
            const auto& frame = std::get<AnimatedOutput>(world.outputs[i]);
            EXPECT_EQ(frame, (AnimatedOutput{1, NATIVE_ONE, AnimationClock{256, 256}, steps[s].shown[i],
                                             delayed_quad(0, 0, 0), delayed_quad(2, 2, 2)}));
        }
        EXPECT_EQ(points.finished, steps[s].finished);
        if (s == 0) {
            // The effect lands 250 along x from point 1, facing (0, π/2, 0).
            EXPECT_EQ(events[0], delayed_effect_event<9>(POINT_EVENT_EFFECT, 191, delayed_quad(450, 0, 0, 2), NATIVE_ZERO,
                                                         POINTS_T_HALF_PI, NATIVE_ZERO));
            EXPECT_EQ(events[1], DelayedWordWriter<9>(POINT_EVENT_SOUND).word(35).quad(delayed_quad(200, 0, 0)).done());
            EXPECT_EQ(events[3], delayed_rumble_event<9>(POINT_EVENT_RUMBLE, 20));
        }
        if (s == 1) {
            EXPECT_EQ(events[4], DelayedWordWriter<9>(POINT_EVENT_MOVED).quad(delayed_quad(500, 0, 0)).done());
        }
    }
}

TEST(DelayedPoints, ALoopingClipNeverEndsAPointAndQuietHitsAskNoShake) {
    DelayedPoints points;
    points.points = {{delayed_quad(0, 0, 0), 1, false}, {delayed_quad(0, 0, 0), INT32_MIN, false}};
    std::vector<AnimationClock> clocks(2);
    const CinematicClip clip{2, true};
    CinematicWorld world;
    support::ListedCinematicRandom random;
    const CinematicDraw draw{&random, 4, true};
    for (int s = 0; s < 4; ++s) {
        std::vector<PointEvent> events;
        step_delayed_points(points, delayed_quad(500, 0, 0), RingReference{}, false, false, draw, clocks, &clip,
                            world, events);
        EXPECT_EQ(events.size(), s == 0 ? 2u : 0u) << s;
        EXPECT_FALSE(points.finished) << s;
    }
    // A countdown at the bottom of its range wraps round as the game's registers do: it shows the clip once,
    // then waits without ever hitting.
    EXPECT_EQ(points.points[1].countdown, INT32_MAX - 3);
    EXPECT_EQ(random.draws.size(), 5u);
    EXPECT_EQ(world.outputs.size(), 5u);
}

}  // namespace
}  // namespace ostwend::data
