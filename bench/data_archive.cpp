// Member inflation against gzip -dc of the same member, and the catalogue build from its document.
#include "data/archive/archive.hpp"
#include "data/archive/gzip_member.hpp"
#include "data/archive/lathrim_catalog.hpp"

#include "support/archive_builder.hpp"
#include "support/catalog_builder.hpp"
#include "support/iso_builder.hpp"
#include "support/test_paths.hpp"

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

using namespace ostwend;

// Unpacks one 8 MiB member in three ways: the in-process reader, the gzip program on a file, and
// an archive scan that reads through a callback. A single fixture feeds all three and each rate
// counts unpacked bytes, so the rates can be compared directly. The scan also reports its speed as
// a multiple of gzip's best time. The catalogue benchmark stands apart: it generates a large
// document once and times only the build from it.
constexpr std::size_t MEMBER_BYTES = 8u << 20;

// Fields are initialised in the order of their declaration, and each needs an earlier one: the
// stream is packed from the content, and the slot and the file are made from the stream. Keep that
// order.
struct MemberFixture {
    std::vector<std::uint8_t> content = support::sample_content(MEMBER_BYTES, 42);
    std::vector<std::uint8_t> stream = support::gzip_member("xasc00.cmp", content, 1019549982);
    std::vector<std::uint8_t> slot = support::pad_to_sector(stream, 0x00);
    // The file gets the stream without the sector padding that the slot carries.
    std::filesystem::path file = [this] {
        const auto path = support::scratch_dir("bench-archive") / "member.gz";
        support::write_file(path.string(), stream);
        return path;
    }();
};

// The static is built on the first call and then shared, so the packing is done once per process.
const MemberFixture& member_fixture() {
    static const MemberFixture fixture;
    return fixture;
}

void BM_InflateMember(benchmark::State& state) {
    const auto& f = member_fixture();
    // Has exactly the size of the unpacked content and is reused, so no iteration pays for
    // allocating it.
    std::vector<std::uint8_t> output(f.content.size());
    for (auto _ : state) {
        auto record = data::read_gzip_member(f.slot, output);
        if (!record) state.SkipWithError("member did not read");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.content.size()));
}
BENCHMARK(BM_InflateMember)->Unit(benchmark::kMillisecond);

void BM_GzipDc(benchmark::State& state) {
    const auto& f = member_fixture();
    const std::string command = fmt::format("gzip -dc '{}' > /dev/null", f.file.string());
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("gzip -dc failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.content.size()));
}
// The work runs in a child process, whose CPU time is not the benchmark's own, so wall-clock time
// is used. It includes starting the shell and gzip.
BENCHMARK(BM_GzipDc)->Unit(benchmark::kMillisecond)->UseRealTime();

// The best of a few wall-clock runs of gzip -dc over the member, in seconds.
double gzip_dc_seconds() {
    // A static, because the library may call a benchmark function several times while it settles
    // the iteration count; the five runs happen only once. If gzip fails the value is 0, and so is
    // the ratio made from it.
    static const double seconds = [] {
        const std::string command = fmt::format("gzip -dc '{}' > /dev/null", member_fixture().file.string());
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (std::system(command.c_str()) != 0) return 0.0;
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }();
    return seconds;
}

// Opening an archive of that one member by a full scan (no index document); `x_gzip_dc` is how many times
// faster than gzip -dc of the same member (the goal is at least 2).
void BM_ScanArchive(benchmark::State& state) {
    const auto& f = member_fixture();
    const data::ReadAt read = [&](std::uint64_t offset, std::span<std::uint8_t> into) -> std::expected<std::size_t, data::AssetError> {
        // Past the end nothing is read, and this test also keeps the unsigned subtraction below
        // from wrapping. Near the end the read is short: with a slot of 10240 bytes, 4096 asked
        // for at offset 8192 gives 2048.
        if (offset >= f.slot.size()) return 0;
        const std::size_t n = std::min<std::size_t>(into.size(), f.slot.size() - offset);
        std::memcpy(into.data(), f.slot.data() + offset, n);
        return n;
    };
    // Measured before the loop, so that gzip's runs do not count towards the scan's time.
    const double gzip_seconds = gzip_dc_seconds();
    for (auto _ : state) {
        auto table = data::scan_member_table(read, 0, f.slot.size());
        if (!table) state.SkipWithError("archive did not scan");
        benchmark::DoNotOptimize(table);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.content.size()));
    // This kind of counter multiplies by the iterations and divides by the elapsed time, which
    // gives gzip's seconds over the seconds of one scan: 0.040 against 0.010 shows as 4.
    state.counters["x_gzip_dc"] = benchmark::Counter(gzip_seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScanArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

// A catalogue of the embedded one's size: 734 equipment, 175 item and 429 skill rows, about 1.6 MB.
std::string catalogue_text() {
    std::vector<std::string> rows;
    // Over 1338 rows these descriptions alone make 936600 characters; the padding at the end adds
    // 200000 and the other fields the rest.
    const std::string long_text = support::json_string(std::string(700, 'w'));
    // The remainder and the quotient together give each row its own pair of numbers; the last, i =
    // 733, gets 3 and 73.
    for (int i = 0; i < 734; ++i)
        rows.push_back(support::equipment_row(static_cast<std::uint8_t>(i % 10), static_cast<std::uint16_t>(i / 10))
                           .set("english_description", long_text)
                           .text());
    // The first number runs from 10 to 14, clear of the 0 to 9 used for equipment.
    for (int i = 0; i < 175; ++i)
        rows.push_back(support::item_row(static_cast<std::uint8_t>(10 + i % 5), static_cast<std::uint16_t>(i / 5))
                           .set("english_description", long_text)
                           .text());
    // Rows 0 to 339 are normal; the boss rows count from 0 again, up to 88.
    for (int i = 0; i < 429; ++i)
        rows.push_back(support::skill_row(i < 340 ? "normal" : "boss", static_cast<std::uint16_t>(i < 340 ? i : i - 340))
                           .set("english_description", long_text)
                           .text());
    return support::catalog_document(rows).set("table_contracts", support::json_string(std::string(200000, 'p'))).text();
}

void BM_CatalogBuild(benchmark::State& state) {
    const std::string text = catalogue_text();
    for (auto _ : state) {
        auto catalog = data::build_catalog(text);
        if (!catalog) state.SkipWithError(catalog.error().debug_text().c_str());
        benchmark::DoNotOptimize(catalog);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["document_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_CatalogBuild)->Unit(benchmark::kMillisecond);

}  // namespace
