// One frame of the combat effects' per-slot steps: 256 breath particles over a floor and two walls, 64 element
// bursts, 8 lightning bolts of 8 rays x 16 segments, 64 delayed clumps and 1,000 ring spawns.

#include <benchmark/benchmark.h>

#include "client/effects/motion/breath_step.hpp"
#include "client/effects/motion/delayed_clump.hpp"
#include "client/effects/motion/element_burst.hpp"
#include "client/effects/motion/lightning_segments.hpp"
#include "client/effects/motion/particle_placement.hpp"
#include "data/effect/random_streams.hpp"
#include "data/effect/velocity_angles.hpp"
#include "world/effect/ground_queries.hpp"

#include "support/ground_scene.hpp"

#include <bit>
#include <cmath>
#include <span>

namespace ostwend::client {
namespace {

// Times five kinds of effect steps in one iteration: breath particles against collision geometry,
// element bursts, lightning segments, clump motion and ring spawns. The starting states are
// prepared once and copied over the working vectors while the clock is stopped, so the steps meet
// the same load each time. The random stream is the exception: it runs on through the iterations.
// Items are summed as they are processed, because the number of ring spawns is known only after
// the step.
data::NativeFloat steps_bench_word(float v) { return {std::bit_cast<std::uint32_t>(v)}; }

// Builds an upright rectangle at x = at, 4000 wide in y and 1000 high in z, from two triangles
// that share a diagonal.
support::HitGroup steps_bench_wall(float at) {
    return support::hit_scene_group(2, {{{{at, -2000, -500}, {at, -2000, 500}, {at, 2000, -500}}},
                                        {{{at, 2000, -500}, {at, -2000, 500}, {at, 2000, 500}}}});
}

void BM_EffectStepsFrame(benchmark::State& state) {
    world::CollisionWorld world = support::ground_world(
        {{support::ground_floor(-2000, -2000, 2000, 2000, 0, 0x20000002u)},
         {steps_bench_wall(900)},
         {steps_bench_wall(-900)}});
    // Holds a pointer to the collision world, which must stay alive and in place while particles
    // are stepped.
    const world::GroundScene ground{&world, nullptr};

    // Particles at every stage: flying, about to land, settled, against a wall.
    std::vector<BreathParticle> prepared_breath;
    std::vector<BreathPuff> puffs;
    for (int i = 0; i < 256; ++i) {
        // 255 * 0.0245 is about 6.25, just under a full turn, so the particles form one almost
        // closed circle of radius 400.
        const float a = 0.0245f * static_cast<float>(i);
        // Each particle heads outward from the centre and slightly down, from a height of 30 to
        // 89, so they come near the floor at different times.
        BreathParticle p{.position = {steps_bench_word(400.0f * std::cos(a)), steps_bench_word(400.0f * std::sin(a)),
                                      steps_bench_word(30.0f + static_cast<float>(i % 60))},
                         .angles = data::velocity_angles({steps_bench_word(std::cos(a)), steps_bench_word(std::sin(a)),
                                                          steps_bench_word(-0.3f)}),
                         .velocity = {steps_bench_word(40.0f), data::NATIVE_ZERO, data::NATIVE_ZERO},
                         .size = data::NATIVE_ONE,
                         .intensity = data::NATIVE_ZERO,
                         .spread = steps_bench_word(static_cast<float>(i % 8) / 8.0f),
                         .life = 48};
        // Between 0 and 11 steps ahead of the timing spread the particles over different stages.
        // The kind is i % 4 here and in the slots below; the two must agree, or a particle would
        // continue under other parameters.
        for (int s = 0; s < i % 12; ++s) step_breath_particle(p, breath_kind_params(i % 4), ground, puffs, 9);
        prepared_breath.push_back(p);
    }
    std::vector<BreathParticle> breath = prepared_breath;
    std::vector<BreathStepSlot> breath_slots;
    // The slots point into breath, so that vector must not grow or be replaced. The copy before
    // each iteration overwrites its elements in place, which keeps the pointers valid.
    for (std::size_t i = 0; i < breath.size(); ++i) breath_slots.push_back({&breath[i], &breath_kind_params(i % 4)});

    std::vector<ElementBurst> prepared_bursts;
    for (std::uint16_t i = 0; i < 64; ++i)
        prepared_bursts.push_back({.kind = static_cast<std::uint64_t>(i % 5), .angle = data::NATIVE_ZERO,
                                   .strength = static_cast<std::uint16_t>(i % 6),
                                   .frame = static_cast<std::uint16_t>(i % 20)});
    std::vector<ElementBurst> bursts = prepared_bursts;

    data::Mt19937 random = data::mt19937_seed(4352);
    std::vector<data::LightningRays> prepared_bolts;
    for (int b = 0; b < 8; ++b) {
        data::LightningRays bolt = data::decode_lightning_rays(
            {steps_bench_word(500.0f * static_cast<float>(b)), data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE},
            8, steps_bench_word(300.0f), random);
        // Sets all ray slots to 16 segments, so the cost of a bolt does not depend on what the
        // decoding drew at random.
        for (data::LightningRay& ray : bolt.ray_slots) ray.segments = 16;
        prepared_bolts.push_back(bolt);
    }
    std::vector<data::LightningRays> bolts = prepared_bolts;

    // Emitters alternate between counts of 8 and 3, which mixes large and small rings along x.
    std::vector<RingEmitter> prepared_rings;
    for (int e = 0; e < 200; ++e)
        prepared_rings.push_back({.centre = {steps_bench_word(10.0f * static_cast<float>(e)), data::NATIVE_ZERO,
                                             data::NATIVE_ZERO},
                                  .speed = steps_bench_word(6.0f),
                                  .radius = steps_bench_word(80.0f),
                                  .count = static_cast<std::uint8_t>(e % 2 == 0 ? 8 : 3),
                                  .angle = data::NATIVE_ZERO});
    std::vector<RingEmitter> rings = prepared_rings;
    std::vector<RingSpawn> spawns(1000);

    std::size_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(prepared_breath.begin(), prepared_breath.end(), breath.begin());
        std::copy(prepared_bursts.begin(), prepared_bursts.end(), bursts.begin());
        std::copy(prepared_bolts.begin(), prepared_bolts.end(), bolts.begin());
        std::copy(prepared_rings.begin(), prepared_rings.end(), rings.begin());
        // Drops the puffs of the last iteration, and at first those left by the preparation, while
        // keeping the storage.
        puffs.clear();
        state.ResumeTiming();

        benchmark::DoNotOptimize(step_breath_particles(breath_slots, ground, puffs, 9));
        for (ElementBurst& b : bursts) benchmark::DoNotOptimize(step_element_burst(b));
        for (data::LightningRays& bolt : bolts) benchmark::DoNotOptimize(place_lightning_segments(bolt, random));
        // Steps of 900 leave the 16-bit range after c = 36: 37 gives 33300, which wraps to -32236.
        // The 64 calls thus cover negative values too.
        for (std::uint16_t c = 0; c < 64; ++c)
            benchmark::DoNotOptimize(
                delayed_clump_motion(c, static_cast<std::int16_t>(c * 900), data::NATIVE_ONE, data::NATIVE_ZERO));
        std::size_t spawned = 0;
        // Each emitter writes behind the spawns of those before it, so the results lie end to end
        // in one buffer.
        for (RingEmitter& e : rings) spawned += next_ring_spawns(e, random, std::span{spawns}.subspan(spawned));
        benchmark::DoNotOptimize(spawns.data());
        // Makes the compiler treat memory as read here, so the writes to the stepped states cannot
        // be removed as unused.
        benchmark::ClobberMemory();
        // The fixed part is 256 + 64 + 8 + 64 = 392 items; a bolt counts as one item whatever its
        // number of segments.
        items += breath.size() + bursts.size() + bolts.size() + 64 + spawned;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(items));
}
BENCHMARK(BM_EffectStepsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
