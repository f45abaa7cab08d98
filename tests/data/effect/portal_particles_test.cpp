/*
 * Runs a fixed pool of portal particles through reset, spawning and stepping, and checks which
 * slots are taken, how many random values are drawn and how long each kind lives. Reset frees the
 * slots and sets the pattern count, a spawn fills slots according to a state and an argument, and
 * the steps then draw from the caller's random stream, move and age the particles and at last free
 * them. A slot is free when its kind is 0. Several tests clear the slots past the first so that
 * the stream serves a single particle.
 */
#include "data/effect/portal_particles.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "support/native_words.hpp"

namespace ostwend::data {
namespace {

using support::f;

float portal_test_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

std::size_t portal_test_live(const PortalParticles& pool) {
    std::size_t n = 0;
    for (const PortalParticle& p : pool.slots) n += p.kind != 0 ? 1 : 0;
    return n;
}

const NativeVec4 PORTAL_TEST_POINT{f(1000.0f), f(2000.0f), f(50.0f), f(1.0f)};
const PortalParticleSpace PORTAL_TEST_PLAIN{};

TEST(PortalParticles, StatesSpawnTheirCountsAndKinds) {
    struct Case {
        std::uint32_t state;
        std::int32_t argument;
        std::size_t count;
        std::uint32_t kind;
    };
    const Case cases[] = {{0, 99, 3, 1}, {1, 7, 2, 2}, {1, 0, 1, 2}, {1, -1, 0, 0}, {2, 0, 8, 4},
                          {3, 15, 2, 3}, {3, 16, 0, 0}, {4, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0}};
    // States 0 and 2 spawn 3 and 8 particles, while for 1 and 3 the argument counts too: -1 gives
    // none for state 1, and 16 gives none for state 3 where 15 still gives 2. The state is not the
    // kind, as state 2 makes kind 4. States from 4 up spawn nothing in these rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.argument);
        PortalParticles pool;
        reset_portal_particles(pool, 6);
        spawn_portal_particles(pool, c.state, c.argument, PORTAL_TEST_POINT);
        ASSERT_EQ(portal_test_live(pool), c.count);
        // Free slots are filled from the front, and the cursor moves only when a full pool has to
        // overwrite.
        EXPECT_EQ(pool.cursor, 0u);
        for (std::size_t i = 0; i < c.count; ++i) {
            const PortalParticle& p = pool.slots[i];
            EXPECT_EQ(p.kind, c.kind);
            // The spawn point goes into the fourth vector of the orientation, while the position
            // stays at zero until the first step.
            EXPECT_EQ(p.orientation[3], PORTAL_TEST_POINT);
            EXPECT_EQ(p.orientation[0], (NativeVec4{f(1.0f), f(0.0f), f(0.0f), f(0.0f)}));
            EXPECT_EQ(p.position, (NativeVec4{f(0.0f), f(0.0f), f(0.0f), f(1.0f)}));
            EXPECT_EQ(p.colour, (std::array<std::uint8_t, 4>{128, 128, 128, 0}));
            EXPECT_EQ(p.drawing_factor, f(1.0f));
            EXPECT_EQ(p.spawn_argument, static_cast<std::int16_t>(c.argument));
            EXPECT_EQ(p.pattern_count, 6u);
        }
    }
}

TEST(PortalParticles, FullPoolOverwritesAtTheCursorAndAFreeSlotIsTakenFirst) {
    PortalParticles pool;
    reset_portal_particles(pool, 1);
    for (int i = 0; i < 16; ++i) spawn_portal_particles(pool, 2, 0, PORTAL_TEST_POINT);  // 128 of kind 4
    ASSERT_EQ(portal_test_live(pool), PORTAL_PARTICLE_SLOTS);
    EXPECT_EQ(pool.cursor, 0u);
    pool.cursor = 126;
    spawn_portal_particles(pool, 0, 0, PORTAL_TEST_POINT);
    EXPECT_EQ(pool.cursor, 1u);  // 126, 127 and 0 overwritten in that order
    for (const std::size_t slot : {126u, 127u, 0u}) EXPECT_EQ(pool.slots[slot].kind, 1u) << slot;
    EXPECT_EQ(pool.slots[1].kind, 4u);

    pool.slots[100].kind = 0;
    // Spawns two particles: one takes the free slot 100, the other overwrites slot 1 at the cursor
    // and moves it on to 2.
    spawn_portal_particles(pool, 3, 0, PORTAL_TEST_POINT);
    EXPECT_EQ(pool.slots[100].kind, 3u);  // the free slot first, the cursor unmoved by it
    EXPECT_EQ(pool.slots[1].kind, 3u);    // then the pool was full again
    EXPECT_EQ(pool.cursor, 2u);
}

TEST(PortalParticles, KindsLiveTheirLifetimesAndDrawTheirRandomValues) {
    struct Case {
        std::uint32_t state;
        std::uint32_t kind;
        int steps;         // steps until the slot is free
        int first_draws;   // draws of the first step
        int later_draws;   // draws of every later step
    };
    const Case cases[] = {{0, 1, 122, 4, 0}, {1, 2, 12, 4, 0}, {3, 3, 32, 3, 0}, {2, 4, 122, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PortalParticles pool;
        reset_portal_particles(pool, 4);
        spawn_portal_particles(pool, c.state, 0, PORTAL_TEST_POINT);
        for (std::size_t i = 1; i < PORTAL_PARTICLE_SLOTS; ++i) pool.slots[i].kind = 0;  // one particle
        Mt19937 stream = mt19937_seed(4352);
        // A copy of the same stream, advanced by the expected number of draws. Comparing the whole
        // state after each step catches a missing draw as well as an extra one, either of which
        // would shift the values drawn afterwards.
        Mt19937 reference = stream;
        int steps = 0;
        // The bound of 1000 keeps a particle that fails to expire from hanging the test.
        while (pool.slots[0].kind != 0 && steps < 1000) {
            step_portal_particles(pool, PORTAL_TEST_PLAIN, stream);
            const int draws = steps == 0 ? c.first_draws : c.later_draws;
            for (int d = 0; d < draws; ++d) mt19937_next_u32(reference);
            EXPECT_EQ(stream, reference) << "step " << steps;
            ++steps;
        }
        EXPECT_EQ(steps, c.steps);
        // The slot is freed two steps past the lifetime, so kind 1 has a lifetime of 120 and takes
        // 122 steps. Freeing leaves the lifetime and flags in place, so they can still be read
        // here.
        EXPECT_EQ(pool.slots[0].lifetime, c.steps - 2);
        EXPECT_NE(pool.slots[0].flags & PORTAL_PARTICLE_EXPIRED, 0);
    }
}

TEST(PortalParticles, ColoursFadeEveryFourthStepWhileAlphaCountsAndPatternsCycle) {
    PortalParticles pool;
    reset_portal_particles(pool, 3);
    spawn_portal_particles(pool, 0, 0, PORTAL_TEST_POINT);
    Mt19937 stream = mt19937_seed(1);
    for (int i = 0; i < 121; ++i) step_portal_particles(pool, PORTAL_TEST_PLAIN, stream);
    const PortalParticle& p = pool.slots[0];
    ASSERT_EQ(p.kind, 1u);
    // Ages 0 to 120 hold 31 multiples of 4, so each colour drops from 128 to 97, while the alpha
    // gains one a step from 0 to 121.
    EXPECT_EQ(p.colour, (std::array<std::uint8_t, 4>{97, 97, 97, 121}));
    EXPECT_EQ(p.age, 121);
    EXPECT_EQ(p.pattern_frame, 121 % 3);
}

TEST(PortalParticles, ScalesShrinkToTheFirstValueNotAboveTheirFloor) {
    struct Case {
        std::uint32_t state;
        float low;  // the scale a particle dies with lies in (low, high]
        float high;
    };
    // Kind 1 stops at 0.9999774, as its 0.04 steps truncate; the others die before reaching their floor.
    const Case cases[] = {{0, 0.99997f, 0.99998f}, {1, 1.9f, 1.93f}, {2, 1.3f, 1.4f}, {3, 3.1f, 3.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        PortalParticles pool;
        reset_portal_particles(pool, 1);
        spawn_portal_particles(pool, c.state, 0, PORTAL_TEST_POINT);
        for (std::size_t i = 1; i < PORTAL_PARTICLE_SLOTS; ++i) pool.slots[i].kind = 0;
        Mt19937 stream = mt19937_seed(7);
        while (pool.slots[0].kind != 0) step_portal_particles(pool, PORTAL_TEST_PLAIN, stream);
        // The slot is already free here, but it still holds the scales the particle died with.
        for (const NativeFloat s : pool.slots[0].scale) {
            EXPECT_GT(portal_test_host(s), c.low);
            EXPECT_LE(portal_test_host(s), c.high);
        }
    }
    // A falling particle keeps shrinking only while above 2.0.
    PortalParticles pool;
    reset_portal_particles(pool, 1);
    spawn_portal_particles(pool, 3, 0, PORTAL_TEST_POINT);
    Mt19937 stream = mt19937_seed(7);
    step_portal_particles(pool, PORTAL_TEST_PLAIN, stream);
    // Set only after the first step, as that one draws the new particle's random values. The first
    // scale goes from 2.05 to 1.99 and is then no longer above 2.0, so the second step leaves it;
    // the other starts at exactly 2.0 and does not shrink.
    pool.slots[0].scale = {f(2.05f), f(2.0f)};
    pool.slots[1].scale = {f(2.05f), f(2.0f)};
    step_portal_particles(pool, PORTAL_TEST_PLAIN, stream);
    step_portal_particles(pool, PORTAL_TEST_PLAIN, stream);
    EXPECT_EQ(pool.slots[0].scale, (std::array{native_minus(f(2.05f), f(0.06f)), f(2.0f)}));
}

TEST(PortalParticles, RingParticlesStartAtTheirRingDistanceAndMoveNearTheOrigin) {
    struct Case {
        std::int32_t argument;
        float low;
        float high;
    };
    // The middles of the two ranges, 400 for argument 0 and 40 for argument 60, fit a ring that
    // closes by 6 units for each unit of the argument.
    const Case cases[] = {{0, 380.0f, 420.0f}, {60, 20.0f, 60.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        PortalParticles pool;
        reset_portal_particles(pool, 1);
        spawn_portal_particles(pool, 1, c.argument, PORTAL_TEST_POINT);
        Mt19937 stream = mt19937_seed(99);
        // A spawn leaves the position at zero, so one step has to run before the distance from the
        // spawn point means anything.
        step_portal_particles(pool, PORTAL_TEST_PLAIN, stream);
        for (std::size_t i = 0; i < 16 && pool.slots[i].kind != 0; ++i) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 3; ++k) {
                const double d = portal_test_host(pool.slots[i].position[k]) - portal_test_host(PORTAL_TEST_POINT[k]);
                sum += d * d;
            }
            EXPECT_GT(std::sqrt(sum), c.low) << i;
            EXPECT_LT(std::sqrt(sum), c.high) << i;
        }
    }

    // Across the seam from the origin, a particle is moved to the origin's side before it moves.
    for (const std::uint8_t plain : {std::uint8_t{1}, std::uint8_t{0}}) {
        SCOPED_TRACE(int{plain});
        PortalParticles pool;
        reset_portal_particles(pool, 1);
        spawn_portal_particles(pool, 3, 0, {f(47990.0f), f(100.0f), f(0.0f), f(1.0f)});
        Mt19937 stream = mt19937_seed(3);
        const PortalParticleSpace space{.plain = plain, .origin = {f(10.0f), f(100.0f), f(0.0f), f(1.0f)}};
        step_portal_particles(pool, space, stream);
        EXPECT_EQ(pool.slots[0].position[0], f(47990.0f));  // the first step starts at the spawn point
        step_portal_particles(pool, space, stream);
        const float x = portal_test_host(pool.slots[0].position[0]);
        if (plain != 0) {
            EXPECT_NEAR(x, 47990.0f, 40.0f);
        } else {
            // Coordinates wrap after 48,000 units, so 47,990 becomes -10, which is 20 units from
            // the origin's 10 instead of nearly a full width. With plain set, the position is not
            // moved. The tolerance of 40 leaves room for the random motion.
            EXPECT_NEAR(x, -10.0f, 40.0f);
        }
        EXPECT_NEAR(portal_test_host(pool.slots[0].position[2]), -4.0f, 40.0f);
    }
}

TEST(PortalParticles, ResetFreesEverySlotAndClearsWhatTheDrawReads) {
    PortalParticles pool;
    spawn_portal_particles(pool, 2, 0, PORTAL_TEST_POINT);
    Mt19937 stream = mt19937_seed(5);
    step_portal_particles(pool, PORTAL_TEST_PLAIN, stream);
    // The cursor and the drawing word get nonzero values so that a reset which skipped them would
    // fail below.
    pool.cursor = 40;
    pool.slots[0].drawing_word = 9;
    const NativeMat4 turned = pool.slots[0].orientation;
    reset_portal_particles(pool, 12);
    EXPECT_EQ(pool.cursor, 0u);
    EXPECT_EQ(portal_test_live(pool), 0u);
    for (const PortalParticle& p : pool.slots) {
        EXPECT_EQ(p.position, NativeVec4{});
        EXPECT_EQ(p.scale, (std::array<NativeFloat, 2>{}));
        EXPECT_EQ(p.colour, (std::array<std::uint8_t, 4>{}));
        EXPECT_EQ(p.drawing_word, 0u);
        EXPECT_EQ(p.pattern_count, 12u);
    }
    EXPECT_EQ(pool.slots[0].orientation, turned);  // the rest stays until the next spawn
}

}  // namespace
}  // namespace ostwend::data
