/*
 * Checks how a burst emitter places its particles, how a coordinate is jittered and how trail
 * points are folded on a ring-shaped field. A spawn changes both the emitter (stored angle,
 * spawned count) and the random stream, so the tests compare those as well as the spawn. Expected
 * random words come from a second generator set up from the stream before its first draw. Fixed
 * bursts check the geometry within tolerances; randomised ones compare for equality against a
 * reference.
 */
#include "client/effects/motion/particle_placement.hpp"

#include "data/effect/random_streams.hpp"
#include "data/effect/stream_draws.hpp"
#include "data/native/host_single.hpp"

#include "support/native_words.hpp"
#include "support/standard_mt19937.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace ostwend::client {
namespace {

using data::host_single;
using support::f;

RingEmitter placement_emitter(std::uint8_t count) {
    return {.centre = {f(1000.0f), f(2000.0f), f(50.0f)},
            .speed = f(8.0f),
            .radius = f(120.0f),
            .count = count,
            .tag = 7,
            .angle = f(0.0f)};
}

// Height is ignored. With one argument this is the length of the ground part of v, as the velocity
// checks need.
double placement_planar(const data::NativeVec4& v, const data::NativeVec3& from = {}) {
    return std::hypot(host_single(v[0]) - host_single(from[0]), host_single(v[1]) - host_single(from[1]));
}

// A count of 3 is under the limit of 4, so both distances follow from the speed: 10 * 8 = 80 from
// the centre and 0.5 * 8 = 4 outward. The radius of 120 plays no part.
TEST(RingSpawn, SmallBurstsDrawAHeadingPerParticleAtTenTimesTheSpeed) {
    data::Mt19937 stream = support::advanced_mt19937();
    // Must be made before the first spawn; later it would be out of step with the words the
    // emitter draws.
    std::mt19937 oracle = support::standard_mt19937(stream);
    RingEmitter e = placement_emitter(3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto spawn = next_ring_spawn(e, stream);
        ASSERT_TRUE(spawn.has_value());
        // One oracle word per turn: an extra or missing draw in a spawn shows here on the next
        // turn. The angle is left at the heading just used, with no step added.
        EXPECT_EQ(e.angle, data::stream_scaled_value(oracle(), data::STREAM_PI));
        EXPECT_EQ(e.spawned, i + 1);
        EXPECT_NEAR(placement_planar(spawn->position, e.centre), 80.0, 1e-3);
        EXPECT_EQ(spawn->position[2], f(50.0f));
        EXPECT_EQ(spawn->position[3], f(1.0f));
        EXPECT_NEAR(placement_planar(spawn->velocity), 4.0, 1e-5);  // outward at half the speed
        EXPECT_EQ(spawn->velocity[2], f(2.0f));                     // plus a quarter of it upward
        EXPECT_NEAR(std::atan2(host_single(spawn->velocity[1]), host_single(spawn->velocity[0])),
                    host_single(e.angle), 1e-5);
        EXPECT_EQ(spawn->speed, f(8.0f));
        EXPECT_EQ(spawn->tag, 7);
    }
    // A fourth call finds all 3 spawned. A draw made there would shift the words of whatever uses
    // the stream next.
    const data::Mt19937 after = stream;
    EXPECT_FALSE(next_ring_spawn(e, stream).has_value());
    EXPECT_EQ(stream, after);
}

// From 4 particles on, one heading serves the whole burst, the start distance is the radius and
// the full speed goes outward. The lift stays a quarter of the speed.
TEST(RingSpawn, LargeBurstsStepEvenlyRoundTheRingFromOneHeading) {
    data::Mt19937 stream = support::advanced_mt19937();
    std::mt19937 oracle = support::standard_mt19937(stream);
    RingEmitter e = placement_emitter(8);
    const data::NativeFloat first = data::stream_scaled_value(oracle(), data::STREAM_PI);
    const data::NativeFloat step = data::native_div(data::NATIVE_TWO_PI, f(8.0f));
    data::NativeFloat expected = first;
    bool wrapped = false;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const RingEmitter before = e;
        const auto spawn = next_ring_spawn(e, stream);
        ASSERT_TRUE(spawn.has_value());
        // The angle about the centre (1000, 2000). A spawn uses the angle held before the step, so
        // expected is moved on only after this check.
        const double at = std::atan2(host_single(spawn->position[1]) - 2000.0, host_single(spawn->position[0]) - 1000.0);
        EXPECT_NEAR(at, host_single(expected), 1e-4);
        EXPECT_NEAR(placement_planar(spawn->position, e.centre), 120.0, 1e-3);
        EXPECT_NEAR(placement_planar(spawn->velocity), 8.0, 1e-5);
        EXPECT_EQ(spawn->velocity[2], f(2.0f));
        // The stored angle moves on by 2 pi / 8 and back by 2 pi past pi.
        data::NativeFloat next = data::native_plus(expected, step);
        if (data::native_less(data::NATIVE_PI, next)) {
            next = data::native_minus(next, data::NATIVE_TWO_PI);
            wrapped = true;
        }
        expected = next;
        EXPECT_EQ(e.angle, expected);
        EXPECT_LE(std::fabs(host_single(e.angle)), host_single(data::NATIVE_PI));
        EXPECT_EQ(before.spawned + 1, e.spawned);
    }
    // Eight steps of pi / 4 make a full turn, so a start between -pi and pi has to pass pi on the
    // way. Without this the fold could go untested.
    EXPECT_TRUE(wrapped);
    // The whole burst costs one word: the stream must equal a fresh one after a single draw.
    EXPECT_EQ(stream, [&] {
        data::Mt19937 s = support::advanced_mt19937();
        data::mt19937_next_u32(s);
        return s;
    }());
    EXPECT_FALSE(next_ring_spawn(e, stream).has_value());
}

TEST(RingSpawn, EmptyEmittersAndTinySpeeds) {
    data::Mt19937 stream = support::advanced_mt19937();
    const data::Mt19937 before = stream;
    RingEmitter none = placement_emitter(0);
    EXPECT_FALSE(next_ring_spawn(none, stream).has_value());
    EXPECT_EQ(stream, before);

    // Halving and quartering lower the exponent: exponent field 1 halves to a signed zero, 2 quarters to one.
    const struct {
        const char* name;
        std::uint32_t speed;
        std::uint8_t count;
        // The word expected for a quarter of the speed: 0x01800000 has exponent field 3, two less
        // is 1, hence 0x00800000.
        std::uint32_t up;
    } cases[] = {
        {"exponent 1, small burst: no outward speed, no lift", 0x80800000u, 2, 0x80000000u},
        {"exponent 2, large burst: a quarter is a zero", 0x01000000u, 4, 0x00000000u},
        {"exponent 3: a quarter is the smallest normal", 0x01800000u, 4, 0x00800000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RingEmitter e = placement_emitter(c.count);
        e.speed = data::NativeFloat{c.speed};
        e.angle = data::NATIVE_ZERO;
        const auto spawn = next_ring_spawn(e, stream);
        ASSERT_TRUE(spawn.has_value());
        // Only bursts below 4 halve the outward speed. Testing the exponent field alone lets a
        // zero of either sign pass.
        if (c.count < 4) {
            EXPECT_EQ(data::native_exponent(spawn->velocity[0]), 0u);
            EXPECT_EQ(data::native_exponent(spawn->velocity[1]), 0u);
        }
        // The product leaves a zero z, to which the quarter is added.
        EXPECT_EQ(data::native_exponent(spawn->velocity[2]), data::native_exponent(data::NativeFloat{c.up}));
        // Exponent and significand are compared without the sign, so the first case accepts a lift
        // of plus or minus zero.
        EXPECT_EQ(data::native_significand(spawn->velocity[2]), data::native_significand(data::NativeFloat{c.up}));
    }
}

// Spawns against the turn and product made word by word, over emitters of every kind of word: zeros of both
// signs, zero-exponent words, exponent 255 (saturating products) and words whose products underflow.
TEST(RingSpawn, SpawnsMatchTheTurnedProductsWordRules) {
    std::mt19937 engine{4211};
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    // One pick in six is a signed zero, one has exponent field 0, one has field 255 or 1 to 3, and
    // one has any field. The other two have fields 120 to 139, magnitudes from 2^-7 to just under
    // 2^13, for ordinary sums.
    const auto word = [&] {
        switch (random() % 6) {
            case 0: return data::NativeFloat{random() & data::NATIVE_SIGN_BIT};
            case 1: return data::NativeFloat{random() & 0x807FFFFFu};
            case 2: return data::NativeFloat{(random() & 0x807FFFFFu) | ((random() % 4 == 0 ? 255u : 1 + random() % 3) << 23)};
            case 3: return data::NativeFloat{(random() & 0x807FFFFFu) | ((random() % 256) << 23)};
            default: return data::NativeFloat{(random() & 0x807FFFFFu) | ((120 + random() % 20) << 23)};
        }
    };
    int failures = 0;
    for (int t = 0; t < 20000; ++t) {
        RingEmitter e{.centre = {word(), word(), word()},
                      .speed = word(),
                      .radius = word(),
                      .count = static_cast<std::uint8_t>(1 + random() % 12),
                      .tag = static_cast<std::uint8_t>(random()),
                      .angle = word()};
        // Less than count, so a particle is left and the call must give one.
        e.spawned = static_cast<std::uint8_t>(random() % e.count);
        data::Mt19937 stream = support::advanced_mt19937(random(), 1 + t % 7);
        data::Mt19937 words = stream;
        RingEmitter expected = e;
        const bool ring = e.count >= 4;
        // A ring past its first particle draws nothing and goes on from the stored angle, which
        // here is a random word and may lie far outside pi.
        if (!ring || e.spawned == 0) expected.angle = data::stream_heading_draw(words);
        const data::NativeFloat quarter = data::native_mul_exact(e.speed, f(0.25f));
        const data::NativeFloat reach = ring ? e.radius : data::native_mul_exact(e.speed, f(10.0f));
        const data::NativeFloat outward = ring ? e.speed : data::native_mul_exact(e.speed, f(0.5f));
        // Turns a point on the x axis about axis 2, the height. Position and velocity share this
        // matrix, so both follow the same heading.
        const data::NativeMat4 turn = data::vu_rotate_matrix_exact(data::native_identity_matrix(), 2, expected.angle);
        const data::NativeVec4 at = data::native_vec4_mul_mat4_exact(turn, {reach, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE});
        RingSpawn spawn{.position = {data::native_add_exact(at[0], e.centre[0], false), data::native_add_exact(at[1], e.centre[1], false),
                                     data::native_add_exact(at[2], e.centre[2], false), data::NATIVE_ONE},
                        .velocity = data::native_vec4_mul_mat4_exact(turn, {outward, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE}),
                        .speed = e.speed,
                        .tag = e.tag};
        // Added to the turned z rather than stored over it, so the native sum decides the bits for
        // zeros and zero-exponent words.
        spawn.velocity[2] = data::native_add_exact(spawn.velocity[2], quarter, false);
        if (ring) {
            const data::NativeFloat step = data::native_div_exact(data::NATIVE_TWO_PI, data::native_i32_to_f32(e.count));
            data::NativeFloat next = data::native_add_exact(expected.angle, step, false);
            // Folds once at most: an angle several turns past pi stays outside, and the emitter
            // must agree.
            if (data::native_less(data::NATIVE_PI, next)) next = data::native_add_exact(next, data::NATIVE_TWO_PI, true);
            expected.angle = next;
        }
        ++expected.spawned;

        const std::optional<RingSpawn> got = next_ring_spawn(e, stream);
        // The test for an empty result comes first because the next one reads the value. Only
        // mismatches raise the count, which stops the messages after eight.
        if ((!got || *got != spawn || e != expected || stream != words) && ++failures <= 8)
            ADD_FAILURE() << "emitter " << t << " speed " << std::hex << expected.speed.bits << " radius "
                          << expected.radius.bits << " angle " << expected.angle.bits;
    }
}

// A batch against next_ring_spawn called until it gives none or the room runs out, over emitters of the same
// edge words, part spawned or done, the angles near the wrap past pi, and rooms from none to more than left.
TEST(RingSpawn, ABatchGivesWhatOneSpawnAtATimeGives) {
    std::mt19937 engine{9306};
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    const auto word = [&] {
        switch (random() % 7) {
            case 0: return data::NativeFloat{random() & data::NATIVE_SIGN_BIT};
            case 1: return data::NativeFloat{random() & 0x807FFFFFu};
            case 2: return data::NativeFloat{(random() & 0x807FFFFFu) | ((random() % 4 == 0 ? 255u : 1 + random() % 3) << 23)};
            case 3: return data::NativeFloat{(random() & 0x807FFFFFu) | ((random() % 256) << 23)};
            case 4: return data::NativeFloat{data::NATIVE_PI.bits - 8 + random() % 16};  // steps about the wrap
            default: return data::NativeFloat{(random() & 0x807FFFFFu) | ((120 + random() % 20) << 23)};
        }
    };
    int failures = 0;
    for (int t = 0; t < 4000; ++t) {
        // One emitter in eight has 200 to 255 particles, the most a byte holds. The rest have 0 to
        // 12, on both sides of the limit of 4.
        const std::uint32_t count = random() % 8 == 0 ? 200 + random() % 56 : random() % 13;
        RingEmitter alone{.centre = {word(), word(), word()},
                          .speed = word(),
                          .radius = word(),
                          .count = static_cast<std::uint8_t>(count),
                          .tag = static_cast<std::uint8_t>(random()),
                          .angle = word()};
        // Runs from 0 to count + 1, so some emitters are done already. For count 255 the top value
        // 256 becomes 0 in the byte.
        alone.spawned = static_cast<std::uint8_t>(random() % (count + 2));
        RingEmitter batch = alone;
        data::Mt19937 alone_stream = support::advanced_mt19937(random(), 1 + t % 7);
        data::Mt19937 batch_stream = alone_stream;
        // A third of the rooms are 0 to 3, which often stops a burst midway; the others reach 299,
        // more than the largest count.
        const std::size_t room = random() % 3 == 0 ? random() % 4 : random() % 300;

        std::vector<RingSpawn> expected;
        // Room is tested before the call, since a spawn without room would still draw or step the
        // angle, and the batch must do neither.
        while (expected.size() < room)
            if (const std::optional<RingSpawn> spawn = next_ring_spawn(alone, alone_stream)) expected.push_back(*spawn);
            else break;
        std::vector<RingSpawn> got(room);
        const std::size_t n = next_ring_spawns(batch, batch_stream, got);
        // Cuts off the entries the batch did not fill. The min keeps a too large n from growing
        // the vector; n itself is compared below.
        got.resize(std::min(n, room));
        if ((n != expected.size() || got != expected || batch != alone || batch_stream != alone_stream) && ++failures <= 8)
            ADD_FAILURE() << "emitter " << t << ": " << n << " spawns for " << expected.size() << ", count " << count
                          << " speed " << std::hex << alone.speed.bits << " radius " << alone.radius.bits;
    }
    EXPECT_EQ(failures, 0);
}

TEST(JitterCoordinate, StaysStrictlyInsideFiftyAndDrawsOnce) {
    data::Mt19937 stream = support::advanced_mt19937();
    std::mt19937 oracle = support::standard_mt19937(stream);
    double lowest = 0, highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const data::NativeFloat o = jitter_coordinate(data::NATIVE_ZERO, stream);
        const double v = host_single(o);
        ASSERT_LT(std::fabs(v), 50.0);
        ASSERT_EQ(o, data::native_plus(data::NATIVE_ZERO, data::stream_scaled_value(oracle(), 50.0)));
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    // The draws must reach both ends: spread evenly over 100 units, 100000 of them put about 100
    // in each outer strip of 0.1.
    EXPECT_LT(lowest, -49.9);
    EXPECT_GT(highest, 49.9);
    // The offset is added natively: a coordinate far above 50 keeps its ulp grid.
    data::Mt19937 again = support::advanced_mt19937();
    const data::NativeFloat moved = jitter_coordinate(f(40000.0f), again);
    EXPECT_LT(std::fabs(host_single(moved) - 40000.0), 50.0);
}

// The ring is 48000 round. A ground coordinate more than 24000 from the reference moves by 48000
// towards it: 30500 - 500 = 30000, so 30500 becomes -17500. At exactly 24000 it stays.
TEST(WrapTrailPoints, MovesGroundAxesAcrossTheRingAndNothingElse) {
    TrailRecordPoints record;
    record.points = {{{f(30500.0f), f(400.0f), f(7.0f), f(1.0f)},
                      {f(600.0f), f(-23000.0f), f(8.0f), f(2.0f)},
                      {f(24500.0f), f(25500.0f), f(9.0f), f(3.0f)},
                      {f(-24000.0f), f(500.0f), f(10.0f), f(4.0f)}}};
    record.rest = {f(11.0f), f(12.0f), f(13.0f), f(14.0f)};

    // Has the same reference as the ring below, so only the kind of space can make the difference.
    const data::CoordinateSpace plain{data::COORDINATE_PLAIN, {f(500.0f), f(1000.0f), f(0.0f), f(1.0f)}};
    EXPECT_EQ(wrap_trail_points(record, plain), record);

    const data::CoordinateSpace ring{data::COORDINATE_FIELD_RING, {f(500.0f), f(1000.0f), f(0.0f), f(1.0f)}};
    const TrailRecordPoints out = wrap_trail_points(record, ring);
    const float expected[4][2] = {
        {-17500.0f, 400.0f},    // 30000 above the reference: 18000 below it
        {600.0f, -23000.0f},    // y exactly 24000 below stays
        {24500.0f, -22500.0f},  // x exactly 24000 above stays, y 24500 above folds down
        {24000.0f, 500.0f},     // x 24500 below folds up
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out.points[i][0], f(expected[i][0]));
        EXPECT_EQ(out.points[i][1], f(expected[i][1]));
        EXPECT_EQ(out.points[i][2], record.points[i][2]);
        EXPECT_EQ(out.points[i][3], record.points[i][3]);
    }
    EXPECT_EQ(out.rest, record.rest);
}

}  // namespace
}  // namespace ostwend::client
