#include "world/collision/hit_query.hpp"

#include "data/native/native_vec3.hpp"

#include <cmath>

namespace ostwend::world {
namespace {

using data::native_less;

// -0.001 and 0.000001 as the singles nearest them, the bounds the edge and normal tests compare with.
constexpr NativeFloat HIT_QUERY_EDGE_SLACK{0xBA83126Fu};
constexpr NativeFloat HIT_QUERY_NORMAL_SLACK{0x358637BDu};

NativeVec3 hit_query_translation(const NativeMat4& m) { return {m[3][0], m[3][1], m[3][2]}; }

}  // namespace

NativeVec3 hit_transform_point(const NativeMat4& m, const NativeVec3& p) {
    using namespace data::native_detail;
    // In host doubles when every word is wide (four-term sums, as the vector helpers take them).
    if (int{host_chain_wide3(p, {m[3][0], m[3][1], m[3][2]})} &
        int{host_chain_wide3({m[0][0], m[0][1], m[0][2]}, {m[1][0], m[1][1], m[1][2]})} &
        int{host_chain_wide3({m[2][0], m[2][1], m[2][2]}, {m[2][0], m[2][1], m[2][2]})}) [[likely]] {
        const double p0 = host_double(p[0]), p1 = host_double(p[1]), p2 = host_double(p[2]);
        const auto column = [&](std::size_t c) {
            return host_chain_add(host_chain_add(host_chain_add(host_chain_mul(p0, host_double(m[0][c])),
                                                                host_chain_mul(p1, host_double(m[1][c]))),
                                                 host_chain_mul(p2, host_double(m[2][c]))),
                                  host_double(m[3][c]));
        };
        return host_chain_out3(column(0), column(1), column(2));
    }
    NativeVec3 out{};
    for (std::size_t c = 0; c < 3; ++c)
        out[c] = data::native_plus(
            data::native_plus(data::native_plus(data::native_mul(p[0], m[0][c]), data::native_mul(p[1], m[1][c])),
                              data::native_mul(p[2], m[2][c])),
            m[3][c]);
    return out;
}

void append_hit(std::vector<HitRecord>& hits, const HitRecord& hit) {
    if (hits.size() < HIT_LIST_CAP)
        hits.push_back(hit);
    else
        hits[HIT_LIST_CAP - 1] = hit;
}

NativeVec3 hit_world_normal(const NativeMat4& to_world, bool identity, const NativeVec3& normal) {
    const NativeVec3 normal_end = identity && hit_words_kept(normal) ? normal : hit_transform_point(to_world, normal);
    const NativeVec3 moved = identity && hit_words_kept(normal_end)
                                 ? normal_end
                                 : data::native_sub_vec3(normal_end, hit_query_translation(to_world));
    return data::native_length3(moved);
}

HitRecord make_hit_record(const ShapeInstance& instance, const data::HitTriangle& triangle, const NativeVec3& local_point,
                          NativeFloat distance, std::uint64_t shape, std::uint64_t part, std::uint64_t triangle_index,
                          std::uint32_t feature, std::uint32_t feature_number, const NativeVec3* unit_normal) {
    return make_hit_record(instance, *instance.to_world == SHAPE_IDENTITY, triangle, local_point, distance, shape, part,
                           triangle_index, feature, feature_number, unit_normal);
}

HitRecord make_hit_record(const ShapeInstance& instance, bool identity, const data::HitTriangle& triangle,
                          const NativeVec3& local_point, NativeFloat distance, std::uint64_t shape, std::uint64_t part,
                          std::uint64_t triangle_index, std::uint32_t feature, std::uint32_t feature_number,
                          const NativeVec3* unit_normal) {
    // The identity takes a point whose words all have a nonzero exponent to itself (each column sums the
    // word times one and zeros), and subtracting its +0 position keeps such words too.
    const NativeVec3 point = identity && hit_words_kept(local_point) ? local_point
                                                                            : hit_transform_point(*instance.to_world, local_point);
    return HitRecord{.shape = shape,
                     .part = part,
                     .triangle = triangle_index,
                     .point = point,
                     .normal = identity && unit_normal ? *unit_normal
                                                       : hit_world_normal(*instance.to_world, identity, triangle.normal),
                     .distance = distance,
                     .attribute = triangle.attribute,
                     .local_normal = triangle.normal,
                     .feature = feature,
                     .feature_number = feature_number};
}

std::pair<NativeVec3, NativeVec3> local_segment(const ShapeInstance& instance, const NativeVec3& start,
                                                const NativeVec3& end) {
    const NativeVec3 t = hit_query_translation(*instance.to_world);
    NativeVec3 s = data::native_sub_vec3(start, t);
    NativeVec3 e = data::native_sub_vec3(end, t);
    if (instance.rotated) {
        NativeMat4 rotation = *instance.to_local;
        rotation[3] = {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};
        s = hit_transform_point(rotation, s);
        e = hit_transform_point(rotation, e);
    }
    return {s, e};
}

namespace {

// True for a zero or a word of magnitude 2^-40 to 2^40: the steps of the segment test then neither saturate nor
// lose more than a value below the smallest single.
constexpr bool segment_word_small(NativeFloat x) {
    const std::uint32_t e = data::native_exponent(x);
    return ((x.bits & 0x7FFFFFFFu) == 0) | (e - (127 - 40) <= 80u);
}

// True for a zero or a word of magnitude 2^-40 up to `most_exponent` (biased).
constexpr bool hit_word_within(NativeFloat x, std::uint32_t most_exponent) {
    return ((x.bits & 0x7FFFFFFFu) == 0) | (data::native_exponent(x) - (127 - 40) <= most_exponent - (127 - 40));
}

template <std::size_t N>
bool hit_words_all(const std::array<NativeFloat, N>& words, auto&& in_range) {
    bool all = true;
    for (const NativeFloat w : words) all &= in_range(w);
    return all;
}

// Whether the segment test's answer is certain from host doubles, for small words only (the caller checks
// them): false when some test surely fails, true when every one surely passes, none otherwise. Every native
// step truncates by less than 2^-23 of its value, so each native side, denominator and edge value lies within
// 2^-20 of the sum of its terms' magnitudes from the exact one (and within 2^-126 more for values lost below
// the smallest single); a margin of 2^-12 of that sum and 2^-100 leaves each comparison as decided here.
std::optional<bool> segment_surely_meets(const data::HitTriangle& tri, const SegmentDoubles& segment) {
    using data::native_detail::host_double;
    const auto d3 = [](const NativeVec3& v) { return std::array{host_double(v[0]), host_double(v[1]), host_double(v[2])}; };
    const auto n = d3(tri.normal);
    const auto& ds = segment.s;
    const auto& de = segment.e;
    const auto& d = segment.dir;
    const double plane = host_double(tri.plane);
    const auto side = [&](const std::array<double, 3>& p, double& margin) {
        margin = (std::fabs(plane) + std::fabs(n[0] * p[0]) + std::fabs(n[1] * p[1]) + std::fabs(n[2] * p[2])) * 0x1p-12 +
                 0x1p-100;
        return plane + n[0] * p[0] + n[1] * p[1] + n[2] * p[2];
    };
    // Any test that surely fails gives false, whichever is taken first: an upright segment (a ground probe,
    // which mostly meets triangles beside the one it hits) takes its cheap edges first.
    bool sure = true;
    const double slack = host_double(HIT_QUERY_EDGE_SLACK);
    const std::array<const NativeVec3*, 3> vertices{&tri.a, &tri.b, &tri.c};
    const bool upright = segment.upright;
    if (upright) {
        // The terms below that the zero x and y of the direction make zero are left out, which leaves every
        // double as the general form makes it (each dropped term is an exact zero).
        for (std::size_t k = 0; k < 3; ++k) {
            const double u0 = host_double(tri.edge_directions[k][0]), u1 = host_double(tri.edge_directions[k][1]);
            const double w0 = ds[0] - host_double((*vertices[k])[0]), w1 = ds[1] - host_double((*vertices[k])[1]);
            const double c0 = u1 * d[2], c1 = -(u0 * d[2]);
            const double t = c0 * w0 + c1 * w1;
            const double margin = (std::fabs(c0) * std::fabs(w0) + std::fabs(c1) * std::fabs(w1)) * 0x1p-12 + 0x1p-100;
            if (t < slack - margin) return false;
            sure &= t > slack + margin;
        }
    }
    double m0 = 0, m1 = 0;
    const double s0 = side(ds, m0), s1 = side(de, m1);
    if (s0 < -m0 || s1 > m1) return false;  // behind at the start, or in front at the end
    sure &= s0 > m0 && s1 < -m1;
    const double den = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
    const double md = (std::fabs(n[0] * d[0]) + std::fabs(n[1] * d[1]) + std::fabs(n[2] * d[2])) * 0x1p-12 + 0x1p-100;
    sure &= std::fabs(den) > md;
    if (upright) {
        if (sure) return true;
        return std::nullopt;
    }
    for (std::size_t k = 0; k < 3; ++k) {
        const auto u = d3(tri.edge_directions[k]), v = d3(*vertices[k]);
        const double c[3] = {u[1] * d[2] - u[2] * d[1], u[2] * d[0] - u[0] * d[2], u[0] * d[1] - u[1] * d[0]};
        const double q[3] = {std::fabs(u[1] * d[2]) + std::fabs(u[2] * d[1]), std::fabs(u[2] * d[0]) + std::fabs(u[0] * d[2]),
                             std::fabs(u[0] * d[1]) + std::fabs(u[1] * d[0])};
        double t = 0, w = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            t += c[i] * (ds[i] - v[i]);
            w += q[i] * std::fabs(ds[i] - v[i]);
        }
        const double margin = w * 0x1p-12 + 0x1p-100;
        if (t < slack - margin) return false;
        sure &= t > slack + margin;
    }
    if (sure) return true;
    return std::nullopt;
}

}  // namespace

bool segment_words_small(const NativeVec3& s, const NativeVec3& e, const NativeVec3& dir) {
    return hit_words_all(std::array{s[0], s[1], s[2], e[0], e[1], e[2], dir[0], dir[1], dir[2]},
                         [](NativeFloat w) { return segment_word_small(w); });
}

std::uint8_t hit_triangle_ranges(const data::HitTriangle& tri) {
    const auto& d = tri.edge_directions;
    const std::array corners{tri.a[0], tri.a[1], tri.a[2], tri.b[0], tri.b[1], tri.b[2], tri.c[0], tri.c[1], tri.c[2]};
    const std::array directions{d[0][0], d[0][1], d[0][2], d[1][0], d[1][1], d[1][2], d[2][0], d[2][1], d[2][2]};
    const auto small = [](NativeFloat w) { return segment_word_small(w); };
    const auto moderate = [](NativeFloat w) { return hit_word_moderate(w); };
    const auto within_four = [](NativeFloat w) { return hit_word_within(w, 127 + 1); };
    const bool segment = hit_words_all(corners, small) && hit_words_all(directions, small) &&
                         hit_words_all(std::array{tri.normal[0], tri.normal[1], tri.normal[2], tri.plane}, small);
    const bool face = hit_words_all(corners, moderate) && hit_words_all(directions, moderate);
    const bool edges = hit_words_all(corners, small) && hit_words_all(tri.edge_lengths, small) &&
                       hit_words_all(directions, within_four);
    return static_cast<std::uint8_t>((segment ? HIT_RANGE_SEGMENT : 0) | (face ? HIT_RANGE_SPHERE_FACE : 0) |
                                     (edges ? HIT_RANGE_SPHERE_EDGES : 0));
}

std::optional<SegmentTriangleHit> segment_meets_triangle(const data::HitTriangle& tri, const NativeVec3& s,
                                                         const NativeVec3& e, const NativeVec3& dir) {
    return segment_meets_triangle(tri, s, e, dir,
                                  (hit_triangle_ranges(tri) & HIT_RANGE_SEGMENT) != 0 && segment_words_small(s, e, dir));
}

namespace {

// Where an upright segment (zero x and y direction words) meets the plane it surely meets: the general formula
// with the terms those zeros make zero left out. A product with a zero is a zero of the two signs' difference,
// a zero adds nothing to a word of nonzero exponent, and two zeros sum to −0 only when both are negative; so
// the denominator is n2 d2 (or such a zero), the offset's x and y are zeros, the point keeps the start's x and
// y, and o · o is o2 o2 (a zero square is +0, as the sum of the three would be).
SegmentTriangleHit segment_upright_hit(const data::HitTriangle& tri, const NativeVec3& s, const NativeVec3& dir) {
    using data::NATIVE_SIGN_BIT;
    const auto zero_of = [](std::uint32_t a, std::uint32_t b) { return (a ^ b) & NATIVE_SIGN_BIT; };
    const auto sum_with_zero = [](NativeFloat w, std::uint32_t zero) {
        return data::native_exponent(w) != 0 ? w : NativeFloat{w.bits & zero & NATIVE_SIGN_BIT};
    };
    const NativeFloat s0 = data::native_plus(tri.plane, data::native_dot3(tri.normal, s));
    const std::uint32_t zero01 = zero_of(tri.normal[0].bits, dir[0].bits) & zero_of(tri.normal[1].bits, dir[1].bits);
    const NativeFloat den = sum_with_zero(data::native_mul(tri.normal[2], dir[2]), zero01);
    const NativeFloat k = data::native_mul(s0, data::NATIVE_MINUS_ONE);
    const NativeFloat r = data::native_div(data::NATIVE_ONE, den);
    const NativeFloat o2 = data::native_mul(data::native_mul(dir[2], k), r);
    const std::uint32_t kr = zero_of(k.bits, r.bits);
    const NativeVec3 point{sum_with_zero(s[0], zero_of(dir[0].bits, kr)), sum_with_zero(s[1], zero_of(dir[1].bits, kr)),
                           data::native_plus(s[2], o2)};
    return SegmentTriangleHit{point, data::native_sqrt(data::native_mul(o2, o2))};
}

}  // namespace

SegmentDoubles segment_doubles(const NativeVec3& s, const NativeVec3& e, const NativeVec3& dir) {
    using data::native_detail::host_double;
    const auto d3 = [](const NativeVec3& v) { return std::array{host_double(v[0]), host_double(v[1]), host_double(v[2])}; };
    return {d3(s), d3(e), d3(dir), ((dir[0].bits | dir[1].bits) & 0x7FFFFFFFu) == 0};
}

std::optional<SegmentTriangleHit> segment_meets_triangle(const data::HitTriangle& tri, const NativeVec3& s,
                                                         const NativeVec3& e, const NativeVec3& dir, bool small) {
    if (!small) return segment_meets_triangle_exact(tri, s, e, dir);
    return segment_meets_triangle(tri, s, e, dir, segment_doubles(s, e, dir), true);
}

std::optional<SegmentTriangleHit> segment_meets_triangle(const data::HitTriangle& tri, const NativeVec3& s,
                                                         const NativeVec3& e, const NativeVec3& dir,
                                                         const SegmentDoubles& segment, bool small) {
    const std::optional<bool> sure = small ? segment_surely_meets(tri, segment) : std::nullopt;
    if (!sure) return segment_meets_triangle_exact(tri, s, e, dir);
    if (!*sure) return std::nullopt;
    if (segment.upright) return segment_upright_hit(tri, s, dir);
    const NativeFloat s0 = data::native_plus(tri.plane, data::native_dot3(tri.normal, s));
    const NativeFloat den = data::native_dot3(tri.normal, dir);
    const NativeVec3 o = data::native_vec3_scale(data::native_vec3_scale(dir, data::native_mul(s0, data::NATIVE_MINUS_ONE)),
                                                 data::native_div(data::NATIVE_ONE, den));
    return SegmentTriangleHit{data::native_add_vec3(s, o), data::native_sqrt(data::native_dot3(o, o))};
}

std::optional<SegmentTriangleHit> segment_meets_triangle_exact(const data::HitTriangle& tri, const NativeVec3& s,
                                                               const NativeVec3& e, const NativeVec3& dir) {
    const NativeFloat s0 = data::native_plus(tri.plane, data::native_dot3(tri.normal, s));
    const NativeFloat s1 = data::native_plus(tri.plane, data::native_dot3(tri.normal, e));
    if (native_less(s0, data::NATIVE_ZERO) || native_less(data::NATIVE_ZERO, s1)) return std::nullopt;
    const NativeFloat den = data::native_dot3(tri.normal, dir);
    if (data::native_exponent(den) == 0) return std::nullopt;
    const std::array<const NativeVec3*, 3> vertices{&tri.a, &tri.b, &tri.c};
    for (std::size_t k = 0; k < 3; ++k) {
        const NativeVec3 c = data::native_cross3(tri.edge_directions[k], dir);
        const NativeFloat t = data::native_dot3(c, data::native_sub_vec3(s, *vertices[k]));
        if (native_less(t, HIT_QUERY_EDGE_SLACK)) return std::nullopt;
    }
    const NativeVec3 o = data::native_vec3_scale(data::native_vec3_scale(dir, data::native_mul(s0, data::NATIVE_MINUS_ONE)),
                                                 data::native_div(data::NATIVE_ONE, den));
    return SegmentTriangleHit{data::native_add_vec3(s, o), data::native_sqrt(data::native_dot3(o, o))};
}

namespace {

// The face test of one edge, whether t = (e × f) · unit(c - v) falls below the slack, in host doubles when
// the answer is certain; none otherwise. For moderate words of e, f, c and v only (the caller checks them):
// every native step truncates by less than 2^-23 of its value, which keeps the native t within 2^-19 P of the
// exact one, P = Σ |e_j f_k| + |e_k f_j| (given moderate words and |c - v|² of at least 2^-80, nothing
// saturates or is lost below the smallest single); a margin of 2^-12 P (and the doubles' own error, far
// smaller) leaves the native comparison as decided here.
std::optional<bool> sphere_edge_outside(const NativeVec3& e, const NativeVec3& f, const NativeVec3& c, const NativeVec3& v) {
    using data::native_detail::host_double;
    const double e0 = host_double(e[0]), e1 = host_double(e[1]), e2 = host_double(e[2]);
    const double f0 = host_double(f[0]), f1 = host_double(f[1]), f2 = host_double(f[2]);
    const double u0 = host_double(c[0]) - host_double(v[0]), u1 = host_double(c[1]) - host_double(v[1]),
                 u2 = host_double(c[2]) - host_double(v[2]);
    const double uu = u0 * u0 + u1 * u1 + u2 * u2;
    if (!(uu >= 0x1p-80)) return std::nullopt;
    const double w0 = e1 * f2 - e2 * f1, w1 = e2 * f0 - e0 * f2, w2 = e0 * f1 - e1 * f0;
    const double p = std::fabs(e1 * f2) + std::fabs(e2 * f1) + std::fabs(e2 * f0) + std::fabs(e0 * f2) +
                     std::fabs(e0 * f1) + std::fabs(e1 * f0);
    const double t = (w0 * u0 + w1 * u1 + w2 * u2) / std::sqrt(uu);
    const double margin = p * 0x1p-12 + 0x1p-100;
    const double slack = host_double(HIT_QUERY_EDGE_SLACK);
    if (t > slack + margin) return false;
    if (t < slack - margin) return true;
    return std::nullopt;
}

// The corners and edges the edge and vertex tests surely pass over: bit k for corner k when it lies surely
// beyond the radius, bit 3 + k for edge k when its parameter is surely outside the edge or its foot lies surely
// beyond the radius (or its direction is zero, which the native test skips); all six bits when those tests
// surely find nothing. For words in HIT_RANGE_SPHERE_EDGES and a
// centre and radius of zero or magnitude 2^-40 to 2^40 only (the caller checks them): then no native step
// saturates (every value stays below 2^104). Each native step truncates by less than 2^-23 of its value, or
// by less than 2^-126 below the smallest single, so the native parameter t = u·c − v·u lies within 2^-20 T of
// the exact one (T the sum of its terms' magnitudes), each native component of foot − c within 2^-18 G of the
// exact one (G = |u|T + |v| + |c| for a foot, |v| + |c| for a corner), and the native squared distance is at
// least the square of the components so shrunk, less 2^-21 of it and 2^-80; shrinking by 2^-12 G, 2^-12 and
// 2^-60 instead, and comparing with r² (which the native square of r never exceeds), leaves each native test
// as decided here.
std::uint32_t sphere_features_passed(const data::HitTriangle& tri, const NativeVec3& c, NativeFloat r) {
    using data::native_detail::host_double;
    const auto d3 = [](const NativeVec3& v) { return std::array{host_double(v[0]), host_double(v[1]), host_double(v[2])}; };
    const auto dc = d3(c);
    const double rr = host_double(r) * host_double(r);
    const auto beyond = [&](const std::array<double, 3>& g, const std::array<double, 3>& bound) {
        double low = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const double m = std::fabs(g[i]) - bound[i] * 0x1p-12;
            low += m > 0 ? m * m : 0.0;
        }
        return low * (1 - 0x1p-12) - 0x1p-60 > rr;
    };
    const std::array<const NativeVec3*, 3> vertices{&tri.a, &tri.b, &tri.c};
    std::uint32_t passed = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const auto v = d3(*vertices[k]);
        if (beyond({v[0] - dc[0], v[1] - dc[1], v[2] - dc[2]},
                   {std::fabs(v[0]) + std::fabs(dc[0]), std::fabs(v[1]) + std::fabs(dc[1]), std::fabs(v[2]) + std::fabs(dc[2])}))
            passed |= 1u << k;
        const auto u = d3(tri.edge_directions[k]);
        const std::uint32_t edge = 1u << (3 + k);
        if (u[0] == 0 && u[1] == 0 && u[2] == 0) {  // the native test skips the edge
            passed |= edge;
            continue;
        }
        const double t = (u[0] * dc[0] + u[1] * dc[1] + u[2] * dc[2]) - (v[0] * u[0] + v[1] * u[1] + v[2] * u[2]);
        const double big = std::fabs(u[0] * dc[0]) + std::fabs(u[1] * dc[1]) + std::fabs(u[2] * dc[2]) +
                           std::fabs(v[0] * u[0]) + std::fabs(v[1] * u[1]) + std::fabs(v[2] * u[2]);
        const double margin = big * 0x1p-12 + 0x1p-100;
        if (t < -margin || t - margin > host_double(tri.edge_lengths[k])) {
            passed |= edge;
            continue;
        }
        std::array<double, 3> g{}, bound{};
        for (std::size_t i = 0; i < 3; ++i) {
            g[i] = u[i] * t + v[i] - dc[i];
            bound[i] = std::fabs(u[i]) * big + std::fabs(v[i]) + std::fabs(dc[i]);
        }
        if (beyond(g, bound)) passed |= edge;
    }
    return passed;
}

constexpr std::uint32_t SPHERE_FEATURES_ALL = 0x3Fu;

// The sphere test; `Decided` lets host doubles settle what they surely can first.
template <bool Decided>
std::optional<SphereTriangleContact> sphere_contact(const data::HitTriangle& tri, const NativeVec3& c, NativeFloat r,
                                                    NativeFloat r2, std::uint8_t ranges) {
    const NativeFloat s = data::native_plus(tri.plane, data::native_dot3(tri.normal, c));
    if (native_less(s, data::NATIVE_ZERO) || native_less(r, s)) return std::nullopt;
    const NativeVec3 f = data::native_vec3_scale(tri.normal, data::native_mul(s, data::NATIVE_MINUS_ONE));
    const std::array<const NativeVec3*, 3> vertices{&tri.a, &tri.b, &tri.c};
    const auto small = [](NativeFloat w) { return segment_word_small(w); };
    if (data::native_exponent(s) != 0) {
        const bool moderate = Decided && (ranges & HIT_RANGE_SPHERE_FACE) != 0 &&
                              hit_words_all(std::array{f[0], f[1], f[2], c[0], c[1], c[2]},
                                            [](NativeFloat w) { return hit_word_moderate(w); });
        bool inside = true;
        for (std::size_t k = 0; k < 3 && inside; ++k) {
            if (const auto outside = moderate ? sphere_edge_outside(tri.edge_directions[k], f, c, *vertices[k])
                                              : std::nullopt) {
                inside = !*outside;
                continue;
            }
            const NativeFloat t = data::native_dot3(data::native_cross3(tri.edge_directions[k], f),
                                                    data::native_length3(data::native_sub_vec3(c, *vertices[k])));
            if (native_less(t, HIT_QUERY_EDGE_SLACK)) inside = false;
        }
        if (inside) return SphereTriangleContact{data::native_add_vec3(c, f), s, HIT_FEATURE_FACE, 0};
    }
    // The features host doubles show the native tests pass over are left out: they would give nothing.
    const std::uint32_t passed = Decided && (ranges & HIT_RANGE_SPHERE_EDGES) != 0 &&
                                         hit_words_all(std::array{c[0], c[1], c[2], r}, small)
                                     ? sphere_features_passed(tri, c, r)
                                     : 0u;
    if (passed == SPHERE_FEATURES_ALL) return std::nullopt;
    std::optional<SphereTriangleContact> best;
    for (std::uint32_t k = 0; k < 3; ++k) {
        if (passed >> (3 + k) & 1u) continue;
        const NativeVec3& u = tri.edge_directions[k];
        if (data::native_exponent(u[0]) == 0 && data::native_exponent(u[1]) == 0 && data::native_exponent(u[2]) == 0)
            continue;
        const NativeFloat t = data::native_minus(data::native_dot3(u, c), data::native_dot3(*vertices[k], u));
        if (native_less(t, data::NATIVE_ZERO) || native_less(tri.edge_lengths[k], t)) continue;
        const NativeVec3 q = data::native_add_vec3(data::native_vec3_scale(u, t), *vertices[k]);
        const NativeVec3 g = data::native_sub_vec3(q, c);
        const NativeFloat g2 = data::native_dot3(g, g);
        if (native_less(r2, g2)) continue;
        const NativeFloat dist = data::native_sqrt(g2);
        if (!best || !native_less(best->distance, dist)) best = SphereTriangleContact{q, dist, HIT_FEATURE_EDGE, k + 1};
    }
    if (best) return best;
    for (std::uint32_t k = 0; k < 3; ++k) {
        if (passed >> k & 1u) continue;
        const NativeVec3 g = data::native_sub_vec3(*vertices[k], c);
        const NativeFloat g2 = data::native_dot3(g, g);
        if (native_less(r2, g2)) continue;
        const NativeFloat dist = data::native_sqrt(g2);
        if (!best || !native_less(best->distance, dist))
            best = SphereTriangleContact{*vertices[k], dist, HIT_FEATURE_VERTEX, k + 1};
    }
    return best;
}

}  // namespace

std::optional<SphereTriangleContact> sphere_meets_triangle(const data::HitTriangle& tri, const NativeVec3& c,
                                                           NativeFloat r, NativeFloat r2, std::uint8_t ranges) {
    return sphere_contact<true>(tri, c, r, r2, ranges);
}

std::optional<SphereTriangleContact> sphere_meets_triangle_exact(const data::HitTriangle& tri, const NativeVec3& c,
                                                                 NativeFloat r, NativeFloat r2) {
    return sphere_contact<false>(tri, c, r, r2, 0);
}

std::vector<HitRecord> query_hit_segment(std::span<const ShapeInstance> instances, const NativeVec3& start,
                                         const NativeVec3& end, std::uint32_t mask, bool all) {
    std::vector<HitRecord> hits;
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const ShapeInstance& instance = instances[i];
        const auto [s, e] = local_segment(instance, start, end);
        data::Bounds box{s, s};
        data::extend_bounds(box, e);
        if (!data::bounds_overlap(box, instance.mesh->bounds)) continue;
        const NativeVec3 dir = data::native_length3(data::native_sub_vec3(e, s));
        const auto& parts = instance.mesh->parts;
        for (std::size_t j = 0; j < parts.size(); ++j) {
            if ((instance.part_mask >> (j % 32) & 1u) == 0) continue;
            if (parts.size() > 1 && !data::bounds_overlap(box, parts[j].bounds)) continue;
            const auto& triangles = parts[j].triangles;
            for (std::size_t k = 0; k < triangles.size(); ++k) {
                const data::HitTriangle& tri = triangles[k];
                if (!hit_attribute_admits(tri.attribute, mask, all) || !data::bounds_overlap(box, tri.bounds)) continue;
                const auto hit = segment_meets_triangle(tri, s, e, dir);
                if (!hit) continue;
                append_hit(hits, make_hit_record(instance, tri, hit->point, hit->distance, i, j, k, 0, 0));
            }
        }
    }
    return hits;
}

std::vector<std::optional<std::uint64_t>> nearest_hit_per_normal(std::span<const HitRecord> hits) {
    std::vector<std::optional<std::uint64_t>> kept;
    nearest_hit_per_normal(hits, kept);
    return kept;
}

void nearest_hit_per_normal(std::span<const HitRecord> hits, std::vector<std::optional<std::uint64_t>>& kept) {
    const std::size_t n = hits.size();
    thread_local std::vector<std::size_t> group;  // each hit's leader
    constexpr std::size_t NONE = ~std::size_t{0};
    group.assign(n, NONE);
    for (std::size_t i = 0; i < n; ++i) {
        if (group[i] != NONE) continue;
        group[i] = i;
        for (std::size_t k = i + 1; k < n; ++k) {
            if (group[k] != NONE) continue;
            const NativeVec3 d = data::native_sub_vec3(hits[i].local_normal, hits[k].local_normal);
            if (native_less(data::native_dot3(d, d), HIT_QUERY_NORMAL_SLACK)) group[k] = i;
        }
    }
    kept.assign(n, std::nullopt);
    for (std::size_t j = 0; j < n; ++j) {
        if (group[j] != j) continue;
        std::size_t best = j;
        for (std::size_t k = j + 1; k < n; ++k) {
            if (group[k] != j) continue;
            if (native_less(hits[k].distance, hits[best].distance)) best = k;
        }
        kept[best] = j;
    }
}

NativeVec3 push_out_of_hits(std::span<const HitRecord> hits, NativeFloat radius, NativeVec3& position, bool vertical) {
    return push_out_of_kept_hits(hits, nearest_hit_per_normal(hits), radius, position, vertical);
}

NativeVec3 push_out_of_kept_hits(std::span<const HitRecord> hits, std::span<const std::optional<std::uint64_t>> kept,
                                 NativeFloat radius, NativeVec3& position, bool vertical) {
    for (std::size_t i = 0; i < hits.size(); ++i) {
        if (!kept[i]) continue;
        NativeVec3 v = data::native_vec3_scale(hits[i].normal, data::native_minus(radius, hits[i].distance));
        if (!vertical) v[2] = data::NATIVE_ZERO;
        position = data::native_add_vec3(position, v);
    }
    return position;
}

}  // namespace ostwend::world
