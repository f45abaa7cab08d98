/*
 * Follows the homebrew collision from triangles to finished moves. build_cairnhold_collision turns
 * triangles of the collision shapes into wall segments filed by grid cell, and
 * cairnhold_penetration measures how deep a point is in such walls or in obstacle circles.
 * move_character then uses the collision attached to the world to walk a character in substeps.
 * The lower pieces are checked directly first, then whole moves over small worlds made of a floor,
 * a wall or a neighbour. Positions go in as native numbers and are turned back to host floats for
 * comparison.
 */
#include "world/town/homebrew_cairnhold_collision.hpp"

#include "data/native/host_single.hpp"
#include "world/collision/dynamic_colliders.hpp"

#include "support/error_text.hpp"
#include "support/hit_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include "../character/character_world.hpp"

#include <cmath>
#include <limits>
#include <memory>

namespace ostwend::world {
namespace {

using support::f;
using support::HitScenePoint;
using CairnTriangle = std::array<HitScenePoint, 3>;

constexpr float CAIRN_INF = std::numeric_limits<float>::infinity();
constexpr float CAIRN_NAN = std::numeric_limits<float>::quiet_NaN();

// The wall across x = 256 facing -x, from y -512 to 512 and z -64 to 512.
constexpr CairnTriangle CAIRN_WALL{{{256, -512, -64}, {256, 512, 512}, {256, 512, -64}}};

// Two floor triangles over -1024..1024 rising by `slope` along x.
std::vector<support::HitGroup> cairn_floor(float slope = 0.0f) {
    // The height depends on x alone, so a move along x climbs slope × distance: 60 units at slope
    // 0.5 end at height 30.
    const auto p = [slope](float x, float y) { return HitScenePoint{x, y, x * slope}; };
    return {support::hit_scene_group(
        1, {{p(-1024, -1024), p(1024, -1024), p(-1024, 1024)}, {p(1024, -1024), p(1024, 1024), p(-1024, 1024)}})};
}

// A town-like world over the meshes with its Cairnhold collision attached.
CollisionWorld cairn_world(const std::vector<std::vector<support::HitGroup>>& meshes) {
    CollisionWorld world = build_collision_world(fixture::hit_scene_shapes(meshes), CollisionSettings{});
    // Built from the shapes the world already holds. A failed build is reported here, but the
    // world is still returned without the collision, and its moves would then take the general
    // step.
    auto built = build_cairnhold_collision(world.shapes);
    EXPECT_TRUE(built.has_value()) << support::error_text(built);
    if (built) world.homebrew_collision = std::make_shared<CairnholdCollision>(std::move(*built));
    return world;
}

DynamicCollider cairn_body(std::uint32_t id, float x, float y, float z = 0.0f) {
    DynamicCollider c;
    c.id = id;
    c.position = {f(x), f(y), f(z), support::ONE};
    c.radius = f(45);
    c.sweep_lift = f(95);
    c.sweep_mask = 0x40000001u;
    c.collide_mask = 0xFFFFFFFFu;
    c.kind = 7;
    return c;
}

std::array<float, 4> cairn_host(const NativeVec4& v) {
    return {data::host_single(v[0]), data::host_single(v[1]), data::host_single(v[2]), data::host_single(v[3])};
}

TEST(CairnholdCollision, WallsComeFromWallTrianglesWithBitZero) {
    // A wall is kept as its longest edge seen from above, with the triangle's lowest and highest
    // z. For CAIRN_WALL the first and last edges both span 1024 and the first is taken. In the
    // last-edge row the spans are 10, 30 and 40, so the segment runs from (0, 40) to (0, 0).
    const struct {
        const char* name;
        CairnTriangle triangle;
        std::uint32_t word;
        std::uint32_t part_mask;
        std::vector<CairnholdWall> walls;
    } cases[] = {
        {"a wall with bit 0", CAIRN_WALL, 1, ~0u, {{{256, -512}, {256, 512}, {-1, 0}, -64, 512}}},
        {"a wall without bit 0", CAIRN_WALL, 2, ~0u, {}},
        {"a floor", {{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}}, 1, ~0u, {}},
        {"a part left out of the mask", CAIRN_WALL, 1, ~1u, {}},
        {"the part's bit alone", CAIRN_WALL, 1, 1u, {{{256, -512}, {256, 512}, {-1, 0}, -64, 512}}},
        {"the last edge longest", {{{0, 0, 0}, {0, 10, 50}, {0, 40, 0}}}, 1, ~0u, {{{0, 40}, {0, 0}, {-1, 0}, 0, 50}}},
        {"the middle edge longest", {{{0, 0, 0}, {0, 10, 0}, {0, -30, 50}}}, 1, ~0u, {{{0, 10}, {0, -30}, {1, 0}, 0, 50}}},
        {"a sliver under 0.1 across", {{{0, 0, 0}, {0.09f, 0, 0}, {0, 0, 100}}}, 1, ~0u, {}},
        {"a sliver over 0.1 across", {{{0, 0, 0}, {0.11f, 0, 0}, {0, 0, 100}}}, 1, ~0u,
         {{{0, 0}, {0.11f, 0}, {0, -1}, 0, 100}}},
    };
    for (const auto& c : cases) {
        std::vector<CollisionShape> shapes = fixture::hit_scene_shapes({{support::hit_scene_group(c.word, {c.triangle})}});
        ASSERT_EQ(shapes.size(), 1u) << c.name;
        // Bit 0 of this mask decides here: ~1u drops the triangle and 1u keeps it.
        shapes[0].part_mask = c.part_mask;
        const auto built = build_cairnhold_collision(shapes);
        ASSERT_TRUE(built.has_value()) << c.name;
        ASSERT_EQ(built->walls.size(), c.walls.size()) << c.name;
        for (std::size_t i = 0; i < c.walls.size(); ++i) {
            const CairnholdWall& got = built->walls[i];
            const CairnholdWall& want = c.walls[i];
            EXPECT_EQ(got.start, want.start) << c.name;
            EXPECT_EQ(got.end, want.end) << c.name;
            // The normal comes from a normalisation and gets a tolerance; end points and heights
            // come straight from the vertices and must match exactly.
            EXPECT_NEAR(got.normal[0], want.normal[0], 1e-6) << c.name;
            EXPECT_NEAR(got.normal[1], want.normal[1], 1e-6) << c.name;
            EXPECT_EQ(got.low, want.low) << c.name;
            EXPECT_EQ(got.high, want.high) << c.name;
        }
        if (c.walls.empty()) {
            EXPECT_TRUE(built->cells.empty()) << c.name;
        }
    }
}

TEST(CairnholdCollision, WallsAreFiledInEveryCellTheyCover) {
    const auto built = build_cairnhold_collision(fixture::hit_scene_shapes(
        {{support::hit_scene_group(1, {CAIRN_WALL, {{{-10, 300, 0}, {-300, 300, 0}, {-300, 300, 80}}}})}}));
    ASSERT_TRUE(built.has_value());
    ASSERT_EQ(built->walls.size(), 2u);
    std::unordered_map<ColliderCell, std::vector<std::uint64_t>, ColliderCellHash> want;
    // Cells are 256 wide and keyed by x, then y. The wall at x = 256 lies in column 1, and y from
    // −512 to 512 covers rows −2 to 2. The second wall, at y = 300 with x from −300 to −10, covers
    // columns −2 and −1 of row 1.
    for (std::int32_t y = -2; y <= 2; ++y) want[{1, y}] = {0};
    want[{-2, 1}] = {1};
    want[{-1, 1}] = {1};
    EXPECT_EQ(built->cells, want);

    // Negative values round down, not towards zero, so −0.5 is in cell −1. NaN and the infinities
    // need results of their own, since converting them straight to an integer is undefined in C++.
    EXPECT_EQ(cairnhold_cell(-0.5f), -1);
    EXPECT_EQ(cairnhold_cell(255.9f), 0);
    EXPECT_EQ(cairnhold_cell(CAIRN_NAN), 0);
    EXPECT_EQ(cairnhold_cell(CAIRN_INF), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(cairnhold_cell(-CAIRN_INF), std::numeric_limits<std::int32_t>::min());
}

TEST(CairnholdCollision, AWallWiderThanAnyMapFailsTheBuild) {
    // The second wall spans 20,000,000 units, about 78,125 cells of 256 and so over the limit.
    // Wall 0 is within it, yet the whole build fails instead of returning a partial set.
    const auto built = build_cairnhold_collision(fixture::hit_scene_shapes({{support::hit_scene_group(
        1, {CAIRN_WALL, {{{-1e7f, 0, 0}, {1e7f, 0, 0}, {1e7f, 0, 100}}}})}}));
    EXPECT_EQ(support::error_text(built), "format: Cairnhold collision: wall 1 covers more than 65536 cells");
}

TEST(CairnholdCollision, PenetrationOfWallsAndObstacles) {
    CairnholdCollision collision;
    collision.walls = {{{256, -512}, {256, 512}, {-1, 0}, -64, 512}};
    const std::uint64_t wall[] = {0};
    // The reach shrinks with the height difference: 54 apart in z leaves √(90² − 54²) = 72, so a
    // point 50 from the centre is 22 deep. On the centre itself the direction falls back to the
    // side the probe's position is on.
    const ObstacleCircle other[] = {{{0, 1000}, 0, 90}};
    // Depth is the radius less the distance to the nearest point: at 236, 45 − 20 = 25. Past the
    // end the nearest point is (256, 512); the offset (−20, 15) is 25 long, giving depth 20 along
    // (−0.8, 0.6). The top test uses z + 95: 417 reaches exactly 512 and still hits, 420 gives 515
    // and clears.
    const struct {
        const char* name;
        std::array<float, 3> position;
        std::array<float, 2> point;
        CairnholdPenetration want;
    } cases[] = {
        {"clear of the wall", {0, 0, 0}, {200, 0}, {}},
        {"into the wall", {0, 0, 0}, {236, 0}, {25, {-1, 0}}},
        {"0.005 behind its line", {0, 0, 0}, {256.005f, 0}, {45 - 0.005f, {1, 0}}},
        {"0.02 behind its line", {0, 0, 0}, {256.02f, 0}, {}},
        {"on its end point", {0, 0, 0}, {256, 512}, {45, {-1, 0}}},
        {"past its end", {0, 0, 0}, {236, 527}, {20, {-0.8f, 0.6f}}},
        {"above its top", {0, 0, 420}, {236, 0}, {}},
        {"at its top", {0, 0, 417}, {236, 0}, {25, {-1, 0}}},
        {"inside an obstacle", {0, 900, 0}, {0, 950}, {40, {0, -1}}},
        {"on an obstacle's centre", {0, 900, 0}, {0, 1000}, {90, {0, -1}}},
        {"an obstacle from 54 below", {0, 900, 54}, {0, 950}, {22, {0, -1}}},
        {"an obstacle 90 below", {0, 900, 90}, {0, 950}, {}},
    };
    for (const auto& c : cases) {
        // The position supplies the height and the fallback side, while the point passed below is
        // the spot tested. Walls act from the front, with a small tolerance: 0.005 behind the line
        // still counts, 0.02 does not.
        const CairnholdProbe probe{.collision = collision, .candidates = wall, .position = c.position,
                                   .sweep_lift = 95, .radius = 45, .circles = other};
        const CairnholdPenetration got = cairnhold_penetration(probe, c.point);
        EXPECT_NEAR(got.depth, c.want.depth, 1e-4) << c.name;
        EXPECT_NEAR(got.direction[0], c.want.direction[0], 1e-6) << c.name;
        EXPECT_NEAR(got.direction[1], c.want.direction[1], 1e-6) << c.name;
    }
}

TEST(CairnholdCollision, ObstaclesAreOtherRegisteredCharactersOfKindSixteen) {
    std::vector<DynamicCollider> colliders(4, cairn_body(0, 10, 20, 30));
    for (std::uint32_t i = 0; i < colliders.size(); ++i) {
        colliders[i].id = i + 1;
        colliders[i].kind = 16;
        colliders[i].registered = true;
    }
    colliders[1].kind = 17;           // not exactly 16
    colliders[2].registered = false;  // not in the world
    colliders[3].radius = f(30);
    // The asker is left out, and the reach is the other's radius plus the 50 passed in: 30 + 50 =
    // 80, then 45 + 50 = 95 with the roles swapped.
    EXPECT_EQ(collect_obstacle_circles(colliders, 1, 50), (std::vector<ObstacleCircle>{{{10, 20}, 30, 80}}));
    EXPECT_EQ(collect_obstacle_circles(colliders, 4, 50), (std::vector<ObstacleCircle>{{{10, 20}, 30, 95}}));
}

// One move and its outcome. The end is an absolute position, height included, and the radius is
// the one handed to the move, whatever the body was created with.
struct CairnMoveCase {
    const char* name;
    std::array<float, 3> from;
    std::array<float, 2> delta;
    std::array<float, 3> end;  // where the collider stands afterwards
    std::uint32_t flags;
    bool lenient = false;
    float radius = 45;
};

// Runs each case through the world's `move_character`, which hands it to the Cairnhold collision.
void cairn_run_moves(CollisionWorld& world, DynamicCollider& mover, std::span<const CairnMoveCase> cases,
                     float tolerance = 2e-3f) {
    for (const auto& c : cases) {
        const NativeVec4 from{f(c.from[0]), f(c.from[1]), f(c.from[2]), support::ONE};
        // One mover serves all rows, so its position is reset both here and in the world's copy
        // before the move.
        mover.position = from;
        update_dynamic_collider(world, mover);
        // The 7 and 9 in z and w must be ignored: the returned delta has 0 in both, even when the
        // ground changes the height.
        const MoveResult got = move_character(world, mover, from, {f(c.delta[0]), f(c.delta[1]), f(7), f(9)}, f(c.radius),
                                              f(1000), c.lenient);
        const auto at = cairn_host(mover.position);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(at[i], c.end[i], tolerance) << c.name << " axis " << i;
        EXPECT_EQ(at[3], 1.0f) << c.name;
        const auto moved = cairn_host(got.delta);
        EXPECT_EQ(moved, (std::array<float, 4>{at[0] - c.from[0], at[1] - c.from[1], 0, 0})) << c.name;
        EXPECT_EQ(got.flags, c.flags) << c.name;
        EXPECT_EQ(mover.push, NativeVec4{}) << c.name;
        ASSERT_FALSE(world.colliders.empty());
        // The world keeps its own copy of the collider, found by id; it must match the caller's
        // after the move.
        EXPECT_EQ(world.colliders[world.collider_index.at(mover.id)], mover) << c.name;
    }
}

TEST(CairnholdCollision, MovesStopAtWallsAndTheEdgeOfTheGround) {
    CollisionWorld world = cairn_world({cairn_floor(), {support::hit_scene_group(1, {CAIRN_WALL})}});
    DynamicCollider mover = cairn_body(1, 0, 0);
    insert_dynamic_collider(world, mover);
    // The wall at 256 stops a radius of 45 at 211, less a gap of 0.002. From 205 that is about 6
    // of the 10 units asked for, which is flagged as blocked with lenient set and not without it.
    // At the ground's edge, 40 units take 7 substeps of 40 / 7: four reach about 1022.9, and the
    // fifth would pass 1024, where the floor ends.
    const CairnMoveCase cases[] = {
        {"free", {0, 0, 0}, {30, -20}, {30, -20, 0}, 0},
        {"a move of length 0 still takes the ground", {0, 0, 0.5f}, {0, 0}, {0, 0, 0}, MOVE_BLOCKED},
        {"too far above the ground to take it", {0, 0, 1.5f}, {0, 0}, {0, 0, 1.5f}, MOVE_BLOCKED},
        {"into the wall stops a radius short", {150, 0, 0}, {100, 0}, {211 - 0.002f, 0, 0}, 0},
        {"sliding along the wall", {200, 0, 0}, {30, 60}, {211 - 0.002f, 60, 0}, 0},
        {"a short move into the wall", {205, 0, 0}, {10, 0}, {211 - 0.002f, 0, 0}, 0},
        {"the same short move, leniently", {205, 0, 0}, {10, 0}, {211 - 0.002f, 0, 0}, MOVE_BLOCKED, true},
        {"standing at the wall", {210.5f, 0, 0}, {10, 0}, {211 - 0.002f, 0, 0}, MOVE_BLOCKED},
        {"round the wall's end", {200, 600, 0}, {100, 0}, {300, 600, 0}, 0},
        {"off the edge of the ground", {1000, -600, 0}, {40, 0}, {1000 + 160.0f / 7, -600, 0}, 0},
        {"1000 units in 128 steps", {-500, -700, 0}, {1000, 0}, {500, -700, 0}, 0},
    };
    cairn_run_moves(world, mover, cases);
}

TEST(CairnholdCollision, SlopesAreClimbedUpToTheStepLimit) {
    // The 60 units run in substeps of 6. Slope 0.5 rises 3 in each; slope 1 rises 6, above the
    // limit of 5.8 for that length, so the first substep already fails and the mover stays put.
    const struct {
        const char* name;
        float slope;
        std::array<float, 3> end;
        std::uint32_t flags;
    } cases[] = {
        {"gentle", 0.5f, {60, 0, 30}, 0},
        {"steep", 1.0f, {0, 0, 0}, MOVE_BLOCKED},
        {"down a gentle slope", -0.5f, {60, 0, -30}, 0},
    };
    for (const auto& c : cases) {
        CollisionWorld world = cairn_world({cairn_floor(c.slope)});
        DynamicCollider mover = cairn_body(1, 0, 0);
        insert_dynamic_collider(world, mover);
        const CairnMoveCase move[] = {{c.name, {0, 0, 0}, {60, 0}, c.end, c.flags}};
        cairn_run_moves(world, mover, move, 1e-3f);
    }
}

// Substeps are capped at 128, so a long move takes longer substeps, and the step limit grows with them: up a 0.95
// slope, 6-unit substeps pass it (rise 5.7 against 5.8), 1000 units in 128 substeps of 7.8125 do not (7.42 > 7.25).
TEST(CairnholdCollision, LongMovesTakeLongerSubstepsUpSlopes) {
    // One substep is planned per 6 units: 600 / 6 = 100, while 1000 would need 167 and is cut to
    // 128. Both limits quoted above equal 1 + 0.8 × the substep, so a longer substep gains less
    // allowance than a 0.95 slope uses up.
    const struct {
        const char* name;
        float from_x;
        float length;
        std::array<float, 3> end;
        std::uint32_t flags;
    } cases[] = {
        {"600 units in 100 substeps climb", -300, 600, {300, 0, 285}, 0},
        {"1000 units in 128 substeps stop at the first", -500, 1000, {-500, 0, -475}, MOVE_BLOCKED},
    };
    for (const auto& c : cases) {
        CollisionWorld world = cairn_world({cairn_floor(0.95f)});
        DynamicCollider mover = cairn_body(1, c.from_x, 0, c.from_x * 0.95f);
        insert_dynamic_collider(world, mover);
        const CairnMoveCase move[] = {{c.name, {c.from_x, 0, c.from_x * 0.95f}, {c.length, 0}, c.end, c.flags}};
        cairn_run_moves(world, mover, move, 2e-2f);
    }
}

TEST(CairnholdCollision, OtherCharactersPushAndBlock) {
    // Two radii of 45 make a reach of 90 around the other at x = 100, so the mover stops at 10.
    // With 60 between their heights the reach is √(8100 − 3600) ≈ 67.08, ending the move at about
    // 32.9. The kind 2 neighbour pushes instead: from 36 the overlap is 90 − 64 = 26, which takes
    // the mover back to 10.
    const struct {
        const char* name;
        std::uint32_t other_kind;
        float other_z;
        std::uint32_t collide_mask;
        bool pass_through;
        CairnMoveCase move;
    } cases[] = {
        {"an obstacle at the same height", 16, 0, ~0u, false, {"", {0, 0, 0}, {30, 0}, {10 - 0.002f, 0, 0}, 0}},
        {"an obstacle 60 higher", 16, 60, ~0u, false,
         {"", {0, 0, 0}, {60, 0}, {100 - std::sqrt(4500.0f) - 0.002f, 0, 0}, 0}},
        {"an obstacle 90 higher", 16, 90, ~0u, false, {"", {0, 0, 0}, {30, 0}, {30, 0, 0}, 0}},
        {"a mover that ignores obstacles", 16, 0, ~0x10u, false, {"", {0, 0, 0}, {30, 0}, {30, 0, 0}, 0}},
        {"pushed by a kind 2 neighbour", 2, 0, ~0u, false, {"", {36, 0, 0}, {0, 0}, {10, 0, 0}, MOVE_PUSHED_BY_KIND_2}},
        {"passing through a kind 2 neighbour", 2, 0, ~0u, true, {"", {36, 0, 0}, {0, 0}, {36, 0, 0}, MOVE_BLOCKED}},
    };
    for (const auto& c : cases) {
        CollisionWorld world = cairn_world({cairn_floor()});
        DynamicCollider other = cairn_body(2, 100, 0, c.other_z);
        other.kind = c.other_kind;
        DynamicCollider mover = cairn_body(1, 0, 0);
        // Clearing 0x10 in this mask, the same value as kind 16, lets the mover walk through
        // obstacles.
        mover.collide_mask = c.collide_mask;
        mover.pass_through = c.pass_through;
        insert_dynamic_collider(world, other);
        insert_dynamic_collider(world, mover);
        CairnMoveCase move = c.move;
        move.name = c.name;
        cairn_run_moves(world, mover, {&move, 1});
        EXPECT_EQ(mover.collide_mask, c.collide_mask) << c.name;
        EXPECT_EQ(mover.sweep_mask, 0x40000001u) << c.name;
        EXPECT_EQ(world.colliders[world.collider_index.at(2)].position, other.position) << c.name;
    }
}

TEST(CairnholdCollision, NonFiniteMovesAndRadiiLeaveTheCharacterStanding) {
    CollisionWorld world = cairn_world({cairn_floor(), {support::hit_scene_group(1, {CAIRN_WALL})}});
    DynamicCollider mover = cairn_body(1, 0, 0);
    insert_dynamic_collider(world, mover);
    // No substep count or cell range can be formed from infinite values, so those moves are
    // refused whole, while a NaN radius is replaced by 1. That row has to stay last, since the
    // check after the run reads the radius the final move stored in the mover.
    const CairnMoveCase cases[] = {
        {"a NaN move", {0, 0, 0}, {CAIRN_NAN, 0}, {0, 0, 0}, MOVE_BLOCKED},
        {"an infinite move", {0, 0, 0}, {CAIRN_INF, 0}, {0, 0, 0}, MOVE_BLOCKED},
        {"an infinite move on both axes", {0, 0, 0}, {-CAIRN_INF, CAIRN_INF}, {0, 0, 0}, MOVE_BLOCKED},
        {"an infinite radius", {0, 0, 0}, {30, 0}, {0, 0, 0}, MOVE_BLOCKED, false, CAIRN_INF},
        {"a radius wider than the map", {0, 0, 0}, {30, 0}, {0, 0, 0}, MOVE_BLOCKED, false, 1e30f},
        {"a NaN radius moves as radius 1", {0, 0, 0}, {30, 0}, {30, 0, 0}, 0, false, CAIRN_NAN},
    };
    cairn_run_moves(world, mover, cases);
    EXPECT_EQ(mover.radius, support::ONE);
}

TEST(CairnholdCollision, TheWorldHandsEveryMoveToItsCollision) {
    CollisionWorld world = cairn_world({cairn_floor(), {support::hit_scene_group(1, {CAIRN_WALL})}});
    const auto& collision = static_cast<const CairnholdCollision&>(*world.homebrew_collision);
    DynamicCollider mover = cairn_body(1, 150, 0);
    insert_dynamic_collider(world, mover);
    const NativeVec4 from = mover.position;
    const NativeVec4 delta{f(100), f(0), f(5), f(9)};
    // Both runs need the same starting state, as a move changes the mover and the world's copy of
    // it. The copies are therefore taken before either run.
    CollisionWorld direct_world = world;
    DynamicCollider direct_mover = mover;
    const MoveResult direct = move_in_cairnhold(collision, direct_world, direct_mover, from, delta, f(45), false);
    const MoveResult handed = move_character(world, mover, from, delta, f(45), f(500), false);
    EXPECT_EQ(handed, direct);
    EXPECT_EQ(mover, direct_mover);
    EXPECT_NEAR(data::host_single(handed.delta[0]), 61 - 0.002f, 2e-3);

    // Without the slot the general step runs: without a surface sweep its wall segment ends short of the wall,
    // so the delta comes back whole.
    world.homebrew_collision.reset();
    mover.position = from;
    mover.sweep_mask = 0;
    // The 5 in z and the 9 in w come back as well, where the Cairnhold move returns 0 for both.
    EXPECT_EQ(move_character(world, mover, from, delta, f(45), f(0), false).delta, delta);
}

}  // namespace
}  // namespace ostwend::world
