/*
 * Converts keyed, constant or absent animation channels into curves and samples those curves at
 * 24.8 frame times. The channel functions choose the curve kind, the builders turn keys into
 * segments holding a length, a start and a change, and the samplers find the segment for a time
 * and apply the elapsed fraction of its change. Scalars and vectors share one template path.
 * Rotations store a base orientation with an axis and angle per interval and rebuild a partial
 * turn on each sample. Curve arithmetic goes through the native helpers in a fixed order, because
 * regrouping or dropping an operation may change the resulting bits.
 */
#include "data/scene/animation_curve.hpp"

#include "data/core/invariant.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_double.hpp"
#include "data/native/native_host_chain.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_trig.hpp"

#include <algorithm>
#include <array>

namespace ostwend::data {
namespace {

constexpr NativeFloat TURN_UNITS_PER_DEGREE{0x43360B61};  // 65536 / 360
constexpr NativeFloat RADIANS_PER_TURN_UNIT{0x38C90FDB};  // π / 32768
constexpr NativeFloat TURN_THRESHOLD{0x2D2FEBFF};         // 1e-11

/// The chosen segment and the offset into it; a boundary time belongs to the earlier segment.
template <typename Segment>
std::pair<const Segment*, std::uint32_t> locate(const std::vector<Segment>& segments, std::uint32_t t) {
    // Needs a non-empty vector, since size() - 1 would wrap on an empty one; the sampler checks
    // this first.
    const std::size_t last = segments.size() - 1;
    for (std::size_t i = 0; i < last; ++i) {
        // With lengths 256 and 512, time 256 gives segment 0 at offset 256, and time 300 gives
        // segment 1 at offset 44.
        if (t <= segments[i].length) return {&segments[i], t};
        t -= segments[i].length;
    }
    // The last segment takes whatever time is left, even an offset beyond its own length.
    return {&segments[last], t};
}

// Scalar and vector curves run the same steps; vectors go component by component.
NativeFloat plus(NativeFloat a, NativeFloat b) { return native_plus(a, b); }
NativeFloat minus(NativeFloat a, NativeFloat b) { return native_minus(a, b); }
NativeFloat along(NativeFloat start, NativeFloat delta, NativeFloat ratio) {
    return native_plus(start, native_mul(delta, ratio));
}

NativeVec3 plus(const NativeVec3& a, const NativeVec3& b) {
    return {native_plus(a[0], b[0]), native_plus(a[1], b[1]), native_plus(a[2], b[2])};
}
NativeVec3 minus(const NativeVec3& a, const NativeVec3& b) {
    return {native_minus(a[0], b[0]), native_minus(a[1], b[1]), native_minus(a[2], b[2])};
}
NativeVec3 along(const NativeVec3& start, const NativeVec3& delta, NativeFloat ratio) {
    return {along(start[0], delta[0], ratio), along(start[1], delta[1], ratio), along(start[2], delta[2], ratio)};
}

/// A segment from each key to the next; a first key after frame 0 is held from 0, the last until the end.
template <typename Segment, typename Key>
std::vector<Segment> build_keyed_curve(std::span<const Key> keys, std::uint32_t end_frame) {
    using Value = decltype(Key::value);
    // An empty list is a broken precondition here, not a data error to return, because keys[0] is
    // read next.
    if (keys.empty()) invariant_failure("validated nonempty Lathrim curve");
    const Value zero{};
    std::vector<Segment> curve;
    curve.reserve(keys.size() + 1);
    // Frames become 24.8 times by a shift of 8; a frame from 2^24 on loses its upper bits.
    std::uint32_t prev = keys[0].frame << 8;
    Value s = keys[0].value;
    // Keys 5 at frame 2 and 9 at frame 4 with end frame 10 give three segments: length 512 holding
    // 5, length 512 from 5 with delta 4, and length 1536 holding 9.
    if (prev != 0) {
        curve.push_back({prev, keys[0].value, zero});
        // Adding the hold's zero delta takes the start through the same native addition as any
        // other segment end, so s stays the value reached by the previous segment.
        s = plus(keys[0].value, zero);
    }
    // r repeats the running sum from the untouched first key, while s may already have gone
    // through the addition of zero.
    Value r = keys[0].value;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        // The delta is measured from the accumulated r and not from the previous key, so rounding
        // left by one step enters the next delta instead of piling up.
        const Value delta = minus(keys[i].value, r);
        r = plus(r, delta);
        const std::uint32_t frame = keys[i].frame << 8;
        // The subtraction is unsigned, so the keys have to be in ascending frame order for the
        // length to be meaningful.
        curve.push_back({frame - prev, s, delta});
        s = plus(s, delta);
        prev = frame;
    }
    // The closing hold is added even when its length is 0, so a built curve is never empty. If the
    // last of several ascending keys lies on the end frame, a sample there still falls in the
    // earlier segment, which avoids dividing by that zero length.
    curve.push_back({end_frame * 256u - prev, s, zero});
    curve.shrink_to_fit();
    return curve;
}

template <typename Segment>
auto sample_keyed_curve(const std::vector<Segment>& curve, std::uint32_t time) {
    if (curve.empty()) invariant_failure("curve includes a terminal hold");
    const auto [segment, offset] = locate(curve, time);
    // Both operands carry the same factor of 256, so it cancels: offset 128 in a segment of length
    // 512 gives 0.25.
    const NativeFloat ratio = native_div(curve_time_to_float(offset), curve_time_to_float(segment->length));
    return along(segment->start, segment->delta, ratio);
}

NativeVec3 cross(const NativeVec4& a, const NativeVec4& b) {
    return {native_minus(native_mul(a[1], b[2]), native_mul(a[2], b[1])),
            native_minus(native_mul(a[2], b[0]), native_mul(a[0], b[2])),
            native_minus(native_mul(a[0], b[1]), native_mul(a[1], b[0]))};
}

NativeVec3 first3(const NativeVec4& v) { return {v[0], v[1], v[2]}; }

// Key angles are quantised to 16-bit units before the matrix is built, so keyed orientations lie
// on that angle grid.
NativeMat4 turn_key_orientation(const NativeVec3& degrees) {
    return euler_rotation_matrix(degrees_to_turn_radians(degrees[0]), degrees_to_turn_radians(degrees[1]),
                                 degrees_to_turn_radians(degrees[2]));
}

}  // namespace

NativeFloat curve_time_to_float(std::uint32_t value) {
    if (value < 0x80000000u) return native_i32_to_f32(static_cast<std::int32_t>(value));
    // The top bit of the value lands on the lowest exponent bit and the next 23 bits become the
    // mantissa; the low 8 bits are dropped. For 0x80000000 the word is 0x4E800000, which is 2^30,
    // and the doubling below gives 2^31.
    const NativeFloat half{(value >> 8) | 0x4E000000u};
    return native_plus(half, half);
}

KeyedCurve build_scalar_curve(std::span<const ScalarKey> keys, std::uint32_t end_frame) {
    return build_keyed_curve<CurveSegment>(keys, end_frame);
}

KeyedVec3Curve build_vec3_curve(std::span<const Vec3Key> keys, std::uint32_t end_frame) {
    return build_keyed_curve<Vec3CurveSegment>(keys, end_frame);
}

NativeFloat degrees_to_turn_radians(NativeFloat degrees) {
    const std::int32_t units = native_f32_to_i32(native_mul(degrees, TURN_UNITS_PER_DEGREE));
    // Keeping the low 16 bits as a signed value wraps whole turns away: 270 degrees is 49152
    // units, which becomes -16384, or about -π/2 radians.
    const auto angle = static_cast<std::int16_t>(static_cast<std::uint16_t>(units & 0xFFFF));
    return native_mul(native_i32_to_f32(angle), RADIANS_PER_TURN_UNIT);
}

NativeMat4 euler_rotation_matrix(NativeFloat x, NativeFloat y, NativeFloat z) {
    NativeMat4 m = native_identity_matrix();
    m = vu_rotate_matrix(m, 2, z);
    m = vu_rotate_matrix(m, 1, y);
    return vu_rotate_matrix(m, 0, x);
}

namespace {

/// The nine basis words of the turn, on NativeFloat words (the reference rule) or as one host chain.
template <typename T>
std::array<T, 9> axis_angle_basis(const NativeVec3& axis, NativeSinCos sc) {
    using namespace native_operators;
    // Lifting each input word into T lets one formula serve both number types, so the fast and the
    // reference path cannot drift apart in their order of operations.
    const auto lift = [](NativeFloat w) { return native_detail::host_chain_lift<T>(w); };
    const std::array<T, 3> v{lift(axis[0]), lift(axis[1]), lift(axis[2])};
    const T s = lift(sc.sin);
    const T c = lift(sc.cos);
    const T xs = v[0] * s;
    const T ys = v[1] * s;
    const T zs = v[2] * s;
    const T k = lift(NATIVE_ONE) - c;
    // k·v[j]·v[i], added into the skew part; the product is commutative, so each symmetric pair shares one.
    const auto term = [&](std::size_t i, std::size_t j) { return k * (v[j] * v[i]); };
    const T xx = term(0, 0), xy = term(0, 1), xz = term(0, 2);
    const T yy = term(1, 1), yz = term(1, 2), zz = term(2, 2);
    // Listed row by row for row vectors. The axis (0, 0, 1) with sine 1 and cosine 0 gives the
    // rows (0, 1, 0), (-1, 0, 0) and (0, 0, 1), so X turns into Y.
    return {c + xx, zs + xy, (-ys) + xz, (-zs) + xy, c + yy, xs + yz, ys + xz, (-xs) + yz, c + zz};
}

}  // namespace

NativeMat4 axis_angle_matrix(const NativeVec3& v, NativeFloat angle) {
    const NativeSinCos sc = native_sin_cos(angle);
    std::array<NativeFloat, 9> b;
    // One flagged element rejects the whole chain, and the nine words are then computed again on
    // NativeFloat.
    const auto in_range = [](const auto& chain) {
        return std::none_of(chain.begin(), chain.end(), [](const auto& x) { return x.out_of_range; });
    };
#if defined(__x86_64__)
    bool made = false;
    {
        // The unit lives only inside this block, so it is destroyed before the fallback below
        // runs.
        const NativeHostUnit unit;
        const auto chain = axis_angle_basis<native_detail::HostUnitValue>(v, sc);
        if (in_range(chain)) {
            for (std::size_t i = 0; i < 9; ++i) b[i] = native_detail::host_unit_out(chain[i]);
            made = true;
        }
    }
    if (!made) b = axis_angle_basis<NativeFloat>(v, sc);
#else
    const auto chain = axis_angle_basis<native_detail::HostChainValue>(v, sc);
    if (in_range(chain)) {
        for (std::size_t i = 0; i < 9; ++i) b[i] = native_detail::host_chain_out(chain[i]);
    } else {
        b = axis_angle_basis<NativeFloat>(v, sc);
    }
#endif
    return {{{b[0], b[1], b[2], NATIVE_ZERO}, {b[3], b[4], b[5], NATIVE_ZERO}, {b[6], b[7], b[8], NATIVE_ZERO}, {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE}}};
}

NativeMat4 axis_angle_matrix_exact(const NativeVec3& v, NativeFloat angle) {
    const std::array<NativeFloat, 9> b = axis_angle_basis<NativeFloat>(v, native_sin_cos(angle));
    return {{{b[0], b[1], b[2], NATIVE_ZERO}, {b[3], b[4], b[5], NATIVE_ZERO}, {b[6], b[7], b[8], NATIVE_ZERO}, {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE}}};
}

RelativeTurn relative_turn(const NativeMat4& from, const NativeMat4& to) {
    NativeMat4 d{};
    // Column i of `from` times `to` makes d the product of the transposed `from` and `to`. For an
    // orthonormal `from` the transpose is the inverse, so d is the turn that takes `from` to `to`.
    for (std::size_t i = 0; i < 4; ++i)
        d[i] = vu_vec4_mul_mat4(to, NativeVec4{from[0][i], from[1][i], from[2][i], from[3][i]});
    NativeMat4 e = d;
    // With the identity subtracted, the rows of e are perpendicular to the turn axis, so the cross
    // product of two of them points along it.
    for (std::size_t i = 0; i < 3; ++i) e[i][i] = native_minus(e[i][i], NATIVE_ONE);
    bool have_largest = false;
    NativeFloat largest{};
    std::size_t chosen = 0;
    // A row pair can be degenerate: for a turn about Z, row 2 of e is zero and just the pair of
    // rows 0 and 1 (p = 2) yields an axis. The pair with the largest single component is taken,
    // and ties keep the earlier one.
    for (std::size_t p = 0; p < 3; ++p) {
        const NativeVec3 c = cross(e[(p + 1) % 3], e[(p + 2) % 3]);
        for (const NativeFloat component : c) {
            const NativeFloat magnitude = native_abs(component);
            if (!have_largest || native_less(largest, magnitude)) {
                have_largest = true;
                largest = magnitude;
                chosen = p;
            }
        }
    }
    // Returns before a vanishing vector is normalised. The threshold applies to a cross product
    // component, which shrinks with the square of the angle: 0.001 radians about Z gives about
    // 1e-6.
    if (native_exponent(largest) == 0 || native_less(largest, TURN_THRESHOLD)) return {{NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO}, NATIVE_ZERO};
    const NativeVec4 n1 = native_normalize3(cross(e[(chosen + 1) % 3], e[(chosen + 2) % 3]));
    const NativeVec4 n = native_normalize3(first3(n1));
    const NativeVec4 u = native_normalize3(first3(e[(chosen + 1) % 3]));
    // n, u and w form a right-handed frame whose first axis is the turn axis; u is a row of e and
    // therefore already perpendicular to n.
    const NativeVec4 w = native_normalize3(cross(n, u));
    const NativeMat4 bt{{{n[0], n[1], n[2], NATIVE_ZERO}, {u[0], u[1], u[2], NATIVE_ZERO}, {w[0], w[1], w[2], NATIVE_ZERO}, {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE}}};
    NativeMat4 b{};
    for (std::size_t r = 0; r < 3; ++r) b[r] = {n[r], u[r], w[r], NATIVE_ZERO};
    b[3] = {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
    // Expresses the turn in that frame, where row 1 is the turned u: its u component is the cosine
    // and its w component the sine, and these form the operands of the angle below.
    const NativeMat4 m = vu_mat4_mul(b, vu_mat4_mul(d, bt));
    return {first3(n), camera_angle_operand(m[1][2], m[1][1])};
}

std::expected<std::vector<RotationSegment>, AssetError> build_rotation_curve(std::span<const Vec3Key> keys,
                                                                             std::uint32_t end_frame) {
    if (keys.size() < 2)
        return std::unexpected(AssetError::format("Lathrim keyed rotation requires an established relative turn"));
    std::vector<RotationSegment> segments;
    segments.reserve(keys.size() + 1);
    NativeMat4 c = turn_key_orientation(keys[0].value);
    std::uint32_t prev = keys[0].frame << 8;
    if (prev != 0) {
        segments.push_back({c, {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO}, NATIVE_ZERO, prev});
        // The zero turn is multiplied in although it is an identity, matching the zero delta that
        // the value curves add after their leading hold.
        c = vu_mat4_mul(axis_angle_matrix({NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO}, NATIVE_ZERO), c);
    }
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const NativeMat4 t = turn_key_orientation(keys[i].value);
        const RelativeTurn turn = relative_turn(c, t);
        const std::uint32_t frame = keys[i].frame << 8;
        segments.push_back({c, turn.axis, turn.angle, frame - prev});
        // Advances by the stored turn instead of copying t, so the next segment starts where this
        // one ends; any difference from the key goes into the next relative turn.
        c = vu_mat4_mul(axis_angle_matrix(turn.axis, turn.angle), c);
        prev = frame;
    }
    // Saturated like the clip's clamped time, so that the closing hold covers every time the clip asks for.
    const std::uint32_t end = frame_start_time(end_frame);
    // Unlike the value curves, a hold without length is left out; two or more keys already
    // guarantee a segment.
    if (prev < end) segments.push_back({c, {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO}, NATIVE_ZERO, end - prev});
    segments.shrink_to_fit();
    return segments;
}

ScalarCurve scalar_channel_curve(const ScalarChannel& channel, std::uint32_t end_frame) {
    switch (channel.kind) {
        case CurveKind::Absent: return {};
        case CurveKind::Constant: return {CurveKind::Constant, channel.constant, {}};
        case CurveKind::Keyed: return {CurveKind::Keyed, {}, build_scalar_curve(channel.keys, end_frame)};
    }
    return {};
}

Vec3Curve vec3_channel_curve(const Vec3Channel& channel, std::uint32_t end_frame) {
    switch (channel.kind) {
        case CurveKind::Absent: return {};
        case CurveKind::Constant: return {CurveKind::Constant, channel.constant, {}};
        case CurveKind::Keyed: return {CurveKind::Keyed, {}, build_vec3_curve(channel.keys, end_frame)};
    }
    return {};
}

std::expected<RotationCurve, AssetError> rotation_channel_curve(const Vec3Channel& channel, std::uint32_t end_frame) {
    switch (channel.kind) {
        case CurveKind::Absent: return RotationCurve{};
        case CurveKind::Constant: {
            // Constant angles use a different conversion from keyed ones, which go through
            // degrees_to_turn_radians, so equal degrees need not give equal bits.
            const NativeVec3 r = native_degrees_to_radians3(channel.constant);
            return RotationCurve{RotationKind::Constant, euler_rotation_matrix(r[0], r[1], r[2]), {}};
        }
        case CurveKind::Keyed: {
            auto segments = build_rotation_curve(channel.keys, end_frame);
            if (!segments) return std::unexpected(segments.error());
            return RotationCurve{RotationKind::Keyed, {}, std::move(*segments)};
        }
    }
    return RotationCurve{};
}

NativeFloat sample_scalar_curve(const KeyedCurve& curve, std::uint32_t time) { return sample_keyed_curve(curve, time); }

NativeVec3 sample_vec3_curve(const KeyedVec3Curve& curve, std::uint32_t time) { return sample_keyed_curve(curve, time); }

namespace {

/// The first `rows` rows of the sampled rotation; row j of base·turn needs only row j of the base.
NativeMat4 sample_rotation_rows(const RotationCurve& curve, std::uint32_t time, std::size_t rows) {
    // The two unkeyed kinds return their full matrix whatever `rows` says.
    switch (curve.kind) {
        case RotationKind::Identity: return native_identity_matrix();
        case RotationKind::Constant: return curve.constant;
        case RotationKind::Keyed: break;
    }
    std::uint32_t t = time;
    std::size_t i = 0;
    // The strict comparison keeps a boundary time in the earlier segment at ratio 1, the same rule
    // as locate.
    while (i < curve.keyed.size() && curve.keyed[i].length < t) {
        t -= curve.keyed[i].length;
        ++i;
    }
    // Must come before the step back below, which would wrap the index of an empty curve.
    if (curve.keyed.empty()) invariant_failure("Lathrim rotation sample outside its decoded interval range");
    // Keys past the 24.8 range wrap their segments short of a time; such a time holds the end of the last
    // segment instead of stopping the program.
    if (i == curve.keyed.size()) {
        --i;
        t = curve.keyed[i].length;
    }
    const RotationSegment& segment = curve.keyed[i];
    // One switch of the host unit for the turn, its sine and cosine and the row products.
    const NativeHostUnit unit;
    const NativeFloat ratio = native_div(curve_time_to_float(t), curve_time_to_float(segment.length));
    const NativeFloat angle = native_mul(segment.angle, ratio);
    const NativeMat4 turn = axis_angle_matrix(segment.axis, angle);
    NativeMat4 out{};
    // Rows from `rows` on stay as initialised and are not part of the rotation, so callers must
    // not read them.
    for (std::size_t j = 0; j < rows; ++j) out[j] = vu_vec4_mul_mat4(turn, segment.base[j]);
    return out;
}

}  // namespace

NativeMat4 sample_rotation_curve(const RotationCurve& curve, std::uint32_t time) {
    return sample_rotation_rows(curve, time, 4);
}

std::array<NativeFloat, 9> sample_rotation_basis(const RotationCurve& curve, std::uint32_t time) {
    // Three rows cover the 3×3 part and save the fourth row product.
    const NativeMat4 m = sample_rotation_rows(curve, time, 3);
    return {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
}

}  // namespace ostwend::data
