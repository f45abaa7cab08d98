// Effect decoders of the combat frame's particle context: an eight-ray lightning fan from the effect stream.
#include "allocation_counter.hpp"

#include "data/effect/lightning_rays.hpp"

#include <benchmark/benchmark.h>

#include <bit>

namespace {

using namespace ostwend::data;

constexpr NativeFloat lightning_bench_word(float v) { return {std::bit_cast<std::uint32_t>(v)}; }

void BM_LightningRaysEight(benchmark::State& state) {
    const NativeVec4 origin{lightning_bench_word(1200.0f), lightning_bench_word(-300.0f), lightning_bench_word(40.0f),
                            lightning_bench_word(1.0f)};
    Mt19937 stream = mt19937_seed(2024);
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        LightningRays fan = decode_lightning_rays(origin, 8, lightning_bench_word(250.0f), stream);
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(fan);
    }
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_LightningRaysEight)->Unit(benchmark::kNanosecond);

}  // namespace
