#include "world/collision/hit_query.hpp"

#include "data/native/native_vec3.hpp"

#include "support/hit_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <iterator>
#include <random>

namespace ostwend::world {
namespace {

using support::f;

NativeVec3 hit_query_v3(float x, float y, float z) { return {f(x), f(y), f(z)}; }

// A floor triangle (0,0,0), (8,0,0), (0,8,0) under attribute 1; its sides keep the arithmetic exact.
data::HitMesh hit_query_floor() {
    auto meshes = support::load_hit_scene(
        support::hit_scene({{support::hit_scene_group(1, {{{{0, 0, 0}, {8, 0, 0}, {0, 8, 0}}}})}}));
    EXPECT_TRUE(meshes.has_value());
    return meshes.value().at(0);
}

// The shapes of the random triangles that the decided tests run over.
enum class HitQueryShape { random, floor, slope, wall, collinear, repeated, point, about_zero, odd_words };

struct HitQueryFamily {
    HitQueryShape shape;
    int scales;  // powers of two from -scales to scales
};

// A power of two from 2^-scales to 2^scales.
float hit_query_scale(std::mt19937& rng, int scales) {
    return std::ldexp(1.0f, static_cast<int>(rng() % (2 * scales + 1)) - scales);
}

// The nine corner coordinates of a random triangle at the scale, made level (floor), a little tilted (slope),
// upright (wall), with its third corner on the line of the others (collinear), two corners alike (repeated), all
// three alike (point) or around x = y = 0 (about_zero); the other shapes keep it as drawn.
std::array<float, 9> hit_query_corners(std::mt19937& rng, HitQueryShape shape, float scale) {
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const float ax = uniform(-1, 1) * scale, ay = uniform(-1, 1) * scale, az = uniform(-1, 1) * scale;
    std::array<float, 9> p{ax, ay, az, ax + uniform(-1, 1) * scale, ay + uniform(-1, 1) * scale,
                           az + uniform(-1, 1) * scale, ax + uniform(-1, 1) * scale, ay + uniform(-1, 1) * scale,
                           az + uniform(-1, 1) * scale};
    if (shape == HitQueryShape::floor) p[5] = p[8] = az;
    if (shape == HitQueryShape::slope) {
        p[5] = az + 0.01f * (p[3] - ax);
        p[8] = az + 0.01f * (p[6] - ax) + 0.02f * (p[7] - ay);
    }
    if (shape == HitQueryShape::wall) p[3] = ax, p[4] = ay;  // the second corner above the first
    if (shape == HitQueryShape::collinear)
        for (std::size_t i = 0; i < 3; ++i) p[6 + i] = p[i] + 2.0f * (p[3 + i] - p[i]);
    if (shape == HitQueryShape::repeated)
        for (std::size_t i = 0; i < 3; ++i) p[6 + i] = p[3 + i];
    if (shape == HitQueryShape::point)
        for (std::size_t i = 3; i < 9; ++i) p[i] = p[i % 3];
    if (shape == HitQueryShape::about_zero) {  // feet can stand on zeros there
        p[0] = -uniform(0.2f, 1) * scale, p[1] = -uniform(0.2f, 1) * scale;
        p[3] = uniform(0.2f, 1) * scale, p[4] = -uniform(0.2f, 1) * scale;
        p[6] = uniform(-0.1f, 0.1f) * scale, p[7] = uniform(0.2f, 1) * scale;
    }
    return p;
}

data::HitTriangle hit_query_triangle(const std::array<float, 9>& p) {
    std::array<NativeFloat, 9> words;
    for (std::size_t i = 0; i < 9; ++i) words[i] = f(p[i]);
    return data::hit_triangle_from_vertices(words, 1);
}

// A point `along` the edge from p0 to p1, and the direction across the edge in the plane of the normal n.
struct HitQueryFoot {
    std::array<float, 3> foot, across;
};

HitQueryFoot hit_query_foot(const NativeVec3& p0, const NativeVec3& p1, const float (&n)[3], float along) {
    const auto host = [](NativeFloat x) { return std::bit_cast<float>(x.bits); };
    float edge[3];
    HitQueryFoot out;
    for (std::size_t i = 0; i < 3; ++i) {
        edge[i] = host(p1[i]) - host(p0[i]);
        out.foot[i] = host(p0[i]) + along * edge[i];
    }
    out.across = {n[1] * edge[2] - n[2] * edge[1], n[2] * edge[0] - n[0] * edge[2], n[0] * edge[1] - n[1] * edge[0]};
    return out;
}

TEST(HitSegment, HitsFrontFacesOnlyWithTheEdgeSlack) {
    const data::HitMesh floor = hit_query_floor();
    const ShapeInstance instance{.mesh = &floor};
    const struct {
        const char* name;
        NativeVec3 start, end;
        bool hit;
        NativeVec3 point;
        float distance;
    } cases[] = {
        {"down through the face", hit_query_v3(2, 2, 4), hit_query_v3(2, 2, -4), true, hit_query_v3(2, 2, 0), 4},
        {"starting on the plane", hit_query_v3(2, 2, 0), hit_query_v3(2, 2, -4), true, hit_query_v3(2, 2, 0), 0},
        {"from behind", hit_query_v3(2, 2, -4), hit_query_v3(2, 2, 4), false, {}, 0},
        {"length zero on the plane", hit_query_v3(2, 2, 0), hit_query_v3(2, 2, 0), false, {}, 0},
        // Outside the slanted edge x + y = 8 by 0.0005 and 0.002 (the box test spares slanted edges only).
        {"0.0005 outside an edge", hit_query_v3(4.00035355f, 4.00035355f, 4),
         hit_query_v3(4.00035355f, 4.00035355f, -4), true, hit_query_v3(4.00035355f, 4.00035355f, 0), 4},
        {"0.002 outside an edge", hit_query_v3(4.00141421f, 4.00141421f, 4),
         hit_query_v3(4.00141421f, 4.00141421f, -4), false, {}, 0},
        {"stopping short", hit_query_v3(2, 2, 4), hit_query_v3(2, 2, 1), false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hits = query_hit_segment({&instance, 1}, c.start, c.end, 0, true);
        ASSERT_EQ(hits.size(), c.hit ? 1u : 0u);
        if (!c.hit) continue;
        EXPECT_EQ(hits[0].point, c.point);
        EXPECT_EQ(hits[0].distance, f(c.distance));
        EXPECT_EQ(hits[0].normal, hit_query_v3(0, 0, 1));
        EXPECT_EQ(hits[0].attribute, 0x20000001u);
    }
}

TEST(HitSegment, FiltersAttributesAndPartsAndPlacesInstances) {
    data::HitMesh floor = hit_query_floor();
    const NativeVec3 s = hit_query_v3(102, 52, 4), e = hit_query_v3(102, 52, -4);
    NativeMat4 placement = data::native_identity_matrix();
    placement[3] = {f(100), f(50), f(0), f(1)};
    ShapeInstance moved{.mesh = &floor, .to_world = &placement};
    const struct {
        const char* name;
        std::uint32_t mask;
        bool all;
        std::uint32_t part_mask;
        std::size_t hits;
    } cases[] = {
        {"mask 0 with all admits everything", 0, true, 0xFFFFFFFF, 1},
        {"mask 0 without all admits nothing", 0, false, 0xFFFFFFFF, 0},
        {"all bits of the mask", 0x20000001, true, 0xFFFFFFFF, 1},
        {"one bit missing", 0x20000003, true, 0xFFFFFFFF, 0},
        {"any bit of the mask", 0x40000001, false, 0xFFFFFFFF, 1},
        {"part 0 off", 0, true, 0xFFFFFFFE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        moved.part_mask = c.part_mask;
        const auto hits = query_hit_segment({&moved, 1}, s, e, c.mask, c.all);
        ASSERT_EQ(hits.size(), c.hits);
        if (c.hits) { EXPECT_EQ(hits[0].point, hit_query_v3(102, 52, 0)); }
    }
    // Mesh part index 32 answers to bit 0 of the mask.
    floor.parts.resize(33, floor.parts[0]);
    moved.part_mask = 0xFFFFFFFE;
    const auto hits = query_hit_segment({&moved, 1}, s, e, 0, true);
    ASSERT_EQ(hits.size(), 31u);
    EXPECT_EQ(hits.front().part, 1u);
    EXPECT_EQ(hits.back().part, 31u);
    moved.part_mask = 1;
    const auto with_bit0 = query_hit_segment({&moved, 1}, s, e, 0, true);
    ASSERT_EQ(with_bit0.size(), 2u);
    EXPECT_EQ(with_bit0[1].part, 32u);
}

TEST(HitSegment, RotatedInstancesQueryInLocalSpace) {
    const data::HitMesh floor = hit_query_floor();
    // Turned a quarter about x: the floor stands as a wall facing -y, at y = 0.
    const NativeMat4 to_world{{{f(1), f(0), f(0), f(0)}, {f(0), f(0), f(1), f(0)}, {f(0), f(-1), f(0), f(0)}, {f(0), f(0), f(0), f(1)}}};
    const NativeMat4 to_local{{{f(1), f(0), f(0), f(0)}, {f(0), f(0), f(-1), f(0)}, {f(0), f(1), f(0), f(0)}, {f(0), f(0), f(0), f(1)}}};
    const ShapeInstance wall{.mesh = &floor, .to_world = &to_world, .to_local = &to_local, .rotated = true};
    const auto hits = query_hit_segment({&wall, 1}, hit_query_v3(2, -4, 2), hit_query_v3(2, 4, 2), 0, true);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].point, hit_query_v3(2, 0, 2));
    EXPECT_EQ(hits[0].normal, hit_query_v3(0, -1, 0));
    EXPECT_EQ(hits[0].local_normal, hit_query_v3(0, 0, 1));
    EXPECT_TRUE(query_hit_segment({&wall, 1}, hit_query_v3(2, 4, 2), hit_query_v3(2, -4, 2), 0, true).empty());
}

TEST(HitSegment, KeepsTheFirst31AndTheLastOf40Hits) {
    std::vector<std::array<support::HitScenePoint, 3>> stack;
    for (int k = 0; k < 40; ++k) {
        const float z = static_cast<float>(-k);
        stack.push_back({{{0, 0, z}, {10, 0, z}, {0, 10, z}}});
    }
    auto meshes = support::load_hit_scene(support::hit_scene({{support::hit_scene_group(1, stack)}}));
    ASSERT_TRUE(meshes.has_value());
    const ShapeInstance instance{.mesh = &meshes->at(0)};
    const auto hits = query_hit_segment({&instance, 1}, hit_query_v3(1, 1, 1), hit_query_v3(1, 1, -50), 0, true);
    ASSERT_EQ(hits.size(), 32u);
    for (std::uint64_t k = 0; k < 31; ++k) EXPECT_EQ(hits[k].triangle, k);
    EXPECT_EQ(hits[31].triangle, 39u);
}

HitRecord hit_query_record(float nz, float distance) {
    return HitRecord{.normal = hit_query_v3(0, 0, 1), .distance = f(distance), .local_normal = hit_query_v3(0, 0, nz)};
}

TEST(HitGroups, KeepTheNearestOfEachNormal) {
    const struct {
        const char* name;
        std::vector<HitRecord> hits;
        std::vector<std::optional<std::uint64_t>> kept;
    } cases[] = {
        {"equal normals at 5, 3, 3", {hit_query_record(1, 5), hit_query_record(1, 3), hit_query_record(1, 3)},
         {std::nullopt, 0, std::nullopt}},
        {"two groups", {hit_query_record(1, 5), hit_query_record(-1, 1), hit_query_record(1, 4)},
         {std::nullopt, 1, 0}},
        {"normals within the slack", {hit_query_record(1, 2), hit_query_record(1.0005f, 1)}, {std::nullopt, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearest_hit_per_normal(c.hits), c.kept);
    }
}

TEST(HitGroups, PushOutMovesHeightOnlyWhenVertical) {
    const std::vector<HitRecord> hits{hit_query_record(1, 5), hit_query_record(1, 3),
                                      HitRecord{.normal = hit_query_v3(1, 0, 0), .distance = f(20),
                                                .local_normal = hit_query_v3(1, 0, 0)}};
    NativeVec3 flat = hit_query_v3(1, 1, 1);
    EXPECT_EQ(push_out_of_hits(hits, f(25), flat, false), hit_query_v3(6, 1, 1));
    EXPECT_EQ(flat, hit_query_v3(6, 1, 1));
    NativeVec3 lifted = hit_query_v3(1, 1, 1);
    EXPECT_EQ(push_out_of_hits(hits, f(25), lifted, true), hit_query_v3(6, 1, 23));
}

// Points through matrices in host doubles against the word rule, over wide words, the range edges,
// zero-exponent words, exponent 255 and signed zeros.
TEST(HitTransform, DoublesGiveTheBitsOfTheWordRule) {
    std::mt19937 rng{4051};
    const auto word = [&] {
        constexpr std::uint32_t words[] = {0x00000000, 0x80000000, 0x00000001, 0x7F800000, 0xFFC00000, 0x7F7FFFFF};
        const auto r = static_cast<std::uint32_t>(rng());
        const std::uint32_t bits = static_cast<std::uint32_t>(rng()) & 0x807FFFFFu;
        if (r % 16 == 0) return data::NativeFloat{words[(r >> 4) % std::size(words)]};
        if (r % 16 == 1) return data::NativeFloat{bits | (std::array<std::uint32_t, 4>{79, 80, 175, 176}[(r >> 4) % 4] << 23)};
        return data::NativeFloat{bits | ((100 + (r >> 4) % 56) << 23)};
    };
    for (int t = 0; t < 50000; ++t) {
        NativeMat4 m;
        for (auto& row : m)
            for (auto& x : row) x = word();
        const NativeVec3 p{word(), word(), word()};
        NativeVec3 rule{};
        for (std::size_t c = 0; c < 3; ++c)
            rule[c] = data::native_plus(data::native_plus(data::native_plus(data::native_mul(p[0], m[0][c]),
                                                                            data::native_mul(p[1], m[1][c])),
                                                          data::native_mul(p[2], m[2][c])),
                                        m[3][c]);
        ASSERT_EQ(hit_transform_point(m, p), rule) << std::hex << p[0].bits << " " << p[1].bits << " " << p[2].bits;
    }
}

// The segment test against its word rules, over triangles of every orientation and segments that end on,
// just off and far from their planes, with words outside the wide range too.
TEST(HitSegment, MeetsTrianglesAsTheWordRulesDo) {
    using namespace data::native_detail;
    const auto plus = [](NativeFloat a, NativeFloat b) { return data::native_add_exact(a, b, false); };
    const auto rule = [&](const data::HitTriangle& tri, const NativeVec3& s, const NativeVec3& e,
                          const NativeVec3& dir) -> std::optional<SegmentTriangleHit> {
        const NativeFloat s0 = plus(tri.plane, dot3_words(tri.normal, s));
        const NativeFloat s1 = plus(tri.plane, dot3_words(tri.normal, e));
        if (data::native_less(s0, data::NATIVE_ZERO) || data::native_less(data::NATIVE_ZERO, s1)) return std::nullopt;
        const NativeFloat den = dot3_words(tri.normal, dir);
        if (data::native_exponent(den) == 0) return std::nullopt;
        const std::array<const NativeVec3*, 3> vertices{&tri.a, &tri.b, &tri.c};
        for (std::size_t k = 0; k < 3; ++k) {
            const NativeFloat t = dot3_words(cross3_words(tri.edge_directions[k], dir), sub_vec3_words(s, *vertices[k]));
            if (data::native_less(t, data::NativeFloat{0xBA83126Fu})) return std::nullopt;
        }
        const NativeVec3 o = vec3_scale_words(vec3_scale_words(dir, data::native_mul_exact(s0, data::NATIVE_MINUS_ONE)),
                                              data::native_div_exact(data::NATIVE_ONE, den));
        return SegmentTriangleHit{add_vec3_words(s, o), data::native_sqrt_exact(dot3_words(o, o))};
    };
    std::mt19937 rng{7102};
    const auto coordinate = [&] { return f(static_cast<float>(static_cast<int>(rng() % 4001) - 2000) * 0.37f); };
    constexpr float offsets[] = {0.0f, 1e-7f, -1e-7f, 1e-5f, -1e-5f, 0.01f, -0.01f, 3.0f, -3.0f, 400.0f, -400.0f};
    int failures = 0;
    for (int t = 0; t < 60000; ++t) {
        std::array<NativeFloat, 9> v;
        for (auto& x : v) x = coordinate();
        const data::HitTriangle tri = data::hit_triangle_from_vertices(v, 1);
        // Ends near a point inside the triangle, each moved along the normal by a small or large offset.
        const NativeVec3 inside = data::native_vec3_scale(
            data::native_add_vec3(data::native_add_vec3(tri.a, tri.b), tri.c), f(1.0f / 3.0f));
        const auto off = [&](float d) {
            return data::native_add_vec3(inside, data::native_vec3_scale(tri.normal, f(d)));
        };
        NativeVec3 s = off(offsets[rng() % std::size(offsets)]);
        NativeVec3 e = off(offsets[rng() % std::size(offsets)]);
        if (rng() % 8 == 0) s[rng() % 3] = NativeFloat{static_cast<std::uint32_t>(rng())};  // any word at all
        if (rng() % 16 == 0) e = {coordinate(), coordinate(), coordinate()};
        const NativeVec3 dir = data::native_length3(data::native_sub_vec3(e, s));
        const auto got = segment_meets_triangle(tri, s, e, dir);
        const auto want = rule(tri, s, e, dir);
        const bool same = got.has_value() == want.has_value() &&
                          (!got || (got->point == want->point && got->distance == want->distance));
        if (!same && ++failures <= 4) ADD_FAILURE() << "case " << t << std::hex << " s " << s[0].bits << " e " << e[0].bits;
    }
}

// The segment test, most of whose answers host doubles decide, against its plain form: feet on each vertex, on
// and a hair to either side of each edge and inside, segments crossing, ending on and lying parallel to the
// plane, over triangles of many scales, axis-aligned floors and degenerate ones.
TEST(HitSegment, TheDecidedTestAnswersAsThePlainOne) {
    std::mt19937 rng{9301};
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const auto host = [](NativeFloat x) { return std::bit_cast<float>(x.bits); };
    const HitQueryFamily families[] = {{HitQueryShape::random, 18}, {HitQueryShape::floor, 12},
                                       {HitQueryShape::collinear, 6}, {HitQueryShape::repeated, 6},
                                       {HitQueryShape::point, 4}};
    std::size_t hits = 0, misses = 0, differ = 0;
    for (const auto& family : families)
        for (int m = 0; m < 150; ++m) {
            const float scale = hit_query_scale(rng, family.scales);
            const data::HitTriangle tri = hit_query_triangle(hit_query_corners(rng, family.shape, scale));
            const std::array<const NativeVec3*, 3> corners{&tri.a, &tri.b, &tri.c};
            const float n[3] = {host(tri.normal[0]), host(tri.normal[1]), host(tri.normal[2])};
            for (int q = 0; q < 60; ++q) {
                // The foot: a vertex, a point on an edge, or one of those moved across the edge in the plane.
                const std::size_t k = static_cast<std::size_t>(q % 3);
                const float along = q % 5 == 0 ? 0.0f : (q % 5 == 1 ? 0.5f : uniform(0.0f, 1.0f));
                auto [foot, across] = hit_query_foot(*corners[k], *corners[(k + 1) % 3], n, along);
                const float step = q % 4 == 0 ? 0.0f : (q % 2 ? 1.0f : -1.0f) * std::ldexp(1.0f, -static_cast<int>(rng() % 30));
                for (std::size_t i = 0; i < 3; ++i) foot[i] += step * across[i];
                // Above to below, ending on the plane, starting on it, or level with it; upright or slanted.
                const float reach = scale * uniform(0.001f, 4.0f);
                const int kind = q % 6;
                const float up = kind == 3 ? 0.0f : reach, down = kind == 2 ? 0.0f : (kind == 4 ? -reach : reach);
                const float lean = q % 3 == 0 ? 0.0f : uniform(-1, 1) * reach;
                NativeVec3 s{f(foot[0] + up * n[0] + lean), f(foot[1] + up * n[1]), f(foot[2] + up * n[2])};
                NativeVec3 e{f(foot[0] - down * n[0] - lean), f(foot[1] - down * n[1]), f(foot[2] - down * n[2])};
                if (kind == 5)  // level with the plane, across the edge
                    e = {f(foot[0] + up * n[0] + across[0]), f(foot[1] + up * n[1] + across[1]), f(foot[2] + up * n[2] + across[2])};
                const NativeVec3 dir = data::native_length3(data::native_sub_vec3(e, s));
                const auto got = segment_meets_triangle(tri, s, e, dir);
                const auto want = segment_meets_triangle_exact(tri, s, e, dir);
                const bool same = got.has_value() == want.has_value() &&
                                  (!got || (got->point == want->point && got->distance == want->distance));
                if (!same && ++differ <= 4) ADD_FAILURE() << "triangle " << m << " case " << q << " scale " << scale;
                (want ? hits : misses) += 1;
            }
        }
    // Both answers must be common for the comparison to mean anything.
    EXPECT_GT(hits, 5000u);
    EXPECT_GT(misses, 5000u);
}

// Upright segments (a ground probe's: x and y of the direction ±0) and segments level in x or in y only, against
// the plain test: feet on each vertex, on each edge and a word to either side of it in x or y, and on zeros of x
// or y inside a triangle, over floors, slopes, walls, degenerate triangles and triangles of many scales, from
// above to below, starting or ending on the plane, and with ends of zero-exponent or range-edge words.
// A segment's words are small (each a zero or of magnitude 2^-40 up to below 2^41) exactly when each one is:
// every edge word in each of the nine places among small ones, and seeded mixes of them.
TEST(HitSegment, TheWordsOfASegmentAreSmallExactlyWhenEachIs) {
    const auto small = [](NativeFloat w) {
        const float v = std::bit_cast<float>(w.bits);
        return v == 0 || (std::fabs(v) >= 0x1p-40f && std::fabs(v) < 0x1p41f);
    };
    const std::uint32_t words[] = {
        0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00800000,  // zeros, denormals, the least normal
        0x2B800000, 0xAB800000, 0x2B7FFFFF, 0xAB7FFFFF,              // 2^-40 and the word below it
        0x53FFFFFF, 0xD3FFFFFF, 0x54000000, 0xD4000000,              // below 2^41, and 2^41
        0x3F800000, 0xBF800000, 0x7F7FFFFF, 0x7F800000, 0xFF800000,  // one, the greatest, infinities
        0x7FC00000, 0xFFFFFFFF, 0x7F800001,                          // not numbers
    };
    const NativeFloat one = f(1);
    for (const std::uint32_t word : words)
        for (std::size_t place = 0; place < 9; ++place) {
            SCOPED_TRACE(testing::Message() << std::hex << word << " at " << place);
            std::array<NativeFloat, 9> v;
            v.fill(one);
            v[place] = NativeFloat{word};
            EXPECT_EQ(segment_words_small({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}), small(v[place]));
        }
    std::mt19937 rng{4041};
    std::size_t kept = 0;
    for (int q = 0; q < 4000; ++q) {
        std::array<NativeFloat, 9> v;
        bool want = true;
        for (NativeFloat& x : v) {
            x = rng() % 4 ? f(std::ldexp(1.0f + static_cast<float>(rng() % 1000) / 1000, static_cast<int>(rng() % 70) - 35))
                          : NativeFloat{words[rng() % std::size(words)]};
            if (rng() % 2) x.bits ^= 0x80000000u;
            want &= small(x);
        }
        kept += want;
        EXPECT_EQ(segment_words_small({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}), want) << q;
    }
    EXPECT_GT(kept, 200u);
}

TEST(HitSegment, AnUprightSegmentAnswersAsThePlainTest) {
    std::mt19937 rng{9303};
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const auto host = [](NativeFloat x) { return std::bit_cast<float>(x.bits); };
    const auto beside = [](NativeFloat x, int by) {  // the word by words up (toward +inf in value) or down
        const float v = std::bit_cast<float>(x.bits);
        return f(by > 0 ? std::nextafter(v, INFINITY) : by < 0 ? std::nextafter(v, -INFINITY) : v);
    };
    constexpr std::uint32_t end_words[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF,
                                           0x2B800000, 0x2B7FFFFF, 0x53800000, 0x537FFFFF};
    const HitQueryFamily families[] = {{HitQueryShape::random, 18}, {HitQueryShape::floor, 14},
                                       {HitQueryShape::slope, 10}, {HitQueryShape::wall, 8},
                                       {HitQueryShape::collinear, 6}, {HitQueryShape::point, 4},
                                       {HitQueryShape::about_zero, 12}};
    enum class Lean { none, y_only, x_only };
    std::size_t hits = 0, misses = 0, differ = 0;
    for (const auto& family : families)
        for (int m = 0; m < 200; ++m) {
            const float scale = hit_query_scale(rng, family.scales);
            std::array<float, 9> p = hit_query_corners(rng, family.shape, scale);
            const float az = p[2];
            if (m % 2) {  // either winding, so probes from above meet fronts and backs
                std::swap(p[3], p[6]);
                std::swap(p[4], p[7]);
                std::swap(p[5], p[8]);
            }
            const data::HitTriangle tri = hit_query_triangle(p);
            const std::array<const NativeVec3*, 3> corners{&tri.a, &tri.b, &tri.c};
            for (int q = 0; q < 60; ++q) {
                // The foot in x and y: a vertex, a point on an edge, or inside; then perhaps a word aside.
                const std::size_t k = static_cast<std::size_t>(q % 3);
                const NativeVec3& p0 = *corners[k];
                const NativeVec3& p1 = *corners[(k + 1) % 3];
                const float along = q % 5 == 0 ? 0.0f : (q % 5 == 1 ? 0.5f : uniform(-0.1f, 1.1f));
                NativeFloat x = f(host(p0[0]) + along * (host(p1[0]) - host(p0[0])));
                NativeFloat y = f(host(p0[1]) + along * (host(p1[1]) - host(p0[1])));
                if (q % 7 == 6) {
                    x = f((host(tri.a[0]) + host(tri.b[0]) + host(tri.c[0])) / 3);
                    y = f((host(tri.a[1]) + host(tri.b[1]) + host(tri.c[1])) / 3);
                }
                const int aside = static_cast<int>(rng() % 5);
                if (aside == 1 || aside == 2) x = beside(x, aside == 1 ? 1 : -1);
                if (aside == 3 || aside == 4) y = beside(y, aside == 3 ? 1 : -1);
                if (family.shape == HitQueryShape::about_zero && q % 4 != 3) {  // a foot on a zero of either sign
                    x = q % 4 == 0 ? f(uniform(-0.1f, 0.1f) * scale) : NativeFloat{q % 8 < 4 ? 0x80000000u : 0u};
                    y = q % 4 == 1 ? f(uniform(-0.1f, 0.1f) * scale) : NativeFloat{q % 16 < 8 ? 0x80000000u : 0u};
                }
                // The plane's height there, and ends above and below it by a hair, a little or much, or on it.
                const float n2 = host(tri.normal[2]);
                const float h = n2 != 0.0f
                                    ? -(host(tri.plane) + host(tri.normal[0]) * host(x) + host(tri.normal[1]) * host(y)) / n2
                                    : az;
                const float reach = scale * (q % 4 == 0 ? std::ldexp(1.0f, -20) : uniform(0.01f, 8.0f));
                const int kind = q % 6;
                NativeFloat top = f(kind == 2 ? h : h + reach), bottom = f(kind == 3 ? h : h - reach);
                if (kind == 4) std::swap(top, bottom);  // upward
                if (q % 17 == 16) (rng() % 2 ? top : bottom) = NativeFloat{end_words[rng() % std::size(end_words)]};
                NativeVec3 s{x, y, top}, e{x, y, bottom};
                // Level in one of x and y only: the direction keeps one zero.
                const Lean lean = q % 9 == 4 ? Lean::y_only : (q % 9 == 7 ? Lean::x_only : Lean::none);
                if (lean == Lean::y_only) e[1] = f(host(y) + uniform(-1, 1) * reach);
                if (lean == Lean::x_only) e[0] = f(host(x) + uniform(-1, 1) * reach);
                NativeVec3 dir = data::native_length3(data::native_sub_vec3(e, s));
                if (q % 11 == 10 && lean == Lean::none) dir[rng() % 2] = NativeFloat{0x80000000u};  // a -0
                const auto got = segment_meets_triangle(tri, s, e, dir);
                const auto want = segment_meets_triangle_exact(tri, s, e, dir);
                const bool same = got.has_value() == want.has_value() &&
                                  (!got || (got->point == want->point && got->distance == want->distance));
                if (!same && ++differ <= 4)
                    ADD_FAILURE() << "triangle " << m << " case " << q << " scale " << scale << std::hex << " s "
                                  << s[0].bits << ' ' << s[1].bits << ' ' << s[2].bits << " e " << e[2].bits;
                (want ? hits : misses) += 1;
            }
        }
    // Both answers must be common for the comparison to mean anything.
    EXPECT_GT(hits, 5000u);
    EXPECT_GT(misses, 5000u);
}

// The sphere test, whose face edges and untouched triangles host doubles decide, against its plain form: centres
// over each vertex and each edge, a hair to either side, on the plane and off it, with radii a hair short of
// and past the nearest feature, over triangles of many scales, floors, degenerate ones and triangles whose
// stored words lie at or past the decided ranges' edges (edge words, long directions, odd lengths).
TEST(HitSphere, TheDecidedTestAnswersAsThePlainOne) {
    std::mt19937 rng{9302};
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const auto host = [](NativeFloat x) { return std::bit_cast<float>(x.bits); };
    // Zero-exponent words, exponent 255, and the edges of the ranges: 2^-40, 2^40, 4 and the words beside them.
    constexpr std::uint32_t edge_words[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x7F800000, 0xFFFFFFFF,
                                            0x2B800000, 0x2B7FFFFF, 0x53800000, 0x537FFFFF, 0x40800000, 0x40FFFFFF,
                                            0xC0800000, 0x7F7FFFFF, 0x1F800000, 0x5F800000};
    const HitQueryFamily families[] = {{HitQueryShape::random, 18}, {HitQueryShape::floor, 12},
                                       {HitQueryShape::collinear, 6}, {HitQueryShape::repeated, 6},
                                       {HitQueryShape::point, 4}, {HitQueryShape::odd_words, 10}};
    std::size_t faces = 0, edges = 0, vertices = 0, untouched = 0, differ = 0;
    for (const auto& family : families)
        for (int m = 0; m < 150; ++m) {
            const float scale = hit_query_scale(rng, family.scales);
            data::HitTriangle tri = hit_query_triangle(hit_query_corners(rng, family.shape, scale));
            if (family.shape == HitQueryShape::odd_words) {
                // Stored words the vertices would not give: a long or zero direction, a negative, short or
                // edge-word length, an edge-word corner.
                const std::size_t k = rng() % 3;
                switch (m % 5) {
                case 0: tri.edge_directions[k] = data::native_vec3_scale(tri.edge_directions[k], f(m % 2 ? 4.0f : 8.0f)); break;
                case 1: tri.edge_directions[k] = {}; break;
                case 2: tri.edge_lengths[k] = f(-host(tri.edge_lengths[k]) * uniform(0, 1)); break;
                case 3: tri.edge_lengths[k] = NativeFloat{edge_words[rng() % std::size(edge_words)]}; break;
                default: (k == 0 ? tri.a : k == 1 ? tri.b : tri.c)[rng() % 3] = NativeFloat{edge_words[rng() % std::size(edge_words)]};
                }
            }
            const std::array<const NativeVec3*, 3> corners{&tri.a, &tri.b, &tri.c};
            const float n[3] = {host(tri.normal[0]), host(tri.normal[1]), host(tri.normal[2])};
            const std::uint8_t ranges = hit_triangle_ranges(tri);
            for (int q = 0; q < 60; ++q) {
                // The foot: a vertex, a point on an edge, or one of those moved across the edge in the plane.
                const std::size_t k = static_cast<std::size_t>(q % 3);
                const NativeVec3& p0 = *corners[k];
                const float along = q % 5 == 0 ? 0.0f : (q % 5 == 1 ? 0.5f : uniform(-0.2f, 1.2f));
                const auto [foot, across] = hit_query_foot(p0, *corners[(k + 1) % 3], n, along);
                float step = q % 4 == 0 ? 0.0f : (q % 2 ? 1.0f : -1.0f) * std::ldexp(1.0f, -static_cast<int>(rng() % 30));
                if (q % 8 == 7) step = (rng() % 2 ? 1.0f : -1.0f) * uniform(0.05f, 1.0f);  // well off the edge
                // Off the plane by nothing, a hair, or up to twice the scale, in front or (rarely) behind.
                const float lift = q % 6 == 0 ? 0.0f
                                              : (q % 6 == 1 ? std::ldexp(scale, -20) : uniform(q % 7 == 0 ? -0.1f : 0.0f, 2.0f) * scale);
                NativeVec3 c{};
                for (std::size_t i = 0; i < 3; ++i) c[i] = f(foot[i] + step * across[i] + lift * n[i]);
                if (q % 29 == 0) c[rng() % 3] = NativeFloat{edge_words[rng() % std::size(edge_words)]};
                // A radius a hair short of or past the distance to the nearest corner, or to the plane, or at random.
                float reach = 0;
                for (std::size_t i = 0; i < 3; ++i) {
                    const float d = host(c[i]) - host(p0[i]);
                    reach += d * d;
                }
                reach = std::sqrt(reach);
                const float hair = 1.0f + (q % 2 ? 1.0f : -1.0f) * std::ldexp(1.0f, -static_cast<int>(8 + rng() % 16));
                NativeFloat r = f(q % 3 == 0 ? reach * hair : (q % 3 == 1 ? std::fabs(lift) * hair : uniform(0, 2) * scale));
                if (q % 31 == 0) r = NativeFloat{edge_words[rng() % std::size(edge_words)]};
                if (q % 13 == 12) {
                    // Far off in the plane, with a radius short of the distance whose square saturates as the
                    // distance's does.
                    const float far = std::ldexp(1.0f, 62 + static_cast<int>(rng() % 5));
                    float len = 0;
                    for (std::size_t i = 0; i < 3; ++i) len += across[i] * across[i];
                    len = std::sqrt(len);
                    if (len > 0)
                        for (std::size_t i = 0; i < 3; ++i) c[i] = f(foot[i] + far * across[i] / len + lift * n[i]);
                    r = f(far * uniform(0.6f, 1.1f));
                }
                const NativeFloat r2 = data::native_mul(r, r);
                const auto got = sphere_meets_triangle(tri, c, r, r2, ranges);
                const auto want = sphere_meets_triangle_exact(tri, c, r, r2);
                const bool same = got.has_value() == want.has_value() &&
                                  (!got || (got->point == want->point && got->distance == want->distance &&
                                            got->feature == want->feature && got->number == want->number));
                if (!same && ++differ <= 4)
                    ADD_FAILURE() << "triangle " << m << " case " << q << " scale " << scale << std::hex << " c "
                                  << c[0].bits << ' ' << c[1].bits << ' ' << c[2].bits << " r " << r.bits;
                if (!want) {
                    // Untouched though in front of the plane and within the radius of it: what the doubles decide.
                    const NativeFloat s = data::native_plus(tri.plane, data::native_dot3(tri.normal, c));
                    untouched += !data::native_less(s, data::NATIVE_ZERO) && !data::native_less(r, s);
                    continue;
                }
                (want->feature == HIT_FEATURE_FACE ? faces : want->feature == HIT_FEATURE_EDGE ? edges : vertices) += 1;
            }
        }
    // Every kind of answer must be common for the comparison to mean anything.
    EXPECT_GT(faces, 8000u);
    EXPECT_GT(edges, 12000u);
    EXPECT_GT(vertices, 8000u);
    EXPECT_GT(untouched, 1500u);
}

}  // namespace
}  // namespace ostwend::world
