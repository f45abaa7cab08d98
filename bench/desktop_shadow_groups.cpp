// The CPU side of one step's shadows: 60 casters of 300-triangle meshes through cache_shadow_group (volume,
// caps, silhouette sides, near-plane splits, caster groups) and shadow_request. Goal: under 1 ms of one core.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "desktop/layers.hpp"
#include "desktop/shadow.hpp"
#include "desktop/shadow_groups.hpp"
#include "support/shadow_builders.hpp"

namespace ostwend::desktop {
namespace {

constexpr int SHADOW_BENCH_CASTERS = 60;
constexpr std::uint32_t SHADOW_BENCH_TRIANGLES = 300;

// A camera at z = -3,000 looking along +z over a window of -1..1, lit from above and behind.
ShadowView shadow_bench_view() {
    ShadowView view;
    view.view_projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 500, 3000};
    view.window = {-1.0f, -1.0f, 1.0f, 1.0f};
    view.near = 8.0f;
    return view;
}

void record_shadow_step(Layers& layers, const ShadowMesh& mesh, std::vector<draw::ShadowRequest>& out) {
    for (int i = 0; i < SHADOW_BENCH_CASTERS; ++i) {
        // A 10 x 6 grid of models across the view; weights of eight steps, two shadow sets.
        const float x = static_cast<float>(i % 10) * 500.0f - 2500.0f;
        const float y = static_cast<float>(i / 10) * 400.0f - 1200.0f;
        const draw::Matrix4 model{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
        layers.shadow_spec = static_cast<std::uint64_t>(i % 2);
        layers.shadow_weight = static_cast<std::uint8_t>(128 - (i % 8) * 12);
        cache_shadow_group(layers, mesh, 1.0f, model);
    }
    // The last step's requests have been drawn: their casters' storage goes back to the builder.
    for (draw::ShadowRequest& drawn : out) keep_shadow_casters(layers, drawn);
    out.clear();
    for (ShadowSpec& spec : layers.shadow_specs)
        if (auto request = shadow_request(spec, {0.0f, 0.0f, 512.0f, 448.0f})) out.push_back(std::move(*request));
}

void BM_ShadowStep(benchmark::State& state) {
    const ShadowMesh mesh = support::shadow_box_row(SHADOW_BENCH_TRIANGLES);
    Layers layers = new_layers({0.3f, 0.5f, 0.8f, 0.0f}, shadow_bench_view());
    std::vector<draw::ShadowRequest> requests;
    std::uint64_t polygons = 0;
    for (auto _ : state) {
        record_shadow_step(layers, mesh, requests);
        benchmark::DoNotOptimize(requests.data());
        polygons = 0;
        for (const auto& r : requests)
            for (const auto& c : r.casters) polygons += c.polygons.size();
    }
    state.counters["polygons"] = static_cast<double>(polygons);
    state.SetItemsProcessed(state.iterations() * SHADOW_BENCH_CASTERS);
}
BENCHMARK(BM_ShadowStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::desktop
