#pragma once

// The timed loop of a draw pass into warm layers, for the benchmarks of the effect draws.

#include <benchmark/benchmark.h>

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"

#include "allocation_counter.hpp"

#include <cstddef>
#include <cstdint>

namespace ostwend {

// One pass warms the layers' storage; then each iteration times the pass and counts its allocations, and finishes
// the layers into the list outside the timing. Counts `items` items an iteration, and gives the last list's
// commands and the allocations an iteration.
template <class Pass>
void time_draw_pass(benchmark::State& bench, desktop::Layers& layers, draw::DrawList& list, std::int64_t items,
                    const Pass& pass) {
    pass();
    desktop::finish_layers_into(layers, list);
    std::size_t allocations = 0;
    std::size_t commands = 0;
    for (auto _ : bench) {
        const std::size_t before = allocation_count();
        pass();
        allocations += allocation_count() - before;
        bench.PauseTiming();
        desktop::finish_layers_into(layers, list);
        commands = list.cmds.size();
        bench.ResumeTiming();
    }
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()) * items);
    bench.counters["commands"] = static_cast<double>(commands);
    bench.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

}  // namespace ostwend
