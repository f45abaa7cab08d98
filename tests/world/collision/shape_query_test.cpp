/*
 * Checks the segment and sphere queries on collision shapes, first against contacts worked out by
 * hand on one small triangle, then against slower ways to the same answer. Helpers turn lists of
 * triangles into shapes, and shape_instances makes the views that the queries take beside them.
 * The comparison tests give copies of the shapes a single leaf over all their triangles, or rerun
 * the plain per-triangle steps, and demand the same hits in the same order. Random input comes
 * from fixed seeds, and closing counters demand enough hits for those comparisons to carry weight.
 */
#include "world/collision/shape_query.hpp"

#include "data/native/native_vec3.hpp"
#include "world/collision/box_tree.hpp"
#include "world/collision/collision_world.hpp"
#include "world/collision/hit_query.hpp"

#include "support/hit_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

namespace ostwend::world {
namespace {

using support::f;

NativeVec3 shape_query_v3(float x, float y, float z) { return {f(x), f(y), f(z)}; }

// Each inner list is one mesh of attribute groups and becomes one shape, whose number is its place
// in the parsed scene. A scene that does not load fails the test and yields an empty list, so
// callers that index by number first assert the size or work on fixed input.
std::vector<CollisionShape> shape_query_shapes(const std::vector<std::vector<support::HitGroup>>& meshes) {
    auto parsed = support::load_hit_scene(support::hit_scene(meshes));
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void;
    // hence the early return further down. The streamed text is evaluated only when the check
    // fails, so error() is not called on a value that parsed.
    EXPECT_TRUE(parsed.has_value()) << parsed.error().text();
    std::vector<CollisionShape> shapes;
    if (!parsed) return shapes;
    for (std::size_t i = 0; i < parsed->size(); ++i)
        shapes.push_back(new_collision_mesh(static_cast<std::uint32_t>(i), std::move((*parsed)[i])));
    return shapes;
}

// The floor (0,0,0), (8,0,0), (0,8,0): side lengths whose arithmetic stays exact.
std::vector<CollisionShape> shape_query_floor() {
    return shape_query_shapes({{support::hit_scene_group(1, {{{{0, 0, 0}, {8, 0, 0}, {0, 8, 0}}}})}});
}

// The table is worked on the floor triangle, whose normal points to +z. For the case past the
// corner, the centre (-2, -2, 1) lies sqrt(4 + 4 + 1) = 3 from the vertex at the origin, within
// the radius 4, and 3 is exact in floating point.
TEST(ShapeSphere, TouchesTheFaceThenTheNearestEdgeThenAVertex) {
    const auto shapes = shape_query_floor();
    const auto views = shape_instances(shapes);
    const struct {
        const char* name;
        NativeVec3 centre;
        float radius;
        bool hit;
        // Numbers count from 1 for edges and vertices, so edge k is k + 1 and vertex k likewise; a
        // face has number 0.
        std::uint32_t feature, number;
        NativeVec3 point;
        // Zero means the distance is not compared. The last case needs this: its centre (2, -1, 1)
        // is sqrt(2) from the edge, which has no exact value to write down.
        float distance;
    } cases[] = {
        {"above the face", shape_query_v3(2, 2, 3), 4, true, HIT_FEATURE_FACE, 0, shape_query_v3(2, 2, 0), 3},
        {"face at exactly the radius", shape_query_v3(2, 2, 4), 4, true, HIT_FEATURE_FACE, 0, shape_query_v3(2, 2, 0), 4},
        {"face just beyond the radius", shape_query_v3(2, 2, 4.0001f), 4, false, 0, 0, {}, 0},
        {"behind the face", shape_query_v3(2, 2, -1), 4, false, 0, 0, {}, 0},
        // On the plane the face never counts: edge 0 (y = 0) is the contact, numbered 1.
        {"on the plane beside edge 0", shape_query_v3(2, -2, 0), 4, true, HIT_FEATURE_EDGE, 1, shape_query_v3(2, 0, 0), 2},
        // Edges 0 and 2 at the same distance: the later one is kept.
        {"on the plane inside", shape_query_v3(1, 1, 0), 4, true, HIT_FEATURE_EDGE, 3, shape_query_v3(0, 1, 0), 1},
        // Beyond the corner at the origin: no edge foot lies on an edge, so vertex 0 is the contact.
        {"past the corner", shape_query_v3(-2, -2, 1), 4, true, HIT_FEATURE_VERTEX, 1, shape_query_v3(0, 0, 0), 3},
        {"near the corner outside the face", shape_query_v3(2, -1, 1), 4, true, HIT_FEATURE_EDGE, 1,
         shape_query_v3(2, 0, 0), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Mask 0 still admits the floor's attribute 1, as the expected hits show.
        const HitQueryResult result = query_shape_sphere(views, shapes, c.centre, f(c.radius), 0, true);
        // ASSERT, because the checks on hits[0] below would read past an empty list if a contact
        // were missing.
        ASSERT_EQ(result.hits.size(), c.hit ? 1u : 0u);
        EXPECT_EQ(result.found, c.hit ? 1u : 0u);
        if (!c.hit) continue;
        EXPECT_EQ(result.hits[0].feature, c.feature);
        EXPECT_EQ(result.hits[0].feature_number, c.number);
        EXPECT_EQ(result.hits[0].point, c.point);
        if (c.distance != 0) { EXPECT_EQ(result.hits[0].distance, f(c.distance)); }
    }
}

TEST(ShapeSphere, NeverTouchesADegenerateEdge) {
    // Two vertices at the same place: edge 0 has no direction.
    const auto shapes = shape_query_shapes({{support::hit_scene_group(1, {{{{0, 0, 0}, {0, 0, 0}, {0, 8, 0}}}})}});
    const HitQueryResult result =
        query_shape_sphere(shape_instances(shapes), shapes, shape_query_v3(0.5f, 0, 0), f(2), 0, true);
    // Only the edge without a direction, numbered 1, is ruled out. The sphere may still meet
    // another edge or a vertex, and an empty result passes as well.
    for (const HitRecord& hit : result.hits) EXPECT_FALSE(hit.feature == HIT_FEATURE_EDGE && hit.feature_number == 1);
}

// Forty parallel floors lie 0.125 apart, from z = 0 down to -4.875. The segment from z = 1 to -8
// crosses them all, and the sphere at z = 0.5 is at most 5.375 from any of them, inside its radius
// of 8, so both queries must count 40.
TEST(ShapeQueries, CountEveryHitBeyondTheKept32) {
    std::vector<std::array<support::HitScenePoint, 3>> stack;
    for (int k = 0; k < 40; ++k) {
        const float z = -0.125f * static_cast<float>(k);
        stack.push_back({{{0, 0, z}, {8, 0, z}, {0, 8, z}}});
    }
    const auto shapes = shape_query_shapes({{support::hit_scene_group(1, stack)}});
    const auto views = shape_instances(shapes);
    const HitQueryResult segment =
        query_shape_segment(views, shapes, shape_query_v3(1, 1, 1), shape_query_v3(1, 1, -8), 0, true);
    const HitQueryResult sphere = query_shape_sphere(views, shapes, shape_query_v3(1, 1, 0.5f), f(8), 0, true);
    for (const HitQueryResult* r : {&segment, &sphere}) {
        ASSERT_EQ(r->hits.size(), 32u);
        EXPECT_EQ(r->found, 40u);
        // Slots 0 to 30 keep the first 31 hits in order. Once the list is full, each later hit
        // replaces the last slot, so slot 31 holds first triangle 31 and in the end triangle 39,
        // while found goes on counting to 40.
        EXPECT_EQ(r->hits[30].triangle, 30u);
        EXPECT_EQ(r->hits[31].triangle, 39u);
    }
}

TEST(ShapeQueries, APartWithoutATreeYieldsNothing) {
    auto shapes = shape_query_floor();
    // One part, one default BoxTree without nodes. The trees are shared and const, so the pointer
    // is replaced instead of the tree being emptied in place. Both queries below would meet the
    // floor's face if its tree were there.
    shapes[0].trees = std::make_shared<const std::vector<BoxTree>>(1);
    const auto views = shape_instances(shapes);
    EXPECT_EQ(query_shape_segment(views, shapes, shape_query_v3(2, 2, 4), shape_query_v3(2, 2, -4), 0, true).found, 0u);
    EXPECT_EQ(query_shape_sphere(views, shapes, shape_query_v3(2, 2, 1), f(4), 0, true).found, 0u);
}

// Random meshes of small triangles; the trees of the shapes must find exactly what a walk over every
// triangle finds.
struct ShapeQueryRandom {
    std::mt19937 rng;
    // The distribution is made anew for each draw, so rng is the only state. Every draw moves it
    // on: adding, dropping or reordering one changes all the input that follows in that test. The
    // values also depend on the standard library's distribution, which is why totals are checked
    // against lower bounds and not exact counts.
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    // Offsets each axis on its own, so the point falls in a cube of half side r about c. The
    // braces fix the order of the draws as x, y, z.
    support::HitScenePoint near(support::HitScenePoint c, float r) {
        return {c.x + uniform(-r, r), c.y + uniform(-r, r), c.z + uniform(-r, r)};
    }
};

TEST(ShapeQueries, TreesFindWhatAWalkOverEveryTriangleFinds) {
    ShapeQueryRandom random{std::mt19937{40}};
    std::vector<std::vector<support::HitGroup>> meshes;
    for (int m = 0; m < 3; ++m) {
        std::vector<support::HitGroup> groups;
        for (int g = 0; g < 2; ++g) {
            std::vector<std::array<support::HitScenePoint, 3>> tris;
            for (int t = 0; t < 150; ++t) {
                const support::HitScenePoint c{random.uniform(0, 400), random.uniform(0, 400), random.uniform(-50, 50)};
                tris.push_back({random.near(c, 30), random.near(c, 30), random.near(c, 30)});
            }
            // Attributes 1 and 3 differ in bit 0x2, which the masks 0x1 and 0x2 of the queries
            // below tell apart.
            groups.push_back(support::hit_scene_group(g == 0 ? 0x1u : 0x3u, tris));
        }
        meshes.push_back(groups);
    }
    auto shapes = shape_query_shapes(meshes);
    ASSERT_EQ(shapes.size(), 3u);
    // The placement must come before flat, the views and the world are made, since all three are
    // built from these shapes and have to agree on where the third one stands.
    shapes[2].to_world[3] = {f(50), f(20), f(0), f(1)};  // one shape placed away from the origin
    // The unindexed shapes: one leaf over every triangle of the part.
    std::vector<CollisionShape> flat = shapes;
    for (CollisionShape& shape : flat) {
        const auto& part = shape.mesh->parts[0];
        BoxTree leaf;
        leaf.nodes.push_back({BOX_TREE_LEAF, 0, part.triangles.size(), part.bounds});
        // The identity permutation makes the leaf visit triangles in stored order, the reference
        // order for the hits of the indexed walk.
        for (std::uint64_t i = 0; i < part.triangles.size(); ++i) leaf.permutation.push_back(i);
        shape.trees = std::make_shared<const std::vector<BoxTree>>(1, leaf);
    }
    const auto views = shape_instances(shapes);
    CollisionWorld world = build_collision_world(shapes, CollisionSettings{});
    // Reduces a hit to what is compared with a world contact: the triangle number and the point,
    // widened to four words with w = 1.
    const auto as_contacts = [](const HitQueryResult& r) {
        std::vector<std::pair<std::uint64_t, NativeVec4>> out;
        for (const HitRecord& h : r.hits) out.emplace_back(h.triangle, NativeVec4{h.point[0], h.point[1], h.point[2], f(1)});
        return out;
    };
    // Reads the contacts the world holds at the moment of the call, so it must run right after the
    // world query it is meant to check and before the next one replaces them.
    const auto world_contacts = [&] {
        std::vector<std::pair<std::uint64_t, NativeVec4>> out;
        for (const SurfaceContact& c : world.contacts) out.emplace_back(c.triangle, c.point);
        return out;
    };
    std::size_t segment_hits = 0, sphere_hits = 0;
    // The start lies at or above z = 0 and the end at or below it, so segments run down through
    // the band of triangles. The mask goes by q % 3 and the all flag by q % 2, so any six queries
    // in a row cover all four pairings.
    for (int q = 0; q < 300; ++q) {
        const NativeVec3 a = shape_query_v3(random.uniform(0, 400), random.uniform(0, 400), random.uniform(0, 80));
        const NativeVec3 b = shape_query_v3(random.uniform(0, 400), random.uniform(0, 400), random.uniform(-80, 0));
        const std::uint32_t mask = q % 3 == 0 ? 0x2u : 0x1u;
        const bool all = q % 2 == 0;
        const HitQueryResult indexed = query_shape_segment(views, shapes, a, b, mask, all);
        // query_hit_segment is compared with the hit list alone; the next check compares whole
        // results, the found count included.
        EXPECT_EQ(indexed.hits, query_hit_segment(views, a, b, mask, all));
        EXPECT_EQ(indexed, query_shape_segment(views, flat, a, b, mask, all));
        segment_hits += indexed.hits.size();
        // The world leaves out shapes its box cannot reach; its contacts are those of the full query.
        segment_hit(world, {a[0], a[1], a[2], f(1)}, {b[0], b[1], b[2], f(1)}, mask, all ? 1 : 0);
        EXPECT_EQ(world_contacts(), as_contacts(indexed));
        EXPECT_EQ(world.hit_count, indexed.found);
        const NativeFloat r = f(random.uniform(1, 60));
        const HitQueryResult sphere = query_shape_sphere(views, shapes, a, r, mask, all);
        EXPECT_EQ(sphere, query_shape_sphere(views, flat, a, r, mask, all));
        sphere_hits += sphere.hits.size();
        NativeVec4 pushed{};
        // Only the contacts left in the world are checked here; the vector written to pushed is
        // not looked at.
        sweep_move(world, pushed, {a[0], a[1], a[2], f(1)}, r, mask, all ? 1 : 0, true);
        EXPECT_EQ(world_contacts(), as_contacts(sphere));
    }
    // The checks above mean something only if the queries hit.
    EXPECT_GT(segment_hits, 50u);
    EXPECT_GT(sphere_hits, 50u);
}

// Every part walked as one leaf, without attribute sets: what the indexed walks must match.
std::vector<CollisionShape> shape_query_flat(std::vector<CollisionShape> shapes) {
    // Works on the caller's shapes by value, so the indexed ones keep their trees and both sets
    // can be queried side by side with the same views.
    for (CollisionShape& shape : shapes) {
        auto trees = std::make_shared<std::vector<BoxTree>>();
        for (const auto& part : shape.mesh->parts) {
            // The reference is good only until the next emplace_back may move the vector, so each
            // leaf is filled completely within its own turn of the loop.
            BoxTree& leaf = trees->emplace_back();
            leaf.nodes.push_back({BOX_TREE_LEAF, 0, part.triangles.size(), part.bounds});
            for (std::uint64_t i = 0; i < part.triangles.size(); ++i) leaf.permutation.push_back(i);
        }
        // The list is built through a non-const pointer and becomes const once the shape holds it.
        shape.trees = std::move(trees);
    }
    return shapes;
}

// A part of few attributes is walked by attribute sets, one of many on its tree; over a table of masks both
// find what a walk over every triangle finds.
TEST(ShapeQueries, AttributeSetsAdmitWhatTheMaskAdmits) {
    ShapeQueryRandom random{std::mt19937{43}};
    std::vector<std::vector<support::HitGroup>> meshes(2);
    for (int m = 0; m < 2; ++m)
        for (std::uint32_t g = 0; g < (m == 0 ? 3u : 12u); ++g) {
            std::vector<std::array<support::HitScenePoint, 3>> tris;
            for (int t = 0; t < 40; ++t) {
                const support::HitScenePoint c{random.uniform(0, 200), random.uniform(0, 200), random.uniform(-30, 30)};
                tris.push_back({random.near(c, 25), random.near(c, 25), random.near(c, 25)});
            }
            // The shift binds tighter than the |, so the second mesh gets (1 << g) | 1: 1, 3, 5, 9
            // and so on up to 0x801, twelve distinct attributes that all share bit 0. The first
            // mesh gets just 1, 2 and 4.
            meshes[m].push_back(support::hit_scene_group(m == 0 ? 1u << g : 1u << g | 1u, tris));
        }
    const auto shapes = shape_query_shapes(meshes);
    ASSERT_EQ(shapes.size(), 2u);
    // These two asserts pin down that the first mesh is walked by attribute sets and the second is
    // not. If the limit between the two ways moved, the test would stop here instead of quietly
    // checking one way twice.
    ASSERT_FALSE(shapes[0].query_index->parts[0].empty());
    ASSERT_TRUE(shapes[1].query_index->parts[0].empty());
    const auto flat = shape_query_flat(shapes);
    const auto views = shape_instances(shapes);
    // Chosen against the attributes above: 0x6 shares bits with the first mesh's second and third
    // groups but not its first, and 0x801 equals the attribute of the second mesh's last group.
    const std::uint32_t masks[] = {0, 0x1, 0x2, 0x6, 0x801, 0x20000000, 0x40000001, 0x60000004, 0xFFFFFFFF};
    std::size_t hits = 0;
    for (int q = 0; q < 60; ++q) {
        const NativeVec3 a = shape_query_v3(random.uniform(0, 200), random.uniform(0, 200), random.uniform(0, 50));
        const NativeVec3 b = shape_query_v3(random.uniform(0, 200), random.uniform(0, 200), random.uniform(-50, 0));
        const NativeFloat r = f(random.uniform(1, 40));
        // Each of the 60 queries runs under nine masks and both values of all, on the same segment
        // and sphere, so results differ only through what is admitted.
        for (const std::uint32_t mask : masks)
            for (const bool all : {false, true}) {
                const HitQueryResult segment = query_shape_segment(views, shapes, a, b, mask, all);
                EXPECT_EQ(segment.hits, query_hit_segment(views, a, b, mask, all)) << q << ' ' << mask;
                EXPECT_EQ(segment, query_shape_segment(views, flat, a, b, mask, all)) << q << ' ' << mask;
                const HitQueryResult sphere = query_shape_sphere(views, shapes, a, r, mask, all);
                EXPECT_EQ(sphere, query_shape_sphere(views, flat, a, r, mask, all)) << q << ' ' << mask;
                hits += segment.hits.size() + sphere.hits.size();
            }
    }
    EXPECT_GT(hits, 200u);
}

// Floors of grid cells and walls standing on them, in one part of two attributes (walked by attribute sets,
// each with a grid) and in one part of many (walked on the part's grid): ground probes straight down, at
// random, on the floor's vertices and on its cell edges, short moves and small spheres find what a walk over
// every triangle finds, in its order.
TEST(ShapeQueries, GridsFindWhatAWalkOverEveryTriangleFinds) {
    ShapeQueryRandom random{std::mt19937{47}};
    // Heights depend on x and y alone, and the grid coordinates are multiples of 25, exact in a
    // float. Neighbouring cells therefore compute the very same corner, and the floor has no
    // cracks for a probe on a shared vertex or edge to slip through.
    const auto height = [](float x, float y) { return 12.0f * std::sin(x / 70.0f) * std::cos(y / 90.0f); };
    constexpr int cells = 12;
    constexpr float step = 25.0f;
    std::vector<std::array<support::HitScenePoint, 3>> floor, walls;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const float ax = step * static_cast<float>(i), ay = step * static_cast<float>(j);
            const support::HitScenePoint p00{ax, ay, height(ax, ay)}, p10{ax + step, ay, height(ax + step, ay)};
            const support::HitScenePoint p01{ax, ay + step, height(ax, ay + step)};
            const support::HitScenePoint p11{ax + step, ay + step, height(ax + step, ay + step)};
            // Both halves of a cell are wound counterclockwise seen from above, like the hand-made
            // floor, so their normals point up towards the probes. Twelve by twelve cells give 288
            // triangles.
            floor.push_back({p00, p10, p01});
            floor.push_back({p10, p11, p01});
        }
    for (int w = 0; w < 12; ++w) {
        const float x = random.uniform(20, 280), y = random.uniform(20, 280), a = random.uniform(0, 6.28f);
        const float ex = x + 60 * std::cos(a), ey = y + 60 * std::sin(a);
        // Each wall is an upright rectangle 60 long, split into two triangles. It reaches from -40
        // to 200, well past the floor's heights of -12 to 12, so it cuts through the floor and
        // stands above it.
        walls.push_back({{{x, y, -40}, {ex, ey, 200}, {ex, ey, -40}}});
        walls.push_back({{{x, y, -40}, {x, y, 200}, {ex, ey, 200}}});
    }
    std::vector<support::HitGroup> many;
    // Deals the same triangles out to 20 groups in turn: group 3 gets floor triangles 3, 23, 43
    // and so on. Every triangle lands in exactly one group, and each attribute is spread over the
    // whole floor.
    for (std::uint32_t g = 0; g < 20; ++g) {
        std::vector<std::array<support::HitScenePoint, 3>> tris;
        for (std::size_t t = g; t < floor.size(); t += 20) tris.push_back(floor[t]);
        for (std::size_t t = g; t < walls.size(); t += 20) tris.push_back(walls[t]);
        many.push_back(support::hit_scene_group(1u << g | 1u, tris));
    }
    const auto shapes = shape_query_shapes({{support::hit_scene_group(1, floor), support::hit_scene_group(3, walls)}, many});
    ASSERT_EQ(shapes.size(), 2u);
    // The checks below read entry 0 of the index, so both groups have to share one part. The
    // asserts then make sure that the first shape has attribute sets, each with a grid, and that
    // the second falls back on its part's grid.
    ASSERT_EQ(shapes[0].mesh->parts.size(), 1u);
    ASSERT_FALSE(shapes[0].query_index->parts[0].empty());
    ASSERT_TRUE(shapes[1].query_index->parts[0].empty());
    ASSERT_NE(shapes[1].query_index->grids[0].columns, 0u);
    for (const AttributeTree& set : shapes[0].query_index->parts[0]) ASSERT_NE(set.grid.columns, 0u);
    const auto flat = shape_query_flat(shapes);
    const auto views = shape_instances(shapes);
    const std::uint32_t masks[] = {0x20000001, 0x40000001, 0x1, 0x6};
    std::size_t hits = 0, spheres = 0;
    for (int q = 0; q < 400; ++q) {
        // The range overshoots the floor, which spans 0 to 300, by 10 on either side, so some
        // probes start outside the grid.
        float x = random.uniform(-10, 310), y = random.uniform(-10, 310);
        if (q % 4 == 1) {  // on a vertex of the floor
            // Thirteen vertices on a side, numbered 0 to 12. For q = 13, x is 25 * (13 / 4 % 13) =
            // 75 and y is 25 * (13 / 8 % 13) = 25, with the divisions in whole numbers.
            x = step * static_cast<float>(q / 4 % (cells + 1));
            y = step * static_cast<float>(q / 8 % (cells + 1));
        } else if (q % 4 == 2) {  // on a cell edge
            // Only x is put on a grid line; y stays random, so the probe falls somewhere along the
            // edge between two columns.
            x = step * static_cast<float>(q / 4 % (cells + 1));
        }
        // Between 5 below and 40 above the floor. The probe then starts at least 100 above the
        // floor height at (x, y) and ends far beneath it.
        const float z = height(x, y) + random.uniform(-5, 40);
        const NativeVec3 top = shape_query_v3(x, y, z + 105), bottom = shape_query_v3(x, y, z - 1000);
        // The short move stays level at z + 50, at least 33 up, so it passes over the whole floor
        // and can meet nothing but walls.
        const NativeVec3 from = shape_query_v3(x, y, z + 50);
        const NativeVec3 to = shape_query_v3(x + random.uniform(-12, 12), y + random.uniform(-12, 12), z + 50);
        // The sphere's centre is 45 to 90 above the floor height there, so the radius of 45 is the
        // one that can reach the floor; the smaller ones look for walls.
        const NativeFloat r = f(q % 3 == 0 ? 45.0f : random.uniform(0.5f, 30));
        for (const std::uint32_t mask : masks)
            for (const bool all : {false, true}) {
                for (const auto& [a, b] : {std::pair{top, bottom}, std::pair{from, to}}) {
                    const HitQueryResult segment = query_shape_segment(views, shapes, a, b, mask, all);
                    EXPECT_EQ(segment.hits, query_hit_segment(views, a, b, mask, all)) << q << ' ' << mask;
                    EXPECT_EQ(segment, query_shape_segment(views, flat, a, b, mask, all)) << q << ' ' << mask;
                    hits += segment.hits.size();
                }
                const HitQueryResult sphere = query_shape_sphere(views, shapes, from, r, mask, all);
                EXPECT_EQ(sphere, query_shape_sphere(views, flat, from, r, mask, all)) << q << ' ' << mask;
                spheres += sphere.hits.size();
            }
    }
    EXPECT_GT(hits, 2000u);
    EXPECT_GT(spheres, 300u);
}

// Whether the native steps put the sphere's foot on the face: every edge's (e × f) · unit(c - v) at least
// -0.001 (the single nearest), as the face rule reads.
bool shape_query_native_face(const data::HitTriangle& tri, const NativeVec3& c, NativeFloat r) {
    const NativeFloat s = data::native_plus(tri.plane, data::native_dot3(tri.normal, c));
    // s is the signed distance of the centre from the plane. The face is out when the centre is
    // behind it, farther than the radius, or on the plane, where s has exponent 0. A distance
    // equal to the radius still counts, because the comparison is strict.
    if (data::native_less(s, data::NATIVE_ZERO) || data::native_less(r, s) || data::native_exponent(s) == 0) return false;
    // Despite its name this is the step from the centre to its foot on the plane, -s times the
    // normal, and not the foot itself.
    const NativeVec3 foot = data::native_vec3_scale(tri.normal, data::native_mul(s, data::NATIVE_MINUS_ONE));
    const std::array<const NativeVec3*, 3> vertices{&tri.a, &tri.b, &tri.c};
    for (std::size_t k = 0; k < 3; ++k) {
        // On the hand-made floor, with edge direction (1, 0, 0) and centre (2, 2, 3), foot is (0,
        // 0, -3), the cross product (0, 3, 0) and t = 6 / sqrt(17), about 1.46: inside this edge.
        // With centre (2, -1, 1), t is -1 / sqrt(6), about -0.41, so the face is out.
        const NativeFloat t = data::native_dot3(data::native_cross3(tri.edge_directions[k], foot),
                                                data::native_length3(data::native_sub_vec3(c, *vertices[k])));
        // The limit is slightly below zero, so a foot a hair outside the edge still counts as on
        // the face. That narrow band is what the next test aims at.
        if (data::native_less(t, NativeFloat{0xBA83126Fu})) return false;
    }
    return true;
}

// Spheres whose foot lies a hair inside or outside an edge, at many scales: the face is the contact exactly
// when the native steps say so, however the test reaches its answer.
TEST(ShapeSphere, TheFaceCountsExactlyWhereTheNativeEdgeTestSaysSo) {
    ShapeQueryRandom random{std::mt19937{46}};
    std::size_t faces = 0, others = 0;
    for (int m = 0; m < 60; ++m) {
        // Scales run from 2^-4 to 2^7 in powers of two, each used for five of the 60 triangles.
        const float scale = std::ldexp(1.0f, m % 12 - 4);
        const support::HitScenePoint a{random.uniform(-1, 1) * scale, random.uniform(-1, 1) * scale, random.uniform(-1, 1) * scale};
        const std::array<support::HitScenePoint, 3> tri{a, random.near(a, scale), random.near(a, scale)};
        const auto shapes = shape_query_shapes({{support::hit_scene_group(1, {tri})}});
        ASSERT_EQ(shapes.size(), 1u);
        // Nothing to aim at if the scene kept no triangle.
        if (shapes[0].mesh->parts.empty() || shapes[0].mesh->parts[0].triangles.empty()) continue;
        // Taken from the shape and not rebuilt from tri, so the expected answer starts from the
        // same stored normal, plane and edge words as the query.
        const data::HitTriangle& t = shapes[0].mesh->parts[0].triangles[0];
        const auto views = shape_instances(shapes);
        // Host floats only place the sphere. Their rounding does no harm, since the query and the
        // expected answer both start from the finished words of c and r.
        const auto host = [](NativeFloat x) { return std::bit_cast<float>(x.bits); };
        const float n[3] = {host(t.normal[0]), host(t.normal[1]), host(t.normal[2])};
        const std::array<const NativeVec3*, 3> corners{&t.a, &t.b, &t.c};
        for (int q = 0; q < 40; ++q) {
            // A point on edge k, moved across it in the plane by a small signed step, then lifted off the face.
            const std::size_t k = static_cast<std::size_t>(q % 3);
            const NativeVec3& p0 = *corners[k];
            const NativeVec3& p1 = *corners[(k + 1) % 3];
            const float along = random.uniform(0.05f, 0.95f);
            float at[3], edge[3];
            for (std::size_t i = 0; i < 3; ++i) {
                edge[i] = host(p1[i]) - host(p0[i]);
                at[i] = host(p0[i]) + along * edge[i];
            }
            // The normal crossed with the edge: it lies in the plane, is as long as the edge and
            // points into the triangle. On the floor, (0, 0, 1) x (8, 0, 0) = (0, 8, 0).
            const float across[3] = {n[1] * edge[2] - n[2] * edge[1], n[2] * edge[0] - n[0] * edge[2], n[0] * edge[1] - n[1] * edge[0]};
            // Odd q steps inside the edge, even q outside. The size halves from 0.01 down to 0.01
            // / 65536 of the edge's length, so the feet crowd around the limit from both sides.
            const float step = (q % 2 ? 1.0f : -1.0f) * std::ldexp(1.0f, -(q % 17)) * 0.01f;
            const float lift = random.uniform(0.01f, 1.0f) * scale;
            const NativeVec3 c{f(at[0] + step * across[0] + lift * n[0]), f(at[1] + step * across[1] + lift * n[1]),
                               f(at[2] + step * across[2] + lift * n[2])};
            // Always larger than the lift, so the radius does not decide the case and the edge
            // test does.
            const NativeFloat r = f(2 * lift + scale);
            const HitQueryResult result = query_shape_sphere(views, shapes, c, r, 1, false);
            const bool face = !result.hits.empty() && result.hits[0].feature == HIT_FEATURE_FACE;
            EXPECT_EQ(face, shape_query_native_face(t, c, r)) << m << ' ' << q;
            (face ? faces : others) += 1;
        }
    }
    EXPECT_GT(faces, 300u);
    EXPECT_GT(others, 300u);
}

// Triangles of every word range in indexed shapes (scales 2^-70 to 2^66, where squares saturate or are lost,
// edge words in corners, exponent-0 and exponent-255 words): segments and spheres find, in order and word for word, what a walk over every triangle
// with the plain native tests finds, so no triangle's stored ranges let a decided test answer otherwise.
TEST(ShapeQueries, TrianglesOfEveryRangeAnswerAsThePlainTests) {
    std::mt19937 rng{48};
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    constexpr std::uint32_t edge_words[] = {0x00000000, 0x80000000, 0x00000001, 0x7F800000, 0xFF7FFFFF,
                                            0x2B800000, 0x2B7FFFFF, 0x53800000, 0x537FFFFF, 0x7F7FFFFF};
    const int exponents[] = {-70, -44, -41, -30, 0, 12, 39, 40, 42, 64, 66};
    std::vector<CollisionShape> shapes;
    std::vector<float> scales;
    // Indexed by the range bits taken together as a number from 0 to 7.
    std::array<std::size_t, 8> range_counts{};  // by the three range bits
    for (const int exponent : exponents) {
        const float scale = std::ldexp(1.0f, exponent);
        data::HitMesh mesh;
        data::HitPart& part = mesh.parts.emplace_back();
        for (int t = 0; t < 40; ++t) {
            std::array<NativeFloat, 9> v;
            const float cx = uniform(-1, 1) * scale, cy = uniform(-1, 1) * scale;
            // The nine words are x, y, z of three corners. x and y scatter about a shared centre
            // while z stays within a tenth of the scale, so the triangles lie nearly flat and the
            // steep segments below cross them.
            for (std::size_t i = 0; i < 9; ++i)
                v[i] = f(i % 3 == 2 ? uniform(-0.1f, 0.1f) * scale : (i % 3 == 0 ? cx : cy) + uniform(-0.4f, 0.4f) * scale);
            // Six of the 40 triangles, t = 3, 10, 17 and so on to 38, get one coordinate replaced
            // by a raw word.
            if (t % 7 == 3) v[rng() % 9] = NativeFloat{edge_words[rng() % std::size(edge_words)]};
            const data::HitTriangle tri = data::hit_triangle_from_vertices(v, t % 2 ? 0x20000001u : 0x40000001u);
            ++range_counts[hit_triangle_ranges(tri) & 7u];
            part.triangles.push_back(tri);
            // This mesh is put together by hand and not by the scene loader, so the bounds of part
            // and mesh must be gathered here, before the shape is made from them.
            data::extend_bounds(part.bounds, tri.bounds.min);
            data::extend_bounds(part.bounds, tri.bounds.max);
        }
        mesh.bounds = part.bounds;
        shapes.push_back(new_collision_mesh(static_cast<std::uint32_t>(shapes.size()), std::move(mesh)));
        // Kept in step with shapes: scales[m] belongs to shapes[m].
        scales.push_back(scale);
    }
    // Some triangles in and some out of each range.
    for (const std::uint8_t bit : {HIT_RANGE_SEGMENT, HIT_RANGE_SPHERE_FACE, HIT_RANGE_SPHERE_EDGES}) {
        std::size_t with = 0, without = 0;
        // Sums the counts of all combinations that contain the bit and of those that lack it; for
        // a bit of value 2, entries 2, 3, 6 and 7 go to the first sum.
        for (std::size_t r = 0; r < range_counts.size(); ++r) (r & bit ? with : without) += range_counts[r];
        EXPECT_GT(with, 50u);
        EXPECT_GT(without, 10u);
    }
    const auto views = shape_instances(shapes);
    // The plain walk: every admitted triangle whose box meets the query's, tested by the native steps alone.
    const auto plain = [&](bool sphere, const NativeVec3& a, const NativeVec3& b, NativeFloat r, std::uint32_t mask) {
        HitQueryResult out;
        const NativeFloat r2 = data::native_mul(r, r);
        const NativeVec3 dir = data::native_length3(data::native_sub_vec3(b, a));
        data::Bounds box{a, a};
        data::extend_bounds(box, b);
        // The sphere's box replaces the segment's: the centre plus and minus r on each axis,
        // computed with native steps.
        if (sphere) box = {data::native_sub_vec3(a, {r, r, r}), data::native_add_vec3(a, {r, r, r})};
        for (std::size_t i = 0; i < views.size(); ++i)
            for (std::size_t k = 0; k < views[i].mesh->parts[0].triangles.size(); ++k) {
                const data::HitTriangle& tri = views[i].mesh->parts[0].triangles[k];
                if (!hit_attribute_admits(tri.attribute, mask, true) || !data::bounds_overlap(box, tri.bounds)) continue;
                if (sphere) {
                    const auto c = sphere_meets_triangle_exact(tri, a, r, r2);
                    if (!c) continue;
                    append_hit(out.hits, make_hit_record(views[i], tri, c->point, c->distance, i, 0, k, c->feature, c->number));
                } else {
                    const auto c = segment_meets_triangle_exact(tri, a, b, dir);
                    if (!c) continue;
                    append_hit(out.hits, make_hit_record(views[i], tri, c->point, c->distance, i, 0, k, 0, 0));
                }
                // Counted apart from the list, since append_hit is handed only the hits and found
                // must include those that are not kept.
                ++out.found;
            }
        return out;
    };
    std::size_t segment_hits = 0, sphere_hits = 0;
    for (int q = 0; q < 1200; ++q) {
        const std::size_t m = static_cast<std::size_t>(q) % shapes.size();
        // The 40 is the number of triangles put into each shape above; the two must change
        // together.
        const data::HitTriangle& near = shapes[m].mesh->parts[0].triangles[rng() % 40];
        const float scale = scales[m];
        const auto host = [](NativeFloat x) { return std::bit_cast<float>(x.bits); };
        // About a corner of a triangle, or its middle; straight down or slanted; spheres of every size.
        const NativeVec3& corner = q % 3 == 0 ? near.a : (q % 3 == 1 ? near.b : near.c);
        float x = host(corner[0]), y = host(corner[1]);
        // Every fourth query aims at the middle of the triangle instead of a corner, using the
        // mean of its three corners.
        if (q % 4 == 0) {
            x = (host(near.a[0]) + host(near.b[0]) + host(near.c[0])) / 3;
            y = (host(near.a[1]) + host(near.b[1]) + host(near.c[1])) / 3;
        }
        const float lean = q % 2 ? 0.0f : uniform(-0.2f, 0.2f) * scale;
        // Runs from 0.3 above to 0.3 below, in units of the scale, and so passes through the band
        // of 0.1 either way that holds the ordinary corners. Odd q goes straight down; even q
        // leans by up to 0.2.
        const NativeVec3 a = shape_query_v3(x, y, 0.3f * scale), b = shape_query_v3(x + lean, y - lean, -0.3f * scale);
        const NativeVec3 centre = shape_query_v3(x, y, uniform(-0.1f, 0.2f) * scale);
        const NativeFloat r = f(uniform(0.001f, 0.3f) * scale);
        // All triangles carry bit 0; the larger mask adds a high bit that only those with odd t
        // have.
        const std::uint32_t mask = q % 3 == 0 ? 0x20000001u : 0x1u;
        const HitQueryResult segment = query_shape_segment(views, shapes, a, b, mask, true);
        EXPECT_EQ(segment, plain(false, a, b, r, mask)) << q;
        const HitQueryResult sphere = query_shape_sphere(views, shapes, centre, r, mask, true);
        EXPECT_EQ(sphere, plain(true, centre, centre, r, mask)) << q;
        segment_hits += segment.hits.size();
        sphere_hits += sphere.hits.size();
    }
    EXPECT_GT(segment_hits, 300u);
    EXPECT_GT(sphere_hits, 300u);
}

}  // namespace
}  // namespace ostwend::world
