/*
 * Times the conversion of a frame's model draws into vertices, once with the thread pool as it is
 * and once held to a single thread. Both cases build the same frame before the loop and pass it to
 * one shared function, so only the parallelism differs.
 */
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "gs/vertex_conversion.hpp"
#include "support/gs_builders.hpp"

namespace {

using namespace ostwend;

// A town-like frame: 120 model draws of 400-vertex meshes, rigid and weighted, a third of them lit.
constexpr std::size_t VERTEX_CONVERSION_DRAWS = 120;
constexpr std::size_t VERTICES = 400;

struct Frame {
    gs::LoadedModels models;
    std::vector<gs::ModelDrawRecord> draws;
    std::size_t vertex_count = 0;
};

Frame town_frame() {
    Frame frame;
    frame.models.emplace(1, support::model_of({support::rigid_strip_mesh(VERTICES), support::weighted_strip_mesh(VERTICES)}));
    gs::LightBlock lights;
    lights.directions[0] = {0, 0, 1};
    lights.colours[0] = {0.5f, 0.5f, 0.5f};
    lights.ambient = {0.25f, 0.25f, 0.25f};
    for (std::size_t i = 0; i < VERTEX_CONVERSION_DRAWS; ++i) {
        // Draws alternate between the two meshes and every third is lit, so the 40 lit draws split
        // evenly, 20 rigid and 20 weighted.
        auto d = support::model_draw_of(1, 1);
        d.objects[0].geometry_object = static_cast<std::uint32_t>(i % 2);
        if (i % 3 == 0) d.lights = lights;
        frame.draws.push_back(std::move(d));
        frame.vertex_count += VERTICES;
    }
    return frame;
}

// The requests are moved into the conversion, so each iteration builds them anew and that cost is
// timed. They point at the frame's models, so the frame must outlive the call. A frame of 250
// microseconds reports 0.25 of the goal.
void convert(benchmark::State& state, const Frame& frame) {
    for (auto _ : state) {
        std::vector<gs::ConversionRequest> requests;
        requests.reserve(frame.draws.size());
        for (const auto& d : frame.draws) requests.push_back({std::nullopt, d, {gs::params::TEXTURED}, &frame.models});
        auto converted = gs::convert_model_draws(std::move(requests), {512, 448, 2});
        benchmark::DoNotOptimize(converted);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frame.vertex_count));
    // The frame's time as a share of the 1 ms goal.
    state.counters["of_1ms_goal"] =
        benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TownFrameOnThePool(benchmark::State& state) { convert(state, town_frame()); }

void BM_TownFrameOnOneCore(benchmark::State& state) {
    // The limit lasts only as long as this object, so it must be a named local that outlives the
    // conversion.
    const tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
    convert(state, town_frame());
}

BENCHMARK(BM_TownFrameOnThePool)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TownFrameOnOneCore)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
