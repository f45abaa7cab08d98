/*
 * Steps the points of a delayed spell: each counts down, throws one effect near itself and then
 * plays the clip until its clock reports the end. Effects, sounds and shakes go to the caller's
 * event list, while the clip's pictures go straight to the world's outputs. Clocks belong to
 * points by index, and the points share one source of random draws, so the order of points and
 * draws decides the result.
 */
#include "data/effect/cinematic/delayed_points.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/effect/coordinate_space.hpp"

#include <algorithm>

namespace ostwend::data {

namespace {

constexpr NativeFloat POINTS_TWO{0x40000000u};
constexpr NativeFloat POINTS_REACH{0x43960000u};  // 300.0
constexpr NativeFloat POINTS_NEAREST{0x42C80000u};  // 100.0
constexpr std::uint32_t POINTS_EFFECT = 191;
constexpr std::uint32_t POINTS_SOUND = 35;

}  // namespace

NativeVec4 delayed_spray_spot(const NativeVec4& at, const RingReference& ring, const CinematicDraw& draw,
                              NativeFloat& a, NativeFloat& b) {
    // The draws must stay in this order, as each takes the next value of the shared source. The
    // first two only go back to the caller for the effect event and do not move the spot.
    a = random_angle(cinematic_draw(draw));
    b = random_angle(cinematic_draw(draw));
    const NativeFloat radius = native_plus(random_fraction(POINTS_REACH, cinematic_draw(draw)), POINTS_NEAREST);
    // The absolute value keeps this turn to one sign: -0.5 and 0.5 both give 0.5. The second turn
    // keeps its sign.
    const NativeFloat c = native_abs(random_angle(cinematic_draw(draw)));
    const NativeFloat e = random_angle(cinematic_draw(draw));
    NativeMat4 m = vu_rotate_matrix(native_identity_matrix(), 1, c);
    m = vu_rotate_matrix(m, 2, e);
    // A vector of the drawn length along the first axis is turned by both angles, so the spot's
    // distance is set by the radius alone.
    const NativeVec4 offset = native_vec4_mul_mat4(m, {radius, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE});
    NativeVec4 spot{};
    for (std::size_t i = 0; i < 4; ++i) spot[i] = native_plus(at[i], offset[i]);
    return ring.mode == COORDINATE_PLAIN ? spot : field_ring_offset(ring.origin, spot);
}

void step_delayed_points(DelayedPoints& points, const NativeVec4& moved_position, const RingReference& ring,
                         bool moved, bool shake, const CinematicDraw& draw, std::span<AnimationClock> clocks,
                         const CinematicClip* clip, CinematicWorld& world, std::vector<PointEvent>& events) {
    // Checked before anything changes, because the loop reads clocks by the point's index.
    if (clocks.size() < points.points.size())
        invariant_failure("internal error: entered unreachable code: delayed point without its clock");
    for (std::size_t i = 0; i < points.points.size(); ++i) {
        DelayedPoint& point = points.points[i];
        if (point.done) continue;
        const std::int32_t old = point.countdown;
        // Wrapping as the game's registers do: a countdown far below zero never hits.
        point.countdown = static_cast<std::int32_t>(static_cast<std::uint32_t>(old) - 1u);
        // Tests the value before the decrement. A countdown of 3 waits for two steps, and throws
        // and starts its clip on the third. One that begins at 0 or below plays at once and never
        // throws.
        if (old >= 2) continue;
        if (old == 1) {
            NativeFloat a;
            NativeFloat b;
            const NativeVec4 spot = delayed_spray_spot(point.position, ring, draw, a, b);
            events.push_back(delayed_effect_event<9>(POINT_EVENT_EFFECT, POINTS_EFFECT, spot, NATIVE_ZERO, a, b));
            events.push_back(DelayedWordWriter<9>(POINT_EVENT_SOUND).word(POINTS_SOUND).quad(point.position).done());
            if (shake) {
                events.push_back(DelayedWordWriter<9>(POINT_EVENT_SHAKE).word(20).done());
                events.push_back(delayed_rumble_event<9>(POINT_EVENT_RUMBLE, 20));
            }
            // Tied to the first point, so the moved position is reported at most once a step, and
            // only in the step that point throws.
            if (moved && i == 0) events.push_back(DelayedWordWriter<9>(POINT_EVENT_MOVED).quad(moved_position).done());
        }
        AnimationClock& clock = clocks[i];
        // The output below is still made in the step the clip ends; the point is skipped from the
        // next step on.
        point.done = advance_animation_clock(clock, clip);
        // Goes to ring coordinates and back for display only; the stored position is not changed.
        const NativeVec4 shown = ring.mode == COORDINATE_PLAIN
                                     ? point.position
                                     : field_ring_offset(ring.origin, field_ring_delta(ring.origin, point.position));
        world.outputs.emplace_back(AnimatedOutput{1, NATIVE_ONE, clock, shown, {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE},
                                                  {POINTS_TWO, POINTS_TWO, POINTS_TWO, NATIVE_ONE}});
    }
    // An empty list counts as finished at once.
    points.finished = std::ranges::all_of(points.points, &DelayedPoint::done);
}

}  // namespace ostwend::data
