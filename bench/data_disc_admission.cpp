// Disc admission hashes the whole image before the player sees anything. This compares it with
// `openssl dgst -sha256` and `sha256sum` on the same file, and keeps the double-buffered read
// (a second thread reading while the first hashes) as the alternative that was weighed.
//
// OSTWEND_BENCH_DISC_MIB sets the file size (default 256; 1173 is a full DVD image).

#include "data/disc/disc_source.hpp"
#include "data/disc/lathrim_disc.hpp"
#include "data/core/sha256.hpp"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ostwend::data;

struct BenchFile {
    fs::path dir;
    fs::path path;
    std::uint64_t size = 0;

    BenchFile() {
        const char* mib = std::getenv("OSTWEND_BENCH_DISC_MIB");
        size = std::uint64_t(mib ? std::max(1, std::atoi(mib)) : 256) << 20;
        dir = fs::temp_directory_path() / ("ostwend-bench-admission-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        path = dir / "disc.iso";
        std::ofstream out(path, std::ios::binary);
        std::vector<char> block(1 << 20);
        std::uint32_t x = 12345;
        for (std::uint64_t done = 0; done < size; done += block.size()) {
            for (auto& b : block) b = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
            out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - done)));
        }
        out.close();
        // Write the file back and read it once, so every contender meets the same warm page cache.
        ::sync();
        std::ifstream in(path, std::ios::binary);
        while (in.read(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    ~BenchFile() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const BenchFile& bench_file() {
    static const BenchFile file;
    return file;
}

void report(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench_file().size));
}

// The admission itself: open, stamp, hash the whole file under the source lock, compare with a row.
void BM_DiscAdmission(benchmark::State& state) {
    const AcceptedDisc row{std::nullopt, std::string(64, '0')};
    const fs::path path = bench_file().path;  // made before the timing starts
    for (auto _ : state) {
        const AdmissionOutcome outcome = admit_disc_image(path, std::span{&row, 1});
        if (outcome.kind != AdmissionOutcome::Kind::NoMatch) state.SkipWithError(outcome.failure.c_str());
    }
    report(state);
}
BENCHMARK(BM_DiscAdmission)->Unit(benchmark::kMillisecond)->UseRealTime();

// The alternative: a reader thread fills one 1 MiB buffer while the caller hashes the other.
std::string hash_double_buffered(DiscFile& file) {
    constexpr std::size_t PIECE = 1 << 20;
    std::vector<std::uint8_t> buffers[2] = {std::vector<std::uint8_t>(PIECE), std::vector<std::uint8_t>(PIECE)};
    std::size_t filled[2] = {0, 0};
    bool ready[2] = {false, false};
    std::mutex mutex;
    std::condition_variable cv;
    (void)file.seek(0);
    std::thread reader([&] {
        for (int i = 0;; i ^= 1) {
            {
                std::unique_lock lock(mutex);
                cv.wait(lock, [&] { return !ready[i]; });
            }
            auto n = file.read_some(buffers[i]);
            std::lock_guard lock(mutex);
            filled[i] = n ? *n : 0;
            ready[i] = true;
            cv.notify_all();
            if (filled[i] == 0) return;
        }
    });
    Sha256 sha;
    for (int i = 0;; i ^= 1) {
        std::size_t n = 0;
        {
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return ready[i]; });
            n = filled[i];
        }
        if (n == 0) break;
        sha.update(Bytes{buffers[i].data(), n});
        std::lock_guard lock(mutex);
        ready[i] = false;
        cv.notify_all();
    }
    reader.join();
    return sha.hex_digest();
}

void BM_HashDoubleBuffered(benchmark::State& state) {
    const fs::path path = bench_file().path;
    for (auto _ : state) {
        auto file = DiscFile::open(path);
        benchmark::DoNotOptimize(hash_double_buffered(*file));
    }
    report(state);
}
BENCHMARK(BM_HashDoubleBuffered)->Unit(benchmark::kMillisecond)->UseRealTime();

void run_tool(benchmark::State& state, const std::string& tool) {
    const std::string command = tool + " '" + bench_file().path.string() + "' >/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError((tool + " failed").c_str());
    report(state);
}

void BM_OpensslDgstSha256(benchmark::State& state) { run_tool(state, "openssl dgst -sha256"); }
BENCHMARK(BM_OpensslDgstSha256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sum(benchmark::State& state) { run_tool(state, "sha256sum"); }
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
