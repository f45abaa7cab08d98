// Loading a pad log for replay: an 8 MiB log of kept frames with a console line every 1000 frames. The goal:
// the heap held at the peak of the load stays under the file's own size (bytes_per_file_byte below 1), so a log
// inside the replay cap can be held; a reader that holds the text, the entries and the queue at once needs
// about 3.2 times the file.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "client/input/pad_log.hpp"

#include "allocation_counter.hpp"

namespace ostwend::client {
namespace {

std::filesystem::path replay_bench_log() {
    const auto path = std::filesystem::temp_directory_path() / "ostwend-bench-pad-replay.log";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return {};
    std::fputs("Ostwend v0.1.423a (build bench)\n\n", file);
    std::uint64_t written = 0;
    std::string line;
    for (std::uint64_t i = 0; written < (std::uint64_t{8} << 20); ++i) {
        line = i % 1000 == 999 ? "console hud off\n"
                               : std::to_string(i) + " kept | bytes 128 127 " + std::to_string(i % 256) +
                                     " 0 buttons " + std::to_string(i % 10000) + " |\n";
        std::fputs(line.c_str(), file);
        written += line.size();
    }
    std::fclose(file);
    return path;
}

void BM_LoadPadLog(benchmark::State& state) {
    const auto path = replay_bench_log();
    if (path.empty()) {
        state.SkipWithError("the pad log cannot be written");
        return;
    }
    const double file_bytes = static_cast<double>(std::filesystem::file_size(path));
    double peak = 0;
    for (auto _ : state) {
        const std::size_t held = allocation_held_bytes();
        reset_allocation_peak();
        auto queue = load_pad_log(path);
        if (!queue) {
            state.SkipWithError(queue.error().c_str());
            break;
        }
        peak = static_cast<double>(allocation_peak_bytes() - held);
        benchmark::DoNotOptimize(queue->size());
    }
    state.counters["bytes_per_file_byte"] = peak / file_bytes;
    state.SetBytesProcessed(static_cast<std::int64_t>(file_bytes) * state.iterations());
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadPadLog)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostwend::client
