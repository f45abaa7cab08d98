/*
 * Checks lightning bolts at three levels: a single bolt, a group of bolts with delays, and both
 * kinds of object run by the frame driver. Each step of a running bolt throws its inner points
 * anew from random draws, builds one transform for each segment shown so far, and then grows by a
 * segment or fades. A group counts steps, starts its bolts when their delays are over, and reports
 * strikes, movement marks and its end as items. The return address store is shared along the way:
 * a bolt leaves a matrix row in it, while a running group clears it.
 */
#include "data/effect/cinematic/falling_thunder.hpp"

#include "data/effect/cinematic/thunder_group.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_narrow.hpp"
#include "support/cinematic_driver.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace ostwend::data {
namespace {

NativeVec4 thunder_t_point(std::int32_t x, std::int32_t y, std::int32_t z) {
    return {native_i32_to_f32(x), native_i32_to_f32(y), native_i32_to_f32(z), NATIVE_ONE};
}

// The bolt falls from 2000 to 0 over twenty points. The argument is the number of segments the
// next step will show; the step raises it afterwards.
FallingThunder thunder_t_bolt(std::uint32_t segments) {
    FallingThunder bolt;
    bolt.start = thunder_t_point(1000, 2000, 2000);
    bolt.end = thunder_t_point(1100, 2050, 0);
    bolt.segment_count = segments;
    bolt.fade = NATIVE_ONE;
    return bolt;
}

// The draw is read as signed, so the result runs from −range up to just under range: 0x40000000
// with 100 gives 50, 0xC0000000 gives −50. The product stays in double and is narrowed once.
NativeFloat thunder_t_scaled(std::uint32_t r, double range) {
    return native_narrow_toward_zero(static_cast<double>(static_cast<std::int32_t>(r)) * range * 0x1p-31);
}

TEST(FallingThunder, ThrowsEachInnerPointFromTwoDrawsInOrder) {
    support::ScriptedCinematicRandom random(mt19937_seed(5));
    // A second generator with the same seed replays the draws, so the expected points can be
    // worked out separately. This only matches if the bolt draws in the same order, jitter first
    // and angle second, point by point.
    Mt19937 reference = mt19937_seed(5);
    FallingThunder bolt = thunder_t_bolt(0);
    // Starts with other contents so that the write by the step can be seen.
    ReturnAddressStore store{2, {1, 2, 3, 4}};
    std::vector<ThunderSegment> segments;
    step_falling_thunder(bolt, {}, CinematicDraw{&random, 9, true}, store, segments);

    // Two draws for each of the 18 inner points, even though no segment is shown yet.
    ASSERT_EQ(random.draws.size(), 36u);
    EXPECT_TRUE(segments.empty());
    // The two end points are taken over exactly and use no draw.
    EXPECT_EQ(bolt.points[0].field, bolt.start);
    EXPECT_EQ(bolt.points[19].field, bolt.end);
    // Declared outside the loop because the store check below needs the angle of the last point.
    NativeFloat angle;
    for (std::uint32_t i = 0; i < 18; ++i) {
        SCOPED_TRACE(i);
        const std::uint32_t r1 = mt19937_next_u32(reference);
        const std::uint32_t r2 = mt19937_next_u32(reference);
        const NativeFloat jitter = thunder_t_scaled(r1, 100.0);
        angle = thunder_t_scaled(r2, 3.1415927410125732);
        // The height drops by 100 per point: -100 × (i + 1), made from i × 100 negated, minus 100.
        const NativeFloat height = native_i32_to_f32(-100 * static_cast<std::int32_t>(i + 1));
        // Turning about axis 2 spreads the jitter over x and y and leaves the height alone, so
        // point 1 lies at z = 2000 − 100 = 1900 whatever is drawn.
        const NativeVec4 v = native_vec4_mul_mat4(vu_rotate_matrix(native_identity_matrix(), 2, angle),
                                                  {jitter, NATIVE_ZERO, height, NATIVE_ONE});
        NativeVec4 expected;
        // The sum includes w, so a thrown point has w = 1 + 1 = 2, while the end points keep 1.
        for (std::size_t k = 0; k < 4; ++k) expected[k] = native_plus(v[k], bolt.start[k]);
        EXPECT_EQ(bolt.points[i + 1].relative, expected);
        EXPECT_EQ(bolt.points[i + 1].field, expected);  // plain: the two are equal
    }
    // No segment: the store takes row 1 of the last inner point's rotation.
    const NativeVec4 row = vu_rotate_matrix(native_identity_matrix(), 2, angle)[1];
    EXPECT_EQ(store, (ReturnAddressStore{0, {row[0].bits, row[1].bits, row[2].bits, row[3].bits}}));
    EXPECT_EQ(bolt.segment_count, 1u);

    // The jitter is narrowed toward zero: a draw of 0x7FFFFFFF gives 99.99999 where rounding would give 100.
    EXPECT_EQ(thunder_t_scaled(0x7FFFFFFFu, 100.0), NativeFloat{0x42C7FFFFu});
}

TEST(FallingThunder, GrowsASegmentAStepThenFadesOut) {
    support::ScriptedCinematicRandom random;
    FallingThunder bolt = thunder_t_bolt(0);
    std::vector<std::size_t> counts;
    std::vector<NativeFloat> fades;  // as the step's segments carry it
    std::vector<std::uint32_t> states;
    for (int step = 0; !bolt.finished && step < 100; ++step) {
        std::vector<ThunderSegment> segments;
        const std::size_t draws = random.draws.size();
        step_falling_thunder_quiet(bolt, {}, CinematicDraw{&random, 9, true}, segments);
        // The points are thrown again in every step, during the fade as well, so the number of
        // draws does not depend on the state.
        ASSERT_EQ(random.draws.size() - draws, 36u) << step;
        counts.push_back(segments.size());
        fades.push_back(segments.empty() ? NATIVE_ONE : segments.front().fade);
        for (const ThunderSegment& s : segments) ASSERT_EQ(s.fade, fades.back());
        states.push_back(bolt.state);
    }
    // Steps 1..19 show 0..18 segments; the 19th already fades once; fifteen fade steps of the rounded
    // 0.06666667 take 1.0 below zero (the truncated fifteenth would need sixteen).
    ASSERT_EQ(counts.size(), 33u);
    // Entry k belongs to step k + 1: the first shows nothing, the twentieth and later ones show
    // all 19. Eighteen growing steps and fifteen fading ones make 33.
    for (std::size_t k = 0; k < counts.size(); ++k) EXPECT_EQ(counts[k], std::min<std::size_t>(k, 19)) << k;
    EXPECT_EQ(states[17], THUNDER_GROWING);
    EXPECT_EQ(states[18], THUNDER_FADING);
    // The segments are built before the fade is lowered, so the first fading step still shows 1.0
    // and the next one is the first to show 1 − 1/15.
    EXPECT_EQ(fades[18], NATIVE_ONE);
    EXPECT_EQ(fades[19], native_minus(NATIVE_ONE, NativeFloat{0x3D888889u}));
    // The last subtraction goes below zero, and the fade is held at exactly 0.
    EXPECT_EQ(bolt.fade, NATIVE_ZERO);
    // Twenty points have 19 segments between them, so the count stops there.
    EXPECT_EQ(bolt.segment_count, 19u);
}

TEST(FallingThunder, BuildsEachSegmentFromScaleThenFourTurns) {
    support::ScriptedCinematicRandom random;
    // Starting at 19 gets all segments built in a single step.
    FallingThunder bolt = thunder_t_bolt(19);
    std::vector<ThunderSegment> segments;
    ReturnAddressStore store;
    step_falling_thunder(bolt, {}, CinematicDraw{&random, 9, true}, store, segments);
    ASSERT_EQ(segments.size(), 19u);
    for (std::size_t j = 0; j < 19; ++j) {
        SCOPED_TRACE(j);
        const ThunderPoint& a = bolt.points[j];
        const ThunderPoint& b = bolt.points[j + 1];
        // Differences come from the relative points. Across the seam of the ring, field points
        // could lie almost 48000 apart in x although they are neighbours.
        const NativeFloat dx = native_minus(b.relative[0], a.relative[0]);
        const NativeFloat dy = native_minus(b.relative[1], a.relative[1]);
        const NativeFloat dz = native_minus(b.relative[2], a.relative[2]);
        const NativeFloat ground = native_plus(native_mul(dx, dx), native_mul(dy, dy));
        const NativeFloat length = native_sqrt(native_plus(ground, native_mul(dz, dz)));
        NativeMat4 m = native_identity_matrix();
        m[0][0] = m[2][2] = NativeFloat{0x40400000u};
        // The factor is 1/900, so a segment 450 long gets a scale of 0.5 on its long axis.
        m[1][1] = native_mul(length, NativeFloat{0x3A91A2B4u});
        // The scale has to come before the turns, and the turns in this order, since matrix
        // products do not commute: the long axis is first laid flat, then tilted by the slope,
        // then turned to the heading and by a last quarter turn.
        m = vu_rotate_matrix(m, 2, NativeFloat{0xBFC90FDBu});
        // The upper point's height minus the lower one's, so the slope is positive for a falling
        // segment.
        m = vu_rotate_matrix(m, 1, native_atan2(native_minus(a.field[2], b.field[2]), native_sqrt(ground)));
        m = vu_rotate_matrix(m, 2, heading_between(a.relative, b.relative));
        m = vu_rotate_matrix(m, 2, NativeFloat{0xBFC90FDBu});
        // Set last, so that the turns do not move the place; it is the field position of the
        // segment's first point.
        m[3] = a.field;
        EXPECT_EQ(segments[j].transform, m);
        // The long axis is the segment's length over 900; the two others keep the width 3.
        const auto norm = [](const NativeVec4& r) {
            double sum = 0;
            for (std::size_t k = 0; k < 3; ++k) sum += std::pow(std::bit_cast<float>(r[k].bits), 2);
            return std::sqrt(sum);
        };
        // Turns keep lengths, so the length of each row is still the scale it was given.
        EXPECT_NEAR(norm(segments[j].transform[1]), std::bit_cast<float>(length.bits) / 900.0, 1e-4);
        EXPECT_NEAR(norm(segments[j].transform[0]), 3.0, 1e-5);
    }
    // With segments present the store takes row 1 of the last one's transform, instead of the
    // point rotation used when there are none.
    const NativeVec4& row = segments.back().transform[1];
    EXPECT_EQ(store, (ReturnAddressStore{0, {row[0].bits, row[1].bits, row[2].bits, row[3].bits}}));
}

TEST(FallingThunder, OnTheRingPointsAreRelativeToTheOrigin) {
    support::ScriptedCinematicRandom random;
    FallingThunder bolt = thunder_t_bolt(0);
    bolt.start = thunder_t_point(47900, 100, 2000);
    const RingReference ring{0, thunder_t_point(0, 0, 0)};
    std::vector<ThunderSegment> segments;
    step_falling_thunder_quiet(bolt, ring, CinematicDraw{&random, 9, true}, segments);
    EXPECT_EQ(bolt.points[0].relative, field_ring_delta(ring.origin, bolt.start));
    // 47900 seen from 0 on a ring of 48000 is −100, the shorter way round.
    EXPECT_EQ(bolt.points[0].relative[0], native_i32_to_f32(-100));
    // Inner points are thrown in relative coordinates and put back on the ring for their field
    // place.
    for (std::size_t i = 1; i < 19; ++i)
        EXPECT_EQ(bolt.points[i].field, field_ring_offset(ring.origin, bolt.points[i].relative)) << i;
}

// A group of bolts as the driver registers them.
FallingThunderGroup thunder_t_group(std::initializer_list<std::int32_t> delays) {
    // Bolt k ends at x = 500 + 100 × k, so each strike can be told apart by its position. Slots
    // beyond the given delays stay empty.
    FallingThunderGroup group;
    group.centre = thunder_t_point(500, 0, 0);
    std::size_t k = 0;
    for (const std::int32_t d : delays) {
        FallingThunder bolt = thunder_t_bolt(0);
        bolt.end = thunder_t_point(500 + static_cast<std::int32_t>(k) * 100, 0, 0);
        bolt.delay = d;
        group.bolts[k++] = bolt;
    }
    return group;
}

// One entry per step in each vector, so the length of a vector is the number of steps the group
// ran.
struct ThunderGroupTrace {
    std::vector<std::size_t> segments;
    std::vector<std::vector<ThunderGroupItem>> items;
    std::vector<std::size_t> draws;
};

ThunderGroupTrace thunder_t_run(FallingThunderGroup& group, bool moved, int steps) {
    support::ScriptedCinematicRandom random;
    ThunderGroupTrace trace;
    for (int step = 0; step < steps && !group.finished; ++step) {
        std::vector<ThunderSegment> segments;
        std::vector<ThunderGroupItem> items;
        // Filled anew before each step, to show that this very step clears it and not an earlier
        // one.
        ReturnAddressStore store{2, {1, 2, 3, 4}};
        const std::size_t draws = random.draws.size();
        step_falling_thunder_group(group, thunder_t_point(600, 0, 0), moved, {}, CinematicDraw{&random, 3, true},
                                   store, segments, items);
        EXPECT_EQ(store, ReturnAddressStore{}) << step;  // cleared by every running step
        trace.segments.push_back(segments.size());
        trace.items.push_back(items);
        trace.draws.push_back(random.draws.size() - draws);
    }
    return trace;
}

TEST(ThunderGroup, BoltsWaitOutTheirDelaysStrikeOnceAndTheGroupEndsWithItsCentre) {
    // No bolt: finished at once, one end report at the centre, nothing drawn.
    FallingThunderGroup empty = thunder_t_group({});
    const ThunderGroupTrace none = thunder_t_run(empty, false, 5);
    // Five steps were allowed but one was enough to finish.
    ASSERT_EQ(none.items.size(), 1u);
    EXPECT_EQ(none.items[0], (std::vector<ThunderGroupItem>{{THUNDER_ITEM_FINISHED, thunder_t_point(500, 0, 0)}}));
    EXPECT_EQ(none.segments[0], 0u);

    // Delays 0 and 2: first runs in steps 2 and 4 (counting from 1), 36 draws each while running, 33 runs
    // each; each strikes once on its 19th run; marks at counts 25 and 35 while moving; the group ends the step
    // after the last bolt finished, at the moved centre.
    FallingThunderGroup group = thunder_t_group({0, 2});
    const ThunderGroupTrace trace = thunder_t_run(group, true, 100);
    ASSERT_EQ(trace.items.size(), 37u);
    for (std::size_t s = 0; s < trace.draws.size(); ++s) {
        // s counts from 0 and each comparison adds 0 or 1. At s = 2 only the first bolt runs, for
        // 36 draws; at s = 3 both do, for 72.
        const std::size_t running = (s >= 1 && s <= 33) + (s >= 3 && s <= 35);
        EXPECT_EQ(trace.draws[s], 36 * running) << s;
    }
    std::vector<std::pair<std::size_t, ThunderGroupItem>> reports;
    for (std::size_t s = 0; s < trace.items.size(); ++s)
        for (const ThunderGroupItem& item : trace.items[s]) reports.emplace_back(s, item);
    // A strike comes on the bolt's 19th run, when it starts to fade: 1 + 18 = 19 for the first and
    // 3 + 18 = 21 for the second. Its position is the bolt's end, while the movement marks carry
    // none. The last run is at 35, so the end follows at 36.
    const std::vector<std::pair<std::size_t, ThunderGroupItem>> expected{
        {19, {THUNDER_ITEM_STRUCK, thunder_t_point(500, 0, 0)}},
        {21, {THUNDER_ITEM_STRUCK, thunder_t_point(600, 0, 0)}},
        {25, {THUNDER_ITEM_MOVING, {}}},
        {35, {THUNDER_ITEM_MOVING, {}}},
        {36, {THUNDER_ITEM_FINISHED, thunder_t_point(600, 0, 0)}},
    };
    EXPECT_EQ(reports, expected);
    EXPECT_TRUE(group.finished);

    // A finished group leaves the store alone.
    ReturnAddressStore store{2, {1, 2, 3, 4}};
    std::vector<ThunderSegment> segments;
    std::vector<ThunderGroupItem> items;
    support::ScriptedCinematicRandom random;
    step_falling_thunder_group(group, {}, true, {}, CinematicDraw{&random, 3, true}, store, segments, items);
    // Shows that the finished check comes before the store is cleared.
    EXPECT_EQ(store, (ReturnAddressStore{2, {1, 2, 3, 4}}));
    EXPECT_TRUE(items.empty());
}

TEST(ThunderGroup, KindSevenCarriesTierCentreAndTheShakeInView) {
    for (const bool in_view : {true, false}) {
        SCOPED_TRACE(in_view);
        CinematicWorld world;
        ThunderOwner owner;
        owner.group = thunder_t_group({});
        owner.group.tier = 4;
        // Starts on a count that gives a movement mark, so a single frame is enough to see it.
        owner.group.count = 25;
        owner.group.bolts[0] = thunder_t_bolt(0);
        // The long delay keeps the bolt from drawing or striking, yet its presence keeps the group
        // from finishing.
        owner.group.bolts[0]->delay = 100;
        owner.moved = true;
        // The viewer stands at 0 and looks along positive x, so 700 is ahead and −700 behind.
        owner.moved_position = thunder_t_point(in_view ? 700 : -700, 0, 0);
        world.thunder_owners[6] = owner;
        insert_cinematic_object(world.globals, world.pool, OwnedCinematicObject<7>{6});
        ViewRecord view;
        view.eye = thunder_t_point(0, 0, 0);
        view.look_at = thunder_t_point(1000, 0, 0);
        support::ScriptedCinematicRandom random;
        ReturnAddressStore store;
        const auto frame = support::drive_cinematic_frame(world, random, view, store);
        // The movement report comes either way; the shake and its companion event are added only
        // when the place is in view.
        ASSERT_EQ(frame.events.size(), in_view ? 3u : 1u);
        for (const CinematicEvent& e : frame.events) {
            EXPECT_EQ(e.owner, 6u);
            EXPECT_EQ(request_type(e.request), 11);
            EXPECT_EQ(e.request.bytes[1], 4);
            // Each event has the moved position, not the group's original centre at 500.
            EXPECT_EQ(request_quad(e.request, 1), owner.moved_position);
        }
        EXPECT_EQ(frame.events[0].request.bytes[20], THUNDER_ITEM_MOVING);
        if (in_view) {
            EXPECT_EQ(frame.events[1].request.bytes[20], 3);
            EXPECT_EQ(request_word(frame.events[1].request, 6), 20u);
            EXPECT_EQ(frame.events[2].request.bytes[20], 4);
            EXPECT_EQ((std::array<std::uint8_t, 4>{frame.events[2].request.bytes[21], frame.events[2].request.bytes[22],
                                                   frame.events[2].request.bytes[23], frame.events[2].request.bytes[24]}),
                      (std::array<std::uint8_t, 4>{2, 2, 20, 2}));
        }
    }
}

TEST(FallingThunder, KindTwoRunsItsBoltUnderTheDelayedOwnersRing) {
    CinematicWorld world;
    // The bolt has no ring of its own: it is run with the one of delayed owner 4, which the object
    // and the bolt entry both name.
    world.delayed_owners[4].ring = {0, thunder_t_point(0, 0, 0)};
    world.delayed_owners[4].live_objects = 1;
    world.thunder_bolts[0] = {4, thunder_t_bolt(3)};
    insert_cinematic_object(world.globals, world.pool, ThunderBoltObject{4, 0});
    support::ScriptedCinematicRandom random;
    ReturnAddressStore store;
    const auto frame = support::drive_cinematic_frame(world, random, ViewRecord{}, store);
    ASSERT_EQ(frame.outputs.size(), 3u);
    for (const CinematicOutput& output : frame.outputs) EXPECT_EQ(cinematic_output_type(output), 7u);
    EXPECT_TRUE(frame.events.empty());
    // All 36 draws are made in the name of owner 4, although only three segments are shown.
    EXPECT_EQ(random.draws, std::vector<support::CinematicDrawRecord>(36, {4, true}));
    EXPECT_EQ(world.thunder_bolts[0].bolt.segment_count, 4u);
    // The last output is the last segment, whose row 1 is what the bolt leaves in the store.
    const NativeVec4 row = std::get<ThunderSegment>(frame.outputs.back()).transform[1];
    EXPECT_EQ(store.payload, (std::array<std::uint32_t, 4>{row[0].bits, row[1].bits, row[2].bits, row[3].bits}));
}

}  // namespace
}  // namespace ostwend::data
