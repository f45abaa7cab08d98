// The whole front end built from a synthetic disc whose QUIL_01.ELF is 4 MiB with the selector's full-size font
// tables, over a freshly opened archive each time (no decoded member is cached across builds). The goal: under
// 60 ms a build, the font tables read from the executable once and shared by every holder.

#include <benchmark/benchmark.h>

#include "client/frontend/frontend_build.hpp"
#include "data/archive/archive.hpp"
#include "data/core/sha256.hpp"
#include "data/disc/release_data.hpp"
#include "support/archive_builder.hpp"
#include "support/archive_fixture.hpp"
#include "support/frontend_disc.hpp"
#include "support/iso_builder.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/sound_disc.hpp"

#include "allocation_counter.hpp"

namespace ostwend::client {
namespace {

void BM_BuildFrontendMode(benchmark::State& state) {
    std::vector<std::uint8_t> second = support::synthetic_quil_01();
    second.resize(std::size_t{4} << 20, 0);  // bytes past the segments the program maps
    support::IsoBuilder iso;
    iso.label("LATHRIM")
        .file("QUIL_00.ELF", support::default_sound_disc_files().main_executable)
        .file("QUIL_01.ELF", second)
        .file("DATA/GCMNF.PRG", support::synthetic_gcmnf());
    std::filesystem::path image_path;
    const auto image = support::source_over_bytes("bench-frontend-build-disc", iso.build().bytes, &image_path);
    support::ArchiveBuilder members;
    std::uint32_t stamp = 1;
    for (const auto& [name, content] : support::frontend_archive_members()) members.add(name + ".cmp", content, stamp++);
    const std::vector<std::uint8_t> archive_bytes = members.bytes();
    const auto archive_source = support::source_over_bytes("bench-frontend-build-archive", archive_bytes);

    // The synthetic release's files, whatever release this program embeds, with the digest of this QUIL_01.ELF.
    const auto release_dir = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/support/release";
    support::TestRelease release;
    release.add("selector/QUIL_01.ELF.sha256", data::sha256_hex(second));
    for (const char* file : {"gcmnf.json", "revision.json", "class_names.json", "class_descriptions.json",
                             "creation/xdttopen0.sha256"}) {
        const auto bytes = support::read_file((release_dir / file).string());
        release.add(file, std::string(bytes.begin(), bytes.end()));
    }
    const data::ReleaseData release_data = release.data();

    double sheet_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto archive = data::open_scanned_archive(archive_source, 0, archive_bytes.size());
        if (!archive) {
            state.SkipWithError(archive.error().text().c_str());
            return;
        }
        FrontendDisc disc{.source = image, .archive = std::move(*archive)};
        state.ResumeTiming();
        auto mode = build_frontend_mode(image_path, std::move(disc), FrontendLaunch{}, release_data);
        state.PauseTiming();
        if (!mode) {
            state.SkipWithError(mode.error().c_str());
            return;
        }
        // One copy of the sheets, however many screens hold the font set.
        const auto& fonts = *(*mode)->resources.fonts;
        const bool shared = fonts.sheets.get() == (*mode)->resources.selector->fonts.sheets.get() &&
                            fonts.sheets.get() == (*mode)->resources.account_skins->font.sheets.get();
        sheet_bytes = shared ? static_cast<double>(fonts.sheets->size()) : 0;
        mode = std::unexpected(std::string());
        state.ResumeTiming();
    }
    state.counters["shared_sheet_bytes"] = sheet_bytes;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildFrontendMode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostwend::client
