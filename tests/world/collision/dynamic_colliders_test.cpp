/*
 * Tests the moving colliders of a CollisionWorld: their bookkeeping, the pushes between them and
 * whole moves. Each test owns its DynamicCollider objects while the world keeps copies in
 * world.colliders, so a change made to an object reaches its copy through update_dynamic_collider
 * or a move. The cell lists and the id index name those copies by their position in that vector.
 * Expected pushes come from hand-worked numbers or from data::push_out_of_colliders run over the
 * same bodies, and the random tests use fixed seeds, so a failing step can be replayed.
 */
#include "world/collision/dynamic_colliders.hpp"

#include "data/field/collider_push.hpp"
#include "data/native/host_single.hpp"
#include "world/collision/box_tree.hpp"

#include "support/hit_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace ostwend::world {
namespace {

using support::f;
using support::w;

// The fourth word defaults to 1 for positions. Tests pass 0 for pushes, and odd fractions where
// they trace which fourth word reaches a result.
NativeVec4 colliders_test_p4(float x, float y, float z, float w4 = 1) { return {f(x), f(y), f(z), f(w4)}; }

// A body at height 0. The mask of all ones admits every kind, so two such bodies interact unless a
// test narrows one of them; at the default radius they touch at 45 + 45 = 90 apart.
DynamicCollider colliders_test_body(std::uint32_t id, float x, float y, float radius = 45) {
    DynamicCollider c;
    c.id = id;
    c.position = colliders_test_p4(x, y, 0);
    c.radius = f(radius);
    c.sweep_lift = f(95);
    c.collide_mask = 0xFFFFFFFF;
    c.kind = 7;
    return c;
}

// A floor under everything near the origin and, optionally, a wall across x = 256 facing -x.
CollisionWorld colliders_test_world(bool wall) {
    // Two triangles make a square from -1024 to 1024 at z = 0. Both are wound counter-clockwise
    // seen from above, so the floor faces +z.
    std::vector<std::vector<support::HitGroup>> meshes{{support::hit_scene_group(
        1, {{{{-1024, -1024, 0}, {1024, -1024, 0}, {-1024, 1024, 0}}}, {{{1024, -1024, 0}, {1024, 1024, 0}, {-1024, 1024, 0}}}})}};
    // The wall starts 64 below the floor, so no gap is left where they cross. Its corners run the
    // other way round from +x, which turns its face to -x; reversing the order would turn it away
    // from the movers at x = 230.
    if (wall)
        meshes.push_back({support::hit_scene_group(
            1, {{{{256, -512, -64}, {256, 512, 512}, {256, 512, -64}}}, {{{256, -512, -64}, {256, -512, 512}, {256, 512, 512}}}})});
    auto parsed = support::load_hit_scene(support::hit_scene(meshes));
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. The loop below
    // tests parsed again, so a failed load gives a world without shapes instead of reading an
    // empty result.
    EXPECT_TRUE(parsed.has_value());
    std::vector<CollisionShape> shapes;
    for (std::size_t i = 0; parsed && i < parsed->size(); ++i)
        shapes.push_back(new_collision_mesh(static_cast<std::uint32_t>(i), std::move((*parsed)[i])));
    return build_collision_world(std::move(shapes), CollisionSettings{});
}

TEST(DynamicColliders, RegisterOnceAndKeepTheIndexTrue) {
    CollisionWorld world = build_collision_world({}, CollisionSettings{});
    DynamicCollider a = colliders_test_body(1, 10, 10, 45);
    DynamicCollider b = colliders_test_body(2, 600, 10, 80);
    DynamicCollider c = colliders_test_body(3, 10, 600, 60);
    insert_dynamic_collider(world, a);
    // The flag set on a by the first insert marks it as registered. The id alone is not what
    // refuses it: a different collider with a used id is accepted at the end of this test.
    insert_dynamic_collider(world, a);  // already registered
    insert_dynamic_collider(world, b);
    insert_dynamic_collider(world, c);
    ASSERT_EQ(world.colliders.size(), 3u);
    EXPECT_TRUE(a.registered);
    EXPECT_EQ(world.largest_collider_radius, 80.0f);
    // Cells are 256 units wide, so x = 600 falls in cell 2 and y = 10 in cell 0. The list holds
    // b's position in world.colliders, 1, and not its id, 2.
    EXPECT_EQ(world.cells.at({2, 0}), std::vector<std::uint64_t>{1});

    // Moving between cells and shrinking the largest collider.
    b.position = colliders_test_p4(-300, -300, 0);
    b.radius = f(20);
    update_dynamic_collider(world, b);
    // The emptied list stays in the map; at() would throw if the cell were erased with its last
    // collider.
    EXPECT_TRUE(world.cells.at({2, 0}).empty());
    // Cells round down, not toward zero: -300 / 256 is about -1.17, which gives -2.
    EXPECT_EQ(world.cells.at({-2, -2}), std::vector<std::uint64_t>{1});
    // The largest radius has to be found again when its holder shrinks: b fell from 80 to 20, so
    // c's 60 takes over.
    EXPECT_EQ(world.largest_collider_radius, 60.0f);

    // Removing the largest lowers it to the next; removing an unregistered one does nothing.
    remove_dynamic_collider(world, c);
    EXPECT_FALSE(c.registered);
    EXPECT_EQ(world.largest_collider_radius, 45.0f);
    remove_dynamic_collider(world, c);
    ASSERT_EQ(world.colliders.size(), 2u);
    // c was last in the vector, so b keeps position 1 and its index entry must still say so.
    EXPECT_EQ(world.collider_index.at(2), 1u);

    // Non-finite positions sit in no cell; a huge finite one still has a cell.
    DynamicCollider lost = colliders_test_body(4, 0, 0);
    lost.position[0] = w(0x7F800000);
    DynamicCollider far = colliders_test_body(5, 1e30f, 0);
    insert_dynamic_collider(world, lost);
    insert_dynamic_collider(world, far);
    EXPECT_EQ(collider_cell(lost.position[0], lost.position[1]), std::nullopt);
    // 1e30 / 256 is far beyond 32 bits, so the cell number saturates instead of overflowing.
    EXPECT_EQ(collider_cell(far.position[0], far.position[1]), (ColliderCell{0x7FFFFFFF, 0}));
    // The low end saturates too, and y = -1 rounds down to cell -1.
    EXPECT_EQ(collider_cell(f(-1e30f), f(-1)), (ColliderCell{std::numeric_limits<std::int32_t>::min(), -1}));
    std::size_t listed = 0;
    for (const auto& [cell, list] : world.cells) listed += list.size();
    // Four colliders are registered, but lost is in no cell, which leaves a, b and far.
    EXPECT_EQ(listed, 3u);

    // A second collider of a used id is stored but never indexed: every operation rebuilds.
    DynamicCollider twin = colliders_test_body(1, 50, 50);
    insert_dynamic_collider(world, twin);
    // Five colliders against four index entries is how a repeated id shows. The entry for id 1
    // still names the first one, at position 0.
    EXPECT_EQ(world.colliders.size(), 5u);
    EXPECT_EQ(world.collider_index.size(), 4u);
    EXPECT_EQ(world.collider_index.at(1), 0u);
}

// Seeded inserts, updates, moves and removals over few ids (so some repeat): the index must keep naming a copy
// of each id, be whole exactly when the ids are distinct, and lead every update to that id's copy.
TEST(DynamicColliders, TheIndexStaysInStepThroughEveryChange) {
    CollisionWorld world = colliders_test_world(true);
    std::mt19937 rng{41};
    std::vector<DynamicCollider> bodies;
    // 24 bodies over 9 ids: ids 0 to 5 have three bodies each and 6 to 8 have two. Coordinates
    // from -450 to 449 spread them over cells -2 to 1 on each axis.
    for (std::uint32_t i = 0; i < 24; ++i)
        bodies.push_back(colliders_test_body(i % 9, static_cast<float>(rng() % 900) - 450, static_cast<float>(rng() % 900) - 450));
    // Compares the index with the ids really stored: one entry for each distinct id, each naming a
    // collider of that id. The range is asserted before the position is used to read the vector. A
    // failed ASSERT leaves only the lambda, so later steps still run.
    const auto check = [&](int step) {
        std::set<std::uint32_t> ids;
        for (const DynamicCollider& c : world.colliders) ids.insert(c.id);
        ASSERT_EQ(world.collider_index.size(), ids.size()) << step;
        for (const auto& [id, position] : world.collider_index.records()) {
            ASSERT_LT(position, world.colliders.size()) << step;
            EXPECT_EQ(world.colliders[position].id, id) << step;
        }
    };
    for (int step = 0; step < 400; ++step) {
        // A reference, so that the registered flag and the position carry over from step to step.
        DynamicCollider& body = bodies[rng() % bodies.size()];
        const NativeVec4 to = colliders_test_p4(static_cast<float>(rng() % 900) - 450, static_cast<float>(rng() % 900) - 450, 0);
        switch (rng() % 4) {
        case 0: insert_dynamic_collider(world, body); break;
        case 1: remove_dynamic_collider(world, body); break;
        case 2:
            // The position changes even when the body is unregistered; a later insert then brings
            // it in from there.
            body.position = to;
            update_dynamic_collider(world, body);
            // An unregistered body has no copy of its own to compare, and at() needs the id to be
            // present.
            if (body.registered && world.collider_index.contains(body.id)) {
                EXPECT_EQ(world.colliders[world.collider_index.at(body.id)].position, to) << step;
            }
            break;
        default:
            if (!body.registered) break;
            move_character(world, body, body.position, {f(8), f(-8), f(0), f(0)}, f(40), f(5), false);
            // The whole collider is compared, not just its position, so whatever the move writes
            // to the body must also reach the world's copy.
            EXPECT_EQ(world.colliders[world.collider_index.at(body.id)], body) << step;
        }
        check(step);
    }
}

// Pairs at and around touching, at extreme magnitudes and odd words: the resolution pushes exactly as the
// push rule over the pair does, whether or not it sets the far one aside first.
TEST(DynamicColliders, PairsPushAsThePushRuleSaysAtEveryDistance) {
    struct Case {
        const char* name;
        NativeVec4 at;
        NativeFloat radius;
        NativeVec4 other_at;
        NativeFloat other_radius;
    };
    const NativeVec4 origin = colliders_test_p4(0, 0, 0);
    // The rows hold inputs only; the push rule supplies each answer below. The rows at 90.09 and
    // 90.1 lie on either side of 90 x 1.001.
    std::vector<Case> cases = {
        {"touching", origin, f(45), colliders_test_p4(90, 0, 0), f(45)},
        {"a thousandth past", origin, f(45), colliders_test_p4(90.09f, 0, 0), f(45)},
        {"just past a thousandth", origin, f(45), colliders_test_p4(90.1f, 0, 0), f(45)},
        {"zero radii, tiny gap", colliders_test_p4(1, 1, 1), f(0), {w(0x3F800001), f(1), f(1), f(1)}, f(0)},
        {"zero radii, apart", origin, f(0), colliders_test_p4(0, 0, 3), f(0)},
        {"negative radius", origin, f(-45), colliders_test_p4(50, 0, 0), f(100)},
        {"minus zero radius", origin, w(0x80000000), colliders_test_p4(1e-6f, 0, 0), f(0)},
        {"denormal word", {w(0x00000001), f(0), f(0), f(1)}, f(1), colliders_test_p4(2, 0, 0), f(1)},
        {"exponent 255 word", origin, f(1), {w(0x7F800000), f(0), f(0), f(1)}, f(1)},
        {"huge apart", colliders_test_p4(1e20f, 0, 0), f(1e19f), colliders_test_p4(-1e20f, 0, 0), f(1e19f)},
        {"tiny apart", colliders_test_p4(1e-20f, 0, 0), f(1e-21f), colliders_test_p4(-1e-20f, 0, 0), f(1e-21f)},
    };
    std::mt19937 rng{45};
    for (int i = 0; i < 300; ++i) {
        // Distances within a few parts in a thousand of the radius sum.
        const float r1 = std::uniform_real_distribution<float>(1, 100)(rng);
        const float r2 = std::uniform_real_distribution<float>(1, 100)(rng);
        const float angle = std::uniform_real_distribution<float>(0, 6.2831853f)(rng);
        // With radii 40 and 60 the distance runs from 99.7 to 100.4, so the seeded pairs fall on
        // both sides of touching.
        const float d = (r1 + r2) * std::uniform_real_distribution<float>(0.997f, 1.004f)(rng);
        cases.push_back({"seeded", colliders_test_p4(10, 20, 5), f(r1),
                         colliders_test_p4(10 + d * std::cos(angle), 20 + d * std::sin(angle), 5), f(r2)});
    }
    for (const Case& c : cases) {
        CollisionWorld world = build_collision_world({}, CollisionSettings{});
        DynamicCollider other = colliders_test_body(2, 0, 0);
        // Set directly, since the helper takes floats and would put 1 in the fourth word; the
        // case's exact words must reach the world.
        other.position = c.other_at;
        other.radius = c.other_radius;
        insert_dynamic_collider(world, other);
        DynamicCollider mover = colliders_test_body(1, 0, 0);
        mover.position = c.at;
        mover.radius = c.radius;
        mover.sweep_mask = 0;
        insert_dynamic_collider(world, mover);
        // Only the other collider is listed. The mover is registered as well, and would overlap
        // itself if it were counted.
        const data::PushOut expected = data::push_out_of_colliders(
            std::vector<data::ColliderSphere>{{other.kind, {c.other_at[0], c.other_at[1], c.other_at[2]}, c.other_radius, true}},
            {c.at[0], c.at[1], c.at[2]}, c.radius, mover.collide_mask);
        const std::uint32_t result = resolve_collider_contacts(world, mover);
        EXPECT_EQ(result, expected.found ? RESOLVE_PUSHED : 0u) << c.name;
        // A push has 0 as its fourth word, and a resolution that finds nothing must leave the push
        // all zero.
        const NativeVec4 push = expected.found ? NativeVec4{expected.push[0], expected.push[1], expected.push[2], f(0)} : NativeVec4{};
        EXPECT_EQ(mover.push, push) << c.name;
    }
}

// Crowds on and a word either side of cell borders, in negative cells, where a word is 32 units, and where
// words are whole cells apart or every position shares the saturated last cell, moved about with updates: each resolution pushes exactly as the push rule over every other collider does,
// so the cells it reads hold every neighbour.
TEST(DynamicColliders, CellsFindEveryNeighbourOfAResolution) {
    std::mt19937 rng{256};
    // Picks one of seven cell borders, up to three cells from the centre, then the border itself,
    // the float next to it on either side, half a unit below it, or, one time in three, a spot
    // within 60 of it.
    const auto near_border = [&](float centre) {
        const float border = centre + 256.0f * static_cast<float>(static_cast<int>(rng() % 7) - 3);
        switch (rng() % 6) {
        case 0: return border;
        case 1: return std::nextafter(border, -1e30f);
        case 2: return std::nextafter(border, 1e30f);
        case 3: return border - 0.5f;
        default: return border + std::uniform_real_distribution<float>(-60, 60)(rng);
        }
    };
    // These centres are multiples of 256, so whole cells added to them land on borders. Near 3e8
    // floats are 32 apart, so half a unit below a border rounds back onto it. Near 5e11 they are
    // 32768 apart, which is 128 cells. -1e12 / 256 is about -3.9e9, below the least 32-bit cell
    // number.
    for (const float centre : {0.0f, -2048.0f, 3e8f, 5e11f, -1e12f}) {
        CollisionWorld world = build_collision_world({}, CollisionSettings{});
        std::vector<DynamicCollider> bodies;
        for (std::uint32_t id = 0; id < 40; ++id) {
            DynamicCollider c = colliders_test_body(id, near_border(centre), near_border(centre),
                                                    std::uniform_real_distribution<float>(5, 70)(rng));
            c.sweep_mask = 0;
            // Kinds 1, 2 and 4 in turn, so the kinds reported tell which sort of neighbour pushed.
            c.kind = 1u << (id % 3);
            // Inserted before it is copied into bodies, so the copy carries the registered flag;
            // an unregistered collider resolves to nothing.
            insert_dynamic_collider(world, c);
            bodies.push_back(c);
        }
        for (int step = 0; step < 300; ++step) {
            DynamicCollider& moved = bodies[rng() % bodies.size()];
            const DynamicCollider& beside = bodies[rng() % bodies.size()];
            const float dx = std::uniform_real_distribution<float>(-100, 100)(rng);
            // x lands within 100 of another body, while two radii can add up to 140, so overlaps
            // are common.
            moved.position = colliders_test_p4(data::host_single(beside.position[0]) + dx,
                                               rng() % 2 ? near_border(centre) : data::host_single(beside.position[1]), 0);
            // Without this the world would keep the old copy and cell, and the expected push
            // below, built from world.colliders, would use the old place too.
            update_dynamic_collider(world, moved);
            DynamicCollider& mover = bodies[rng() % bodies.size()];
            std::vector<data::ColliderSphere> others;
            // Leaving out the mover by id works because the ids here are distinct, 0 to 39.
            for (const DynamicCollider& o : world.colliders)
                if (o.id != mover.id)
                    others.push_back({o.kind, {o.position[0], o.position[1], o.position[2]}, o.radius, o.registered});
            const data::PushOut expected = data::push_out_of_colliders(
                others, {mover.position[0], mover.position[1], mover.position[2]}, mover.radius, mover.collide_mask);
            ASSERT_EQ(resolve_collider_contacts(world, mover), expected.found ? RESOLVE_PUSHED : 0u) << centre << " " << step;
            const NativeVec4 push = expected.found ? NativeVec4{expected.push[0], expected.push[1], expected.push[2], f(0)}
                                                   : NativeVec4{};
            EXPECT_EQ(mover.push, push) << centre << " " << step;
            // The kinds must go back to 0 when nothing pushes, not keep those of the step before.
            EXPECT_EQ(world.collider_kinds, expected.found ? expected.categories : 0u) << centre << " " << step;
        }
    }
}

TEST(DynamicColliders, ResolutionPushesOnlyTheResolvingCharacter) {
    CollisionWorld world = build_collision_world({}, CollisionSettings{});
    DynamicCollider a = colliders_test_body(1, 0, 0);
    DynamicCollider b = colliders_test_body(2, 64, 0);
    DynamicCollider ghost = colliders_test_body(3, 0, 10);
    // ghost overlaps a, but its kind 8 shares no bit with a's mask 7, so it must add nothing to
    // the push or the kinds.
    ghost.kind = 8;
    a.collide_mask = 7;
    for (DynamicCollider* c : {&a, &b, &ghost}) insert_dynamic_collider(world, *c);
    EXPECT_EQ(resolve_collider_contacts(world, a), RESOLVE_PUSHED);
    // The radii add up to 90 and the centres are 64 apart, so a is pushed the missing 26, away
    // from b.
    EXPECT_EQ(a.push, colliders_test_p4(-26, 0, 0, 0));
    EXPECT_EQ(world.collider_kinds, 7u);
    EXPECT_EQ(b.push, NativeVec4{});
    EXPECT_EQ(world.colliders[0].position, a.position);

    // At 60 apart the push is a hair under 30, as the console truncates.
    b.position = colliders_test_p4(60, 0, 0);
    update_dynamic_collider(world, b);
    resolve_collider_contacts(world, a);
    // 0xC1F00000 is -30; the expected word is the next one toward zero.
    EXPECT_EQ(a.push[0], w(0xC1EFFFFF));

    // An unregistered collider is pushed by nobody.
    DynamicCollider stranger = colliders_test_body(9, 1, 1);
    EXPECT_EQ(resolve_collider_contacts(world, stranger), 0u);
    // stranger lies well inside a's radius, yet the resolution finds nothing and also clears the 7
    // left by the calls before.
    EXPECT_EQ(world.collider_kinds, 0u);

    // A collider with no cell tests every collider.
    DynamicCollider nowhere = colliders_test_body(10, 0, 0);
    nowhere.position[1] = w(0xFF800000);
    insert_dynamic_collider(world, nowhere);
    // b gets the same position as nowhere and so leaves the cell lists too; only a walk over all
    // colliders can find it.
    b.position = colliders_test_p4(0, 0, 0);
    b.position[1] = w(0xFF800000);
    update_dynamic_collider(world, b);
    EXPECT_EQ(resolve_collider_contacts(world, nowhere), RESOLVE_PUSHED);
}

TEST(DynamicColliders, WallsStopTheMoveAndPushesReportBlocking) {
    // The mover starts at x = 230. With a neighbour 90 ahead, a move of 20 leaves them 70 apart,
    // and the overlap of 20 pushes it back to 230. At 86 the overlap is 24 and it ends at 226; at
    // 60 it is 50 and it ends at 200, 30 behind the start and outside even the lenient bound.
    const struct {
        const char* name;
        bool wall;
        // An offset from the mover, not a place: 90 puts the neighbour at x = 320.
        float neighbour_x;  // 0: none
        float delta_x;
        bool lenient;
        std::uint32_t flags;
        // Set for the wall row: 40 from 230 would pass the wall at 256, and the whole delta is
        // expected to go, not just the part beyond the wall.
        bool zero_delta;
        // The fourth word of the resulting delta tells the outcomes apart. The start passes 0.25
        // and the delta 0.5: a free move keeps 0.5, a pushed one gives their sum, 0.75, and the
        // stopped one gives 1.
        float w4;
    } cases[] = {
        {"open floor", false, 0, 20, false, 0, false, 0.5f},
        {"into the wall", true, 0, 40, false, 0, true, 1},
        // Pushed straight back to the start: blocked.
        {"pushed back: blocked", false, 90, 20, false, MOVE_BLOCKED | MOVE_PUSHED_BY_KIND_2, false, 0.75f},
        // Pushed to 4 short of the start: blocked only under the lenient bound of 8.
        {"pushed, lenient bound", false, 86, 20, true, MOVE_BLOCKED | MOVE_PUSHED_BY_KIND_2, false, 0.75f},
        {"pushed, strict bound", false, 86, 20, false, MOVE_PUSHED_BY_KIND_2, false, 0.75f},
        {"pushed well back", false, 60, 20, true, MOVE_PUSHED_BY_KIND_2, false, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionWorld world = colliders_test_world(c.wall);
        DynamicCollider mover = colliders_test_body(1, 230, 0);
        mover.position = colliders_test_p4(230, 0, 0);
        DynamicCollider other = colliders_test_body(2, 230 + c.neighbour_x, 0);
        // The mover goes in first, so it is world.colliders[0] in the checks below.
        insert_dynamic_collider(world, mover);
        if (c.neighbour_x != 0) insert_dynamic_collider(world, other);
        const MoveResult r = move_character(world, mover, colliders_test_p4(230, 0, 0, 0.25f),
                                            colliders_test_p4(c.delta_x, 0, 0, 0.5f), f(40), f(5), c.lenient);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.delta[3], f(c.w4));
        if (c.zero_delta) { EXPECT_EQ(r.delta, colliders_test_p4(0, 0, 0, 1)); }
        if (c.neighbour_x == 0 && !c.wall) { EXPECT_EQ(r.delta, colliders_test_p4(c.delta_x, 0, 0, 0.5f)); }
        // The copy must have followed the mover, and its mask must be all ones again once the move
        // is over.
        EXPECT_EQ(world.colliders[0].position, mover.position);
        EXPECT_EQ(world.colliders[0].collide_mask, 0xFFFFFFFFu);
    }
}

// The homebrew map's own movement: records that it was asked.
struct CollidersTestHomebrew final : HomebrewCollision {
    // mutable because the override is const and still has to count.
    mutable int calls = 0;
    MoveResult move_character(CollisionWorld&, DynamicCollider&, const NativeVec4&, const NativeVec4& delta,
                              NativeFloat, bool) const override {
        ++calls;
        // Hands the delta back untouched and blocked, an answer that the world's own movement does
        // not give for a move into the wall, where the flags are 0 and the delta is zero.
        return {MOVE_BLOCKED, delta};
    }
};

TEST(DynamicColliders, PassThroughIgnoresCharacterKinds) {
    CollisionWorld world = colliders_test_world(false);
    DynamicCollider mover = colliders_test_body(1, 230, 0);
    DynamicCollider other = colliders_test_body(2, 290, 0);
    insert_dynamic_collider(world, mover);
    insert_dynamic_collider(world, other);
    // Set after the insert and without an update, so the move has to take it from the caller's
    // object. The neighbour is 60 ahead, as in the row above that ends well back, yet here no push
    // or flag may result.
    mover.pass_through = true;
    const MoveResult r = move_character(world, mover, colliders_test_p4(230, 0, 0), colliders_test_p4(20, 0, 0, 0.5f),
                                        f(40), f(5), false);
    EXPECT_EQ(r, (MoveResult{0, colliders_test_p4(20, 0, 0, 0.5f)}));
    // Ignoring the characters must not leave the mover's own mask narrowed.
    EXPECT_EQ(mover.collide_mask, 0xFFFFFFFFu);
}

TEST(DynamicColliders, HomebrewWorldsMoveTheirOwnWay) {
    CollisionWorld world = colliders_test_world(true);
    // The test keeps its own shared pointer so that it can read the call count after the world has
    // used the object.
    auto homebrew = std::make_shared<CollidersTestHomebrew>();
    world.homebrew_collision = homebrew;
    // Not inserted into the world: the homebrew movement is asked all the same.
    DynamicCollider mover = colliders_test_body(1, 230, 0);
    const MoveResult r = move_character(world, mover, colliders_test_p4(230, 0, 0), colliders_test_p4(40, 0, 0), f(40),
                                        f(5), false);
    EXPECT_EQ(homebrew->calls, 1);
    EXPECT_EQ(r, (MoveResult{MOVE_BLOCKED, colliders_test_p4(40, 0, 0)}));
}

}  // namespace
}  // namespace ostwend::world
