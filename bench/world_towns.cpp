// One town02 step: the plan (25 smoke particles, the projection of a 2,000-vertex water model, 100 model-table
// rows) and its draws into a reused builder, finished every step as the town scene does.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/tables/town_static_types.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/town_scene.hpp"
#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/town/town02.hpp"

namespace ostwend::world {
namespace {

std::shared_ptr<const data::StaticModelTable> bench_town_models() {
    auto table = std::make_shared<data::StaticModelTable>();
    for (int row = 0; row < 100; ++row)
        table->entries.push_back({.placement = {.kind = 1, .native_object = "DMY_wall"},
                                  .name = "MDL_wall",
                                  .radius = data::NATIVE_ZERO,
                                  .draw_kind = static_cast<std::uint8_t>(row % 4)});
    return table;
}

void BM_Town02PresentStep(benchmark::State& state) {
    std::map<std::string, support::WbxBuilder, std::less<>> members;
    members.emplace("town02", support::town02_scene({.water_vertices = 2000}));
    members.emplace("town_z", support::town_effect_scene());
    members.emplace("chgate", support::gate_scene());
    const SceneSource source = [&](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        const auto found = members.find(name);
        if (found == members.end()) return std::unexpected(data::AssetError::not_found(std::string{name}));
        data::LoadProfile profile("scene-resource", name, false);
        return data::build_scene_resource(name, found->second.shared(), profile);
    };
    auto base = load_town_base(source, "town02", bench_town_models(), {}, {});
    if (!base) std::abort();
    const std::vector<data::StaticLight> lights{{.name = "LGT_lamp"}, {.name = "LGT_sun"}};
    auto loaded = build_town02(source, std::move(*base), lights);
    if (!loaded) std::abort();
    TownView view;
    view.projection = data::native_identity_matrix();
    view.eye = {data::NativeFloat{0xC47A0000u}, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};  // -1000
    view.player_position = {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};
    view.camera = {.eye = view.eye, .target = view.player_position};
    desktop::Layers layers;
    layers.widescreen = 1;
    draw::DrawList list;
    for (auto _ : state) {
        auto requests = loaded->town->present(loaded->base, layers, IDENTITY_MATRIX, view);
        benchmark::DoNotOptimize(requests);
        desktop::finish_layers_into(layers, list);
        list.cmds.clear();
        loaded->base.sound_cues.clear();
    }
}
BENCHMARK(BM_Town02PresentStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::world
