// The shell's part of a game step: one run_frame call that runs one step of a scripted mode (an empty list, no
// renderer), with and without an open pad log. The goal: under 5 us a step and no allocation once warm.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "client/shell/frame_driver.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/scripted_mode.hpp"

#include "allocation_counter.hpp"

namespace ostwend::client {
namespace {

void BM_RunFrameOneStep(benchmark::State& state) {
    const bool pad_log = state.range(0) != 0;
    ClientApp app;
    auto mode = std::make_unique<support::ScriptedMode>();
    mode->record_frames = false;
    mode->make_list = [](std::uint64_t) { return draw::DrawList{}; };
    app.mode = std::move(mode);
    app.pad_host = *input::new_pad_host(support::synthetic_quil_01());
    const auto path = std::filesystem::temp_directory_path() / "ostwend-bench-frame-driver.log";
    std::filesystem::remove(path);
    if (pad_log && !open_pad_log(app.pad_log, path, "bench")) {
        state.SkipWithError("the pad log cannot be opened");
        return;
    }
    // A little more than one field a call, so that every call runs exactly one step.
    const auto field = std::chrono::nanoseconds(16'683'351);
    SteadyInstant now{};
    for (int i = 0; i < 120; ++i) run_frame(app, true, now += field);
    const std::size_t before = allocation_count();
    for (auto _ : state) {
        run_frame(app, true, now += field);
        benchmark::DoNotOptimize(app.step_counter);
    }
    state.counters["allocs_per_step"] =
        static_cast<double>(allocation_count() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    close_pad_log(app.pad_log);
    std::filesystem::remove(path);
}
BENCHMARK(BM_RunFrameOneStep)->Arg(0)->Arg(1);

}  // namespace
}  // namespace ostwend::client
