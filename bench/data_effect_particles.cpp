// The online particles of a busy frame: 64 emitters spawning into the 2,000-slot pool and every live slot
// stepped (table ids, records and model particles mixed), through the particle harness; and a field's weather:
// 300 particles with their look-ahead copies and 64 ground drops.
#include "allocation_counter.hpp"

#include "data/field/lathrim_field_weather.hpp"
#include "data/tables/lathrim_rng.hpp"
#include "support/particle_harness.hpp"

#include <benchmark/benchmark.h>

#include <bit>
#include <vector>

namespace {

using namespace ostwend::data;
using ostwend::support::particle_word;

// Times two frame workloads after a warm-up and reports how far allocation_count() moves during
// the timed calls. The first fills a ParticleHarness with 64 emitters and times whole frames from
// a fixed camera and listener. The second builds a Weather, which owns its map, generator,
// particles and drops, and times step(), where the real state advances first and copies of it are
// then stepped once more. Seeds and inputs are fixed, so runs start from the same state.
constexpr NativeFloat word_of(float v) { return {std::bit_cast<std::uint32_t>(v)}; }

void populate(ostwend::support::ParticleHarness& h) {
    // Unlimited emitters only, so that the pool stays full through any number of iterations.
    constexpr std::uint16_t MIXED[] = {37, 197, 199, 24, 243, 65533, 65529, 65524, 198, 91, 242, 238, 121, 201, 202, 23};
    std::uint64_t seed = 1;
    // Emitters stand on an 8 by 8 grid from -1400 to 1400 in steps of 400. For example, i = 10
    // gives column 2 and row 1, so x = -600 and y = -1000. The remainder i % 4 picks the id group,
    // and i / 4 runs from 0 to 15, which matches the 16 entries of MIXED.
    for (int i = 0; i < 64; ++i) {
        const NativeVec3 at{word_of(static_cast<float>((i % 8) * 400 - 1400)),
                            word_of(static_cast<float>((i / 8) * 400 - 1400)), word_of(0.0f)};
        std::uint16_t id = 0;
        switch (i % 4) {
        case 0: id = 122; break;
        case 1: id = i % 8 == 1 ? 125 : 120; break;
        case 2: id = i % 8 == 2 ? 65530 : 65531; break;
        default: id = MIXED[i / 4]; break;
        }
        h.add_emitter(particle_word(id), at, seed++, 4);
    }
}

const ViewFrame VIEW{.eye = {word_of(0), word_of(-4000), word_of(1500), word_of(1)},
                     .look_at = {word_of(0), word_of(0), word_of(0), word_of(1)}};
const NativeVec3 LISTENER{word_of(0), word_of(-500), word_of(200)};

void BM_OnlineParticles64Emitters2000Live(benchmark::State& state) {
    ostwend::support::ParticleHarness h;
    populate(h);
    for (int i = 0; i < 600; ++i) h.frame(VIEW, LISTENER);  // warm: the pool full and turning over
    std::size_t allocations = 0;
    std::size_t live = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        benchmark::DoNotOptimize(h.frame(VIEW, LISTENER).data());
        allocations += allocation_count() - before;
        // Read after the allocation count is taken. The last frame's value stands for every
        // iteration in the item count below, which relies on the pool having settled during the
        // warm-up.
        live = h.live_slots();
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["live"] = static_cast<double>(live);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * live));
}
BENCHMARK(BM_OnlineParticles64Emitters2000Live)->Unit(benchmark::kMicrosecond);

struct Weather {
    // map and holes must stay declared before context, because members are initialised in
    // declaration order and context's initialiser reads both.
    std::vector<NativeFloat> map = std::vector<NativeFloat>(6400, word_of(120.0f));
    std::vector<std::uint8_t> holes = std::vector<std::uint8_t>(1600, 0);
    WeatherContext context{map, holes, {word_of(12000), word_of(20000), word_of(0), word_of(1)}};
    LathrimRng rng{.seed = 977};
    std::vector<WeatherParticle> particles;
    std::vector<WeatherParticle> ahead;
    std::vector<WeatherDrop> drops;
    std::vector<WeatherDrop> drops_ahead;

    Weather() {
        for (int i = 0; i < 300; ++i) particles.push_back(weather_kind_params(static_cast<std::uint8_t>(i % 3), rng, context));
        for (int i = 0; i < 64; ++i) drops.push_back({.cycle = static_cast<std::uint16_t>(i % 20)});
        // Reserving here lets the assign calls in step() reuse the storage, so the copies add no
        // allocations to the count.
        ahead.reserve(particles.size());
        drops_ahead.reserve(drops.size());
    }

    // The weather step: every drop and particle, then both again on copies for the look-ahead positions.
    void step() {
        for (WeatherDrop& d : drops) step_weather_drop(d, rng, context, context.centre[0], context.centre[1]);
        for (WeatherParticle& p : particles) step_weather_particle(p, rng, context);
        // Taken after the real step, so the look-ahead starts from the generator state the next
        // step() will start from. Drawing from rng itself would change the real sequence. Drops go
        // before particles in both passes to keep the draws in the same order.
        LathrimRng look = rng;
        drops_ahead.assign(drops.begin(), drops.end());
        ahead.assign(particles.begin(), particles.end());
        for (WeatherDrop& d : drops_ahead) step_weather_drop(d, look, context, context.centre[0], context.centre[1]);
        for (WeatherParticle& p : ahead) step_weather_particle(p, look, context);
    }
};

void BM_Weather300ParticlesAnd64Drops(benchmark::State& state) {
    Weather w;
    for (int i = 0; i < 100; ++i) w.step();
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        w.step();
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(w.ahead.data());
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    // Each drop and particle is stepped twice per step(), so one iteration counts (300 + 64) * 2 =
    // 728 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (w.particles.size() + w.drops.size()) * 2));
}
BENCHMARK(BM_Weather300ParticlesAnd64Drops)->Unit(benchmark::kMicrosecond);

}  // namespace
