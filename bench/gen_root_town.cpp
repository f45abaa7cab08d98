// The root town's UI and placement extraction on the full-size synthetic QUIL_00.ELF (5 MB) and DATA/GCMNF.PRG
// (1.7 MB) of the synthetic disc: the personal-menu check, the evidence, the font, the glyph lists, the Gate check
// and the town statics, as the root-town load does them: the main program read and fingerprinted once for its
// extractors, the overlay by each of its own. The goal is under
// 60 ms for the whole extraction. BM_IdentifyMainProgram is the share of one read and fingerprint.

#include "data/disc/iso.hpp"
#include "gen/disc_files.hpp"
#include "gen/gate_menu_layout.hpp"
#include "gen/glyphs.hpp"
#include "gen/main_program.hpp"
#include "gen/menu_layout.hpp"
#include "gen/placement/town_statics.hpp"
#include "support/ui_disc.hpp"
#include "support/ui_release.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace ostwend;

struct RootTownFixture {
    support::SoundDiscFiles files = support::build_sound_disc_files();
    support::IdentifiedDisc opened = support::open_identified_disc(files, "bench_gen_root_town");
    std::shared_ptr<const data::Archive> archive = support::synthetic_town_archive("bench_gen_root_town_archive");
};

const RootTownFixture& root_town_fixture() {
    static const RootTownFixture fixture;
    return fixture;
}

template <typename T>
void require(const std::expected<T, std::string>& result, benchmark::State& state) {
    if (!result) state.SkipWithError(result.error().c_str());
}

void BM_RootTownExtraction(benchmark::State& state) {
    const auto& f = root_town_fixture();
    const auto& disc = f.opened.disc;
    const auto& revision = f.opened.revision;
    for (auto _ : state) {
        // QUIL_00.ELF is read and fingerprinted once and serves every extractor that reads it.
        const auto program = gen::open_main_program(disc, revision);
        require(program, state);
        if (!program) break;
        const auto evidence = gen::extract_menu_layout(*program);
        require(evidence, state);
        if (evidence) require(gen::read_ui_evidence(*evidence), state);
        require(gen::extract_small_menu_font(*program), state);
        require(gen::extract_inventory_marks(*program), state);
        require(gen::extract_area_server_glyphs(*program), state);
        require(gen::extract_dungeon_map_label_glyphs(*program), state);
        require(gen::extract_triangle_outline(*program), state);
        require(gen::extract_gate_menu_layout(disc, revision), state);
        require(gen::extract_cooperative_announcement_glyphs(*program), state);
        const auto statics = gen::extract_town_statics(disc, revision, *f.archive, 0);
        if (!statics) state.SkipWithError(statics.error().c_str());
        benchmark::DoNotOptimize(statics);
    }
}
BENCHMARK(BM_RootTownExtraction)->Unit(benchmark::kMillisecond);

void BM_IdentifyMainProgram(benchmark::State& state) {
    const auto& f = root_town_fixture();
    for (auto _ : state) {
        auto bytes = gen::read_identified_file(f.opened.disc, f.opened.revision, gen::MAIN_PROGRAM_PATH,
                                               f.opened.revision.main_executable);
        require(bytes, state);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.files.main_executable.size()));
}
BENCHMARK(BM_IdentifyMainProgram)->Unit(benchmark::kMillisecond);

}  // namespace
