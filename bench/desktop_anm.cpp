// One screen's step of 2D animation: 11 players of 40 instances each (a keyed track on every instance,
// 8 drawables of an opaque and a translucent material, a texture scroll), advanced and drawn into the
// layers, which are finished into the frame's draw list. The builder and the list are reused per step.

#include <benchmark/benchmark.h>

#include <vector>

#include "desktop/anm.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/anm_scene.hpp"

namespace ostwend::desktop {
namespace {

constexpr int ANM_BENCH_PLAYERS = 11;

void BM_AnmScreenStep(benchmark::State& state) {
    const auto scene = support::anm_bench_scene(40, 8);
    std::vector<AnmPlayer> players;
    for (int i = 0; i < ANM_BENCH_PLAYERS; ++i) {
        AnmPlayer player = new_anm_player("bench");
        select_animation(player, scene, "ANM_bench");
        players.push_back(std::move(player));
    }
    Layers layers;
    layers.scene_view = default_scene_view();
    draw::DrawList list;
    for (auto _ : state) {
        for (AnmPlayer& player : players) {
            advance_animation(player);
            draw_animation(player, layers);
        }
        finish_layers_into(layers, list);
        benchmark::DoNotOptimize(list.cmds.data());
    }
    state.SetItemsProcessed(state.iterations() * ANM_BENCH_PLAYERS);
    state.counters["commands"] = static_cast<double>(list.cmds.size());
}
BENCHMARK(BM_AnmScreenStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::desktop
