/*
 * Checks how a random draw becomes a spread value, and how the scripted source hands out its
 * numbers. A queue that counts its draws feeds random_spread, so a row settles both the resulting
 * bits and whether a draw was used up. The scripted source is held against std::mt19937 for its
 * stream and against a given list for its transported values, where a call it cannot serve leaves
 * a fault to collect.
 */
#include "data/effect/cinematic/cinematic_random.hpp"

#include "support/cinematic_driver.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <sstream>

namespace ostwend::data {
namespace {

// Answers the values it was given, in order.
class RandomTestQueue : public CinematicRandomSource {
public:
    explicit RandomTestQueue(std::deque<std::uint32_t> values) : values_(std::move(values)) {}
    std::uint32_t next_cinematic_random(std::uint64_t, bool) override {
        ++taken;
        // Calling front() on an empty deque is undefined, so a test has to queue at least as many
        // values as it draws.
        const std::uint32_t v = values_.front();
        values_.pop_front();
        return v;
    }
    std::optional<std::uint64_t> take_fault() override { return std::nullopt; }
    int taken = 0;

private:
    std::deque<std::uint32_t> values_;
};

// Read the draw as r / 2^31. Bound 0.25 with r = 2^30 gives 0.25 + 0.75 * 0.5 = 0.625, bits
// 0x3F200000, while bound one gives the fraction without its sign. INT32_MAX rounded to nearest
// would be 1.0, so 0x3F7FFFFF there shows that the conversion cuts off.
TEST(RandomSpread, ScalesTheDrawBetweenTheBoundAndOne) {
    const struct {
        const char* name;
        std::uint32_t a;
        std::int32_t r;
        std::uint32_t bits;
        int draws;
    } cases[] = {
        {"zero bound", 0x00000000u, 5, 0x3F800000u, 0},
        {"denormal bound", 0x80000001u, 5, 0x3F800000u, 0},
        {"bound one, most negative", 0x3F800000u, INT32_MIN, 0x3F800000u, 1},
        {"bound one, zero", 0x3F800000u, 0, 0x00000000u, 1},
        {"bound one, negative half loses its sign", 0x3F800000u, -(1 << 30), 0x3F000000u, 1},
        {"bound one, narrowed", 0x3F800000u, INT32_MAX, 0x3F7FFFFFu, 1},
        {"half, quarter up", 0x3F000000u, 1 << 30, 0x3F400000u, 1},
        {"half, zero draw", 0x3F000000u, 0, 0x3F000000u, 1},
        {"half, most negative", 0x3F000000u, INT32_MIN, 0x00000000u, 1},
        {"quarter", 0x3E800000u, 1 << 30, 0x3F200000u, 1},
    };
    for (const auto& c : cases) {
        RandomTestQueue queue({static_cast<std::uint32_t>(c.r)});
        const CinematicDraw draw{&queue, 9, true};
        EXPECT_EQ(random_spread(NativeFloat{c.a}, draw).bits, c.bits) << c.name;
        EXPECT_EQ(queue.taken, c.draws) << c.name;
    }
}

// The owner is checked when a number is really drawn, so the zero bound gets through without one.
TEST(RandomSpread, AnOwnerlessObjectMayOnlyUseTheDrawlessBound) {
    RandomTestQueue queue({1});
    const CinematicDraw ownerless{&queue, std::nullopt, true};
    EXPECT_EQ(random_spread(NativeFloat{0}, ownerless), NativeFloat{0x3F800000u});
    EXPECT_DEATH(random_spread(NativeFloat{0x3F000000u}, ownerless), "random-consuming object retains its spell owner");
    EXPECT_DEATH(cinematic_draw(ownerless), "random-consuming object retains its spell owner");
}

TEST(ScriptedCinematicRandom, DrawsTheEffectStreamAndEachTransportedValueOnce) {
    support::ScriptedCinematicRandom random(mt19937_seed(4357));
    std::stringstream state;
    for (const std::uint32_t word : random.stream.words) state << word << ' ';
    std::mt19937 oracle;
    state >> oracle;

    random.transported = {{7, 0xDEADBEEFu}, {8, 12u}};
    EXPECT_EQ(random.next_cinematic_random(3, true), oracle());
    EXPECT_EQ(random.next_cinematic_random(7, false), 0xDEADBEEFu);
    // The transported draw in between must not advance the stream, so this has to be the oracle's
    // second number.
    EXPECT_EQ(random.next_cinematic_random(3, true), oracle());
    EXPECT_FALSE(random.take_fault());
    EXPECT_EQ(random.untaken(), std::vector<std::uint64_t>{8});

    // Taken twice, or never sent: recorded once, answered with 0.
    EXPECT_EQ(random.next_cinematic_random(7, false), 0u);
    EXPECT_EQ(random.next_cinematic_random(99, false), 0u);
    // Owners 7 and 99 both failed, but the first fault is the one kept, and taking it clears it.
    EXPECT_EQ(random.take_fault(), 7u);
    EXPECT_FALSE(random.take_fault());
    EXPECT_EQ(random.draws, (std::vector<support::CinematicDrawRecord>{
                                {3, true}, {7, false}, {3, true}, {7, false}, {99, false}}));
}

}  // namespace
}  // namespace ostwend::data
