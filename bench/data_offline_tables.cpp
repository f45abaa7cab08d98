// load_offline_tables on the synthetic revision at full size: a 4 MiB QUIL_01.ELF (the synthetic executable padded
// at its end) and the 2 MB DATA/GCMNF.PRG reaching past 0x6FE4A0. The goal is under 50 ms per load;
// BM_ReadAndFingerprintOfflineFiles is the share of reading and identifying the two files.

#include "data/core/fnv1a.hpp"
#include "data/disc/iso.hpp"
#include "data/tables/offline_tables.hpp"
#include "support/sound_release.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace ostwend;

struct OfflineTablesFixture {
    support::SoundDiscFiles files = [] {
        support::SoundDiscFiles f = support::build_sound_disc_files();
        f.offline_executable.resize(4u << 20);
        return f;
    }();
    data::DiscRevision revision = support::sound_revision(files);
    data::DiscImage disc = support::open_sound_disc(files, "bench_offline_tables");
};

const OfflineTablesFixture& offline_tables_fixture() {
    static const OfflineTablesFixture fixture;
    return fixture;
}

void BM_LoadOfflineTables(benchmark::State& state) {
    const auto& f = offline_tables_fixture();
    for (auto _ : state) {
        auto tables = data::load_offline_tables(f.disc, f.revision, f.files.offline_tables.record_locations);
        if (!tables) state.SkipWithError(tables.error().message.c_str());
        benchmark::DoNotOptimize(tables);
    }
}
BENCHMARK(BM_LoadOfflineTables)->Unit(benchmark::kMillisecond);

void BM_ReadAndFingerprintOfflineFiles(benchmark::State& state) {
    const auto& f = offline_tables_fixture();
    for (auto _ : state) {
        for (const char* path : {"QUIL_01.ELF", "DATA/GCMNF.PRG"}) {
            auto bytes = data::read_disc_file(f.disc, path);
            if (!bytes) state.SkipWithError(bytes.error().message.c_str());
            else benchmark::DoNotOptimize(data::fnv1a_64(*bytes));
        }
    }
}
BENCHMARK(BM_ReadAndFingerprintOfflineFiles)->Unit(benchmark::kMillisecond);

}  // namespace
