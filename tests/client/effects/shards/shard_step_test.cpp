/*
 * Moves shard pieces step by step through fading, frame animation, flight, landing and sinking,
 * and checks how breakables throw them. A step changes the record in place and returns what to
 * draw, or nothing once the piece has ended. Spawning fills free slots of the shared effect state,
 * spends random draws and hands out serials, and a piece's serial later decides on which ages it
 * probes the ground. The last test joins both halves: it spawns pieces over a floor and steps the
 * slots until they are free again.
 */
#include "client/effects/shards/shard_step.hpp"

#include "client/effects/ground_spray/ground_spray_fx.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/native_angle.hpp"
#include "world/effect/ground_queries.hpp"

#include "support/ground_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using data::ShardRecord;
using support::f;

constexpr std::uint32_t GROUND = 0x20000000u;

float step_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

// A piece high above everything, so that it neither lands nor sinks while it lives.
ShardRecord shard_in_the_air(std::uint8_t mode, std::uint16_t lifetime, std::uint16_t particle = 1) {
    // Gravity takes 2 from the vertical speed at each step, so a piece starting at rest falls 2 *
    // (0 + 1 + ... + 91) = 8372 in 92 steps and stays far above the sinking height of -500.
    return ShardRecord{.position = {f(0), f(0), f(100000), f(1)}, .fade = support::ONE, .particle = particle,
                       .lifetime = lifetime, .mode = mode};
}

// The fades the steps return, from the first step on, and the step whose return is the last one.
struct ShardRun {
    // Both lists gain one entry per draw. For a piece that starts at age 0 and is not set back,
    // the index is therefore its age at that step.
    std::vector<float> fades;
    std::vector<std::uint16_t> frames;
};

// Takes the record by value, so the caller's piece is not advanced. The cap of 400 steps only
// keeps a piece that fails to end from looping forever; the longest run expected here is 92 draws.
ShardRun run_shard(ShardRecord shard, const world::GroundScene& ground = {}) {
    ShardRun run;
    for (int step = 0; step < 400; ++step) {
        const std::optional<ShardDraw> draw = step_shard(shard, ground);
        if (!draw) break;
        run.fades.push_back(step_host(draw->fade));
        run.frames.push_back(draw->frame);
    }
    return run;
}

// A step returns the fade worked out by the step before it. With lifetime 90 in mode 2, age 81
// works out (90 - 81) / 10 = 0.9 and age 82 returns it. Ages 0 to 91 draw, which makes lifetime +
// 2 draws. Mode 0 measures against lifetime - 10, so with 25 it reaches 0 at age 16 and stays
// there until the piece ends.
TEST(ShardStep, FadesOverTheEndOfItsLifeOneStepLate) {
    const struct {
        const char* name;
        ShardRecord shard;
        std::size_t steps;  // draws before the end
        std::vector<std::pair<std::size_t, float>> fades;  // (age at the step, fade it returns)
    } cases[] = {
        {"mode 2 over its last 10 of 90", shard_in_the_air(2, 90), 92,
         {{0, 1.0f}, {80, 1.0f}, {81, 1.0f}, {82, 0.9f}, {90, 0.1f}, {91, 0.0f}}},
        {"mode 0 ends 10 early", shard_in_the_air(0, 25), 27, {{5, 1.0f}, {6, 1.0f}, {7, 0.9f}, {16, 0.0f}, {26, 0.0f}}},
        {"dust over its last 5", shard_in_the_air(7, 25), 27, {{20, 1.0f}, {21, 1.0f}, {22, 0.8f}, {25, 0.2f}, {26, 0.0f}}},
        {"particles 134 to 137 keep their fade", shard_in_the_air(2, 30, 135), 32, {{31, 1.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShardRun run = run_shard(c.shard);
        ASSERT_EQ(run.fades.size(), c.steps);
        for (const auto& [age, fade] : c.fades) EXPECT_FLOAT_EQ(run.fades[age], fade) << "age " << age;
    }
}

// The first entry is the starting frame, since a step moves the frame on only after filling in its
// draw. Dust counts down and goes from 0 to extra - 1, giving 0, 2, 1 for extra 3. Particles 118
// and 126 advance by 2 and subtract their limit: 16 + 2 - 17 = 1 and 28 + 2 - 29 = 1. For 77,
// flipping bit 1 of 5 gives 7, and the low two bits leave 3.
TEST(ShardStep, AnimatesItsFrameByParticle) {
    const struct {
        const char* name;
        std::uint16_t particle;
        std::uint16_t frame;
        std::uint16_t extra;
        std::vector<std::uint16_t> frames;  // the frames the steps return
    } cases[] = {
        {"dust cycles below extra", 52, 0, 3, {0, 2, 1, 0, 2, 1}},
        {"dust with extra 0 stays at 0", 53, 0, 0, {0, 0, 0}},
        {"77 flips bit 1", 77, 5, 0, {5, 3, 1, 3, 1}},
        {"118 wraps at 17", 118, 14, 0, {14, 16, 1, 3}},
        {"126 wraps at 29", 126, 26, 0, {26, 28, 1}},
        {"other particles keep theirs", 40, 6, 0, {6, 6, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShardRecord shard = shard_in_the_air(2, 90, c.particle);
        shard.frame = c.frame;
        shard.extra = c.extra;
        const ShardRun run = run_shard(shard);
        // Must stop the test here, because the range below would otherwise run past the end of the
        // returned frames.
        ASSERT_GE(run.frames.size(), c.frames.size());
        EXPECT_EQ(std::vector(run.frames.begin(), run.frames.begin() + static_cast<std::ptrdiff_t>(c.frames.size())),
                  c.frames);
    }
}

// Lifetime 90 would allow 92 draws, so the counts here come from the animation alone. Particle 76
// shows the link to the frame: starting at 1 instead of 0 costs exactly one draw.
TEST(ShardStep, SomeAnimationsEndThePieceWhateverItsLifetime) {
    const struct {
        std::uint16_t particle;
        std::uint16_t frame;
        std::size_t draws;
    } cases[] = {{76, 1, 8}, {76, 0, 9}, {74, 1, 14}, {120, 1, 9}, {161, 0, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "particle " << c.particle << " from frame " << c.frame);
        ShardRecord shard = shard_in_the_air(2, 90, c.particle);
        shard.frame = c.frame;
        EXPECT_EQ(run_shard(shard).frames.size(), c.draws);
    }
}

// The piece moves by its old velocity before gravity acts: z gains 6 to reach 100006, and only
// then does the speed drop from 6 to 4. Spins are read as signed 16-bit angles, so 0xC000 turns by
// -0x4000.
TEST(ShardStep, SpinsFliesAndFalls) {
    ShardRecord shard = shard_in_the_air(3, 90);
    shard.velocity = {f(1), f(-2), f(6), f(0)};
    shard.spin_a = 0x4000;
    shard.spin_b = 0xC000;
    const std::optional<ShardDraw> draw = step_shard(shard, {});
    ASSERT_TRUE(draw);
    EXPECT_EQ(draw->position, (NativeVec4{f(1), f(-2), f(100006), f(1)}));
    EXPECT_EQ(draw->rotation[0], data::angle16_to_radians(0x4000));
    EXPECT_EQ(draw->rotation[2], data::angle16_to_radians(-0x4000));
    EXPECT_EQ(shard.velocity[2], f(4));
    EXPECT_EQ((std::pair{shard.age, shard.life}), (std::pair<std::int16_t, std::int16_t>{1, 1}));
}

// Sinking marks the piece landed and at rest and moves its age to 80, which this same step raises
// to 81. Ages 81 to 91 then leave 11 draws. The unprobed piece gets 12, because its later probe
// sets the age back to 80 and age 81 is drawn twice.
TEST(ShardStep, APieceThatSinksBelow500IsEndedSoon) {
    const struct {
        const char* name;
        std::uint32_t serial;
        NativeFloat height;    // after the step
        NativeFloat vertical;  // velocity after the step
        std::size_t remaining;  // draws after the step
    } cases[] = {
        // Its probe falls on other ages: it keeps falling at its speed, without gravity, until the probe at
        // age 81 stops it (and sets its age back to 80).
        {"not probed", 1, f(-605), f(-5), 12},
        // Landed pieces take the probe's answer even when it is none.
        {"probed over no ground", 0, world::GROUND_NONE, support::ZERO, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShardRecord shard = shard_in_the_air(2, 90);
        shard.serial = c.serial;
        shard.position[2] = f(-600);
        shard.velocity = {f(0), f(0), f(-5), f(0)};
        // An empty scene has no collision world, so a probe made here finds no ground.
        ASSERT_TRUE(step_shard(shard, {}));
        EXPECT_EQ(shard.flags, data::SHARD_LANDED | data::SHARD_AT_REST);
        EXPECT_EQ(shard.position[2], c.height);
        EXPECT_EQ(shard.velocity[2], c.vertical);
        EXPECT_EQ((std::pair{shard.age, shard.life}), (std::pair<std::int16_t, std::int16_t>{81, 81}));
        EXPECT_EQ(run_shard(shard).fades.size(), c.remaining);
    }
}

// Free fall takes 2, 4, 6, 8, 10 and 12 from the height, as the unprobed rows show by passing
// through the floor to -11. A probe looks further down than the coming move: at age 4 the fall
// alone would end at 1, and at age 3 at 11, yet both pieces are put on the floor at 0. The ages
// fit a probe whenever age and serial leave the same remainder by 4.
TEST(ShardStep, ProbesTheGroundOnlyOnItsOwnStepsAndComesToRestOnIt) {
    // From 31 falling at 2: it passes 29, 25, 19 and 11 and meets the floor on the probe at age 4.
    world::CollisionWorld world = support::ground_world({{support::ground_floor(-256, -256, 256, 256, 0, GROUND)}});
    const world::GroundScene ground{&world, nullptr};
    const struct {
        std::uint32_t serial;
        std::uint8_t mode;
        std::vector<float> heights;  // z after each step
        std::uint8_t flags;          // after the last
    } cases[] = {
        {0, 2, {29, 25, 19, 11, 0, 0}, data::SHARD_LANDED | data::SHARD_AT_REST},
        {3, 2, {29, 25, 19, 0, 0, 0}, data::SHARD_LANDED | data::SHARD_AT_REST},  // probed first at age 3
        {0, 7, {29, 25, 19, 11, 1, -11}, 0},  // dust never probes
        {0, 0, {29, 25, 19, 11, 1, -11}, 0},  // nor do element impacts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "serial " << c.serial << " mode " << int{c.mode});
        ShardRecord shard{.position = {f(0), f(0), f(31), f(1)}, .velocity = {f(0), f(0), f(-2), f(0)},
                          .fade = support::ONE, .serial = c.serial, .particle = 1, .lifetime = 90, .mode = c.mode};
        std::vector<float> heights;
        for (std::size_t i = 0; i < c.heights.size(); ++i) {
            ASSERT_TRUE(step_shard(shard, ground));
            heights.push_back(step_host(shard.position[2]));
        }
        // A probe of no exact direction meets the floor within a hair of it.
        for (std::size_t i = 0; i < heights.size(); ++i) EXPECT_NEAR(heights[i], c.heights[i], 1e-4) << "step " << i;
        EXPECT_EQ(shard.flags, c.flags);
    }
}

// A piece spends its random draw whether or not it finds a slot, so a full pool leaves the stream
// where an empty one would. Kinds that throw nothing spend none. Each family covers three
// particles in a row, such as 143 to 145 for kind 9.
TEST(SpawnBreakableShards, ThrowsFifteenPiecesOfTheFamilyAndSpendsADrawPerPiece) {
    const struct {
        const char* name;
        std::uint8_t kind;
        std::size_t taken;  // slots already taken, from the front
        std::size_t pieces;
        std::uint16_t lowest;
        std::size_t draws;
    } cases[] = {
        {"kind 6 throws nothing", 6, 0, 0, 0, 0},
        {"kind 15 throws nothing", 15, 0, 0, 0, 0},
        {"kind 9: family 1", 9, 0, 15, 143, 15},
        {"kind 14: family 3", 14, 0, 15, 139, 15},
        {"only three slots free", 7, FIELD_EFFECT_SLOT_COUNT - 3, 3, 26, 15},
        {"no slot free", 12, FIELD_EFFECT_SLOT_COUNT, 0, 0, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldEffectState state;
        // Taken slots hold the same slot type as thrown pieces, which is why the count below
        // starts behind them.
        for (std::size_t i = 0; i < c.taken; ++i) state.slots[i] = ImpactShardSlot{};
        state.serial_counter = 40;
        data::Mt19937 stream = data::mt19937_seed(5489);
        data::Mt19937 expected = stream;
        for (std::size_t i = 0; i < c.draws; ++i) data::mt19937_next_u32(expected);
        spawn_breakable_shards(state, c.kind, {f(100), f(100), f(20), f(1)}, stream);
        EXPECT_EQ(stream, expected);
        std::size_t pieces = 0;
        for (std::size_t i = c.taken; i < state.slots.size(); ++i) {
            const auto* slot = std::get_if<ImpactShardSlot>(&state.slots[i]);
            if (slot == nullptr) continue;
            EXPECT_GE(slot->shard.particle, c.lowest);
            EXPECT_LE(slot->shard.particle, c.lowest + 2);
            // Serials follow slot order and are used up only by pieces that were placed: with
            // three slots free the counter goes from 40 to 43, not to 55.
            EXPECT_EQ(slot->shard.serial, 40 + pieces);
            EXPECT_EQ(state.activity[i], (SlotActivity{1, static_cast<std::uint32_t>(40 + pieces)}));
            ++pieces;
        }
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(state.serial_counter, 40 + c.pieces);
    }
}

// A breakable broken over a hit floor, its pieces stepped through the collision world until every slot ends.
std::vector<ShardDraw> break_over_floor(std::vector<float>& rest_heights) {
    // Appends to the caller's list the height of each piece at the step where it comes to rest on
    // the floor, and returns the draws in step and slot order.
    world::CollisionWorld world = support::ground_world({{support::ground_floor(-4096, -4096, 4096, 4096, 0, GROUND)}});
    const world::GroundScene ground{&world, nullptr};
    FieldEffectState state;
    data::Mt19937 stream = data::mt19937_seed(2024);
    spawn_breakable_shards(state, 9, {f(100), f(100), f(20), f(1)}, stream);
    std::vector<ShardDraw> draws;
    for (int step = 0; step < 200; ++step)
        for (FieldEffectSlot& slot : state.slots) {
            auto* piece = std::get_if<ImpactShardSlot>(&slot);
            if (piece == nullptr) continue;
            // Read before the step, because the step may set the flag. Comparing before and after
            // records a piece once rather than on each step it lies still.
            const bool resting = (piece->shard.flags & data::SHARD_AT_REST) != 0;
            // Applies the sinking rule to the height the piece is about to reach. Sinking sets the
            // at-rest flag too, so without this check those heights below -500 would count as
            // landings.
            const bool sinks = data::native_less(data::native_plus(piece->shard.position[2], piece->shard.velocity[2]),
                                                 f(-500));
            const std::optional<ShardDraw> draw = step_shard(piece->shard, ground);
            if (!draw) {
                slot = FreeEffectSlot{};
                continue;
            }
            draws.push_back(*draw);
            // Pieces that fall through the floor between their probes sink instead.
            if (!resting && !sinks && (piece->shard.flags & data::SHARD_AT_REST) != 0)
                rest_heights.push_back(step_host(piece->shard.position[2]));
        }
    // Also proves that 200 steps were enough for the pieces to run out, so the returned draws are
    // complete.
    for (const FieldEffectSlot& slot : state.slots) EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(slot));
    return draws;
}

TEST(BreakableShards, PiecesComeToRestOnTheFloorTheSameWayEveryRun) {
    std::vector<float> rest;
    const std::vector<ShardDraw> first = break_over_floor(rest);
    // Without at least one landing the height check below would pass without testing anything.
    ASSERT_FALSE(rest.empty());
    for (const float z : rest) EXPECT_NEAR(z, 0.0f, 1e-3);
    std::vector<float> again;
    // Both runs seed their own stream alike, so the draws must match exactly, in value and in
    // order, with no tolerance.
    EXPECT_EQ(break_over_floor(again), first);
    EXPECT_EQ(again, rest);
}

}  // namespace
}  // namespace ostwend::client
