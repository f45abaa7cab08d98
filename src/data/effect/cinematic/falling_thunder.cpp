/*
 * Rebuilds a bolt on each step: thunder_throw scatters the inner points anew, thunder_segment
 * turns the shown spans into matrices, and thunder_step then advances the segment count and the
 * fade for the next step. Points carry both a field position and one relative to the ring's
 * origin; differences across the ground use the relative one, while placement uses the field one.
 * Both public functions run the same thunder_step and use the same random values, differing only
 * in whether the returned row goes to the store.
 */
#include "data/effect/cinematic/falling_thunder.hpp"

#include "data/effect/cinematic_steps/tracks.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_unit_batch.hpp"
#include "data/native/native_unit_matrix.hpp"

#include <array>

namespace ostwend::data {

namespace {

constexpr NativeFloat THUNDER_JITTER{0x42C80000u};        // 100
constexpr NativeFloat THUNDER_PI{0x40490FDBu};
constexpr NativeFloat THUNDER_DROP{0x42C80000u};          // 100 between inner points
constexpr NativeFloat THUNDER_WIDTH{0x40400000u};         // 3.0
constexpr NativeFloat THUNDER_PER_LENGTH{0x3A91A2B4u};    // 0.0011111111
constexpr NativeFloat THUNDER_QUARTER_BACK{0xBFC90FDBu};  // −1.5707964
constexpr NativeFloat THUNDER_FADE_STEP{0x3D888889u};     // 0.06666667 as written, rounded

ThunderPoint thunder_point(const NativeVec4& field, const RingReference& ring) {
    return {field, ring.mode == COORDINATE_PLAIN ? field : field_ring_delta(ring.origin, field)};
}

// The last inner point's angle, for the store when no segment shows. The draws are scaled first, outside the
// unit (their products are made in doubles at the host's rounding); the turns and products share one scope.
NativeFloat thunder_throw(FallingThunder& bolt, const RingReference& ring, const CinematicDraw& draw) {
    constexpr std::uint32_t inner = THUNDER_POINTS - 2;
    bolt.points[0] = thunder_point(bolt.start, ring);
    bolt.points[THUNDER_POINTS - 1] = thunder_point(bolt.end, ring);
    const NativeVec4& origin = bolt.points[0].relative;
    std::array<NativeFloat, inner> jitters;
    std::array<NativeFloat, inner> angles;
    // Two draws are made for each inner point, shown or not, so a step uses the same number of
    // random values however many segments show; the jitter's draw comes before the angle's.
    for (std::uint32_t i = 0; i < inner; ++i) {
        const auto r1 = static_cast<std::int32_t>(cinematic_draw(draw));
        const auto r2 = static_cast<std::int32_t>(cinematic_draw(draw));
        jitters[i] = scale_random(THUNDER_JITTER, r1);
        angles[i] = scale_random(THUNDER_PI, r2);
    }
    std::array<NativeVec4, inner> relatives;
    {
        const NativeHostUnit unit;
        static constexpr std::array<std::uint32_t, inner> about_z = [] {
            std::array<std::uint32_t, inner> axes{};
            axes.fill(2);
            return axes;
        }();
        std::array<NativeMat4, inner> turns;
        vu_rotation_matrices(unit, about_z, angles, turns);
        for (std::uint32_t i = 0; i < inner; ++i) {
            // Heights depend on the index alone, measured from the start point: i = 0 gives −100,
            // i = 1 gives −200, i = 2 gives −300. The turn about Z swings the jitter round the
            // vertical and leaves the height alone.
            const NativeFloat height = native_minus(
                native_negate(native_mul(native_i32_to_f32(static_cast<std::int32_t>(i)), THUNDER_DROP)), THUNDER_DROP);
            const NativeVec4 v = native_vec4_mul_mat4(unit, turns[i], {jitters[i], NATIVE_ZERO, height, NATIVE_ONE});
            for (std::size_t k = 0; k < 4; ++k) relatives[i][k] = native_plus(v[k], origin[k]);
        }
    }
    for (std::uint32_t i = 0; i < inner; ++i)
        bolt.points[i + 1] = {ring.mode == COORDINATE_PLAIN ? relatives[i] : field_ring_offset(ring.origin, relatives[i]),
                              relatives[i]};
    return angles[inner - 1];
}

/// m turned by the quarter turn back about Z, as vu_rotate_matrix(m, 2, THUNDER_QUARTER_BACK) turns it: the
/// turn's matrix is made once.
NativeMat4 thunder_quarter_back(const NativeHostUnit& unit, const NativeMat4& m) {
    static const NativeMat4 quarter = vu_rotate_matrix(native_identity_matrix(), 2, THUNDER_QUARTER_BACK);
    if (m == native_identity_matrix()) return quarter;
    return vu_mat4_mul(unit, quarter, m);
}

/// The turns of segment a → b: its pitch about Y and its heading about Z.
std::array<NativeFloat, 2> thunder_segment_angles(const NativeHostUnit& unit, const ThunderPoint& a, const ThunderPoint& b) {
    // The ground distance comes from the relative points, as field x and y cannot simply be
    // subtracted in a ring space. The height is taken a minus b, so it is positive for a segment
    // that drops.
    const NativeFloat dx = native_minus(b.relative[0], a.relative[0]);
    const NativeFloat dy = native_minus(b.relative[1], a.relative[1]);
    const NativeFloat across = native_sqrt(native_plus(native_mul(dx, dx), native_mul(dy, dy)));
    return {native_atan2(unit, native_minus(a.field[2], b.field[2]), across), heading_between(unit, a.relative, b.relative)};
}

ThunderSegment thunder_segment(const NativeHostUnit& unit, const ThunderPoint& a, const ThunderPoint& b,
                               const NativeMat4& pitch, const NativeMat4& heading, NativeFloat fade) {
    const NativeFloat dx = native_minus(b.relative[0], a.relative[0]);
    const NativeFloat dy = native_minus(b.relative[1], a.relative[1]);
    const NativeFloat dz = native_minus(b.relative[2], a.relative[2]);
    const NativeFloat ground = native_plus(native_mul(dx, dx), native_mul(dy, dy));
    const NativeFloat length = native_sqrt(native_plus(ground, native_mul(dz, dz)));
    NativeMat4 m = native_identity_matrix();
    m[0][0] = THUNDER_WIDTH;
    // The length goes on the y axis at 1/900 per unit: a segment 900 long gets scale 1, one 100
    // long about 0.111. The scale has to precede the turns, while the length still lies along that
    // axis.
    m[1][1] = native_mul(length, THUNDER_PER_LENGTH);
    m[2][2] = THUNDER_WIDTH;
    m = thunder_quarter_back(unit, m);
    m = vu_turn_matrix(unit, m, pitch);
    m = vu_turn_matrix(unit, m, heading);
    m = thunder_quarter_back(unit, m);
    // The position is written after the turns, so that they cannot swing the segment away from its
    // starting point.
    m[3] = a.field;
    return {m, fade};
}

// Answers row 1 of what the store takes.
NativeVec4 thunder_step(FallingThunder& bolt, const RingReference& ring, const CinematicDraw& draw,
                        std::vector<ThunderSegment>& segments) {
    const NativeFloat last_angle = thunder_throw(bolt, ring, draw);
    // The count is read before it is raised below, so a bolt at 0 shows nothing in this step; the
    // cap keeps the loops inside the arrays sized for THUNDER_SEGMENTS.
    const std::uint32_t count = std::min(bolt.segment_count, THUNDER_SEGMENTS);
    if (count != 0) {
        const NativeHostUnit unit;  // one switch for every segment's arctangents, turns and products
        // Each segment's pitch and heading turns, their series made four at a time.
        static constexpr std::array<std::uint32_t, 2 * THUNDER_SEGMENTS> axes = [] {
            std::array<std::uint32_t, 2 * THUNDER_SEGMENTS> a{};
            // Axis 1 is Y and 2 is Z, alternating to match the pitch at 2j and the heading at 2j +
            // 1 in angles.
            for (std::size_t j = 0; j < a.size(); ++j) a[j] = j % 2 == 0 ? 1 : 2;
            return a;
        }();
        std::array<NativeFloat, 2 * THUNDER_SEGMENTS> angles;
        for (std::uint32_t j = 0; j < count; ++j) {
            const auto [pitch, heading] = thunder_segment_angles(unit, bolt.points[j], bolt.points[j + 1]);
            angles[2 * j] = pitch;
            angles[2 * j + 1] = heading;
        }
        std::array<NativeMat4, 2 * THUNDER_SEGMENTS> turns;
        vu_rotation_matrices(unit, std::span{axes}.first(2 * count), std::span{angles}.first(2 * count), turns);
        for (std::uint32_t j = 0; j < count; ++j)
            segments.push_back(
                thunder_segment(unit, bolt.points[j], bolt.points[j + 1], turns[2 * j], turns[2 * j + 1], bolt.fade));
    }
    // The vector may already hold other bolts' segments, so back() is this bolt's only when count
    // is not 0.
    const NativeVec4 row = count != 0 ? segments.back().transform[1]
                                      : vu_rotate_matrix(native_identity_matrix(), 2, last_angle)[1];
    // Reaching the full count passes through THUNDER_GROWN to THUNDER_FADING in the same call, so
    // the fade has already dropped once when all segments first show: from 1 to about 0.933.
    if (bolt.segment_count < THUNDER_SEGMENTS && ++bolt.segment_count == THUNDER_SEGMENTS) bolt.state = THUNDER_GROWN;
    if (bolt.state == THUNDER_GROWN) bolt.state = THUNDER_FADING;
    if (bolt.state == THUNDER_FADING) {
        bolt.fade = native_minus(bolt.fade, THUNDER_FADE_STEP);
        // A fade of exactly 0 does not finish the bolt. Nothing on entry tests finished, so a
        // further call would still throw points and add segments.
        if (native_less(bolt.fade, NATIVE_ZERO)) {
            bolt.fade = NATIVE_ZERO;
            bolt.finished = true;
        }
    }
    return row;
}

}  // namespace

void step_falling_thunder(FallingThunder& bolt, const RingReference& ring, const CinematicDraw& draw,
                          ReturnAddressStore& store, std::vector<ThunderSegment>& segments) {
    store_position(store, thunder_step(bolt, ring, draw, segments));
}

void step_falling_thunder_quiet(FallingThunder& bolt, const RingReference& ring, const CinematicDraw& draw,
                                std::vector<ThunderSegment>& segments) {
    thunder_step(bolt, ring, draw, segments);
}

}  // namespace ostwend::data
