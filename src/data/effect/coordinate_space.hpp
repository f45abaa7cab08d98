#pragma once

// Positions of effects, targets and cameras in a plain scene or on the 48000-unit ring of a generated field,
// and the view-arc, reach, heading and interaction tests built on them. Every comparison with a constant reads
// a zero-exponent word as zero and an exponent-255 word as a large finite number.

#include "data/native/native_matrix.hpp"

#include <cstdint>

namespace ostwend::data {

struct Catalog;

inline constexpr std::uint32_t COORDINATE_FIELD_RING = 0;
inline constexpr std::uint32_t COORDINATE_PLAIN = 1;

/// The rule of a scene's positions: the field ring (unwrapped round origin's x and y) or plain.
struct CoordinateSpace {
    std::uint32_t kind = COORDINATE_PLAIN;
    NativeVec4 origin{};
    friend constexpr bool operator==(const CoordinateSpace&, const CoordinateSpace&) = default;
};

/// The camera's view record of a frame.
struct ViewFrame {
    CoordinateSpace space{};
    NativeVec4 eye{};
    NativeVec4 look_at{};
    friend constexpr bool operator==(const ViewFrame&, const ViewFrame&) = default;
};

/// The player's view of a field object; the last four fields are the caller's, copied through.
struct ObjectBearing {
    NativeFloat distance;
    NativeFloat heading;  // radians, without the quarter turn of a yaw
    NativeFloat facing;
    NativeFloat player_extent;
    NativeFloat object_extent;
    std::uint32_t object_flags = 0;
    friend constexpr bool operator==(const ObjectBearing&, const ObjectBearing&) = default;
};

/// A position after field_ring_wrap and whether either ground axis moved.
struct RingWrap {
    NativeFloat x;
    NativeFloat y;
    NativeFloat z;
    bool wrapped = false;
    friend constexpr bool operator==(const RingWrap&, const RingWrap&) = default;
};

/// target − origin on the ground axes, each folded once into the half ring; (dx, dy, target's z, 1).
NativeVec4 field_ring_delta(const NativeVec4& origin, const NativeVec4& target);
/// origin + offset moved back by one ring length across the seam, not folded; (x, y, offset's z, 1).
NativeVec4 field_ring_offset(const NativeVec4& origin, const NativeVec4& offset);
/// The copy of the point nearest the space's origin (the point itself in a plain space).
NativeVec4 unwrap_near_origin(const CoordinateSpace& space, const NativeVec4& point);
/// point − origin with z a plain difference; w is the point's (plain) or 1 (ring).
NativeVec4 relative_in_space(const CoordinateSpace& space, const NativeVec4& origin, const NativeVec4& point);
/// point + offset, on the ring brought next to the space's origin.
NativeVec4 offset_in_space(const NativeVec4& point, const NativeVec4& offset, const CoordinateSpace& space);
/// Folds each ground axis once into 0..48000 (both ends kept), in place.
RingWrap field_ring_wrap(NativeVec4& position);

/// A yaw in −π..π: once down by 2π above π, then once up below −π; a zero is returned as it is.
NativeFloat normalize_yaw(NativeFloat r);
/// The yaw of `to` seen from `from` (π/2 along +x, 0 along −y).
NativeFloat yaw_towards(const CoordinateSpace& space, const NativeVec4& from, const NativeVec4& to);
NativeFloat plain_yaw_towards(const NativeVec4& from, const NativeVec4& to);
/// The ground distance from a to b, no ring.
NativeFloat planar_distance(const NativeVec4& a, const NativeVec4& b);
/// The ground distance from a to b, on the ring measured round a.
NativeFloat target_distance(const CoordinateSpace& space, const NativeVec4& a, const NativeVec4& b);
/// (0, pitch, yaw, 1) of `to` seen from `from`, no ring.
NativeVec4 aim_angles_towards(const NativeVec4& from, const NativeVec4& to);

/// True when the target's direction from the eye differs from the view's by less than half_arc 16-bit units.
bool within_view_arc(const ViewFrame& view, const NativeVec4& target, std::int16_t half_arc);

/// A view's eye and direction worked out once, for testing many targets against one view.
struct ViewArc {
    CoordinateSpace space{};
    NativeVec4 eye{};          // on the field ring, brought next to the space's origin
    std::int32_t heading = 0;  // the view's direction, 16-bit angle units
    // The view's direction words as host doubles, for the quick test away from the arc's edges; unusable when
    // a word has exponent 255 or is a zero-exponent word other than a zero.
    double direction_x = 0.0;
    double direction_y = 0.0;
    bool quick = false;
};
ViewArc view_arc_of(const ViewFrame& view);
/// within_view_arc of the view the arc was made from.
bool within_view_arc(const ViewArc& arc, const NativeVec4& target, std::int16_t half_arc);
/// The same test by the console's arctangents alone, for every target (the reference the quick test is checked
/// against).
bool within_view_arc_exact(const ViewArc& arc, const NativeVec4& target, std::int16_t half_arc);
/// Within 67.5 degrees of the view and nearer than 2000 to the eye, measured on the raw coordinates.
bool within_arc_and_reach(const ViewFrame& view, const NativeVec4& target);
/// Whether b lies within reach + margin of a; false for non-finite coordinates or a negative or non-finite
/// margin.
bool within_reach(const CoordinateSpace& space, NativeFloat reach, const NativeVec4& a, const NativeVec4& b,
                  NativeFloat margin);
/// True for the skills aimed at party members: 150..155, 175..192 and 295..303.
bool is_party_skill(std::uint32_t skill_id);
/// within_reach with the skill's reach; false for skills that have none.
bool skill_within_reach(const Catalog& catalog, const CoordinateSpace& space, std::uint16_t skill_id,
                        const NativeVec4& a, const NativeVec4& b, NativeFloat margin);

/// The distance and heading from the player to an object.
ObjectBearing object_bearing(const CoordinateSpace& space, const NativeVec4& from, const NativeVec4& to,
                             NativeFloat facing, NativeFloat player_extent, NativeFloat object_extent,
                             std::uint32_t object_flags);
/// 0 out of range, 1 in range, 2 close but not faced.
std::uint8_t within_interaction_range(const ObjectBearing& bearing, bool narrow, bool flag_margins);

}  // namespace ostwend::data
