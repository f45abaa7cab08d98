/*
 * Works out how points lie relative to each other, in a plain scene or on a ring whose x and y
 * repeat every 48000 units, and builds distance, yaw, view-arc and interaction tests on that. Ring
 * differences go through field_ring_delta, which takes the short way across the seam. The view-arc
 * tests try a cosine comparison in host doubles first and fall back to 16-bit arctangent angles
 * when that gives no clear answer. within_interaction_range judges the record that object_bearing
 * fills. The functions keep no state between calls apart from one cached pair of cosines.
 */
#include "data/effect/coordinate_space.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/field/field_torus.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_operators.hpp"

#include <cmath>

namespace ostwend::data {
namespace {

constexpr NativeFloat RING_LENGTH{0x473B8000u};  // 48000
constexpr NativeFloat VIEW_REACH{0x44FA0000u};   // 2000
// A full turn is 65536 units, so 0x3000 = 12288 units is 67.5 degrees to either side.
constexpr std::int16_t VIEW_HALF_ARC = 0x3000;
constexpr NativeFloat SKILL_NEAR_REACH{0x44E10000u};  // 1800
constexpr NativeFloat SKILL_SHORT_REACH{0x44610000u};  // 900
constexpr NativeFloat SKILL_MAX_REACH{0x453B8000u};    // 3000

// Looks at the exponent alone, so a word with a zero exponent and a nonzero mantissa counts as
// zero too.
bool is_zero(NativeFloat x) { return native_exponent(x) == 0; }

NativeFloat ground_length(NativeFloat dx, NativeFloat dy) {
    using namespace native_operators;
    return native_sqrt(dx * dx + dy * dy);
}

/// Exponent 255 is an infinity or NaN to the host.
bool host_finite(NativeFloat x) { return native_exponent(x) != 0xFF; }

}  // namespace

// The wrapped function takes the point first and the reference second, the reverse of the order
// here. From x = 47000 to x = 1000 the result is +2000, not -46000.
NativeVec4 field_ring_delta(const NativeVec4& origin, const NativeVec4& target) { return wrap_field_delta(target, origin); }

NativeVec4 field_ring_offset(const NativeVec4& origin, const NativeVec4& offset) {
    return wrap_field_position(offset, origin);
}

// With the origin at x = 47000, a point at 1000 becomes 49000: outside the ring's own range, but
// directly comparable with the origin. z and w come from the point, as the delta's w is a constant
// 1.
NativeVec4 unwrap_near_origin(const CoordinateSpace& space, const NativeVec4& point) {
    if (space.kind != COORDINATE_FIELD_RING) return point;
    const NativeVec4 d = field_ring_delta(space.origin, point);
    return {native_plus(space.origin[0], d[0]), native_plus(space.origin[1], d[1]), point[2], point[3]};
}

NativeVec4 relative_in_space(const CoordinateSpace& space, const NativeVec4& origin, const NativeVec4& point) {
    NativeVec4 out;
    if (space.kind == COORDINATE_FIELD_RING) {
        out = field_ring_delta(origin, point);
    } else {
        out = {native_minus(point[0], origin[0]), native_minus(point[1], origin[1]), NATIVE_ZERO, point[3]};
    }
    // The ring delta passes the point's own z through and the plain branch leaves a zero, so both
    // need the real difference written here.
    out[2] = native_minus(point[2], origin[2]);
    return out;
}

NativeVec4 offset_in_space(const NativeVec4& point, const NativeVec4& offset, const CoordinateSpace& space) {
    using namespace native_operators;
    if (space.kind != COORDINATE_FIELD_RING)
        return {point[0] + offset[0], point[1] + offset[1], point[2] + offset[2], point[3] + offset[3]};
    // d[2] is the point's full z, not a difference, so adding the offset's z gives the final
    // height. With the origin at x = 47000, a point at 1000 and an offset of 500, the sum is 2500
    // from the origin, or 49500, which comes back as 1500.
    const NativeVec4 d = field_ring_delta(space.origin, point);
    const NativeVec4 s{d[0] + offset[0], d[1] + offset[1], d[2] + offset[2], d[3] + offset[3]};
    return field_ring_offset(space.origin, s);
}

RingWrap field_ring_wrap(NativeVec4& position) {
    bool wrapped = false;
    for (std::size_t i = 0; i < 2; ++i) {
        NativeFloat& v = position[i];
        // Both comparisons are strict, so 0 and 48000 stay as they are. -500 becomes 47500, but a
        // coordinate more than one ring length outside stays outside: 100000 becomes 52000.
        if (native_less(RING_LENGTH, v)) {
            v = native_minus(v, RING_LENGTH);
            wrapped = true;
        } else if (native_less(v, NATIVE_ZERO)) {
            v = native_plus(v, RING_LENGTH);
            wrapped = true;
        }
    }
    return {position[0], position[1], position[2], wrapped};
}

// Takes off or adds a single turn, so the input has to lie within about -3π to 3π to land in
// range. For example, 4.0 becomes about -2.283.
NativeFloat normalize_yaw(NativeFloat r) {
    if (is_zero(r)) return r;
    if (native_less(NATIVE_PI, r)) r = native_minus(r, NATIVE_TWO_PI);
    if (native_less(r, native_negate(NATIVE_PI))) r = native_plus(r, NATIVE_TWO_PI);
    return r;
}

// The difference is taken from `to` to `from` and then negated, which gives the direction towards
// `to`. The added quarter turn makes +x come out as π/2, and a target along -x gives 3π/2, folded
// to -π/2.
NativeFloat yaw_towards(const CoordinateSpace& space, const NativeVec4& from, const NativeVec4& to) {
    const NativeVec4 d = space.kind == COORDINATE_FIELD_RING
                             ? field_ring_delta(to, from)
                             : NativeVec4{native_minus(from[0], to[0]), native_minus(from[1], to[1]), NATIVE_ZERO,
                                          NATIVE_ONE};
    // Negated by a product, so a zero turns into the zero of the other sign.
    const NativeFloat nx = native_mul(d[0], NATIVE_MINUS_ONE);
    const NativeFloat ny = native_mul(d[1], NATIVE_MINUS_ONE);
    return normalize_yaw(native_plus(NATIVE_HALF_PI, native_atan2(ny, nx)));
}

// Takes no account of the ring: from x = 47000 to x = 1000 at equal y it gives -π/2, where
// yaw_towards on the ring gives π/2.
NativeFloat plain_yaw_towards(const NativeVec4& from, const NativeVec4& to) {
    return normalize_yaw(
        native_plus(NATIVE_HALF_PI, native_atan2(native_minus(to[1], from[1]), native_minus(to[0], from[0]))));
}

NativeFloat planar_distance(const NativeVec4& a, const NativeVec4& b) {
    return ground_length(native_minus(b[0], a[0]), native_minus(b[1], a[1]));
}

NativeFloat target_distance(const CoordinateSpace& space, const NativeVec4& a, const NativeVec4& b) {
    if (space.kind != COORDINATE_FIELD_RING) return planar_distance(a, b);
    const NativeVec4 d = field_ring_delta(a, b);
    return ground_length(d[0], d[1]);
}

NativeVec4 aim_angles_towards(const NativeVec4& from, const NativeVec4& to) {
    const NativeFloat dx = native_minus(to[0], from[0]);
    const NativeFloat dy = native_minus(to[1], from[1]);
    // The height difference is from minus to, so a target with a lower z gets a positive pitch;
    // 100 lower at a ground distance of 100 gives π/4. The ground length is not negative, which
    // keeps the pitch within a quarter turn of level.
    const NativeFloat pitch = native_atan2(native_minus(from[2], to[2]), ground_length(dx, dy));
    const NativeFloat yaw = normalize_yaw(native_plus(NATIVE_HALF_PI, native_atan2(dy, dx)));
    return {NATIVE_ZERO, pitch, yaw, NATIVE_ONE};
}

namespace {

// The exact test takes two arctangents. Their angles, truncated to whole units, lie within about a unit of the
// true angles of the same words, so a target whose true angle from the view is clear of the arc's edge by more
// than VIEW_ARC_MARGIN units gets the exact answer from host doubles alone; only those near the edge take the
// arctangents. The edge of the test is the difference |a - heading| = half_arc - 1 (for half arcs up to a
// quarter turn).
constexpr double VIEW_ARC_MARGIN = 8.0;
constexpr double ANGLE_UNIT = 3.14159265358979323846 / 32768.0;
// The limits keep both edge angles between 0 and half a turn, where the cosine falls steadily: 16
// - 1 - 8 = 7 units at the low end and 16384 - 1 + 8 = 16391 at the high end.
constexpr std::int16_t QUICK_ARC_MIN = 16;
constexpr std::int16_t QUICK_ARC_MAX = 0x4000;

struct ArcEdges {
    double inside = 0.0;   // a cosine above this is within the arc
    double outside = 0.0;  // a cosine below this is outside it
};

// The smaller angle has the larger cosine, so inside is above outside. For 0x3000 the angles are
// 12279 and 12295 units, with cosines of about 0.3835 and 0.3821.
ArcEdges arc_edges_of(std::int16_t half_arc) {
    const double edge = static_cast<double>(half_arc) - 1.0;
    return {std::cos((edge - VIEW_ARC_MARGIN) * ANGLE_UNIT), std::cos((edge + VIEW_ARC_MARGIN) * ANGLE_UNIT)};
}

// The standard arc's cosines are computed on first use and kept; other arcs pay for two cosines on
// each call.
ArcEdges arc_edges(std::int16_t half_arc) {
    static const ArcEdges view_edges = arc_edges_of(VIEW_HALF_ARC);
    return half_arc == VIEW_HALF_ARC ? view_edges : arc_edges_of(half_arc);
}

/// A word the host reads as the same number: a zero, or an exponent of 1 to 254.
bool quick_word(NativeFloat x) { return native_exponent(x) - 1u < 254u || native_magnitude_bits(x) == 0; }

// Near means undecided, not close by: the caller has to run the exact test.
enum class ArcAnswer { Inside, Outside, Near };

ArcAnswer quick_arc(double vx, double vy, NativeFloat dx, NativeFloat dy, std::int16_t half_arc) {
    if (half_arc < QUICK_ARC_MIN || half_arc > QUICK_ARC_MAX || !quick_word(dx) || !quick_word(dy))
        return ArcAnswer::Near;
    const double x = host_single(dx);
    const double y = host_single(dy);
    // The dot product is the norm times the cosine of the angle between the two directions, so
    // scaling the edge cosines by the norm avoids an arccosine and a division. For a view along
    // (1, 0) and a target at (1000, 1000), 1000 is above 1414 × 0.3835 = 542, so it is inside. A
    // zero-length direction makes both sides 0 and ends as Near.
    const double dot = vx * x + vy * y;
    const double norm = std::sqrt((vx * vx + vy * vy) * (x * x + y * y));
    const ArcEdges edges = arc_edges(half_arc);
    if (dot > norm * edges.inside) return ArcAnswer::Inside;
    if (dot < norm * edges.outside) return ArcAnswer::Outside;
    return ArcAnswer::Near;
}

struct ArcFrame {
    NativeVec4 eye;
    NativeVec4 look_at;
};

// On the ring both points become offsets from the space's origin, so subtracting one from the
// other does not jump at the seam.
ArcFrame arc_frame(const ViewFrame& view) {
    if (view.space.kind != COORDINATE_FIELD_RING) return {view.eye, view.look_at};
    return {field_ring_delta(view.space.origin, view.eye), field_ring_delta(view.space.origin, view.look_at)};
}

// Targets have to go through the same conversion as the eye in arc_frame, or the subtraction would
// mix two frames.
NativeVec4 arc_point(const CoordinateSpace& space, const NativeVec4& target) {
    return space.kind == COORDINATE_FIELD_RING ? field_ring_delta(space.origin, target) : target;
}

}  // namespace

// Pays for the view's arctangent once, however many targets follow. The direction doubles may be
// used only when quick is set.
ViewArc view_arc_of(const ViewFrame& view) {
    const ArcFrame f = arc_frame(view);
    const NativeFloat dy = native_minus(f.look_at[1], f.eye[1]);
    const NativeFloat dx = native_minus(f.look_at[0], f.eye[0]);
    return ViewArc{.space = view.space,
                   .eye = f.eye,
                   .heading = radians_to_angle16(native_atan2(dy, dx)),
                   .direction_x = host_single(dx),
                   .direction_y = host_single(dy),
                   .quick = quick_word(dx) && quick_word(dy)};
}

bool within_view_arc_exact(const ViewArc& arc, const NativeVec4& target, std::int16_t half_arc) {
    const NativeVec4 point = arc_point(arc.space, target);
    const std::int32_t a1 =
        radians_to_angle16(native_atan2(native_minus(point[1], arc.eye[1]), native_minus(point[0], arc.eye[0])));
    // The cut to 16 bits joins the two ends of the angle range: with heading 32000, target angle
    // -32000 and half arc 12288, the sum -51712 becomes 13824, which is inside.
    const auto t = static_cast<std::uint16_t>(static_cast<std::uint32_t>(half_arc + a1 - arc.heading));
    // Both edges are excluded. For a half arc of 12288, differences of -12287 and 12287 give 1 and
    // 24575 and pass, while -12288 and 12288 give 0 and 24576 and fail.
    return static_cast<std::int16_t>(t) > 0 && std::int32_t{t} < 2 * std::int32_t{half_arc};
}

bool within_view_arc(const ViewArc& arc, const NativeVec4& target, std::int16_t half_arc) {
    if (arc.quick) {
        const NativeVec4 point = arc_point(arc.space, target);
        const ArcAnswer a = quick_arc(arc.direction_x, arc.direction_y, native_minus(point[0], arc.eye[0]),
                                      native_minus(point[1], arc.eye[1]), half_arc);
        if (a != ArcAnswer::Near) return a == ArcAnswer::Inside;
    }
    return within_view_arc_exact(arc, target, half_arc);
}

// Shares quick_arc and the exact test with the ViewArc overload, so the frame and the order of
// subtraction have to stay the same in both.
bool within_view_arc(const ViewFrame& view, const NativeVec4& target, std::int16_t half_arc) {
    // The view's own heading is needed only near the edge.
    const ArcFrame f = arc_frame(view);
    const NativeFloat vx = native_minus(f.look_at[0], f.eye[0]);
    const NativeFloat vy = native_minus(f.look_at[1], f.eye[1]);
    if (quick_word(vx) && quick_word(vy)) {
        const NativeVec4 point = arc_point(view.space, target);
        const ArcAnswer a = quick_arc(host_single(vx), host_single(vy), native_minus(point[0], f.eye[0]),
                                      native_minus(point[1], f.eye[1]), half_arc);
        if (a != ArcAnswer::Near) return a == ArcAnswer::Inside;
    }
    return within_view_arc_exact(view_arc_of(view), target, half_arc);
}

bool within_arc_and_reach(const ViewFrame& view, const NativeVec4& target) {
    using namespace native_operators;
    // Both tests are pure, so the cheap reach goes first and spares most targets the arc's arctangents.
    const NativeFloat dx = target[0] - view.eye[0];
    const NativeFloat dy = target[1] - view.eye[1];
    const NativeFloat dz = target[2] - view.eye[2];
    // This distance is not folded at the seam, although the arc test below does use the view's
    // space. A target at exactly 2000 fails.
    if (!native_less(native_sqrt((dx * dx + dy * dy) + dz * dz), VIEW_REACH)) return false;
    return within_view_arc(view, target, VIEW_HALF_ARC);
}

bool within_reach(const CoordinateSpace& space, NativeFloat reach, const NativeVec4& a, const NativeVec4& b,
                  NativeFloat margin) {
    // z has to be finite too, although the distance below uses only x and y.
    for (std::size_t i = 0; i < 3; ++i)
        if (!host_finite(a[i]) || !host_finite(b[i])) return false;
    // A zero of either sign or a positive finite number (subnormals too).
    if (native_magnitude_bits(margin) != 0 && (native_sign(margin) != 0 || !host_finite(margin))) return false;
    const NativeFloat d = target_distance(space, a, b);
    // The margin is added to the distance, so a larger one makes the test stricter: with reach
    // 1800 and distance 1700, a margin of 100 passes and 150 fails.
    return host_single(reach) >= host_single(native_add(d, margin, true));
}

bool is_party_skill(std::uint32_t id) {
    return (id >= 150 && id <= 155) || (id >= 175 && id <= 192) || (id >= 295 && id <= 303);
}

bool skill_within_reach(const Catalog& catalog, const CoordinateSpace& space, std::uint16_t skill_id,
                        const NativeVec4& a, const NativeVec4& b, NativeFloat margin) {
    if (!is_party_skill(skill_id)) return false;
    NativeFloat reach;
    // These short comparisons depend on the is_party_skill check above: they pick out 150..152 and
    // 295, then 153..155, and leave 175..192 and 296..303 to the catalog.
    if (skill_id <= 152 || skill_id == 295) {
        reach = SKILL_NEAR_REACH;
    } else if (skill_id <= 155) {
        reach = SKILL_SHORT_REACH;
    } else {
        const Skill* row = catalog_skill(catalog, "normal", skill_id);
        if (row == nullptr) return false;
        reach = native_word(row->trigger);
        // Caps the catalog's value, so 5000 becomes 3000.
        if (native_less(SKILL_MAX_REACH, reach)) reach = SKILL_MAX_REACH;
    }
    return within_reach(space, reach, a, b, margin);
}

// The heading is a bare arctangent; within_interaction_range adds the quarter turn before
// comparing it with the facing.
ObjectBearing object_bearing(const CoordinateSpace& space, const NativeVec4& from, const NativeVec4& to,
                             NativeFloat facing, NativeFloat player_extent, NativeFloat object_extent,
                             std::uint32_t object_flags) {
    const NativeVec4 d = space.kind == COORDINATE_FIELD_RING
                             ? field_ring_delta(from, to)
                             : NativeVec4{native_minus(to[0], from[0]), native_minus(to[1], from[1]), NATIVE_ZERO,
                                          NATIVE_ONE};
    return ObjectBearing{.distance = ground_length(d[0], d[1]),
                         .heading = native_atan2(d[1], d[0]),
                         .facing = facing,
                         .player_extent = player_extent,
                         .object_extent = object_extent,
                         .object_flags = object_flags};
}

std::uint8_t within_interaction_range(const ObjectBearing& bearing, bool narrow, bool flag_margins) {
    using namespace native_operators;
    constexpr NativeFloat CLOSE_MARGIN{0x42700000u};  // 60
    NativeFloat margin;
    if (flag_margins) {
        // This flag rules the object out before distance or facing is looked at, but only when
        // flag_margins is set.
        if ((bearing.object_flags & 0x8000u) != 0) return 0;
        if ((bearing.object_flags & 0x078400EFu) == 0) margin = CLOSE_MARGIN;
        else margin = narrow ? NativeFloat{0x43C80000u} : NativeFloat{0x43160000u};  // 400, 150
    } else {
        margin = narrow && (bearing.object_flags & 0x18001F00u) == 0 ? NativeFloat{0x43FA0000u}   // 500
                                                                      : NativeFloat{0x43960000u};  // 300
    }
    const NativeFloat d = bearing.distance;
    // In wide mode, an object this close counts whichever way the player faces. With extents 30
    // and 50 that is up to a distance of 140.
    if (!narrow && !native_less((bearing.player_extent + CLOSE_MARGIN) + bearing.object_extent, d)) return 1;
    // With extents 30 and 50 and a margin of 150, anything beyond 230 is out. In wide mode with
    // the margin of 60 this sum matches the one above except for rounding, so facing hardly comes
    // into play.
    if (native_less((bearing.object_extent + margin) + bearing.player_extent, d)) return 0;
    // The quarter turn brings the heading into the yaw convention: an object along +x has heading
    // 0, and a facing of π/2 gives a difference of 0. A single fold then brings it back towards
    // -π..π.
    NativeFloat a = NATIVE_HALF_PI + (bearing.heading - bearing.facing);
    if (native_less(NATIVE_PI, a)) a = a - NATIVE_TWO_PI;
    else if (native_less(a, -NATIVE_PI)) a = a + NATIVE_TWO_PI;
    const NativeFloat limit = narrow ? NativeFloat{0x3EFAE148u} : NativeFloat{0x3F99999Au};  // 0.49, 1.2
    if (!native_less(a, -limit) && !native_less(limit, a)) return 1;
    // In wide mode with flag_margins, an angle past 1.2 and up to 2 radians gives 2 and a larger
    // one gives 0; the other modes give 0 for any object not faced.
    if (flag_margins && !narrow) return native_less(NATIVE_TWO, native_abs(a)) ? 0 : 2;
    return 0;
}

}  // namespace ostwend::data
