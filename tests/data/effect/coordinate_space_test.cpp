#include "data/effect/coordinate_space.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/native/host_single.hpp"

#include "support/catalog_builder.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace ostwend::data {
namespace {

using support::f;
using support::w;

NativeVec4 at(float x, float y, float z = 0.0f) { return {f(x), f(y), f(z), f(1.0f)}; }

constexpr CoordinateSpace PLAIN{};
CoordinateSpace ring(float x = 0.0f, float y = 0.0f) { return {COORDINATE_FIELD_RING, at(x, y)}; }

TEST(FieldRing, DeltaAndOffsetTakeTheOriginFirst) {
    const struct {
        NativeVec4 origin, target;
        float dx;
    } deltas[] = {
        {at(47900, 0), at(100, 0), 200},
        {at(100, 0), at(47900, 0), -200},
        {at(0, 0), at(24000, 0), 24000},
        {at(24000, 0), at(0, 0), -24000},
    };
    for (const auto& c : deltas) {
        SCOPED_TRACE(c.dx);
        EXPECT_EQ(field_ring_delta(c.origin, c.target)[0], f(c.dx));
    }
    EXPECT_EQ(field_ring_delta(at(0, 0, 5), at(0, 0, 70)), at(0, 0, 70));  // the target's height, not a difference

    const struct {
        float origin, offset, x;
    } offsets[] = {
        {30000, 25000, 55000},   // not below -24000, so no correction
        {1000, 30000, -17000},   // across the seam downwards
        {0, 30000, -18000},      // zero counts as the low half
        {24000, -30000, 42000},  // 24000 counts as the high half
        {30000, 0, 30000},
    };
    for (const auto& c : offsets) {
        SCOPED_TRACE(c.origin);
        const NativeVec4 r = field_ring_offset(at(c.origin, 0), at(c.offset, 0, 9));
        EXPECT_EQ(r[0], f(c.x));
        EXPECT_EQ(r[2], f(9));
    }
}

TEST(FieldRing, SpacesUnwrapOffsetAndRelateRoundTheirOrigin) {
    const NativeVec4 seam_point{f(300), f(47800), f(40), f(2)};
    EXPECT_EQ(unwrap_near_origin(ring(47000, 200), seam_point), (NativeVec4{f(48300), f(-200), f(40), f(2)}));
    EXPECT_EQ(unwrap_near_origin(PLAIN, seam_point), seam_point);

    // The ring origin of a relation is the argument; only the space's kind is read.
    const CoordinateSpace far_origin = ring(24000, 24000);
    EXPECT_EQ(relative_in_space(far_origin, at(47900, 100, 10), seam_point),
              (NativeVec4{f(400), f(-300), f(30), f(1)}));
    EXPECT_EQ(relative_in_space(PLAIN, at(47900, 100, 10), seam_point),
              (NativeVec4{f(-47600), f(47700), f(30), f(2)}));

    // The offset point lands next to the origin, across the seam from where it was stored.
    EXPECT_EQ(offset_in_space(at(100, 100, 5), at(-300, 0, 1), ring(47900, 100)), at(47800, 100, 6));
    EXPECT_EQ(offset_in_space(at(100, 100, 5), at(-300, 0, 1), PLAIN), (NativeVec4{f(-200), f(100), f(6), f(2)}));
}

TEST(FieldRing, WrapFoldsOnceAndKeepsBothEnds) {
    const struct {
        float x, y, wx, wy;
        bool wrapped;
    } cases[] = {
        {48000, 0, 48000, 0, false},
        {48000.5f, 10, 0.5f, 10, true},
        {-10, 47999, 47990, 47999, true},
        {100, -0.0f, 100, -0.0f, false},  // a negative zero is not below zero
        {100000, 5, 52000, 5, true},      // folded once only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        NativeVec4 p = at(c.x, c.y, 7);
        const RingWrap r = field_ring_wrap(p);
        EXPECT_EQ(r, (RingWrap{f(c.wx), f(c.wy), f(7), c.wrapped}));
        EXPECT_EQ(p[0], f(c.wx));
        EXPECT_EQ(p[1], f(c.wy));
    }
}

TEST(FieldRing, YawsDistancesAndAimsFollowTheRing) {
    EXPECT_EQ(plain_yaw_towards(at(0, 0), at(10, 0)), NATIVE_HALF_PI);  // along +x
    // Along -y: the arctangent's quarter turn is one unit below the pi/2 word, which leaves that unit.
    EXPECT_EQ(plain_yaw_towards(at(0, 0), at(0, -10)), w(0x34000000));
    // Across the seam the nearer copy decides: (100, 0) seen from (47900, 0) lies along +x.
    EXPECT_EQ(yaw_towards(ring(), at(47900, 0), at(100, 0)), NATIVE_HALF_PI);
    // The plain way round it lies along -x: pi/2 plus the arctangent's -pi (0xC0490FDA).
    EXPECT_EQ(yaw_towards(PLAIN, at(47900, 0), at(100, 0)), w(0xBFC90FD9));
    EXPECT_EQ(normalize_yaw(w(0x80000001)), w(0x80000001));       // a zero is returned as it is
    EXPECT_EQ(normalize_yaw(f(4.0f)), native_minus(f(4.0f), NATIVE_TWO_PI));
    EXPECT_EQ(normalize_yaw(f(-4.0f)), native_plus(f(-4.0f), NATIVE_TWO_PI));

    EXPECT_EQ(target_distance(ring(24000, 24000), at(47990, 47990), at(20, 20)), native_sqrt(f(1800)));
    EXPECT_EQ(target_distance(PLAIN, at(0, 0), at(30, 40)), f(50));
    EXPECT_EQ(planar_distance(at(47990, 0, 9), at(-10, 0, -9)), f(48000));

    // (0, pitch, yaw, 1): looking down 30 over a ground distance of 40 along +y.
    const NativeVec4 aim = aim_angles_towards(at(0, 0, 30), at(0, 40, 0));
    EXPECT_EQ(aim[0], NATIVE_ZERO);
    EXPECT_NEAR(host_single(aim[1]), 0.6435011f, 1e-6f);
    EXPECT_EQ(aim[2], w(0x40490FDA));  // pi/2 plus the arctangent's quarter turn
    EXPECT_EQ(aim[3], NATIVE_ONE);
}

TEST(ViewArc, IsStrictAtTheHalfArcBothWays) {
    // The eye looks along +x; the targets stand a quarter turn to either side, whose angles the table reads.
    const ViewFrame view{PLAIN, at(0, 0), at(100, 0)};
    // The quarter turns come out as 16383 (truncated) to the left and -16384 to the right.
    const std::int16_t left = 16383, right = 16384;
    const struct {
        NativeVec4 target;
        std::int16_t half_arc;
        bool within;
    } cases[] = {
        {at(0, 100), left, false},
        {at(0, 100), left + 1, true},
        {at(0, -100), right, false},
        {at(0, -100), right + 1, true},
        {at(100, 1), 1, false},  // a sliver off the view is out of the narrowest arc
        {at(100, 0), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.half_arc);
        EXPECT_EQ(within_view_arc(view, c.target, c.half_arc), c.within);
    }
}

TEST(ViewArc, QuickTestAgreesWithTheArctangentsNearEveryEdge) {
    // Targets packed round both edges of each arc (a few units either way), and anywhere, from views in
    // several directions, plain and across the ring's seam.
    const ViewFrame views[] = {
        {PLAIN, at(0, 0), at(100, 0)},
        {PLAIN, at(300, -200), at(-1200, 3000)},
        {PLAIN, at(5, 7), at(5, -900)},
        {ring(47900, 100), at(47900, 100), at(120, 2100)},
        {ring(24000, 30), at(23990, 47990), at(23000, 5)},
    };
    const std::int16_t arcs[] = {0x3000, 0x2000, 0x4000, 0x1555, 17, 40, 0x5000};
    std::mt19937 rng(20241217);
    std::uniform_real_distribution<double> offset(-14.0, 14.0), turn(-32768.0, 32768.0), radius(0.0, 4.5);
    for (const ViewFrame& view : views) {
        const ViewArc arc = view_arc_of(view);
        for (const std::int16_t half_arc : arcs) {
            int mismatches = 0;
            for (int i = 0; i < 6000; ++i) {
                const double edge = (i % 3 == 0 ? -1.0 : 1.0) * (half_arc - 1);
                const double units = arc.heading + (i % 3 == 2 ? turn(rng) : edge + offset(rng));
                const double r = std::pow(10.0, radius(rng));
                const double a = units * 3.14159265358979323846 / 32768.0;
                const NativeVec4 target = at(host_single(view.eye[0]) + static_cast<float>(r * std::cos(a)),
                                             host_single(view.eye[1]) + static_cast<float>(r * std::sin(a)),
                                             static_cast<float>(i % 7) * 10.0f);
                const bool exact = within_view_arc_exact(arc, target, half_arc);
                mismatches += within_view_arc(arc, target, half_arc) != exact;
                mismatches += within_view_arc(view, target, half_arc) != exact;
            }
            EXPECT_EQ(mismatches, 0) << "half arc " << half_arc;
        }
    }
}

TEST(ViewArc, ReachIsMeasuredOnRawCoordinates) {
    const ViewFrame ring_view{ring(47900, 100), at(47900, 100), at(47990, 100)};
    const ViewFrame plain_view{PLAIN, at(0, 0), at(100, 0)};
    const struct {
        const char* name;
        ViewFrame view;
        NativeVec4 target;
        bool within;
    } cases[] = {
        {"across the seam: in the arc, far on raw coordinates", ring_view, at(100, 100), false},
        {"same side", ring_view, at(47950, 100, 30), true},
        {"at the eye", plain_view, at(0, 0), true},
        {"just inside", plain_view, at(1999, 0), true},
        {"at the reach", plain_view, at(2000, 0), false},
        {"height counts", plain_view, at(1500, 0, 1500), false},
        {"behind", plain_view, at(-100, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(within_arc_and_reach(c.view, c.target), c.within);
    }
}

TEST(Reach, RefusesNonFiniteCoordinatesAndBadMargins) {
    const struct {
        const char* name;
        NativeVec4 b;
        NativeFloat margin;
        bool within;
    } cases[] = {
        {"inside", at(100, 0), f(0), true},
        {"at the reach", at(1000, 0), f(0), true},
        {"margin widens it", at(1050, 0), f(50), true},
        {"beyond", at(1050, 0), f(49), false},
        {"negative zero margin", at(1000, 0), w(0x80000000), true},
        {"positive subnormal margin", at(1000, 0), w(0x00000001), true},
        {"negative margin", at(10, 0), f(-1), false},
        {"infinite margin", at(10, 0), w(0x7F800000), false},
        {"NaN coordinate", NativeVec4{f(0), w(0x7FC00000), f(0), f(1)}, f(0), false},
        {"infinite height", NativeVec4{f(0), f(0), w(0xFF800000), f(1)}, f(0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(within_reach(PLAIN, f(1000), at(0, 0), c.b, c.margin), c.within);
    }
    // On the ring the distance is the short way round.
    EXPECT_TRUE(within_reach(ring(), f(1000), at(47800, 0), at(300, 0), f(0)));
    EXPECT_FALSE(within_reach(PLAIN, f(1000), at(47800, 0), at(300, 0), f(0)));
}

TEST(Reach, SkillsReachByIdOrTheirTriggerCapped) {
    const auto catalog =
        build_catalog(support::catalog_document({support::skill_row("normal", 176).set("trigger", "5000").text(),
                                                 support::skill_row("normal", 296).set("trigger", "1200").text()})
                          .text());
    ASSERT_TRUE(catalog.has_value()) << catalog.error().debug_text();
    const struct {
        std::uint16_t skill;
        float distance;
        bool within;
    } cases[] = {
        {150, 1800, true},  {152, 1801, false}, {295, 1800, true},  {153, 900, true},   {155, 901, false},
        {176, 3000, true},  {176, 3001, false},  // a trigger of 5000 is capped
        {296, 1200, true},  {296, 1201, false}, {177, 10, false},   // no row
        {160, 10, false},   {149, 0, false},    {193, 0, false},    {304, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skill);
        EXPECT_EQ(skill_within_reach(*catalog, PLAIN, c.skill, at(0, 0), at(c.distance, 0), f(0)), c.within);
    }
}

TEST(Interaction, RangesByMarginsCloseCheckAndFacing) {
    // The player faces +y (yaw 0 looks along -y, so +y is pi).
    const NativeFloat facing = NATIVE_PI;
    const auto bearing = [&](float distance, float off_facing, std::uint32_t flags) {
        // heading + pi/2 - facing = off_facing
        const NativeFloat heading = native_minus(native_plus(f(off_facing), facing), NATIVE_HALF_PI);
        return ObjectBearing{f(distance), heading, facing, f(20), f(30), flags};
    };
    const struct {
        const char* name;
        ObjectBearing b;
        bool narrow, flag_margins;
        std::uint8_t range;
    } cases[] = {
        {"close behind", bearing(110, 3.0f, 0), false, false, 1},
        {"close behind, narrow", bearing(110, 3.0f, 0), true, false, 0},
        {"faced within 300", bearing(350, 1.1f, 0), false, false, 1},
        {"beyond 300", bearing(351, 0, 0), false, false, 0},
        {"narrow without the wide bits reaches 500", bearing(550, 0.4f, 0), true, false, 1},
        {"narrow with a wide bit reaches 300", bearing(550, 0.4f, 0x100), true, false, 0},
        {"narrow limit", bearing(300, 0.5f, 0), true, false, 0},
        {"flag 0x8000 is never in range", bearing(10, 0, 0x8000), false, true, 0},
        {"plain object margin 60", bearing(111, 0, 0), false, true, 0},
        {"flagged object margin 150", bearing(200, 0, 1), false, true, 1},
        {"flagged, narrow, margin 400", bearing(450, 0, 1), true, true, 1},
        {"far ring, 1.5 off the facing", bearing(200, 1.5f, 1), false, true, 2},
        {"far ring, 2.5 off the facing", bearing(200, 2.5f, 1), false, true, 0},
        {"far ring, -1.5 off the facing", bearing(200, -1.5f, 1), false, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(within_interaction_range(c.b, c.narrow, c.flag_margins), c.range);
    }
    // The bearing measures round the player on the ring and copies the caller's fields.
    const ObjectBearing b = object_bearing(ring(), at(47990, 0), at(10, 0), facing, f(1), f(2), 7);
    EXPECT_EQ(b, (ObjectBearing{f(20), NATIVE_ZERO, facing, f(1), f(2), 7}));
}

}  // namespace
}  // namespace ostwend::data
