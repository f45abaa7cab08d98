#include "world/collision/collision_world.hpp"

#include "data/native/native_vec3.hpp"
#include "world/collision/box_tree.hpp"
#include "world/collision/hit_query.hpp"
#include "world/collision/shape_query.hpp"

#include "support/hit_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <tuple>

namespace ostwend::world {
namespace {

using support::f;
using support::w;

NativeVec4 world_test_p4(float x, float y, float z) { return {f(x), f(y), f(z), f(1)}; }

// The word one unit above (by > 0) or below x.
NativeFloat beside(NativeFloat x, int by) {
    const float v = std::bit_cast<float>(x.bits);
    return f(by > 0 ? std::nextafter(v, INFINITY) : std::nextafter(v, -INFINITY));
}

// Square floors (two triangles each) of side 2^k centred on nothing in particular: exact arithmetic.
std::array<support::HitScenePoint, 3> world_test_tri(float x0, float y0, float x1, float y1, float z, bool second) {
    if (!second) return {{{x0, y0, z}, {x1, y0, z}, {x0, y1, z}}};
    return {{{x1, y0, z}, {x1, y1, z}, {x0, y1, z}}};
}

std::vector<support::HitGroup> world_test_floor(float x0, float y0, float x1, float y1, float z, std::uint32_t attr = 1) {
    return {support::hit_scene_group(attr, {world_test_tri(x0, y0, x1, y1, z, false), world_test_tri(x0, y0, x1, y1, z, true)})};
}

CollisionWorld world_test_world(const std::vector<std::vector<support::HitGroup>>& meshes) {
    auto parsed = support::load_hit_scene(support::hit_scene(meshes));
    EXPECT_TRUE(parsed.has_value()) << parsed.error().text();
    std::vector<CollisionShape> shapes;
    if (parsed)
        for (std::size_t i = 0; i < parsed->size(); ++i)
            shapes.push_back(new_collision_mesh(static_cast<std::uint32_t>(i), std::move((*parsed)[i])));
    return build_collision_world(std::move(shapes), CollisionSettings{});
}

// The fallback ground of the tests: a plane at a fixed height.
struct WorldTestGround final : HeightSource {
    NativeFloat level;
    explicit WorldTestGround(NativeFloat h) : level(h) {}
    NativeFloat height(NativeFloat, NativeFloat) const override { return level; }
};

void world_test_make_field(CollisionWorld& world, float ground) {
    world.fallback_source = std::make_shared<WorldTestGround>(f(ground));
    world.generated_bounds = GENERATED_FIELD_BOUNDS;
    world.fallback_enabled = 1;
    world.fallback_attribute = 0x90B0C0;
}

TEST(CollisionWorld, GroundProbesReachFrom105AboveTo1000Below) {
    CollisionWorld world = world_test_world({world_test_floor(0, 0, 256, 256, -500), world_test_floor(256, 0, 512, 256, 110)});
    const struct {
        const char* name;
        NativeVec4 at;
        float height;
        std::size_t contacts;
    } cases[] = {
        {"floor 500 below", world_test_p4(64, 64, 0), -500, 1},
        {"floor 110 above: not found", world_test_p4(300, 64, 0), 0, 0},
        {"floor 100 above", world_test_p4(300, 64, 10), 110, 1},
        {"no floor", world_test_p4(-64, 64, 7), 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A probe 1105 long has no exact direction: the hit lies within a hair of the floor.
        EXPECT_NEAR(std::bit_cast<float>(ground_height(world, c.at, world.settings.ground_mask).bits), c.height, 1e-3);
        EXPECT_EQ(world.contacts.size(), c.contacts);
        EXPECT_EQ(world.hit_count, c.contacts);
    }
    // A probe that misses leaves the nearest contact of the last hit.
    EXPECT_EQ(world.nearest_contact.point[0], f(300));
}

TEST(CollisionWorld, GeneratedFieldsWrapOnceAndFallBackToTheirGround) {
    CollisionWorld world = world_test_world({world_test_floor(0, 0, 64, 64, 0), world_test_floor(47936, 0, 48064, 64, 0)});
    world_test_make_field(world, 30);
    const struct {
        const char* name;
        float x;
        bool hit;
        float probed_x;
    } cases[] = {
        {"past the far edge", 48010, true, 10},
        {"below zero", -5, true, 47995},
        {"two turns out: one step only", 96010, true, 48010},
        {"nothing there: the fallback", 30000, false, 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NativeFloat h = ground_height(world, world_test_p4(c.x, 10, 5), 0x20000001);
        ASSERT_EQ(world.contacts.size(), 1u);
        EXPECT_EQ(world.contacts[0].point[0], f(c.probed_x));
        EXPECT_NEAR(std::bit_cast<float>(h.bits), c.hit ? 0 : 30, 1e-3);
        if (c.hit) continue;
        EXPECT_EQ(world.contacts[0].normal, world_test_p4(0, 0, 1));
        EXPECT_EQ(world.contacts[0].triangle, ~std::uint64_t{0});
        EXPECT_EQ(world.contacts[0].attribute, 0x90B0C0u | 0x20000F0Fu);
        EXPECT_EQ(world.hit_count, 1u);
    }
    const auto wrapped = wrap_world_position(world, world_test_p4(-5, 100, 3));
    EXPECT_EQ(wrapped.first, world_test_p4(47995, 100, 3));
    EXPECT_TRUE(wrapped.second);
    EXPECT_FALSE(wrap_world_position(world, world_test_p4(5, 100, 3)).second);
    shift_world_origin(world, f(-10), f(48001));
    EXPECT_EQ(world.origin, (std::array<NativeFloat, 2>{f(47990), f(1)}));

    // A negative fallback height gives the probe's own height.
    world.fallback_source = std::make_shared<WorldTestGround>(f(-3));
    EXPECT_EQ(ground_height(world, world_test_p4(30000, 10, 5), 0x20000001), f(5));
    EXPECT_EQ(fallback_height(world, f(30000), f(10)), f(-3));
}

TEST(CollisionWorldDeathTest, GeneratedBoundsMustBeTheFieldsOwn) {
    CollisionWorld world = world_test_world({world_test_floor(0, 0, 64, 64, 0)});
    world.generated_bounds = std::array<NativeFloat, 4>{f(0), f(0), f(48000), f(47999)};
    EXPECT_DEATH(ground_height(world, world_test_p4(1, 1, 1), 0x20000001),
                 "Lathrim generated surfaces require their recovered bounds");
    EXPECT_DEATH(wrap_world_position(world, world_test_p4(1, 1, 1)), "recovered bounds");
}

TEST(CollisionWorld, EqualDistancesGoToTheLaterHitForProbesAndTheEarlierForSummaries) {
    // Two floors at the same height under different attributes.
    CollisionWorld world = world_test_world({world_test_floor(0, 0, 64, 64, 0, 0x00101001),
                                             world_test_floor(0, 0, 64, 64, 0, 0x00202001)});
    const NearestHit hit = segment_hit(world, world_test_p4(8, 8, 16), world_test_p4(8, 8, -16), 1, 1);
    ASSERT_TRUE(hit.found);
    ASSERT_EQ(world.contacts.size(), 2u);
    EXPECT_EQ(world.nearest_contact.attribute, world.contacts[1].attribute);
    EXPECT_EQ(contact_surface_attributes(world.contacts, world.hit_count).material, 0x101000u);

    // A query that finds nothing empties the contacts but keeps the nearest.
    EXPECT_FALSE(segment_hit(world, world_test_p4(100, 8, 16), world_test_p4(100, 8, -16), 1, 1).found);
    EXPECT_TRUE(world.contacts.empty());
    EXPECT_EQ(world.hit_count, 0u);
    EXPECT_EQ(world.nearest_contact.attribute, 0x20202001u);
}

SurfaceContact world_test_contact(std::uint32_t attribute, float distance) {
    return SurfaceContact{.distance = f(distance), .attribute = attribute};
}

TEST(CollisionWorld, SummariesSkipMarkedContactsAndCountAtMost32) {
    const struct {
        const char* name;
        std::vector<SurfaceContact> contacts;
        std::uint64_t limit;
        SurfaceSummary expected;
    } cases[] = {
        {"nearest eligible", {world_test_contact(0x21303132, 9), world_test_contact(0x20101010, 4)}, 2,
         {true, 0x101010, 0x21000102}},
        {"marked ones only add flags",
         {world_test_contact(0x00E000E0, 1), world_test_contact(0x03040506, 2), world_test_contact(0x20A0B0C1, 3)}, 3,
         {true, 0xA0B0C0, 0x23040507}},
        {"the limit", {world_test_contact(0x1, 9), world_test_contact(0x20101010, 4)}, 1, {true, 0, 0x1}},
        {"10000 or more is never chosen", {world_test_contact(0x20101010, 10000)}, 1, {false, 0, 0x20000000}},
        {"exponent zero is 0.0", {world_test_contact(0x20101010, 5), {.distance = w(0x80000001), .attribute = 0x20202020}}, 2,
         {true, 0x202020, 0x20000000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contact_surface_attributes(c.contacts, c.limit), c.expected);
    }
    std::vector<SurfaceContact> many(32, world_test_contact(0x1, 50));
    many.resize(40, world_test_contact(0x20808080, 1));
    EXPECT_EQ(contact_surface_attributes(many, 40), (SurfaceSummary{true, 0, 0x1}));
}

TEST(CollisionWorld, CameraSweepsReturnThePushOrNothing) {
    // A wall facing -x at x = 0 (attribute 4, the camera's mask).
    CollisionWorld world = world_test_world({{support::hit_scene_group(
        4, {{{{0, 0, 0}, {0, 64, 64}, {0, 64, 0}}}, {{{0, 0, 0}, {0, 0, 64}, {0, 64, 64}}}})}});
    SurfaceQuery& camera = world;
    EXPECT_EQ(camera.sweep(world_test_p4(-40, 16, 32)), std::nullopt);
    const auto push = camera.sweep(world_test_p4(-16, 16, 32));
    ASSERT_TRUE(push.has_value());
    EXPECT_EQ(*push, world_test_p4(-9, 0, 0));  // radius 25 less 16
    ASSERT_EQ(world.contacts.size(), 2u);  // both halves touched: one normal group, one kept
    EXPECT_EQ(world.contacts[0].normal_group + world.contacts[1].normal_group, 0xFFFFFFFFu);
    EXPECT_TRUE(camera.segment_hit(world_test_p4(-16, 16, 32), world_test_p4(16, 16, 32)).found);
    EXPECT_EQ(camera.fallback_height(f(1), f(2)), f(0));
}

// A probe repeated after other queries (which replace the contacts) leaves the world as the same probe in a
// fresh world does; a probe differing in its mask or by one unit of a coordinate is a probe of its own.
TEST(CollisionWorld, RepeatedGroundProbesLeaveWhatAFreshProbeLeaves) {
    const std::vector<std::vector<support::HitGroup>> meshes = {
        world_test_floor(0, 0, 256, 256, -20), world_test_floor(0, 0, 256, 256, 10, 3), world_test_floor(256, 0, 512, 256, 0)};
    const NativeVec4 at = world_test_p4(64, 64, 50);
    const auto state = [](const CollisionWorld& world, NativeFloat h) {
        return std::tuple{h, world.contacts, world.hit_count, world.nearest_contact};
    };
    CollisionWorld fresh = world_test_world(meshes);
    const auto once = state(fresh, ground_height(fresh, at, 1));
    ASSERT_EQ(fresh.contacts.size(), 2u);
    CollisionWorld fresh_masked = world_test_world(meshes);
    const auto masked = state(fresh_masked, ground_height(fresh_masked, at, 2));
    CollisionWorld fresh_nudged = world_test_world(meshes);
    const NativeVec4 nudged{w(at[0].bits + 1), at[1], at[2], at[3]};
    const auto nudged_once = state(fresh_nudged, ground_height(fresh_nudged, nudged, 1));

    CollisionWorld world = world_test_world(meshes);
    world_test_make_field(world, 5);  // misses fall back to the field's ground, which writes the contacts too
    ASSERT_EQ(state(world, ground_height(world, at, 1)), once);
    const std::vector<std::function<void()>> between = {
        [&] { ground_height(world, world_test_p4(300, 64, 50), 1); },
        [&] { ground_height(world, world_test_p4(1000, 1000, 50), 1); },  // a miss
        [&] { segment_hit(world, world_test_p4(32, 32, 100), world_test_p4(32, 32, -100), 1, 1); },
        [&] { (void)world.sweep(world_test_p4(64, 64, 12)); },
    };
    for (std::size_t i = 0; i < between.size(); ++i) {
        SCOPED_TRACE(i);
        between[i]();
        EXPECT_EQ(state(world, ground_height(world, at, 1)), once);
        EXPECT_EQ(state(world, ground_height(world, at, 1)), once);
        EXPECT_EQ(state(world, ground_height(world, at, 2)), masked);
        EXPECT_EQ(state(world, ground_height(world, nudged, 1)), nudged_once);
    }
}

// A scene that swaps its shapes for as many others (clumps entering and leaving, shapes moving) gets the hits
// of the new shapes: the boxes, the grid and the remembered probe of the old ones must not answer.
TEST(CollisionWorld, ReplacedShapesAnswerAsAFreshWorldOverThem) {
    const auto floors = [](float shift, int count) {
        std::vector<std::vector<support::HitGroup>> meshes;
        for (int i = 0; i < count; ++i) {
            const float x0 = 128.0f * static_cast<float>(i) + shift;
            meshes.push_back(world_test_floor(x0, 0, x0 + 64, 64, static_cast<float>(i % 3) - shift / 64.0f));
        }
        return meshes;
    };
    const struct {
        const char* name;
        int shapes;
    } cases[] = {{"few shapes", 3}, {"shapes listed by place", 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = floors(0, c.shapes), after = floors(64, c.shapes);
        CollisionWorld world = world_test_world(before);
        CollisionWorld fresh = world_test_world(after);
        std::vector<NativeVec4> probes;
        for (int i = 0; i < c.shapes; ++i) {
            probes.push_back(world_test_p4(128.0f * static_cast<float>(i) + 32.0f, 16, 50));
            probes.push_back(world_test_p4(128.0f * static_cast<float>(i) + 96.0f, 16, 50));
        }
        // The last probe hits a floor that the replacement moves away.
        for (auto at = probes.rbegin(); at != probes.rend(); ++at) ground_height(world, *at, 1);
        ASSERT_EQ(world.hit_count, 1u);
        set_collision_shapes(world, std::move(world_test_world(after).shapes));
        for (std::size_t p = 0; p < probes.size(); ++p) {
            SCOPED_TRACE(p);
            for (int repeat = 0; repeat < 2; ++repeat) {
                const NativeFloat h = ground_height(world, probes[p], 1);
                EXPECT_EQ(h, ground_height(fresh, probes[p], 1));
                EXPECT_EQ(world.contacts, fresh.contacts);
                EXPECT_EQ(world.hit_count, fresh.hit_count);
            }
        }
    }
}

// Enough shapes for the world to list them by place: floors of many sizes around and across zero, a floor
// whose edge is at zero, one placed away from the origin. Short probes, spheres and long segments (past the
// grid's reach) must leave the contacts of a query over every shape.
TEST(CollisionWorld, ShapesListedByPlaceGiveTheHitsOfEveryShape) {
    std::vector<std::vector<support::HitGroup>> meshes;
    for (int i = 0; i < 14; ++i) {
        const float x0 = -700.0f + 137.0f * static_cast<float>(i), y0 = -300.0f + 90.0f * static_cast<float>(i % 5);
        const float side = 32.0f * static_cast<float>(1 + i % 6);
        meshes.push_back(world_test_floor(x0, y0, x0 + side, y0 + side, static_cast<float>(i % 4) * 3.0f - 4.0f));
    }
    meshes.push_back(world_test_floor(0, 0, 64, 64, 1));
    meshes.push_back(world_test_floor(-2000, -2000, 2000, 2000, -40));  // under everything
    CollisionWorld world = world_test_world(meshes);
    ASSERT_EQ(world.shapes.size(), 16u);
    world.shapes[3].to_world[3] = {f(900), f(-500), f(0), f(1)};
    const auto views = shape_instances(world.shapes);
    const auto contacts = [&] {
        std::vector<std::pair<std::uint64_t, NativeVec4>> out;
        for (const SurfaceContact& c : world.contacts) out.emplace_back(c.triangle, c.point);
        return out;
    };
    const auto expected = [](const HitQueryResult& r) {
        std::vector<std::pair<std::uint64_t, NativeVec4>> out;
        for (const HitRecord& h : r.hits) out.emplace_back(h.triangle, NativeVec4{h.point[0], h.point[1], h.point[2], f(1)});
        return std::pair{out, r.found};
    };
    std::mt19937 rng{44};
    const auto at = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::size_t hits = 0;
    for (int q = 0; q < 400; ++q) {
        SCOPED_TRACE(q);
        const float x = q % 50 == 0 ? 0.0f : at(-900, 1300), y = q % 50 == 1 ? 0.0f : at(-800, 500);
        const NativeVec4 top = world_test_p4(x, y, 30), bottom = world_test_p4(x, y, -60);
        const NativeVec4 far = q % 4 == 0 ? world_test_p4(at(-900, 1300), at(-800, 500), -60) : bottom;
        segment_hit(world, top, far, 1, 1);
        const HitQueryResult full = query_shape_segment(views, world.shapes, {top[0], top[1], top[2]}, {far[0], far[1], far[2]}, 1, true);
        EXPECT_EQ(std::pair(contacts(), world.hit_count), expected(full));
        const NativeFloat r = f(at(1, 300));
        const NativeVec4 centre = world_test_p4(x, y, at(-45, 20));
        NativeVec4 push{};
        sweep_move(world, push, centre, r, 1, 1, true);
        const HitQueryResult sphere = query_shape_sphere(views, world.shapes, {centre[0], centre[1], centre[2]}, r, 1, true);
        EXPECT_EQ(std::pair(contacts(), world.hit_count), expected(sphere));
        hits += full.hits.size() + sphere.hits.size();
    }
    EXPECT_GT(hits, 400u);
}


// A world whose shapes at the origin are answered from one list of their triangles: floors of small cells and
// upright walls under several attributes (or more than the list parts by), a multi-part shape with a part
// switched off and one whose box misses some of its triangles, a shape whose mesh box does (taken alone), one
// without a query index, and
// with or without a placed and a turned shape (taken one by one, between the others). Upright probes, slanted and long segments (past the grid's
// reach) and spheres, from points on cell corners and edges and a word beside them, and ends with zero-exponent
// words, under masks admitting one attribute, several or none, must give the hits of a query over every shape.
TEST(CollisionWorld, TheListOfShapesAtTheOriginGivesTheHitsOfEveryShape) {
    std::mt19937 rng{9310};
    const auto at = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    constexpr float CELL = 16;
    for (const auto& [many_attributes, placed] : {std::pair{false, true}, {true, true}, {false, false}, {true, false}}) {
        SCOPED_TRACE(many_attributes ? "more attributes than the list parts by" : "a few attributes");
        SCOPED_TRACE(placed ? "with a placed and a turned shape" : "every shape at the origin");
        std::vector<std::vector<support::HitGroup>> meshes;
        for (int s = 0; s < 12; ++s) {
            const float x0 = 128.0f * static_cast<float>(s % 4), y0 = 128.0f * static_cast<float>(s / 4);
            std::vector<std::array<support::HitScenePoint, 3>> floor, walls;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    const float ax = x0 + CELL * static_cast<float>(i), ay = y0 + CELL * static_cast<float>(j);
                    const float z = static_cast<float>((i * 7 + j * 3 + s) % 5) - 2.0f;
                    floor.push_back({{{ax, ay, z}, {ax + CELL, ay, z + 1}, {ax, ay + CELL, z}}});
                    floor.push_back({{{ax + CELL, ay, z + 1}, {ax + CELL, ay + CELL, z}, {ax, ay + CELL, z}}});
                }
            for (int k = 0; k < 6; ++k) {
                const float wx = x0 + at(0, 128), wy = y0 + at(0, 128), a = at(0, 6.2831853f);
                const float ex = wx + 40 * std::cos(a), ey = wy + 40 * std::sin(a);
                walls.push_back({{{wx, wy, -10}, {ex, ey, 60}, {ex, ey, -10}}});
                walls.push_back({{{wx, wy, -10}, {wx, wy, 60}, {ex, ey, 60}}});
            }
            std::vector<support::HitGroup> groups;
            if (many_attributes) {
                for (std::size_t t = 0; t < floor.size(); t += 8)
                    groups.push_back(support::hit_scene_group(
                        1u | (static_cast<std::uint32_t>(t / 8 % 24) << 4),
                        {floor.begin() + static_cast<std::ptrdiff_t>(t), floor.begin() + static_cast<std::ptrdiff_t>(t + 8)}));
            } else {
                groups.push_back(support::hit_scene_group(s % 3 == 0 ? 3u : 1u, floor));
            }
            groups.push_back(support::hit_scene_group(s % 2 ? 1u : 5u, walls));
            meshes.push_back(groups);
        }
        CollisionWorld world = world_test_world(meshes);
        ASSERT_EQ(world.shapes.size(), 12u);
        // Shape 1 holds three parts, the second switched off, the third's box leaving out some of its triangles;
        // shape 9's mesh box leaves out some of its triangles; shape 4 is placed and shape 6 turned about z (a
        // placed shape meets every query, so without them most queries meet listed shapes alone).
        {
            auto extra = support::load_hit_scene(support::hit_scene({world_test_floor(128, 0, 256, 128, 20, 1)}));
            ASSERT_TRUE(extra.has_value());
            data::HitMesh mesh = *world.shapes[1].mesh;
            mesh.parts.push_back(extra->at(0).parts.at(0));
            mesh.parts.push_back(extra->at(0).parts.at(0));
            for (const data::HitPart& part : mesh.parts) {
                data::extend_bounds(mesh.bounds, part.bounds.min);
                data::extend_bounds(mesh.bounds, part.bounds.max);
            }
            mesh.parts.back().bounds.max[0] = f(192);  // the last part's box leaves out half its triangles
            world.shapes[1] = new_collision_mesh(1, std::move(mesh));
            world.shapes[1].part_mask = ~2u;
            if (placed) {
                world.shapes[4].to_world[3] = {f(40), f(-24), f(0), f(1)};
                world.shapes[6].to_world[0] = {f(0), f(1), f(0), f(0)};
                world.shapes[6].to_world[1] = {f(-1), f(0), f(0), f(0)};
                world.shapes[6].to_local[0] = {f(0), f(-1), f(0), f(0)};
                world.shapes[6].to_local[1] = {f(1), f(0), f(0), f(0)};
                world.shapes[6].rotated = 1;
            }
            data::HitMesh cut = *world.shapes[9].mesh;
            cut.bounds.max[0] = f(192);
            world.shapes[9] = new_collision_mesh(9, std::move(cut));
            // Shape 10 keeps no query index: its hits make their unit normals from the triangle.
            world.shapes[10].query_index = nullptr;
        }
        std::vector<CollisionShape> shapes = std::move(world.shapes);
        set_collision_shapes(world, std::move(shapes));
        const auto views = shape_instances(world.shapes);
        const auto contacts = [&] {
            std::vector<std::tuple<std::uint64_t, NativeVec4, NativeFloat, std::uint32_t>> out;
            for (const SurfaceContact& c : world.contacts) out.emplace_back(c.triangle, c.point, c.distance, c.feature);
            return out;
        };
        const auto expected = [](const HitQueryResult& r) {
            std::vector<std::tuple<std::uint64_t, NativeVec4, NativeFloat, std::uint32_t>> out;
            for (const HitRecord& h : r.hits)
                out.emplace_back(h.triangle, NativeVec4{h.point[0], h.point[1], h.point[2], f(1)}, h.distance, h.feature);
            return std::pair{out, r.found};
        };
        const std::uint32_t masks[] = {0x20000001, 0x40000001, 1, 0x20000002, 0x40000004, 0x20000010, 0x200000F0};
        constexpr std::uint32_t odd_words[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF};
        std::size_t hits = 0, several = 0;
        for (int q = 0; q < 1500; ++q) {
            SCOPED_TRACE(q);
            NativeFloat x = f(q % 3 == 0 ? CELL * static_cast<float>(rng() % 33) : at(-40, 560));
            NativeFloat y = f(q % 5 == 0 ? CELL * static_cast<float>(rng() % 25) : at(-40, 420));
            if (q % 7 == 0) x = beside(x, rng() % 2 ? 1 : -1);
            if (q % 11 == 0) y = beside(y, rng() % 2 ? 1 : -1);
            const std::uint32_t mask = masks[rng() % std::size(masks)];
            const bool all = q % 4 != 3;
            NativeVec4 top{x, y, f(at(0, 80)), f(1)}, bottom{x, y, f(at(-60, -4)), f(1)};
            if (q % 6 == 1) bottom = {f(at(-40, 560)), f(at(-40, 420)), bottom[2], f(1)};  // slanted, often long
            if (q % 23 == 0) top[rng() % 3] = NativeFloat{odd_words[rng() % std::size(odd_words)]};
            const std::span<const HitRecord> got = segment_hits(world, top, bottom, mask, all);
            const HitQueryResult full =
                query_shape_segment(views, world.shapes, {top[0], top[1], top[2]}, {bottom[0], bottom[1], bottom[2]}, mask, all);
            EXPECT_EQ(std::vector<HitRecord>(got.begin(), got.end()), full.hits);
            EXPECT_EQ(world.query_hits.found, full.found);
            const NativeFloat r = f(q % 9 == 0 ? at(100, 300) : at(1, 40));
            NativeVec4 centre{x, y, f(at(-10, 40)), f(1)};
            if (q % 29 == 0) centre[rng() % 3] = NativeFloat{odd_words[rng() % std::size(odd_words)]};
            NativeVec4 push{};
            sweep_move(world, push, centre, r, mask, all ? 1 : 0, true);
            const HitQueryResult sphere = query_shape_sphere(views, world.shapes, {centre[0], centre[1], centre[2]}, r, mask, all);
            EXPECT_EQ(std::pair(contacts(), world.hit_count), expected(sphere));
            hits += full.hits.size() + sphere.hits.size();
            several += full.hits.size() > 1 || sphere.hits.size() > 1;
        }
        EXPECT_GT(hits, 1500u);
        EXPECT_GT(several, 300u);
    }
}

// Segments asked one after another, upright and slanted ones in turn, with the difference of their ends the
// same as the last one's of its kind, or apart from it in one word (the x or y of a slanted segment, or the z
// by a step), give the hits of the walk over every triangle: over sloped floors, upright walls on cell borders,
// a collinear and a point triangle, and the empty cells between shapes, from cell corners and edges and a word
// beside them, through the world's list and through the shape walk, with every shape at the origin and with a
// placed and a turned one.
TEST(CollisionWorld, SegmentsAskedInTurnGiveTheHitsOfTheWalkOverEveryTriangle) {
    std::mt19937 rng{6061};
    const auto at = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    constexpr float CELL = 16, SPACING = 160;  // 32 units of empty cells between the shapes' floors
    std::vector<std::vector<support::HitGroup>> meshes;
    for (int s = 0; s < 9; ++s) {
        const float x0 = SPACING * static_cast<float>(s % 3), y0 = SPACING * static_cast<float>(s / 3);
        std::vector<std::array<support::HitScenePoint, 3>> floor, walls;
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                const float ax = x0 + CELL * static_cast<float>(i), ay = y0 + CELL * static_cast<float>(j);
                const float z = static_cast<float>((i * 5 + j * 3 + s) % 7) - 3.0f;
                floor.push_back({{{ax, ay, z}, {ax + CELL, ay, z + 2}, {ax, ay + CELL, z}}});
                floor.push_back({{{ax + CELL, ay, z + 2}, {ax + CELL, ay + CELL, z}, {ax, ay + CELL, z}}});
            }
        for (int k = 1; k < 8; k += 3) {
            const float wx = x0 + CELL * static_cast<float>(k), wy = y0 + CELL * static_cast<float>(k % 5);
            walls.push_back({{{wx, wy, -10}, {wx, wy + 2 * CELL, 60}, {wx, wy + 2 * CELL, -10}}});
            walls.push_back({{{wx, wy, -10}, {wx, wy, 60}, {wx, wy + 2 * CELL, 60}}});
        }
        const float d = x0 + 2 * CELL, e = y0 + 2 * CELL;
        walls.push_back({{{d, e, 5}, {d + CELL, e + CELL, 5}, {d + 2 * CELL, e + 2 * CELL, 5}}});  // collinear
        walls.push_back({{{d, e + CELL, 5}, {d, e + CELL, 5}, {d, e + CELL, 5}}});                // a point
        meshes.push_back({support::hit_scene_group(1, floor), support::hit_scene_group(s % 2 ? 1u : 5u, walls)});
    }
    for (const bool placed : {false, true}) {
        SCOPED_TRACE(placed ? "with a placed and a turned shape" : "every shape at the origin");
        CollisionWorld world = world_test_world(meshes);
        ASSERT_EQ(world.shapes.size(), 9u);
        if (placed) {
            world.shapes[2].to_world[3] = {f(24), f(-40), f(0), f(1)};
            world.shapes[5].to_world[0] = {f(0), f(1), f(0), f(0)};
            world.shapes[5].to_world[1] = {f(-1), f(0), f(0), f(0)};
            world.shapes[5].to_local[0] = {f(0), f(-1), f(0), f(0)};
            world.shapes[5].to_local[1] = {f(1), f(0), f(0), f(0)};
            world.shapes[5].rotated = 1;
        }
        const auto views = shape_instances(world.shapes);
        const std::uint32_t masks[] = {1, 4, 0x20000001};
        std::size_t hits = 0, repeated = 0, one_word = 0;
        std::array<NativeVec3, 2> last_of{};  // the last upright difference and the last other one
        NativeFloat top{}, bottom{};
        int kind = 0;
        for (int q = 0; q < 900; ++q) {
            SCOPED_TRACE(q);
            if (q % 6 == 0) {  // a run of six segments of one kind from one height to another
                top = f(at(10, 80));
                bottom = f(at(-60, -4));
                kind = static_cast<int>(rng() % 4);
            }
            NativeFloat x = f(q % 3 == 0 ? CELL * static_cast<float>(rng() % 31) : at(-20, 480));
            NativeFloat y = f(q % 4 == 0 ? CELL * static_cast<float>(rng() % 31) : at(-20, 480));
            if (q % 5 == 0) x = beside(x, rng() % 2 ? 1 : -1);
            if (q % 7 == 0) y = beside(y, rng() % 2 ? 1 : -1);
            const NativeVec4 from{x, y, top, f(1)};
            NativeVec4 to{x, y, bottom, f(1)};
            // Slanted segments come between upright ones, their x or y turning from one to the next.
            const float step = q % 4 == 1 ? CELL : -CELL;
            if (kind == 1 && q % 2) to[0] = data::native_plus(x, f(step));
            if (kind == 2 && q % 2) to[1] = data::native_plus(y, f(step));
            if (kind == 3 && q % 2) to[2] = beside(bottom, -1);
            const NativeVec3 difference = data::native_sub_vec3({to[0], to[1], to[2]}, {x, y, top});
            NativeVec3& last = last_of[((difference[0].bits | difference[1].bits) & 0x7FFFFFFFu) == 0 ? 0 : 1];
            repeated += difference == last;
            one_word += (difference[0] != last[0]) + (difference[1] != last[1]) + (difference[2] != last[2]) == 1;
            last = difference;
            const std::uint32_t mask = masks[rng() % std::size(masks)];
            const bool all = q % 5 != 4;
            const std::vector<HitRecord> want =
                query_hit_segment(views, {from[0], from[1], from[2]}, {to[0], to[1], to[2]}, mask, all);
            const std::span<const HitRecord> got = segment_hits(world, from, to, mask, all);
            EXPECT_EQ(std::vector<HitRecord>(got.begin(), got.end()), want);
            EXPECT_EQ(query_shape_segment(views, world.shapes, {from[0], from[1], from[2]}, {to[0], to[1], to[2]}, mask, all).hits,
                      want);
            hits += want.size();
        }
        EXPECT_GT(hits, 400u);
        EXPECT_GT(repeated, 350u);
        EXPECT_GT(one_word, 250u);
    }
}

// Upright segments over a world whose shapes all lie at the origin (answered from the grid cell under them)
// against the same world with one placed shape more, far off (answered by the general walk), and against the
// walk over every triangle: hits, their order, the count past 32, and what a ground probe leaves. Sloped and
// stacked floors, a ceiling, walls, collinear and point triangles, a small unlisted-by-grid set and a shape of
// huge words; feet on vertices, on edges, on the grids' cell borders and a word beside them, ends on a plane,
// zero-length and upward segments, and zero-exponent and huge words; a few attributes and more than 16.
TEST(CollisionWorld, UprightSegmentsFromTheCellUnderThemGiveTheHitsOfTheGeneralWalk) {
    std::mt19937 rng{4242};
    const auto at = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const auto host = [](NativeFloat x) { return std::bit_cast<float>(x.bits); };
    constexpr float CELL = 16, HUGE_AT = 0x1p41f;
    for (const bool many_attributes : {false, true}) {
        SCOPED_TRACE(many_attributes ? "more attributes than the list parts by" : "a few attributes");
        std::vector<std::vector<support::HitGroup>> meshes;
        std::vector<std::array<support::HitScenePoint, 3>> slope, stacked, walls, huge;
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                const float ax = CELL * static_cast<float>(i), ay = CELL * static_cast<float>(j);
                const float z = static_cast<float>((i * 5 + j * 3) % 7) - 3.0f;
                slope.push_back({{{ax, ay, z}, {ax + CELL, ay, z + 2}, {ax, ay + CELL, z}}});
                slope.push_back({{{ax + CELL, ay, z + 2}, {ax + CELL, ay + CELL, z}, {ax, ay + CELL, z}}});
            }
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                const float ax = 2 * CELL * static_cast<float>(i) + 8, ay = 2 * CELL * static_cast<float>(j) + 8;
                stacked.push_back(world_test_tri(ax, ay, ax + 2 * CELL, ay + 2 * CELL, 20, false));
                stacked.push_back(world_test_tri(ax, ay, ax + 2 * CELL, ay + 2 * CELL, 20, true));
                // A ceiling above: the same squares wound the other way.
                auto down = world_test_tri(ax, ay, ax + 2 * CELL, ay + 2 * CELL, 40, i % 2 == 0);
                std::swap(down[1], down[2]);
                stacked.push_back(down);
            }
        for (int k = 1; k < 8; k += 2) {
            const float wx = CELL * static_cast<float>(k), wy = CELL * static_cast<float>(k % 5);
            walls.push_back({{{wx, wy, -10}, {wx, wy + 2 * CELL, 60}, {wx, wy + 2 * CELL, -10}}});
            walls.push_back({{{wx, wy, -10}, {wx, wy, 60}, {wx, wy + 2 * CELL, 60}}});
        }
        walls.push_back({{{32, 32, 5}, {48, 48, 5}, {64, 64, 5}}});  // collinear
        walls.push_back({{{48, 16, 5}, {48, 16, 5}, {48, 16, 5}}});  // a point
        walls.push_back({{{0, 64, 0}, {64, 64, 30}, {0, 128, 0}}});  // steep, still a floor from above
        for (int i = 0; i < 4; ++i) {
            const float ax = HUGE_AT + 0x1p20f * static_cast<float>(i);
            huge.push_back(world_test_tri(ax, HUGE_AT, ax + 0x1p20f, HUGE_AT + 0x1p20f, 0x1p30f, i % 2 == 0));
        }
        if (many_attributes) {
            std::vector<support::HitGroup> groups;
            for (std::size_t t = 0; t < slope.size(); t += 8)
                groups.push_back(support::hit_scene_group(
                    1u | (static_cast<std::uint32_t>(t / 8 % 20) << 4),
                    {slope.begin() + static_cast<std::ptrdiff_t>(t), slope.begin() + static_cast<std::ptrdiff_t>(t + 8)}));
            meshes.push_back(groups);
        } else {
            meshes.push_back({support::hit_scene_group(1, slope)});
        }
        meshes.push_back({support::hit_scene_group(3, stacked)});
        meshes.push_back({support::hit_scene_group(1, walls), support::hit_scene_group(5, {walls.begin(), walls.begin() + 4})});
        meshes.push_back({support::hit_scene_group(9, huge)});
        CollisionWorld world = world_test_world(meshes);
        // The same shapes and one placed far off: no longer every shape at the origin.
        meshes.push_back(world_test_floor(0, 0, 16, 16, 0));
        CollisionWorld general = world_test_world(meshes);
        ASSERT_EQ(general.shapes.size(), 5u);
        general.shapes[4].to_world[3] = {f(1e6f), f(1e6f), f(0), f(1)};
        std::vector<CollisionShape> shapes = std::move(general.shapes);
        set_collision_shapes(general, std::move(shapes));
        ground_height(world, world_test_p4(1, 1, 0), 1);
        ground_height(general, world_test_p4(1, 1, 0), 1);
        ASSERT_TRUE(world.query_flat_every);
        ASSERT_FALSE(general.query_flat_every);
        const auto views = shape_instances(world.shapes);
        // The grids' cell borders, as values.
        std::vector<std::array<double, 2>> borders;
        for (const FlatTriangles::Set& set : world.query_flat.sets)
            for (std::uint32_t c = 1; c < set.grid.columns || c < set.grid.rows; ++c)
                borders.push_back({set.grid.frame[0] + (c < set.grid.columns ? c / set.grid.frame[2] : 0.0),
                                   set.grid.frame[1] + (c < set.grid.rows ? c / set.grid.frame[3] : 0.0)});
        ASSERT_FALSE(borders.empty());
        std::vector<const data::HitTriangle*> triangles;
        for (const CollisionShape& shape : world.shapes)
            for (const data::HitPart& part : shape.mesh->parts)
                for (const data::HitTriangle& tri : part.triangles) triangles.push_back(&tri);
        const std::uint32_t masks[] = {0x20000001, 1, 3, 0x20000003, 0x40000001, 5, 9, 0x20000011, 0x200000F0};
        constexpr std::uint32_t odd_words[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x5F000000, 0xDF000000};
        std::size_t hits = 0, several = 0, upright = 0;
        for (int q = 0; q < 3000; ++q) {
            SCOPED_TRACE(q);
            const data::HitTriangle& tri = *triangles[rng() % triangles.size()];
            const std::array<const NativeVec3*, 3> corners{&tri.a, &tri.b, &tri.c};
            const NativeVec3& v = *corners[rng() % 3];
            const NativeVec3& u = *corners[rng() % 3];
            NativeFloat x, y, z = f(at(10, 120));
            switch (q % 5) {
            case 0: x = v[0], y = v[1], z = v[2]; break;  // a vertex, ending or starting on its plane
            case 1: x = f((host(v[0]) + host(u[0])) / 2), y = f((host(v[1]) + host(u[1])) / 2); break;
            case 2: {
                const auto& border = borders[rng() % borders.size()];
                x = f(static_cast<float>(border[0])), y = f(static_cast<float>(border[1]));
                if (rng() % 2) y = f(at(-20, 140));
                break;
            }
            case 3: x = f(CELL * static_cast<float>(rng() % 10)), y = f(CELL * static_cast<float>(rng() % 10)); break;
            default: x = f(at(-20, 150)), y = f(at(-20, 150));
            }
            if (q % 29 == 7) {  // over the floor of huge words
                x = f(HUGE_AT + at(0, 0x1p22f)), y = f(HUGE_AT + at(0, 0x1p20f)), z = f(0x1p30f);
                if (rng() % 2) x = f(HUGE_AT + 0x1p20f * static_cast<float>(rng() % 5));
            }
            if (q % 3 == 1) x = beside(x, rng() % 2 ? 1 : -1);
            if (q % 7 == 2) y = beside(y, rng() % 2 ? 1 : -1);
            if (q % 19 == 5) (rng() % 2 ? x : y) = NativeFloat{odd_words[rng() % std::size(odd_words)]};
            NativeFloat top = q % 5 == 0 && q % 2 ? z : data::native_plus(z, f(105));
            NativeFloat bottom = q % 5 == 0 && q % 2 == 0 ? z : data::native_minus(z, f(q % 4 ? 1000 : at(1, 200)));
            if (q % 11 == 3) std::swap(top, bottom);  // upward
            if (q % 13 == 4) bottom = top;            // no length
            if (q % 23 == 6) (rng() % 2 ? top : bottom) = NativeFloat{odd_words[rng() % std::size(odd_words)]};
            const NativeVec4 from{x, y, top, f(1)}, to{x, y, bottom, f(1)};
            const std::uint32_t mask = masks[rng() % std::size(masks)];
            const bool all = q % 4 != 3;
            const NativeVec3 s{x, y, top}, e{x, y, bottom};
            const std::vector<HitRecord> want = query_hit_segment(views, s, e, mask, all);
            const std::span<const HitRecord> got = segment_hits(world, from, to, mask, all);
            EXPECT_EQ(std::vector<HitRecord>(got.begin(), got.end()), want);
            EXPECT_EQ(world.query_hits.found, query_shape_segment(views, world.shapes, s, e, mask, all).found);
            const std::span<const HitRecord> old = segment_hits(general, from, to, mask, all);
            EXPECT_EQ(std::vector<HitRecord>(old.begin(), old.end()), want);
            // A ground probe at the same place: the same height, contacts, nearest and count.
            const NativeVec4 foot{x, y, z, f(1)};
            EXPECT_EQ(ground_height(world, foot, mask), ground_height(general, foot, mask));
            EXPECT_EQ(world.contacts, general.contacts);
            EXPECT_EQ(world.hit_count, general.hit_count);
            if (!world.contacts.empty()) EXPECT_EQ(world.nearest_contact, general.nearest_contact);
            upright += hit_words_kept(s) && hit_words_kept(e);
            hits += want.size();
            several += want.size() > 1;
        }
        EXPECT_GT(upright, 2300u);
        EXPECT_GT(hits, 2000u);
        EXPECT_GT(several, 500u);
    }
}

// Upright segments through a stack of floors deeper than the probe's candidates held at once, in sets of a grid
// and a scanned one, and over a shape at the origin whose to_world scales (listed, but not the identity): the
// hits, their order and count, and the probe's contacts of the general walk. The probe's top passes floor by
// floor, so the stack gives it from none to every candidate, 64 and 65 among them.
TEST(CollisionWorld, UprightSegmentsThroughDeepStacksAndScaledShapesGiveTheHitsOfTheGeneralWalk) {
    std::mt19937 rng{6464};
    const auto at = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    constexpr float LO = 100, HI = 164;
    // Far below every probe: only makes the grid's cells small.
    std::vector<std::array<support::HitScenePoint, 3>> spread, stack, lone, scaled;
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i)
            for (const bool second : {false, true})
                spread.push_back(world_test_tri(50.0f * i, 50.0f * j, 50.0f * (i + 1), 50.0f * (j + 1), -3000, second));
    std::vector<std::array<support::HitScenePoint, 3>> scanned;  // every eighth floor: a set small enough to scan
    constexpr int FLOORS = 40;
    for (int k = 0; k < FLOORS; ++k)
        for (const bool second : {false, true})
            (k % 8 == 4 ? scanned : stack).push_back(world_test_tri(LO, LO, HI, HI, 2.0f * k, second));
    lone.push_back(world_test_tri(LO, LO, HI, HI, 63, false));  // makes the count odd above it
    for (int i = 0; i < 4; ++i)
        for (const bool second : {false, true})
            scaled.push_back(world_test_tri(200.0f + 16 * i, LO, 216.0f + 16 * i, HI, 10.0f * i, second));
    std::vector<std::vector<support::HitGroup>> meshes{
        {support::hit_scene_group(0x41, spread)},
        {support::hit_scene_group(0x41, stack), support::hit_scene_group(0x21, scanned), support::hit_scene_group(0x41, lone)},
        {support::hit_scene_group(3, scaled)}};
    const auto scale = [](CollisionWorld& world) {
        world.shapes[2].to_world[0] = {f(2), f(0), f(0), f(0)};
        world.shapes[2].to_world[2] = {f(0), f(0), f(0.5f), f(0)};
        std::vector<CollisionShape> shapes = std::move(world.shapes);
        set_collision_shapes(world, std::move(shapes));
    };
    CollisionWorld world = world_test_world(meshes);
    scale(world);
    meshes.push_back(world_test_floor(0, 0, 16, 16, 0));
    CollisionWorld general = world_test_world(meshes);
    general.shapes[3].to_world[3] = {f(1e6f), f(1e6f), f(0), f(1)};
    scale(general);
    ground_height(world, world_test_p4(1, 1, 0), 1);
    ground_height(general, world_test_p4(1, 1, 0), 1);
    ASSERT_TRUE(world.query_flat_every);
    ASSERT_FALSE(general.query_flat_every);
    ASSERT_EQ(world.query_flat.sets.size(), 3u);
    ASSERT_NE(world.query_flat.sets[0].grid.columns, 0u);  // the stack's floors and the spread one, walked first
    ASSERT_EQ(world.query_flat.sets[1].grid.columns, 0u);
    const auto views = shape_instances(world.shapes);
    // Mask 1 admits every set, 0x41 the grid's alone.
    const std::uint32_t masks[] = {1, 0x41, 0x21, 3, 0x20000001};
    // Probes of mask 1 over the stack by the stack's triangles in reach, and those of the grid's set alone with
    // more than 64 in reach.
    std::array<std::size_t, 2 * FLOORS + 2> by_count{};
    std::size_t grid_past = 0;
    for (int q = 0; q < 1500; ++q) {
        SCOPED_TRACE(q);
        NativeFloat x = f(q % 4 == 0 ? (rng() % 2 ? LO : HI) : at(LO - 8, 260)), y = f(at(LO - 8, HI + 8));
        if (q % 6 == 1) y = f((rng() % 2 ? LO : HI));
        if (q % 7 == 2) x = beside(x, rng() % 2 ? 1 : -1);
        const float z = q % 9 == 0 ? 2.0f * static_cast<float>(rng() % FLOORS) : at(-3, 2 * FLOORS);
        NativeFloat top = f(z), bottom = data::native_minus(top, f(q % 3 ? 1000 : at(1, 60)));
        if (q % 10 == 3) std::swap(top, bottom);
        const std::uint32_t mask = masks[q % 3 ? q % 2 : rng() % std::size(masks)];
        const bool all = q % 8 != 5;
        const NativeVec3 s{x, y, top}, e{x, y, bottom};
        const std::vector<HitRecord> want = query_hit_segment(views, s, e, mask, all);
        const std::span<const HitRecord> got = segment_hits(world, {x, y, top, f(1)}, {x, y, bottom, f(1)}, mask, all);
        EXPECT_EQ(std::vector<HitRecord>(got.begin(), got.end()), want);
        EXPECT_EQ(world.query_hits.found, query_shape_segment(views, world.shapes, s, e, mask, all).found);
        const std::span<const HitRecord> old = segment_hits(general, {x, y, top, f(1)}, {x, y, bottom, f(1)}, mask, all);
        EXPECT_EQ(std::vector<HitRecord>(old.begin(), old.end()), want);
        const NativeVec4 foot{x, y, top, f(1)};
        EXPECT_EQ(ground_height(world, foot, mask), ground_height(general, foot, mask));
        EXPECT_EQ(world.contacts, general.contacts);
        EXPECT_EQ(world.hit_count, general.hit_count);
        if (!world.contacts.empty()) EXPECT_EQ(world.nearest_contact, general.nearest_contact);
        const float hx = std::bit_cast<float>(x.bits), hy = std::bit_cast<float>(y.bits);
        const float lo = std::min(std::bit_cast<float>(top.bits), std::bit_cast<float>(bottom.bits));
        const float hi = std::max(std::bit_cast<float>(top.bits), std::bit_cast<float>(bottom.bits));
        if ((mask == 1 || mask == 0x41) && all && LO <= hx && hx <= HI && LO <= hy && hy <= HI) {
            std::size_t reach = lo <= 63 && 63 <= hi, from_grid = reach;
            for (int k = 0; k < FLOORS; ++k) {
                const std::size_t n = lo <= 2.0f * k && 2.0f * k <= hi ? 2 : 0;
                reach += n;
                from_grid += k % 8 == 4 ? 0 : n;
            }
            if (mask == 1) ++by_count[reach];
            grid_past += mask == 0x41 && from_grid > 64;
        }
    }
    EXPECT_GT(by_count[0], 0u);
    EXPECT_GT(by_count[64], 0u);
    EXPECT_GT(by_count[65], 0u);
    EXPECT_GT(grid_past, 10u);
}

}  // namespace
}  // namespace ostwend::world
