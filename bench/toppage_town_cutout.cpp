// The top page's town cutout composed once at load from a synthetic "xdttopen0": both embedded images
// inflated, the distance transform, the shadow band and the 153,600 composed pixels (with the menu frame
// drawn to find the panel and screen boxes, and the parchment and town textures decoded).

#include <benchmark/benchmark.h>

#include <memory>

#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/anm.hpp"
#include "support/screen_scenes.hpp"
#include "support/wbx_builder.hpp"
#include "toppage/ui/town_cutout.hpp"

namespace ostwend::toppage {
namespace {

void BM_BuildTownCutout(benchmark::State& state) {
    data::LoadProfile profile("bench", "xdttopen0", false);
    auto loaded = data::build_scene_resource("xdttopen0", support::share(support::top_page_member({})), profile);
    if (!loaded) {
        state.SkipWithError(loaded.error().text().c_str());
        return;
    }
    const auto scene = std::make_shared<const data::SceneResource>(std::move(*loaded));
    desktop::AnmPlayer camera = desktop::new_anm_player("");
    desktop::select_animation(camera, scene, "ANM_xdtcame0");
    desktop::advance_animation(camera);
    desktop::AnmPlayer menu = desktop::new_anm_player("");
    desktop::select_animation(menu, scene, "ANM_xdttop4a");
    for (auto _ : state) {
        auto cutout = build_town_cutout(scene, camera, menu);
        if (!cutout) {
            state.SkipWithError(cutout.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(cutout->pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(CUTOUT_PIXELS));
}
// The first build alone, registered first: run by itself in a fresh process, it times the build the top page
// makes once, on memory the process has not used before.
BENCHMARK(BM_BuildTownCutout)->Name("BM_BuildTownCutoutFirst")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTownCutout)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostwend::toppage
