/*
 * Checks the lookup tables of particle emitters and the arithmetic that turns a rate into whole
 * particles per frame. Expected values are compared as native words, given either as a float
 * through f or as raw bits through F. The spawn tests drive one EmitterState through successive
 * calls: the accumulator, age, state and removable flag change inside the call, while the emitted
 * count is kept by the caller. The second argument of emitter_spawn_count is the number of
 * particles still live, which decides when a finished emitter may go.
 */
#include "data/effect/particles/emitter_tables.hpp"

#include "data/effect/particles/particle_definitions.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::data {
namespace {

using support::F;
using support::f;

// Lies above the 16 bits of the particle id, so it can be joined to an id without changing it: 172
// and 158 both fall back to defaults, but the bit selects the other set.
constexpr std::uint64_t VARIANT_BIT = std::uint64_t{1} << 32;

TEST(EmitterDescriptors, RecordsBeatTheTableWhichBeatsTheDefaults) {
    const struct {
        const char* name;
        std::uint64_t word;
        EmitterDescriptor d;
    } cases[] = {
        {"variant default", 172 | VARIANT_BIT, {f(300), F(0x3E99999A), f(1), f(60), 24, 409, 2}},
        {"plain default", 158, {f(100), f(0.5f), f(2), f(60), 30, 409, 1}},
        {"slot not in use", 0x8002, {f(100), f(0.5f), f(2), f(60), 30, 409, 1}},
        {"slot 24", 0x8018 | VARIANT_BIT, {f(300), F(0x3E99999A), f(1), f(60), 24, 409, 2}},
        {"record 123", 123, {f(20), F(0x3F333333), f(25), f(100), 3, 2048, 2}},
        {"record slot 9", 0x8009, {f(90), F(0x3E99999A), f(0), f(240), 60, 1024, 2}},
        {"record 238, variant ignored", 238 | VARIANT_BIT, {f(50), F(0x3F4CCCCD), f(6), f(15), 45, 384, 1}},
        {"table 59", 59, {f(100), f(0.5f), F(0x403C28F6), f(10), 60, 2048, 3}},
        {"table 196", 196, {f(100), F(0x3F4CCCCD), F(0x41555810), f(45), 30, 1024, 1}},
        {"table 198", 198, {f(150), F(0x3F28F5C3), f(0), f(6), -1, 2048, 2}},
        {"table 65513", 65513, {f(0), f(0), f(0), f(1), -1, 512, 0}},
        {"table 217", 217, {f(100), F(0x3F666666), f(5), f(22.5f), 30, 512, 1}},
        {"table 65535", 65535, {f(0), f(0), f(0), f(1), 8, 512, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(particle_emitter_descriptor(c.word), c.d);
    }
}

// These two ids abort instead of falling back to a default. Being a high id is not the reason,
// since 65513 and 65535 have rows in the test above.
TEST(EmitterDescriptorsDeathTest, TheDirectDustAndSparkHaveNone) {
    EXPECT_DEATH(particle_emitter_descriptor(65515),
                 "internal error: entered unreachable code: direct dust has no emitter descriptor");
    EXPECT_DEATH(particle_emitter_descriptor(65520),
                 "internal error: entered unreachable code: direct spark has no emitter descriptor");
}

// A duration of -1 means unlimited. Fade steps are taken from a full fade of 2048, so a step of 64
// needs 32 frames and 409 needs six, the last one cut short.
TEST(EmitterTables, DurationsAndFadeOutSteps) {
    const struct {
        std::uint16_t id;
        std::int16_t duration, fade_out;
    } cases[] = {
        {2, 5, 409},        {37, -1, 409},      {1, 1, 192},        {190, 2, 409},     {91, 10, 1024},
        {0x8000, 60, 64},   {0x8009, 10, 512},  {0x800C, 300, 64},  {0x8002, 10, 409}, {0x8017, 60, 256},
        {123, 1, 150},      {125, -1, 128},     {222, 20, 227},     {226, 10, 204},    {65524, -1, 32},
        {65515, 10, 64},    {65520, 10, 113},   {172, 10, 409},     {144, 65, 64},     {215, 10, 204},
        {220, 29, 68},      {65528, 30, 1024},  {3, 10, 409},       {23, -1, 256},     {201, -1, 68},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(emitter_duration(c.id), c.duration);
        EXPECT_EQ(online_particle_fade_step(c.id), c.fade_out);
    }
}

TEST(EmitterTables, RecordLookupChecksTheSlotBeforeTheInUseFlags) {
    EXPECT_NE(emitter_record_for(0x8000), nullptr);
    // Slot 2 is within the table but not in use, while 0x8018 asks for slot 24 and 0xFFFF for a
    // far higher one; all give null, as does the plain id 119.
    EXPECT_EQ(emitter_record_for(0x8002), nullptr);
    EXPECT_EQ(emitter_record_for(0x8018), nullptr);
    EXPECT_EQ(emitter_record_for(0xFFFF), nullptr);
    EXPECT_EQ(emitter_record_for(119), nullptr);
    const EmitterRecord* r = emitter_record_for(0x8009);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->variant_count(), 6);
    EXPECT_EQ(r->direction_mode(), 1);
}

/// The counts of successive frames of an emitter started fresh.
std::vector<std::uint64_t> spawn_counts(std::uint16_t id, int frames, bool count_emitted = true) {
    EmitterState s{.particle = id, .resource = particle_resource_for(id).resource()};
    std::vector<std::uint64_t> out;
    for (int i = 0; i < frames; ++i) {
        const std::uint64_t n = emitter_spawn_count(s, 1);
        // The call reports a count without booking it, so the loop adds it to the state before the
        // next frame.
        if (count_emitted) s.emitted = static_cast<std::int16_t>(s.emitted + n);
        out.push_back(n);
    }
    return out;
}

TEST(EmitterSpawnCount, RatesBurstsAndDurations) {
    // Rate 10: the native sum after three frames is 0.99999994, below 1.
    EXPECT_EQ(spawn_counts(37, 8), (std::vector<std::uint64_t>{0, 0, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(spawn_counts(123, 3), (std::vector<std::uint64_t>{100, 0, 0}));
    // Three particles every two frames is 1.5 a frame, or 45 over thirty frames; the half left
    // over is carried in the accumulator.
    EXPECT_EQ(spawn_counts(140, 6), (std::vector<std::uint64_t>{1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(spawn_counts(98, 3), (std::vector<std::uint64_t>{1, 1, 1}));

    EmitterState burst{.particle = 200, .resource = 16};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(emitter_spawn_count(burst, 0), i == 0 ? 1u : 0u) << i;
        if (i == 0) burst.emitted = 1;
    }
    // The word is one unit below the float nearest to one sixth, because native sums truncate.
    EXPECT_EQ(burst.accumulator, F(0x3E2AAAAA)) << "the accumulator keeps growing";  // 5 × (1 ÷ 30)
    EXPECT_EQ(burst.age, 0) << "an unlimited emitter does not age";
}

TEST(EmitterSpawnCount, AnEmitterOfDurationFiveEndsOnItsSixthCall) {
    EmitterState s{.particle = 2, .resource = 0};
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(emitter_spawn_count(s, 3), 3u) << frame;  // rate 90
        EXPECT_EQ(s.age, frame + 1);
    }
    // The fifth call left the age at 5, the duration of id 2, so this one spawns nothing and moves
    // the emitter to state 2.
    EXPECT_EQ(emitter_spawn_count(s, 3), 0u);
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(s.removable, 0) << "particles still live";
    EXPECT_EQ(s.age, 6);
    EXPECT_EQ(emitter_spawn_count(s, 0), 0u);
    EXPECT_EQ(s.removable, 1);
    EXPECT_EQ(s.age, 7) << "the finished path ages too";

    EmitterState stopped{.age = 2, .particle = 2, .stopped = 1};
    const EmitterState before = stopped;
    // A stopped emitter returns before anything is touched: the age stays 2 and removable stays
    // clear even with no live particles.
    EXPECT_EQ(emitter_spawn_count(stopped, 0), 0u);
    EXPECT_EQ(stopped, before);
}

TEST(EmitterSpawnCount, AccumulatedCountsAreWholeStepsAndNeverWrap) {
    const struct {
        float old, now;
        std::uint64_t count;
    } cases[] = {
        {0.0f, 0.99999994f, 0}, {0.99999994f, 1.3333333f, 1}, {1.5f, 3.0f, 2}, {-0.5f, 0.5f, 0},
        {-1.5f, -0.5f, 1},
        // The game returns the signed difference unsigned, so a falling sum would spawn about 2^64 particles.
        {3.0f, 1.0f, 0}, {3e9f, -3e9f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.old);
        // Both sums are truncated toward zero before subtracting: -0.5 to 0.5 gives 0 - 0 = 0,
        // where rounding down would give 1, and -1.5 to -0.5 gives 0 - (-1) = 1.
        EXPECT_EQ(accumulated_spawn_count(f(c.old), f(c.now)), c.count);
    }
}

}  // namespace
}  // namespace ostwend::data
