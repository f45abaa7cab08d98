// The town launch mode's whole load of the first town from the synthetic disc (OSTWEND_PROFILE_LOAD=1 lists its
// stages), and its two heaviest parts alone: the offline overlay check of the town's routes and the UI context
// (layouts, fonts, offline tables, field UI).
#include "client/town/lathrim_town.hpp"
#include "client/town/root_town_context.hpp"
#include "client/town/town_route_data.hpp"
#include "data/archive/archive_verify.hpp"
#include "data/core/sha256.hpp"
#include "data/disc/iso.hpp"
#include "data/scene/scene_resource.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/iso_builder.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/sound_disc.hpp"
#include "support/sound_release.hpp"
#include "support/source_release.hpp"
#include "support/test_paths.hpp"
#include "support/ui_release.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "allocation_counter.hpp"

namespace {

using namespace ostwend;

// Three benchmarks that prepare their input once, before the timed loop, so that hashing, opening
// discs and building archives stay out of the times. The overlay check and the context build
// repeat one call on ready fixtures, while the whole load works from a disc image written to a
// scratch directory and opened again by path. Each call returns either a result or an error, and
// an error marks the benchmark as skipped with its text. Only the whole load also measures memory.
void BM_OfflineOverlayCheck(benchmark::State& state) {
    const auto file = support::synthetic_gcmnf();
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

// Every iteration builds a fresh context from the same opened disc and archive. The context goes
// out of scope inside the loop, so its destruction is part of the time.
void BM_RootTownContext(benchmark::State& state) {
    const auto& files = support::default_sound_disc_files();
    const auto opened = support::open_identified_disc(files, "bench_root_town_context");
    // The build takes an archive as an argument; this one holds a single member of one byte, so it
    // offers next to nothing to read.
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

void BM_LoadDirectTown(benchmark::State& state) {
    const auto release = support::source_synthetic_release();
    if (!release) return state.SkipWithError("tests/support/release not found: run from the source root or set OSTWEND_SOURCE_DIR");
    const auto path = support::scratch_dir("bench_load_direct_town") / "lathrim.iso";
    support::write_file(path.string(), support::synthetic_lathrim_disc(1).bytes);
    auto image = data::open_disc_image_at(path);
    if (!image) return state.SkipWithError(image.error().text().c_str());
    auto archive = data::open_disc_archive(*image, "DATA/DATA.BIN");
    if (!archive) return state.SkipWithError(archive.error().text().c_str());
    std::size_t peak = 0;
    for (auto _ : state) {
        reset_allocation_peak();
        // Bytes already held, such as those of the opened image and archive, are taken off the
        // peak below, so the counter shows what the load itself adds. With 10 MiB held and a peak
        // of 74 MiB it reports 64.
        const std::size_t held = allocation_held_bytes();
        auto town = client::load_direct_town(path, *archive, std::nullopt, release->data());
        if (!town) {
            state.SkipWithError(town.error().c_str());
            // SkipWithError does not leave a range-based loop by itself; the break does, and it
            // keeps a failed load out of the peak.
            break;
        }
        peak = std::max(peak, allocation_peak_bytes() - held);
        benchmark::DoNotOptimize(town);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LoadDirectTown)->Unit(benchmark::kMillisecond);

}  // namespace
