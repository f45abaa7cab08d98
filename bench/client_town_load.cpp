// The parts of a root-town load the synthetic disc holds so far: the offline overlay check of the first town's
// routes, the UI context (layouts, fonts, offline tables, field UI), and the load itself through its disc, UI and
// placement-table stages (it stops at the minimap, whose textures that disc lacks).
#include "client/town/lathrim_town.hpp"
#include "client/town/root_town_context.hpp"
#include "client/town/town_route_data.hpp"
#include "data/core/sha256.hpp"
#include "data/scene/scene_resource.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/offline_tables_disc.hpp"
#include "support/sound_disc.hpp"
#include "support/sound_release.hpp"
#include "support/test_paths.hpp"
#include "support/town_disc.hpp"
#include "support/ui_release.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace ostwend;

void BM_OfflineOverlayCheck(benchmark::State& state) {
    const auto file = support::town_routes_overlay(support::default_town_routes());
    const std::string digest = data::sha256_hex(file);
    const data::SceneResource scene;
    for (auto _ : state) {
        auto routes = client::check_offline_overlay(file, scene, digest);
        if (!routes) state.SkipWithError(routes.error().c_str());
        benchmark::DoNotOptimize(routes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_OfflineOverlayCheck)->Unit(benchmark::kMillisecond);

support::TestRelease bench_release(const support::SoundDiscFiles& files) {
    support::TestRelease release = support::sound_release(files);
    release.add("word_names.json", support::word_names_json(files.offline_tables));
    release.add("enemy_records.json", support::enemy_records_json(files.offline_tables));
    return release;
}

void BM_RootTownContext(benchmark::State& state) {
    const auto& files = support::default_sound_disc_files();
    const auto opened = support::open_identified_disc(files, "bench_root_town_context");
    const auto archive = support::scanned_archive("bench_root_town_context_archive", {{"other", {1}}});
    const client::GameProgramSource source{opened.disc, opened.revision, files.offline_tables.record_locations};
    for (auto _ : state) {
        auto context = client::build_root_town_context(source, *archive, std::nullopt,
                                                       support::synthetic_font_bundle(), client::TownNumber{0});
        if (!context) state.SkipWithError(context.error().c_str());
        benchmark::DoNotOptimize(context);
    }
}
BENCHMARK(BM_RootTownContext)->Unit(benchmark::kMillisecond);

void BM_RootTownLoadFirstStages(benchmark::State& state) {
    const auto& files = support::default_sound_disc_files();
    const auto path = support::scratch_dir("bench_root_town_load") / "town.iso";
    support::write_file(path.string(), support::sound_disc_iso(files).bytes);
    const support::TestRelease release = bench_release(files);
    const auto towns = support::synthetic_town_archive("bench_root_town_load_towns");
    for (auto _ : state) {
        client::RootTownRequest request;
        request.disc_path = path;
        request.archive = towns;
        request.fonts = support::synthetic_font_bundle();
        request.release = release.data();
        auto town = client::load_root_town(std::move(request));
        benchmark::DoNotOptimize(town);
    }
}
BENCHMARK(BM_RootTownLoadFirstStages)->Unit(benchmark::kMillisecond);

}  // namespace
