/*
 * Lays, smooths, wraps and fades a ribbon trail and checks the linked list of segments behind it.
 * new_trail sizes a fixed pool, extend_trail puts a new segment at the head and may insert
 * smoothed ones behind it, and fade_trail ages the live ones and unlinks those whose life runs
 * out. Segments are named by pool index: prev leads from the head to older ones, next back to
 * newer ones. Colours, spline weights, ring wrapping and attachment frames are checked alone, then
 * together in a run of 40 frames that fades, extends and wraps in that order.
 */
#include "data/effect/trails/trail.hpp"

#include "data/effect/trails/trail_blades.hpp"
#include "data/effect/trails/trail_colours.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

namespace ostwend::data {
namespace {

using support::f;
using support::w;

float trail_rec_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

// Points are row vectors, so the translation belongs in the fourth row. Placed anywhere else, it
// would not move the control points.
NativeMat4 trail_rec_at(float x, float y = 0, float z = 0) {
    NativeMat4 m = native_identity_matrix();
    m[3] = {f(x), f(y), f(z), f(1)};
    return m;
}

// Control point 0 is the origin, so its x in a laid segment is the x of the matrix given to
// extend_trail. The chain helper below reads positions that way.
TrailDefinition trail_rec_definition(std::uint16_t life, std::uint16_t subdivisions, std::uint8_t flags = 0) {
    TrailDefinition d;
    d.point_count = 2;
    d.points[0] = {f(0), f(0), f(0), f(1)};
    d.points[1] = {f(0), f(0), f(100), f(1)};
    d.flags = flags;
    d.life = life;
    d.subdivisions = subdivisions;
    return d;
}

// The points of the first control point from the head along prev, and the lives beside them.
std::vector<float> trail_rec_chain(const Trail& t, std::vector<std::int16_t>* lives = nullptr) {
    std::vector<float> xs;
    std::optional<std::size_t> at = t.head;
    // The guard stops the walk after as many steps as the pool has segments, so a list linked into
    // a loop gives a wrong chain and not an endless test.
    for (std::size_t guard = 0; at && guard < t.segments.size(); ++guard) {
        xs.push_back(trail_rec_host(t.segments[*at].points[0][0]));
        if (lives) lives->push_back(t.segments[*at].life);
        at = t.segments[*at].prev;
    }
    return xs;
}

const CoordinateSpace TRAIL_REC_PLAIN{};

TEST(Trail, PoolSizeByLifeAndSubdivisions) {
    struct Case {
        std::uint16_t life, subdivisions;
        std::size_t pool;
    };
    // From life 2 on, each unit of life has room for one laid segment and its subdivisions: 5 × (1
    // + 2) = 15. Lives 0 and 1 get a single segment even with three subdivisions asked for.
    for (const Case c : {Case{0, 3, 1}, Case{1, 3, 1}, Case{2, 0, 2}, Case{5, 2, 15}}) {
        SCOPED_TRACE(c.life);
        const Trail t = new_trail(trail_rec_definition(c.life, c.subdivisions));
        EXPECT_EQ(t.segments.size(), c.pool);
        EXPECT_FALSE(t.head);
        EXPECT_EQ(t.in_use, 0u);
    }
}

TEST(Trail, ControlPointColoursAlongTheWidestAxis) {
    const std::uint32_t white = 0xFF'FFFFFFu;   // t = +infinity: no saturation, full opacity
    const std::uint32_t end = 0x59'FFFD99u;     // t = 1, opacity 128 × 0.7
    const std::uint32_t start = 0x00'FFFB00u;   // t = 0
    struct Case {
        const char* name;
        std::uint64_t count;
        std::array<NativeVec4, 4> points;
        std::uint8_t flags;
        std::uint64_t index;
        std::array<std::uint32_t, 4> expected;
    };
    const NativeVec4 o{f(0), f(0), f(0), f(1)};
    // With the ramp flag, slots past the point count hold the end colour. In the y case the middle
    // point sits at 10 / 40 = 0.25; measured along x it would be at 8 / 10.
    const Case cases[] = {
        {"one point", 1, {o}, TRAIL_RAMP_COLOURS, 0, {white, end, end, end}},
        {"two points apart on z", 2, {o, {f(0), f(0), f(50), f(1)}}, TRAIL_RAMP_COLOURS, 0, {start, end, end, end}},
        // x spreads 10, y 40: y is the axis, and the middle point sits a quarter along it.
        {"y wider than x",
         3,
         {o, {f(8), f(10), f(0), f(1)}, {f(10), f(40), f(0), f(1)}},
         TRAIL_RAMP_COLOURS,
         0,
         {start, trail_segment_colour(f(0.25f), native_mul(f(0.25f), f(0.7f)), trail_base_colour(0)), end, end}},
        {"all points equal", 4, {o, o, o, o}, TRAIL_RAMP_COLOURS, 0, {white, white, white, white}},
        // A spread below the exponent floor is no spread: taken as equal points, not divided by.
        {"spread without exponent", 2, {o, {w(0x00000001u), f(0), f(0), f(1)}}, TRAIL_RAMP_COLOURS, 0,
         {white, white, end, end}},
        {"fixed colours win", 2, {o, {f(5), f(0), f(0), f(1)}}, TRAIL_FIXED_COLOURS | TRAIL_RAMP_COLOURS, 2,
         {0x800080FFu, 0x800080FFu, 0x800080FFu, 0x800080FFu}},
        {"no colour flags", 2, {o, {f(5), f(0), f(0), f(1)}}, 0, 7, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrailDefinition d = trail_rec_definition(4, 0, c.flags);
        d.point_count = c.count;
        d.points = c.points;
        Trail t = new_trail(d);
        update_trail_segment(t, c.index);
        EXPECT_EQ(t.colours, c.expected);
        // The colours go to every segment of the pool, free ones included, not just to those in
        // the list.
        for (const TrailSegment& s : t.segments) {
            EXPECT_EQ(s.colours, c.expected);
        }
    }
    // The ramp of hue byte 255 reaches the full turn, which is red again like hue 0.
    const std::uint32_t turn = trail_segment_colour(f(0), f(1), 0x80'FF'FF'FFu);
    // A hue byte of 255 stands for the whole circle, and the tolerance of 1 on green and blue
    // allows for rounding at the point where the hue closes.
    EXPECT_EQ(turn & 0xFF, 255u);
    EXPECT_LE((turn >> 8) & 0xFF, 1u);
    EXPECT_LE((turn >> 16) & 0xFF, 1u);
}

TEST(Trail, SmoothingFillsTheGapBeforeTheNewest) {
    TrailDefinition d = trail_rec_definition(30, 2, 0x40);  // cardinal, tension 0: Catmull-Rom
    d.point_count = 1;
    Trail t = new_trail(d);
    // Smoothing needs four segments, two on either side of the gap it fills, so the first three
    // calls only lay what they are given.
    for (const float x : {0.0f, 10.0f, 40.0f}) extend_trail(t, trail_rec_at(x), TRAIL_REC_PLAIN);
    EXPECT_EQ(trail_rec_chain(t), (std::vector<float>{40, 10, 0})) << "no smoothing with three in use";
    // The lives of the two before the newest, as if faded apart.
    t.segments[*t.head].life = 30;
    t.segments[*t.segments[*t.head].prev].life = 20;
    extend_trail(t, trail_rec_at(90), TRAIL_REC_PLAIN);

    std::vector<std::int16_t> lives;
    const std::vector<float> xs = trail_rec_chain(t, &lives);
    // The gap filled is the one between 10 and 40, not the one next to the newest point. Through
    // 0, 10, 40 and 90 the curve there is 10 + 20t + 10t², which gives 17.78 at t = 1/3 and 27.78
    // at t = 2/3.
    const std::vector<float> expected{90, 40, 27.78f, 17.78f, 10, 0};
    ASSERT_EQ(xs.size(), expected.size());
    for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], expected[i], 0.01) << i;
    // Inserted lives step down from the newer neighbour: 30, then 26 and 22, then the older one's
    // 20. A third of the difference is 3.33, and the steps taken are 4. The oldest segment keeps
    // its own 30.
    EXPECT_EQ(lives, (std::vector<std::int16_t>{30, 30, 26, 22, 20, 30}));
    EXPECT_EQ(t.in_use, 6u);
    EXPECT_EQ(t.segments[*t.head].points[0][3], f(1));
    // The list reads the same backwards from the tail.
    std::vector<float> back;
    // Insertion has to set both links on both sides. A next left stale would not show in the walk
    // from the head, so the list is read from the tail as well.
    for (std::optional<std::size_t> at = t.tail; at; at = t.segments[*at].next)
        back.push_back(trail_rec_host(t.segments[*at].points[0][0]));
    EXPECT_EQ(back, std::vector<float>(xs.rbegin(), xs.rend()));
    std::size_t interpolated = 0;
    for (const TrailSegment& s : t.segments) interpolated += s.interpolated;
    // Two subdivisions give two marked segments. The sum runs over the whole pool, so a mark on a
    // laid or free segment would show too.
    EXPECT_EQ(interpolated, 2u);
}

TEST(Trail, SmoothingOnTheRingWrapsItsFourSegments) {
    TrailDefinition d = trail_rec_definition(30, 1, 0x40);
    d.point_count = 1;
    Trail t = new_trail(d);
    // The four positions cross the seam, so they must be brought to one side of it before the
    // curve is taken: -100, -50, 10 and 60 give -20 halfway. The unwrapped values would put the
    // inserted point at 23980, on the far side of the ring.
    const CoordinateSpace ring{.kind = COORDINATE_FIELD_RING, .origin = {f(1000), f(0), f(0), f(1)}};
    for (const float x : {47900.0f, 47950.0f, 10.0f, 60.0f}) extend_trail(t, trail_rec_at(x), ring);
    const std::vector<float> xs = trail_rec_chain(t);
    ASSERT_EQ(xs.size(), 5u);
    EXPECT_EQ(xs[0], 60);
    EXPECT_EQ(xs[4], 47900.0f - 48000.0f) << "the oldest brought near the origin";
    EXPECT_NEAR(xs[2], -20, 1) << "the inserted point lies between -50 and 10";
}

TEST(Trail, FadeCompoundsOpacityAndExpires) {
    TrailDefinition d = trail_rec_definition(5, 0, TRAIL_RAMP_COLOURS);
    d.points[1] = {f(100), f(0), f(0), f(1)};
    Trail t = new_trail(d);
    extend_trail(t, trail_rec_at(0), TRAIL_REC_PLAIN);
    const std::size_t s = *t.head;
    // Point 1 is the end of the ramp and starts at opacity 89. Point 0 starts at 0 and could show
    // no fading.
    ASSERT_EQ(t.segments[s].colours[1] >> 24, 89u);
    const std::uint32_t rgb = t.segments[s].colours[1] & 0xFFFFFFu;
    const float alphas[] = {0.92f, 0.84f, 0.76f, 0.68f};
    // Each fade multiplies the opacity already reduced and cuts the fraction: 89 × 0.92 = 81, 81 ×
    // 0.84 = 68, 68 × 0.76 = 51, 51 × 0.68 = 34. Applying only the last alpha to 89 would give 60.
    const std::uint32_t opacities[] = {81, 68, 51, 34};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        fade_trail(t);
        EXPECT_NEAR(trail_rec_host(t.segments[s].alpha), alphas[i], 1e-6);
        EXPECT_EQ(t.segments[s].colours[1] >> 24, opacities[i]);
        EXPECT_EQ(t.segments[s].colours[1] & 0xFFFFFFu, rgb);
        EXPECT_EQ(t.segments[s].life, 4 - i);
    }
    // The fifth fade uses up the life of 5. The only segment leaves the list, so head and tail
    // must both become empty.
    fade_trail(t);
    EXPECT_EQ(t.segments[s].life, 0);
    EXPECT_EQ(t.in_use, 0u);
    EXPECT_FALSE(t.head);
    EXPECT_FALSE(t.tail);
    const Trail quiet = t;
    fade_trail(t);
    EXPECT_EQ(t, quiet) << "nothing in use, nothing faded";
}

TEST(Trail, FullPoolReusesTheOldest) {
    Trail t = new_trail(trail_rec_definition(2, 0));
    for (const float x : {1.0f, 2.0f, 3.0f}) extend_trail(t, trail_rec_at(x), TRAIL_REC_PLAIN);
    EXPECT_EQ(t.in_use, 2u);
    EXPECT_EQ(trail_rec_chain(t), (std::vector<float>{3, 2}));
    // With both segments in use the third call takes slot 0, the tail until then, and makes it the
    // head.
    EXPECT_EQ(*t.head, 0u) << "the oldest segment laid again";
    EXPECT_EQ(*t.tail, 1u);
    // Slot 1 pointed back at slot 0. Left in place, that link would close the list into a loop,
    // since slot 0 now points back at slot 1.
    EXPECT_FALSE(t.segments[1].prev);
    // Dying segments leave the list linked: the middle one of three goes first when its life is shortest.
    Trail three = new_trail(trail_rec_definition(3, 0));
    for (const float x : {1.0f, 2.0f, 3.0f}) extend_trail(three, trail_rec_at(x), TRAIL_REC_PLAIN);
    // The life is shortened by hand because laid segments otherwise expire from the tail, and then
    // no segment would be unlinked between two neighbours.
    three.segments[1].life = 1;
    fade_trail(three);
    EXPECT_EQ(trail_rec_chain(three), (std::vector<float>{3, 1}));
    // The other half of the repair: slot 0 must now lead forward to slot 2, past the segment that
    // died.
    EXPECT_EQ(three.segments[0].next, std::optional<std::size_t>{2});
}

TEST(Trail, WrapsLivePointsOnTheRingOnly) {
    TrailDefinition d = trail_rec_definition(4, 0);
    Trail t = new_trail(d);
    extend_trail(t, trail_rec_at(30000, -30000), TRAIL_REC_PLAIN);
    // Slot 1 was never laid. Its x is set outside the half period so that a wrap reaching free
    // segments would change it.
    t.segments[1].points[0][0] = f(30000);
    const Trail plain = t;
    wrap_trail_points(t, TRAIL_REC_PLAIN);
    EXPECT_EQ(t, plain);
    wrap_trail_points(t, CoordinateSpace{.kind = COORDINATE_FIELD_RING, .origin = {}});
    const TrailSegment& s = t.segments[*t.head];
    // Around origin 0 the allowed range is -24000 to 24000, so 30000 loses one period of 48000 and
    // -30000 gains one.
    EXPECT_EQ(s.points[0][0], f(-18000));
    EXPECT_EQ(s.points[0][1], f(18000));
    EXPECT_EQ(s.points[1][2], f(100)) << "z is left alone";
    EXPECT_EQ(t.segments[1].points[0][0], f(30000)) << "free segments are not touched";
}

// The wrap of whole segments against the rule applied word by word: points near the ring's edges, zero-exponent
// words, words of exponent 255 and the largest words (whose sums saturate), one to four points, any origin.
TEST(Trail, WrapsSegmentsAsEachComponentIsWrapped) {
    // The fixed seed makes every run draw the same words, so a failure can be repeated.
    std::mt19937 engine{2024};
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    const auto word = [&] {
        switch (random() % 6) {
            case 0: return NativeFloat{(random() & 0x807FFFFFu) | ((random() % 256) << 23)};
            case 1: return NativeFloat{random() & 0x807FFFFFu};
            case 2: {
                // These include half a period (±24000), a whole period (±48000), the largest
                // finite words and both zeros. The term below shifts each by -1, 0 or 1 unit in
                // the last place, which tests both sides of the comparisons.
                constexpr std::uint32_t edges[] = {0x46BB8000, 0xC6BB8000, 0x473B8000, 0xC73B8000, 0x7F7FFFFF,
                                                   0xFF7FFFFF, 0x7F800000, 0x80000000, 0x00000000};
                return NativeFloat{edges[random() % std::size(edges)] + random() % 3 - 1};
            }
            default: return native_i32_to_f32(static_cast<std::int32_t>(random() % 120000) - 60000);
        }
    };
    // The reference rule takes the difference from the origin, shifts it by at most one period and
    // adds the origin back. Both comparisons are strict, so a difference of exactly 24000 stays. A
    // point in range goes through the same subtraction and addition and may lose low bits, which
    // the code under test must reproduce.
    const auto wrapped = [](NativeFloat v, NativeFloat o) {
        NativeFloat d = native_minus(v, o);
        if (native_less(d, NativeFloat{0xC6BB8000})) d = native_plus(d, NativeFloat{0x473B8000});
        else if (native_less(NativeFloat{0x46BB8000}, d)) d = native_minus(d, NativeFloat{0x473B8000});
        return native_plus(o, d);
    };
    int failures = 0;
    for (int n = 0; n < 20000; ++n) {
        const auto count = static_cast<std::uint16_t>(1 + random() % 4);
        TrailDefinition d = trail_rec_definition(2, 0);
        d.point_count = count;
        Trail t = new_trail(d);
        // The segment is never linked into the list. A life above zero is what makes the wrap
        // treat it as live.
        t.segments[0].life = 1;
        // All four points are filled, even those past the count. The expected segment leaves the
        // extra ones as they are, so a wrap that ran past the count would be noticed.
        for (NativeVec4& p : t.segments[0].points)
            for (NativeFloat& x : p) x = word();
        const CoordinateSpace ring{.kind = COORDINATE_FIELD_RING,
                                   .origin = {random() % 2 == 0 ? NATIVE_ZERO : word(), word(), word(), NATIVE_ONE}};
        TrailSegment want = t.segments[0];
        for (std::size_t j = 0; j < count; ++j)
            for (std::size_t k = 0; k < 2; ++k) want.points[j][k] = wrapped(want.points[j][k], ring.origin[k]);
        wrap_trail_points(t, ring);
        // The counter rises only on a mismatch, and just the first eight are printed, so a broken
        // wrap does not flood the log with up to 20000 messages.
        if (t.segments[0] != want && ++failures <= 8)
            ADD_FAILURE() << "count " << count << " x " << std::hex << want.points[0][0].bits << " origin "
                          << ring.origin[0].bits;
    }
}

TEST(Trail, SplineWeights) {
    struct Case {
        const char* name;
        std::uint8_t flags;
        float tension, t;
        std::array<float, 4> weights;
    };
    // With tension 1 the tangents vanish: the outer points weigh nothing and the inner ones get
    // 0.84375 and 0.15625 at t = 0.25. At t = 0 a cardinal curve starts exactly on the second
    // point, whatever the tension.
    const Case cases[] = {
        {"bezier", TRAIL_BEZIER, 0.0f, 0.25f, {0.421875f, 0.421875f, 0.140625f, 0.015625f}},
        {"catmull-rom", 0x40, 0.0f, 0.5f, {-1.0f / 16, 9.0f / 16, 9.0f / 16, -1.0f / 16}},
        {"tension 1", 0x40, 1.0f, 0.25f, {0, 2 * 0.015625f - 3 * 0.0625f + 1, -2 * 0.015625f + 3 * 0.0625f, 0}},
        {"cardinal start", 0x40, 0.3f, 0.0f, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t k = 0; k < 4; ++k) {
            std::array<NativeVec4, 4> p{};
            // Only one point is non-zero, so the result divided by 1000 is that point's weight
            // alone.
            p[k] = {f(1000), f(-2000), f(0), f(1)};
            const NativeVec4 out = trail_spline_point(c.flags, f(c.tension), f(c.t), p);
            EXPECT_NEAR(trail_rec_host(out[0]), 1000 * c.weights[k], 1e-3) << k;
            EXPECT_NEAR(trail_rec_host(out[1]), -2000 * c.weights[k], 1e-3) << k;
            // The other three points have w = 0, so a weighted sum would not give 1 here. The
            // spline sets w itself.
            EXPECT_EQ(out[3], f(1));
        }
    }
}

TEST(Trail, AttachmentFrameAndTip) {
    const NativeMat4 m = trail_rec_at(10, 20, 30);
    // Kind 0 returns the matrix untouched, even though an offset is given.
    EXPECT_EQ(attachment_frame(m, TrailAttachment{.kind = 0, .offset = {f(5), f(5), f(5), f(1)}}), m);
    const NativeMat4 moved = attachment_frame(m, TrailAttachment{.kind = TRAIL_OFFSET_ATTACHMENT,
                                                                  .offset = {f(1), f(2), f(3), f(1)}});
    NativeMat4 expected = trail_rec_at(11, 22, 33);
    EXPECT_EQ(moved, expected);
    // A quarter turn about z carries x onto y; the translation row does not turn.
    const NativeMat4 turned =
        attachment_frame(m, TrailAttachment{.kind = TRAIL_OFFSET_ATTACHMENT, .offset = {f(0), f(0), f(0), f(1)},
                                            .angles = {f(0), f(0), NATIVE_HALF_PI}});
    EXPECT_NEAR(trail_rec_host(turned[0][1]), 1, 1e-6) << "row-vector turns: x goes to +y";
    EXPECT_NEAR(trail_rec_host(turned[0][0]), 0, 1e-6);
    EXPECT_EQ(turned[3], (NativeVec4{f(10), f(20), f(30), f(1)}));

    const std::array<NativeVec4, 3> points{{{f(0), f(0), f(0), f(1)}, {f(2), f(0), f(0), f(1)}, {f(4), f(6), f(0), f(1)}}};
    EXPECT_EQ(trail_tip_point(m, points, 1), (NativeVec4{f(10), f(20), f(30), f(1)}));
    // With two or more points the tip is the midpoint of the last two: (2, 0) and (4, 6) give (3,
    // 3), moved by (10, 20). With one point it is that point itself.
    EXPECT_EQ(trail_tip_point(m, points, 3), (NativeVec4{f(13), f(23), f(30), f(1)}));
}

TEST(TrailRun, SmoothedRibbonAlongAPathWithItsBlades) {
    // A blade tip swung round a circle on the ring's seam: laid, smoothed, wrapped and faded every frame.
    TrailDefinition d;
    d.point_count = 2;
    d.points[0] = {f(0), f(0), f(0), f(1)};
    d.points[1] = {f(0), f(0), f(60), f(1)};
    d.flags = TRAIL_RAMP_COLOURS | 0x40;
    d.subdivisions = 2;
    d.life = 8;
    Trail t = new_trail(d);
    update_trail_segment(t, 5);
    const CoordinateSpace ring{.kind = COORDINATE_FIELD_RING, .origin = {f(47950), f(0), f(0), f(1)}};
    std::vector<TrailBlades> blades;
    for (int frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE(frame);
        const float a = 0.2f * static_cast<float>(frame);
        // Fading comes before laying, so the new segment keeps its full life in the frame it
        // appears and lives never rise along the list.
        fade_trail(t);
        extend_trail(t, trail_rec_at(47950.0f + 100.0f * std::cos(a), 100.0f * std::sin(a)), ring);
        wrap_trail_points(t, ring);

        std::size_t walked = 0;
        std::int16_t newer_life = 32767;
        // Starts empty because nothing is newer than the head, whose next must therefore be empty.
        // After the walk it holds the last segment visited, which has to be the tail.
        std::optional<std::size_t> newer;
        for (std::optional<std::size_t> at = t.head; at; at = t.segments[*at].prev) {
            const TrailSegment& s = t.segments[*at];
            ASSERT_LT(++walked, t.segments.size() + 1) << "the list does not close on itself";
            EXPECT_EQ(s.next, newer);
            EXPECT_GT(s.life, 0);
            EXPECT_LE(s.life, newer_life) << "lives fall from the head";
            const float dx = trail_rec_host(s.points[0][0]) - 47950.0f;
            // The path has a radius of 100, and the margin leaves room for the curve between laid
            // points. A point left on the wrong side of the seam would be off by about 48000.
            EXPECT_LT(std::abs(dx), 130.0f) << "every point beside the origin, on its side of the seam";
            EXPECT_NEAR(trail_rec_host(s.points[1][2]), 60.0f, 1e-4) << "inserted points on the curve";
            newer_life = s.life;
            newer = at;
        }
        EXPECT_EQ(walked, t.in_use);
        EXPECT_EQ(newer, t.tail);
        const TrailSegment& head = t.segments[*t.head];
        blades.push_back(trail_blades(TrailPoint{.position = head.points[1], .colour_a = head.colours[0],
                                                 .colour_b = head.colours[1], .length = f(10), .tilt = f(0),
                                                 .alpha_scale = head.alpha, .height_factor = f(2),
                                                 .width_factor = f(1), .taper = f(0.5f)},
                                      {f(a), f(0), f(-a)}));
    }
    // Life 8 with one laid segment per frame allows no more than eight laid segments at once, so a
    // higher count must include inserted ones.
    EXPECT_GT(t.in_use, 8u) << "smoothing keeps inserted segments between the laid ones";
    // The same run gives the same blades.
    Trail again = new_trail(d);
    update_trail_segment(again, 5);
    // The calls and their order repeat the first run exactly, since the outcome depends on the
    // sequence of fade, extend and wrap.
    for (int frame = 0; frame < 40; ++frame) {
        const float a = 0.2f * static_cast<float>(frame);
        fade_trail(again);
        extend_trail(again, trail_rec_at(47950.0f + 100.0f * std::cos(a), 100.0f * std::sin(a)), ring);
        wrap_trail_points(again, ring);
    }
    EXPECT_EQ(again, t);
    for (const TrailBlade& b : blades.back()) {
        for (const NativeVec4& c : b.corners) EXPECT_TRUE(std::isfinite(trail_rec_host(c[0])));
    }
}

TEST(TrailDeathTest, OutOfRangeDefinitions) {
    TrailDefinition d = trail_rec_definition(4, 0);
    // A definition has room for four control points, so 5 is the first count refused, before any
    // segment is laid.
    d.point_count = 5;
    EXPECT_DEATH((void)new_trail(d), "trail point count out of range");
    EXPECT_DEATH((void)trail_point_colour(0, 8, f(0)), "trail colour index out of range");
    const std::array<NativeVec4, 1> one{};
    // The tip is built from the last points, so a count of zero leaves nothing to read and is
    // refused, even though the array holds one.
    EXPECT_DEATH((void)trail_tip_point(native_identity_matrix(), one, 0), "trail tip needs a point");
}

}  // namespace
}  // namespace ostwend::data
