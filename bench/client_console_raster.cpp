// The developer console's CPU raster at 1920 x 1080: 1,000 output lines, the panel and a full input line, the
// work of every keystroke and wheel step while the console is open.
#include "allocation_counter.hpp"

#include "client/console/console_raster.hpp"
#include "support/font_blocks.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace ostwend::client;

/// The synthetic font blocks with a palette of transparent, half and full alpha entries in turn.
GameFont console_bench_font() {
    ostwend::support::FontBlocks blocks = ostwend::support::synthetic_font_blocks();
    std::array<std::uint32_t, 16> palette{};
    for (std::uint32_t n = 0; n < 16; ++n) palette[n] = (0x80u * (n % 3) / 2) << 24 | 0x00708090u;
    return *ostwend::desktop::install_font_sheets(std::move(blocks.small_font), std::move(blocks.sheets),
                                                  std::move(blocks.extra_sheet), palette);
}

ConsoleModel console_bench_model() {
    ConsoleModel m;
    for (int i = 0; i < 1000; ++i) {
        if (i % 10 == 0) {
            m.output.push_back("> render_scale " + std::to_string(i));
        } else if (i % 10 == 1) {
            m.output.push_back("aa [on|off]  edge anti-aliasing, a help line shown in two columns with its text hung");
        } else {
            m.output.push_back("line " + std::to_string(i) +
                               ": the quick brown fox jumps over the lazy dog while the console wraps this line at "
                               "its last space before the column limit");
        }
    }
    m.input = std::string(120, 'w');
    m.cursor = 120;
    return m;
}

void BM_RasterizeConsole1080(benchmark::State& state) {
    const GameFont font = console_bench_font();
    const ConsoleModel model = console_bench_model();
    ConsolePanelStatus status;
    status.stress_actors = 0;
    status.route_npcs = 4;
    status.output_width = 1920;
    status.output_height = 1080;
    const std::size_t before = allocation_count();
    for (auto _ : state) {
        auto raster = rasterize_console(font, 1920, 1080, model, status, 0, true);
        benchmark::DoNotOptimize(raster);
    }
    state.counters["allocations"] =
        static_cast<double>(allocation_count() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RasterizeConsole1080)->Unit(benchmark::kMillisecond);

}  // namespace
