/*
 * Builds shard records from random words and checks the values unpacked from their bits, then
 * checks how a bounce changes a record. The impact, burst and family tests rely on one scheme: the
 * bits from 11 up, taken mod 50, give a speed loss in percent, while overlapping bits of the same
 * word give the spins. The builders return a ShardRecord with its mode stored, and bounce_shard
 * changes such a record in place, choosing its factors by that mode.
 */
#include "data/effect/pieces/shards.hpp"

#include "data/native/native_angle.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ostwend::data {
namespace {

using support::f;

float shard_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

// Leaves out the fourth component, which holds 1 in points such as AT and would add to the length.
float shard_host_length(const NativeVec4& v) {
    return std::sqrt(shard_host(v[0]) * shard_host(v[0]) + shard_host(v[1]) * shard_host(v[1]) + shard_host(v[2]) * shard_host(v[2]));
}

const NativeVec4 AT{f(100), f(200), f(30), f(1)};

TEST(ImpactShard, UnpacksSpeedLossSpinsAndLifetimeFromTheRandomBits) {
    const struct {
        const char* name;
        std::int32_t u;
        std::uint8_t mode;
        float loss;
        std::uint16_t spin_a, spin_b, lifetime;
    } cases[] = {
        {"u = 0: full speed, no spin", 0, 3, 1.0f, 0, 0, 25},
        {"n = 49: the least speed", 49 << 11, 2, 0.51f, 0, 0, 90},
        {"n wraps at 50", 50 << 11, 5, 1.0f, 0, 0, 90},
        {"spins from the top nibbles of u >> 7 and u >> 11", 0x7F << 19, 0, 0.88f, 0xF000, 0x7000, 25},
        {"lower bits do not spin", 0x0FFF << 7, 1, 0.95f, 0, 0, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The braced values are size, particle, frame and mode. One factor, 1 - n / 100 with n =
        // (u >> 11) mod 50, scales both the size and the launch speed: 0x7F << 19 gives 32,512 mod
        // 50 = 12, so 0.88.
        const ShardRecord r = impact_shard_transform({f(2.0f), 90, 4, c.mode}, AT, {}, f(10), c.u, 77);
        EXPECT_NEAR(shard_host(r.size_factor), 2.0f * c.loss, 1e-6);
        EXPECT_NEAR(shard_host_length(r.velocity), 10.0f * c.loss, 1e-4);
        // 0x7F << 19 shifted right by 7 is 0x7F000 and by 11 is 0x7F00; keeping bits 12 to 15
        // leaves 0xF000 and 0x7000.
        EXPECT_EQ(r.spin_a, c.spin_a);
        EXPECT_EQ(r.spin_b, c.spin_b);
        // The lifetime goes with the mode, not with u: modes 0, 1 and 3 give 25 here, 2 and 5 give
        // 90.
        EXPECT_EQ(r.lifetime, c.lifetime);
        EXPECT_EQ(r.position, AT);
        EXPECT_EQ((std::array{r.particle, r.frame, r.extra}), (std::array<std::uint16_t, 3>{90, 4, 0}));
        EXPECT_EQ(r.fade, support::ONE);
        EXPECT_EQ(r.serial, 77u);
        EXPECT_EQ(r.mode, c.mode);
    }
}

TEST(ImpactShard, LaunchesAtTheLowestPitchForUZero) {
    // Heading 0 and pitch 0x1000 (22.5 degrees) with the orientation left as it is.
    const ShardRecord r = impact_shard_transform({f(1), 0, 0, 2}, AT, {}, f(10), 0, 0);
    EXPECT_NEAR(std::abs(shard_host(r.velocity[0])), 10 * std::sin(M_PI / 8), 1e-4);
    EXPECT_NEAR(shard_host(r.velocity[1]), -10 * std::cos(M_PI / 8), 1e-4);
    EXPECT_NEAR(shard_host(r.velocity[2]), 0, 1e-6);
    // Another heading (bits 3..8) turns the launch but keeps its speed.
    const ShardRecord turned = impact_shard_transform({f(1), 0, 0, 2}, AT, {}, f(10), 0x20 << 3, 0);
    EXPECT_NE(turned.velocity, r.velocity);
    EXPECT_NEAR(shard_host_length(turned.velocity), 10, 1e-4);
}

TEST(BurstShard, StonesAndDustTakeTheirLooksLifetimesAndSlowSpins) {
    // Sets bits 7 to 20, which fills the spin bits of both u >> 7 and u >> 11. The spins come out
    // as 0x3C0, a 64th of the 0xF000 seen on an impact shard, and n = 1023 mod 50 = 23 leaves a
    // speed of 30.8.
    const std::int32_t u = (0x3FF << 7) | (0x3FF << 11);
    const ShardRecord stone = burst_shard_transform(SHARD_BURST_STONE, AT, {}, u, 3 << 3, 5);
    EXPECT_EQ(stone.particle, 45);
    EXPECT_EQ(stone.lifetime, 45);
    EXPECT_EQ(stone.size_factor, support::F(0x3E99999A));
    EXPECT_EQ(stone.extra, 0);
    EXPECT_EQ(stone.spin_a, 0x3C0);
    EXPECT_EQ(stone.spin_b, 0x3C0);
    const ShardRecord dust = burst_shard_transform(SHARD_BURST_DUST, AT, {}, u, 6 << 3, 5);
    EXPECT_EQ(dust.particle, 52);
    EXPECT_EQ(dust.extra, 2);
    EXPECT_EQ(dust.lifetime, 25);
    EXPECT_EQ(dust.size_factor, support::ONE);
    EXPECT_EQ(dust.mode, SHARD_BURST_DUST);
    // The launch speed is 40 less the speed loss, whatever the kind.
    EXPECT_NEAR(shard_host_length(stone.velocity), 40 * (1 - ((u >> 11) % 50) / 100.0f), 1e-3);
    // The kind and the second random word differ between the two records, so equal velocities show
    // that neither affects the launch.
    EXPECT_EQ(stone.velocity, dust.velocity);
}

TEST(BurstShard, ElementPiecesByElement) {
    const struct {
        std::uint32_t element;
        std::int32_t f;
        std::uint16_t particle;
        NativeFloat size;
    } cases[] = {
        {0, 0, 78, support::ONE},          {4, 1 << 3, 67, support::F(0x3E99999A)}, {8, 3 << 3, 73, support::F(0x3E99999A)},
        {16, 3 << 3, 74, support::ONE},    {32, 0, 75, support::ONE},               {64, 0, 76, support::ONE},
        {128, 0, 77, support::ONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const ShardRecord r = element_burst_shard_transform(c.element, AT, {}, 0, c.f, 21 << 14, 9);
        EXPECT_EQ(r.particle, c.particle);
        EXPECT_EQ(r.size_factor, c.size);
        EXPECT_EQ(r.mode, SHARD_ELEMENT_BURST);
        EXPECT_EQ(r.lifetime, 45);
        // Of these elements only 32 gets a yaw: 21 steps of 2048 units, or 236.25 degrees.
        EXPECT_EQ(r.yaw, c.element == 32 ? angle16_to_radians(21 * 2048) : NativeFloat{});
    }
    EXPECT_EQ(element_burst_shard_transform(32, AT, {}, 0, 2 << 3, 0, 0).extra, 2);
}

TEST(FamilyShard, PiecesOfAFamilyStartOutAlongTheirLaunch) {
    for (std::uint8_t family = 0; family < 4; ++family) {
        const std::uint16_t base = std::array<std::uint16_t, 4>{26, 143, 147, 139}[family];
        for (std::int32_t u : {0, 0x12345678 & 0x7FFFFFFF, 0x7FFFFFFF, 0x00ABCDEF, 0x5A5A5A5A}) {
            SCOPED_TRACE(testing::Message() << "family " << int{family} << " u " << u);
            const ShardRecord r = family_shard_transform(family, AT, u, 3);
            EXPECT_GE(r.particle, base);
            EXPECT_LE(r.particle, base + 2);
            EXPECT_EQ(r.second_factor, support::ONE);
            EXPECT_EQ(r.size_factor, support::ONE);
            EXPECT_EQ(r.lifetime, 90);
            const float out = shard_host_length({native_minus(r.position[0], AT[0]), native_minus(r.position[1], AT[1]),
                                           native_minus(r.position[2], AT[2]), NativeFloat{}});
            EXPECT_GE(out, 25.0f);
            EXPECT_LE(out, 50.001f);
            EXPECT_NEAR(shard_host_length(r.velocity), 18 * (1 - ((u >> 11) % 50) / 100.0f), 1e-3);
            // The mask checked below limits spin_a to 0x3C00, so three times it is at most 0xB400
            // and still fits in 16 bits.
            EXPECT_EQ(r.rotation[0], angle16_to_radians(3 * r.spin_a));
            EXPECT_EQ(r.rotation[3], support::ONE);
            EXPECT_EQ(r.spin_a & ~0x3C00, 0);
        }
    }
}

TEST(BounceShard, SlowsReversesAndStopsByMode) {
    const struct {
        const char* name;
        std::uint8_t mode;
        NativeVec4 velocity;
        std::uint16_t spin_a, spin_b;
        NativeVec4 after;
        std::uint16_t spin_a_after, spin_b_after;
        std::uint8_t flags;
    } cases[] = {
        {"stone bounces at three quarters", 6, {f(20), f(-8), f(-20), f(1)}, 960, 20,
         {f(15), f(-6), f(15), f(1)}, 720, 0, 0},
        {"stone too slow to rise lands", 6, {f(20), f(0), f(-9), f(1)}, 0, 0, {f(15), f(0), f(0), f(1)}, 0, 0,
         SHARD_LANDED},
        {"dust rises at half", 7, {f(5), f(4.9f), f(-20), f(1)}, 100, 0xFFFF,
         {f(4), support::ZERO, f(10), f(1)}, 80, 52428, 0},
        {"element piece as a stone", 11, {f(-6), f(0), f(-20), f(1)}, 0, 0, {f(-4.5f), f(0), f(15), f(1)}, 0, 0, 0},
        {"plain shard by default", 2, {f(0), f(0), f(-20), f(1)}, 0, 0, {f(0), f(0), f(10), f(1)}, 0, 0, 0},
        {"a zero-exponent word counts as zero", 2, {support::w(0x00400000), f(0), f(-20), f(1)}, 0, 0,
         {f(0), f(0), f(10), f(1)}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShardRecord r{.velocity = c.velocity, .spin_a = c.spin_a, .spin_b = c.spin_b, .age = 3, .life = 4,
                      .lifetime = 90, .mode = c.mode};
        bounce_shard(r);
        // Modes 6 and 11 keep three quarters of the sideways speed and mode 7 four fifths: 5 x 0.8
        // stays as 4, but 4.9 stops at zero. A falling z turns round at three quarters or at half,
        // unless it is too slow: -9 becomes 0 and sets SHARD_LANDED. The fourth component stays 1.
        EXPECT_EQ(r.velocity, c.after);
        EXPECT_EQ(r.spin_a, c.spin_a_after);
        // Spins shrink by the same factor as the sideways speed, so 65,535 x 0.8 gives 52,428.
        // Small ones stop altogether: 20 would leave 15 but ends at 0.
        EXPECT_EQ(r.spin_b, c.spin_b_after);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.age, 3);
    }
}

TEST(BounceShard, ComesToRestWhenEveryComponentStops) {
    ShardRecord r{.velocity = {f(3), f(-3), f(-9), f(1)}, .spin_a = 960, .spin_b = 960, .age = 4, .life = 9,
                  .lifetime = 45, .mode = 6};
    bounce_shard(r);
    EXPECT_EQ(r.velocity, (NativeVec4{support::ZERO, support::ZERO, support::ZERO, f(1)}));
    EXPECT_EQ(r.flags, SHARD_LANDED | SHARD_AT_REST);
    // Slowing alone would leave 960 x 0.75 = 720, so the zero spins come from being at rest.
    EXPECT_EQ((std::array{r.spin_a, r.spin_b}), (std::array<std::uint16_t, 2>{0, 0}));
    // Unlike the bounces above, coming to rest moves the age: it jumps from 4 to 35, 10 short of
    // the lifetime.
    EXPECT_EQ(r.age, 35);
    EXPECT_EQ(r.life, 35);
}

TEST(ShardBuilders, RefuseKindsAndFamiliesTheyDoNotBuild) {
    // EXPECT_DEATH matches the message as a regular expression, so its brackets and bar are
    // escaped. The call dies in a child process, so the later checks still run.
    EXPECT_DEATH(burst_shard_transform(8, AT, {}, 0, 0, 0), "assertion failed: matches!\\(kind, Kind::BurstStone \\| Kind::BurstDust\\)");
    EXPECT_DEATH(element_burst_shard_transform(12, AT, {}, 0, 0, 0, 0), "internal error: entered unreachable code");
    EXPECT_DEATH(family_shard_transform(4, AT, 0, 0), "assertion failed: family < 4");
}

}  // namespace
}  // namespace ostwend::data
