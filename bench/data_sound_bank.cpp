// A music bank load out of the in-memory archive (large header, three SQ files, 1 MiB body), and the census of a
// 64 MiB archive with its identity digest.
#include "data/core/fnv1a.hpp"
#include "data/disc/disc_revision.hpp"
#include "data/sound/sound_archive.hpp"
#include "data/sound/sound_bank.hpp"
#include "data/sound/sound_tables.hpp"

#include "support/iso_builder.hpp"
#include "support/sound_bank_builder.hpp"
#include "support/sound_records.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace ostwend;
using data::sound::BankDescriptor;

// 512 programs of 8 splits, 512 sample sets, 2,048 samples and VAG entries: about 200 KiB of header.
support::SyntheticBank large_bank() {
    // The same spec feeds both the header and the body, so body_size (1 << 20, or 1,048,576 bytes)
    // has to be set before either is built.
    support::HdHeaderSpec spec;
    spec.body_size = 1u << 20;
    for (int i = 0; i < 512; ++i) {
        // The last argument comes to 36 + 8 * 20 = 196, so a change to the split count 8 must be
        // made in both places.
        spec.chunks[0].push_back(support::program_record(36, 8, 36 + 8 * 20));
        spec.chunks[1].push_back(std::vector<std::uint8_t>{0, 1, 127, 4, 0, 0, 1, 0, 2, 0, 3, 0});
    }
    for (int i = 0; i < 2048; ++i) {
        // Each pass adds one sample to chunk 2 and one entry to chunk 3, which keeps the two lists
        // at the same length of 2,048.
        std::vector<std::uint8_t> sample(42, 0);
        sample[4] = 127;
        spec.chunks[2].push_back(sample);
        spec.chunks[3].push_back(std::vector<std::uint8_t>{0, 0, 0, 0, 0x80, 0xBB, 1, 0});
    }
    support::SyntheticBank bank;
    bank.hd = support::hd_header(spec).bytes;
    // The first argument is 16,000, 17,000 and 18,000 for k = 0, 1 and 2, so the three sequences
    // differ from each other.
    for (int k = 0; k < 3; ++k) bank.sequences.push_back(support::sq_file(16000 + 1000 * k, static_cast<std::uint8_t>(k)));
    bank.body = support::pattern_bytes(spec.body_size, 9);
    return bank;
}

// Holds an archive with a single bank and the descriptor that locates it, which is all that
// load_music_bank is given.
struct MusicBankFixture {
    data::sound::SoundArchive archive;
    BankDescriptor descriptor;
    MusicBankFixture() {
        // The bank has to be appended first: the scan below reads archive.data, and the descriptor
        // is filled from the placement returned here.
        const auto placed = support::append_bank(archive.data, large_bank());
        archive.banks = *data::sound::scan_bank_census(archive.data);
        descriptor = {static_cast<std::int32_t>(placed.offset), static_cast<std::int32_t>(placed.hd_size),
                      {static_cast<std::int32_t>(placed.sq_sizes[0]), static_cast<std::int32_t>(placed.sq_sizes[1]),
                       static_cast<std::int32_t>(placed.sq_sizes[2])},
                      static_cast<std::int32_t>(placed.body_size)};
    }
};

void BM_LoadMusicBank(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles on an
    // iteration count, and the archive should be built only once.
    static const MusicBankFixture f;
    for (auto _ : state) {
        auto bank = data::sound::load_music_bank(f.archive, f.descriptor);
        // A failed load ends the run, so that an early error return can't be reported as a fast
        // load.
        if (!bank) std::abort();
        benchmark::DoNotOptimize(bank->body.data());
    }
    // The rate counts the whole archive, header and sequences included, though only the body
    // pointer is kept alive above.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.archive.data.size()));
}
BENCHMARK(BM_LoadMusicBank)->Unit(benchmark::kMicrosecond);

// 79 banks of about 830 KiB, 64 MiB in all.
const std::vector<std::uint8_t>& census_archive() {
    static const std::vector<std::uint8_t> archive = [] {
        std::vector<std::uint8_t> out;
        // The size passed for each bank is 67,108,864 / 79 = 849,479, less 8,192, which gives
        // 841,287. The divisor is a literal, so it must follow SOUND_BANK_COUNT.
        for (std::uint32_t i = 0; i < data::sound::SOUND_BANK_COUNT; ++i)
            support::append_bank(out, support::small_bank({100, 200}, (64u << 20) / 79 - 8192, i));
        // Brings the archive to exactly 64 MiB whatever the appended banks add up to, filling any
        // remainder with zeros.
        out.resize((64u << 20), 0);
        return out;
    }();
    return archive;
}

void BM_Census(benchmark::State& state) {
    const auto& archive = census_archive();
    // Computed once before the loop, so the time of this call is not part of the census figure.
    const data::FileIdentity identity = data::identify_file(archive);
    for (auto _ : state) {
        state.PauseTiming();
        // The census takes its bytes by move, so every iteration needs a copy of its own; the
        // timer is paused while the 64 MiB are copied.
        std::vector<std::uint8_t> copy = archive;
        state.ResumeTiming();
        auto census = data::sound::take_sound_census(std::move(copy), nullptr, identity);
        if (!census) std::abort();
        benchmark::DoNotOptimize(census->banks.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(archive.size()));
}
BENCHMARK(BM_Census)->Unit(benchmark::kMillisecond);

// Times the digest alone over the same archive and byte count as BM_Census, so the two rates can
// be compared directly.
void BM_CensusDigestOnly(benchmark::State& state) {
    const auto& archive = census_archive();
    for (auto _ : state) benchmark::DoNotOptimize(data::fnv1a_64(archive));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(archive.size()));
}
BENCHMARK(BM_CensusDigestOnly)->Unit(benchmark::kMillisecond);

// Times the bank scan alone. It reads the shared archive in place, so no copy or timer pause is
// needed.
void BM_CensusScanOnly(benchmark::State& state) {
    const auto& archive = census_archive();
    for (auto _ : state) {
        auto banks = data::sound::scan_bank_census(archive);
        if (!banks) std::abort();
        benchmark::DoNotOptimize(banks->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(archive.size()));
}
BENCHMARK(BM_CensusScanOnly)->Unit(benchmark::kMillisecond);

}  // namespace
