// The 2D overlays of a busy field step: the defeat static in a burst (bands, ghost and flash rebuilt), and the
// weapon ribbon's 16 samples projected. The flying numbers' rings are not in it yet: their drawing needs the
// numeric font's pen and layers, which this program does not build.

#include <benchmark/benchmark.h>

#include <bit>

#include "client/effects/overlays/defeat_overlay.hpp"
#include "client/effects/overlays/player_ribbon.hpp"

#include "allocation_counter.hpp"

namespace ostwend::client {
namespace {

data::NativeFloat overlay_bench_word(float v) { return {std::bit_cast<std::uint32_t>(v)}; }

RibbonHistory overlay_bench_ribbon() {
    RibbonHistory h;
    h.endpoints = 3;
    h.colour_kind = 2;
    h.newest = 0;
    h.oldest = 15;
    h.taken = 16;
    h.ready = 1;
    for (std::size_t f = 0; f < 16; ++f) {
        h.samples[f].written = 1;
        for (std::size_t e = 0; e < 3; ++e)
            h.samples[f].ends[e] = {overlay_bench_word(static_cast<float>(0x700 + 4 * f)),
                                    overlay_bench_word(static_cast<float>(0x720 + 8 * e)),
                                    overlay_bench_word(static_cast<float>(1 + 2 * e)), data::NATIVE_ONE};
    }
    return h;
}

void BM_DefeatBurstAndRibbon(benchmark::State& state) {
    data::LcgStream rng{0x0B5E55ED};
    DefeatStatic overlay = new_defeat_static(rng);
    const std::vector<StaticCommand> burst{{.kind = STATIC_FLASH, .words = {1}},
                                           {.kind = STATIC_GHOST, .words = {3}},
                                           {.kind = STATIC_NOISE, .words = {1}},
                                           {.kind = STATIC_RENDER}};
    data::NativeMat4 projection{};
    for (std::size_t i = 0; i < 4; ++i) projection[i][i] = data::NATIVE_ONE;
    const RibbonWrap wrap{.no_wrap = 1};
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        apply_static_commands(overlay, burst, rng);
        RibbonHistory ribbon = overlay_bench_ribbon();
        for (std::int16_t& t : ribbon.timers) t = 6;
        auto quads = build_ribbon_quads(ribbon, projection, wrap);
        benchmark::DoNotOptimize(overlay.overlay_items.data());
        benchmark::DoNotOptimize(quads);
        allocations += allocation_count() - before;
    }
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DefeatBurstAndRibbon)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
