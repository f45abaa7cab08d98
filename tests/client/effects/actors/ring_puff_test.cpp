/*
 * Steps ring puffs in their two forms and checks what each leaves behind. A plain puff returns a
 * draw per step while it grows and fades, and touches neither the particle pool nor the random
 * stream. A burst puff returns no draws and fills pool slots with particles made from random
 * numbers. The pool, its search toggle and the random stream are shared through the reservation,
 * so the order of searches and random draws is part of the result.
 */
#include "client/effects/actors/ring_puff.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ostwend::client {
namespace {

using support::f;

// A pool in which all slots start free and become taken once filled. filled keeps the order in
// which slots were chosen, which is what shows the search direction.
struct PuffRecordingPool final : PuffParticlePool {
    std::vector<bool> free;
    bool toggle = false;
    std::vector<std::size_t> filled;
    std::vector<PuffParticle> particles;
    explicit PuffRecordingPool(std::size_t count) : free(count, true) {}
    std::size_t particle_slot_count() const override { return free.size(); }
    bool particle_slot_free(std::size_t slot) const override { return free[slot]; }
    // Returned by reference because the search flips it in place; the value has to survive from
    // one search to the next.
    bool& search_toggle() override { return toggle; }
    void fill_reserved_particle(std::size_t slot, const data::NativeVec3&, const PuffParticle& particle) override {
        free[slot] = false;
        filled.push_back(slot);
        particles.push_back(particle);
    }
};

// Puts the two points of the record the given distance apart along x, with the visible flag set,
// so distance alone decides the fade.
data::DistanceFadeRecord puff_fade_at(float distance) {
    return {.p = {f(0), f(0), f(0)}, .q = {f(distance), f(0), f(0)}, .visible = 1};
}

float puff_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

TEST(RingPuff, DrawnPuffGrowsFadesAndFinishesOnSchedule) {
    const struct {
        const char* name;
        float distance;
        bool drawn;
    } cases[] = {{"near", 3000, true}, {"faded out", 6000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PuffRecordingPool pool(4);
        data::LcgStream random{1};
        ParticleReservation reservation{.pool = pool, .random = random};
        RingPuff puff = start_ring_puff({f(3000), f(0), f(0), f(1)}, {}, false);
        std::vector<float> alphas;
        for (int step = 1; step <= 17; ++step) {
            const auto draw = step_ring_puff(puff, puff_fade_at(c.distance), reservation);
            ASSERT_EQ(draw.has_value(), c.drawn) << step;
            if (draw) alphas.push_back(puff_host(draw->alpha));
            // Being too far away suppresses the draw but not the ageing: both cases finish on step
            // 17 and go dead on the step after it.
            EXPECT_EQ((puff.flags & PUFF_FINISHED) != 0, step == 17) << step;
        }
        EXPECT_FALSE(step_ring_puff(puff, puff_fade_at(c.distance), reservation));
        EXPECT_EQ(puff.live, 0);
        EXPECT_EQ(puff.age, 17);
        EXPECT_TRUE(pool.filled.empty());
        // The stream still holds its seed, so a plain puff cannot shift the random numbers other
        // effects get.
        EXPECT_EQ(random.state, 1u);
        if (!c.drawn) continue;
        // Eight steps at full alpha, then down by 1/8 per step to 0, and one more step at 0.
        // Eighths are exact in binary floating point, so the list can be compared without a
        // tolerance.
        const std::vector<float> expected{1, 1, 1, 1, 1, 1, 1, 1, 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f, 0, 0};
        EXPECT_EQ(alphas, expected);
        // Seventeen steps apply sixteen increments: the first axis goes from 0.5 by 1/15 each time
        // to about 1.567, the second from 0.4 by 0.2/15 to about 0.613.
        EXPECT_NEAR(puff_host(puff.scale[0]), 0.5f + 16.0f / 15.0f, 1e-5);
        EXPECT_NEAR(puff_host(puff.scale[1]), 0.4f + 16.0f * 0.2f / 15.0f, 1e-5);
        EXPECT_EQ(puff.scale[0], puff.scale[2]);
    }
}

TEST(RingPuff, BurstAlternatesEndsOfThePoolAndNeverDraws) {
    PuffRecordingPool pool(10);
    data::LcgStream random{7};
    ParticleReservation reservation{.pool = pool, .random = random};
    RingPuff puff = start_ring_puff({f(0), f(0), f(0), f(1)}, {f(0.3f), f(0), f(1.1f), f(0)}, true);
    for (int step = 1; step <= 4; ++step) EXPECT_FALSE(step_ring_puff(puff, puff_fade_at(100), reservation)) << step;
    // The toggle makes searches alternate between the lowest and the highest free slot, so the two
    // ends close in and slots 4 and 5 go last.
    EXPECT_EQ(pool.filled, (std::vector<std::size_t>{0, 9, 1, 8, 2, 7, 3, 6, 4, 5}));
    EXPECT_EQ(puff.live, 0);
    for (const PuffParticle& p : pool.particles) {
        const float x = puff_host(p.direction[0]), y = puff_host(p.direction[1]), z = puff_host(p.direction[2]);
        // Directions must be unit length, or speed would not be the true length of the velocity
        // checked below.
        EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 1.0f, 1e-4);
        EXPECT_GE(puff_host(p.speed), 9.0f);
        EXPECT_LE(puff_host(p.speed), 51.0f);
        EXPECT_NEAR(puff_host(p.velocity[0]), x * puff_host(p.speed), 1e-3);
    }
    EXPECT_FALSE(reservation.pending);
}

TEST(RingPuff, FullPoolLosesTheParticlesButNotTheRandomOrder) {
    // Two slots for five attempts: the first takes slot 0, the second slot 1, and the other three
    // find nothing.
    PuffRecordingPool pool(2);
    data::LcgStream random{7};
    ParticleReservation reservation{.pool = pool, .random = random};
    RingPuff puff = start_ring_puff({f(0), f(0), f(0), f(1)}, {}, true);
    step_ring_puff(puff, puff_fade_at(100), reservation);
    EXPECT_EQ(pool.filled, (std::vector<std::size_t>{0, 1}));
    // A second stream with the same seed is advanced by two numbers for each of the two particles
    // placed. Equal streams prove that failed attempts use up no random numbers.
    data::LcgStream two_particles{7};
    for (int i = 0; i < 4; ++i) data::lcg_next(two_particles);
    EXPECT_EQ(random, two_particles);  // the three attempts without a slot draw nothing
    // An odd number of flips leaves the toggle true. The two successful searches alone would have
    // brought it back to false, so failed searches flip it as well.
    EXPECT_TRUE(pool.toggle);          // five flips
}

}  // namespace
}  // namespace ostwend::client
