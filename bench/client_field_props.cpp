// The field props of a busy step: 16 symbol bodies with all 40 halo slots running stepped and their sprites and
// models drawn, 64 food breakables drawn, and the weapon ribbon's two hands sampled and built, into a builder and
// list kept warm between steps.

#include <benchmark/benchmark.h>

#include "allocation_counter.hpp"
#include "support/field_props_scene.hpp"

namespace ostwend::client {
namespace {

void BM_FieldPropsStep(benchmark::State& state) {
    props_scene::Field field;
    std::uint32_t step = 0;
    // One builder and one list kept warm from step to step, as the field frame keeps them.
    desktop::Layers layers;
    draw::DrawList list;
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        field.step(layers, list, step++);
        benchmark::DoNotOptimize(list);
        benchmark::ClobberMemory();
        allocations += allocation_count() - before;
    }
    state.SetItemsProcessed(state.iterations() * (16 + 64 + 1));
    state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FieldPropsStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
