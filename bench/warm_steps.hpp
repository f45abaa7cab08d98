#pragma once

// The timed loop of a step that allocates nothing once warm, for the field benchmarks.

#include <benchmark/benchmark.h>

#include "allocation_counter.hpp"

#include <cstddef>
#include <type_traits>

namespace ostwend {

// 64 steps warm the step's storage; then each iteration times one step and counts its allocations. A step's
// result is kept from the optimiser. The allocations an iteration.
template <class Step>
double time_warm_steps(benchmark::State& state, const Step& step) {
    for (int i = 0; i < 64; ++i) step();
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        if constexpr (std::is_void_v<decltype(step())>) {
            step();
            allocations += allocation_count() - before;
        } else {
            const auto result = step();
            allocations += allocation_count() - before;
            benchmark::DoNotOptimize(result);
        }
    }
    return static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

}  // namespace ostwend
