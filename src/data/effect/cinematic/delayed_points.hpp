#pragma once

// Delayed points (a delayed owner of variant 5, element 16): each point waits for its countdown, throws an
// effect to a random spot round it and then plays the delayed clip at its place until the clip ends.

#include "data/effect/cinematic/delayed_events.hpp"
#include "data/native/native_matrix.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace ostwend::data {

struct AnimationClock;
struct CinematicClip;
struct CinematicDraw;
struct CinematicWorld;
struct RingReference;

struct DelayedPoint {
    NativeVec4 position{};
    std::int32_t countdown = 0;
    bool done = false;
    friend constexpr bool operator==(const DelayedPoint&, const DelayedPoint&) = default;
};

/// The points, the place whose view test asks for shakes (set when the record is made) and the finished flag.
struct DelayedPoints {
    std::vector<DelayedPoint> points;
    NativeVec4 near_position{};
    bool finished = false;
    friend bool operator==(const DelayedPoints&, const DelayedPoints&) = default;
};

inline constexpr std::uint32_t POINT_EVENT_EFFECT = 0;
inline constexpr std::uint32_t POINT_EVENT_SOUND = 1;
inline constexpr std::uint32_t POINT_EVENT_SHAKE = 2;
inline constexpr std::uint32_t POINT_EVENT_RUMBLE = 3;
inline constexpr std::uint32_t POINT_EVENT_MOVED = 4;

using PointEvent = DelayedWordEvent<9>;

/// A spot thrown round `at` from five draws (the angles a and b of the effect, a radius of 100 to 400 and the
/// two angles of its direction), taken back to the field ring unless the ring reference is plain.
NativeVec4 delayed_spray_spot(const NativeVec4& at, const RingReference& ring, const CinematicDraw& draw,
                              NativeFloat& a, NativeFloat& b);

/// One step: a point whose countdown runs from 1 to 0 draws five values and throws effect 191; from then on it
/// shows the clip (type-14 outputs onto the world's list), one clock per point.
void step_delayed_points(DelayedPoints& points, const NativeVec4& moved_position, const RingReference& ring,
                         bool moved, bool shake, const CinematicDraw& draw, std::span<AnimationClock> clocks,
                         const CinematicClip* clip, CinematicWorld& world, std::vector<PointEvent>& events);

}  // namespace ostwend::data
