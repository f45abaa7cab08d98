#pragma once

// The ribbon of light behind a moving point: every frame a cross-section of up to four points is laid at the
// attachment, older ones fade and expire, and smoothing inserts spline cross-sections between the laid ones.
// The segments live in a fixed pool and form a list from the head (newest) through prev to the tail.

#include "data/effect/coordinate_space.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::data {

inline constexpr std::uint8_t TRAIL_FIXED_COLOURS = 0x01;
inline constexpr std::uint8_t TRAIL_RAMP_COLOURS = 0x02;
inline constexpr std::uint8_t TRAIL_BEZIER = 0x20;
inline constexpr std::uint8_t TRAIL_SMOOTHING = 0x60;

struct TrailDefinition {
    std::uint64_t point_count = 1;  // 1..4
    std::array<NativeVec4, 4> points{};  // in the attachment's local space
    std::uint8_t flags = 0;
    std::uint32_t client_word = 0;
    NativeFloat tension;
    std::uint16_t subdivisions = 0;
    std::uint16_t life = 0;
    friend constexpr bool operator==(const TrailDefinition&, const TrailDefinition&) = default;
};

struct TrailSegment {
    std::optional<std::size_t> next;  // the newer neighbour
    std::optional<std::size_t> prev;  // the older neighbour
    std::array<NativeVec4, 4> points{};
    std::array<std::uint32_t, 4> colours{};  // R | G << 8 | B << 16 | A << 24
    NativeFloat alpha{0x3F800000u};
    std::int16_t life = 0;  // 0: free
    std::uint8_t interpolated = 0;
    friend constexpr bool operator==(const TrailSegment&, const TrailSegment&) = default;
};

struct Trail {
    std::optional<std::size_t> head;
    std::optional<std::size_t> tail;
    TrailDefinition definition{};
    std::vector<TrailSegment> segments;  // sized once by new_trail
    std::uint64_t in_use = 0;
    std::array<std::uint32_t, 4> colours{};  // of the control points
    friend bool operator==(const Trail&, const Trail&) = default;
};

/// A cleared trail with a pool of life × (subdivisions + 1) segments (one when life is below 2), coloured with
/// colour index 0. A point count outside 1..4 is an invariant.
Trail new_trail(const TrailDefinition& definition);

/// Recolours the control points with colour index 0..7 along the axis of their largest spread and clears the
/// trail.
void update_trail_segment(Trail& trail, std::uint64_t colour_index);

/// A control point's colour at ramp position t: a fixed colour, the ramp of the index's base, or 0.
std::uint32_t trail_point_colour(std::uint8_t flags, std::uint64_t colour_index, NativeFloat t);

/// A segment ready to be laid: the first free one, or else the oldest, whose successor becomes the tail.
std::size_t take_trail_segment(Trail& trail);

/// Lays the control points carried by the frame as the new head; with smoothing on and more than three segments
/// in use, fills the gap before the newest one with interpolated segments.
void extend_trail(Trail& trail, const NativeMat4& frame, const CoordinateSpace& space);

/// One frame of fading: each live segment's alpha falls by 0.4 / life, its opacities are scaled by the alpha,
/// and it dies once its life runs out.
void fade_trail(Trail& trail);

/// Every live point's x and y taken to the copy within half a ring of the space's origin (field ring only).
void wrap_trail_points(Trail& trail, const CoordinateSpace& space);

/// The smoothing curve at t: Bézier over the four points when flags has TRAIL_BEZIER, else the cardinal spline of
/// the tension from the second point (t = 0) to the third (t = 1). Its w is 1.0.
NativeVec4 trail_spline_point(std::uint8_t flags, NativeFloat tension, NativeFloat t,
                              const std::array<NativeVec4, 4>& points);

struct TrailAttachment {
    std::uint32_t kind = 0;  // TRAIL_OFFSET_ATTACHMENT turns and moves the frame
    NativeVec4 offset{};
    NativeVec3 angles{};  // a, b, c in radians
    friend constexpr bool operator==(const TrailAttachment&, const TrailAttachment&) = default;
};
inline constexpr std::uint32_t TRAIL_OFFSET_ATTACHMENT = 1;

/// The frame of an attachment on M: M itself, or M turned by z (c), y (b) then x (a) with the offset point carried
/// by M as its translation.
NativeMat4 attachment_frame(const NativeMat4& frame, const TrailAttachment& attachment);

/// The last of count (1..4) points carried by M, or the midpoint of the last two when there are two or more.
NativeVec4 trail_tip_point(const NativeMat4& frame, std::span<const NativeVec4> points, std::size_t count);

}  // namespace ostwend::data
