#include "data/effect/cinematic/falling_thunder.hpp"

#include "data/effect/cinematic_steps/tracks.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"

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

// The last inner point's angle, for the store when no segment shows.
NativeFloat thunder_throw(FallingThunder& bolt, const RingReference& ring, const CinematicDraw& draw) {
    bolt.points[0] = thunder_point(bolt.start, ring);
    bolt.points[THUNDER_POINTS - 1] = thunder_point(bolt.end, ring);
    const NativeVec4& origin = bolt.points[0].relative;
    NativeFloat angle;
    for (std::uint32_t i = 0; i < THUNDER_POINTS - 2; ++i) {
        const auto r1 = static_cast<std::int32_t>(cinematic_draw(draw));
        const auto r2 = static_cast<std::int32_t>(cinematic_draw(draw));
        const NativeFloat jitter = scale_random(THUNDER_JITTER, r1);
        angle = scale_random(THUNDER_PI, r2);
        const NativeFloat height =
            native_minus(native_negate(native_mul(native_i32_to_f32(static_cast<std::int32_t>(i)), THUNDER_DROP)),
                         THUNDER_DROP);
        const NativeMat4 turn = vu_rotate_matrix(native_identity_matrix(), 2, angle);
        const NativeVec4 v = native_vec4_mul_mat4(turn, {jitter, NATIVE_ZERO, height, NATIVE_ONE});
        NativeVec4 relative;
        for (std::size_t k = 0; k < 4; ++k) relative[k] = native_plus(v[k], origin[k]);
        bolt.points[i + 1] = {ring.mode == COORDINATE_PLAIN ? relative : field_ring_offset(ring.origin, relative),
                              relative};
    }
    return angle;
}

ThunderSegment thunder_segment(const ThunderPoint& a, const ThunderPoint& b, NativeFloat fade) {
    const NativeFloat dx = native_minus(b.relative[0], a.relative[0]);
    const NativeFloat dy = native_minus(b.relative[1], a.relative[1]);
    const NativeFloat dz = native_minus(b.relative[2], a.relative[2]);
    const NativeFloat ground = native_plus(native_mul(dx, dx), native_mul(dy, dy));
    const NativeFloat length = native_sqrt(native_plus(ground, native_mul(dz, dz)));
    const NativeFloat across = native_sqrt(ground);
    const NativeFloat pitch = native_atan2(native_minus(a.field[2], b.field[2]), across);
    const NativeFloat heading = heading_between(a.relative, b.relative);
    NativeMat4 m = native_identity_matrix();
    m[0][0] = THUNDER_WIDTH;
    m[1][1] = native_mul(length, THUNDER_PER_LENGTH);
    m[2][2] = THUNDER_WIDTH;
    m = vu_rotate_matrix(m, 2, THUNDER_QUARTER_BACK);
    m = vu_rotate_matrix(m, 1, pitch);
    m = vu_rotate_matrix(m, 2, heading);
    m = vu_rotate_matrix(m, 2, THUNDER_QUARTER_BACK);
    m[3] = a.field;
    return {m, fade};
}

// Answers row 1 of what the store takes.
NativeVec4 thunder_step(FallingThunder& bolt, const RingReference& ring, const CinematicDraw& draw,
                        std::vector<ThunderSegment>& segments) {
    const NativeFloat last_angle = thunder_throw(bolt, ring, draw);
    const std::uint32_t count = std::min(bolt.segment_count, THUNDER_SEGMENTS);
    for (std::uint32_t j = 0; j < count; ++j)
        segments.push_back(thunder_segment(bolt.points[j], bolt.points[j + 1], bolt.fade));
    const NativeVec4 row = count != 0 ? segments.back().transform[1]
                                      : vu_rotate_matrix(native_identity_matrix(), 2, last_angle)[1];
    if (bolt.segment_count < THUNDER_SEGMENTS && ++bolt.segment_count == THUNDER_SEGMENTS) bolt.state = THUNDER_GROWN;
    if (bolt.state == THUNDER_GROWN) bolt.state = THUNDER_FADING;
    if (bolt.state == THUNDER_FADING) {
        bolt.fade = native_minus(bolt.fade, THUNDER_FADE_STEP);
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
