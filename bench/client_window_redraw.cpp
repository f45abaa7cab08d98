// One redraw of the window with the developer console open and unchanged: a scripted game step, the GS frame,
// the cached console image and the presentation into an offscreen surface of 960 x 720, on OpenGL through EGL
// without a surface. The goal is the shell's CPU time a frame, with the console image shared, not copied.
#include "allocation_counter.hpp"

#include "client/console/console_raster.hpp"
#include "client/shell/frame_pacing.hpp"
#include "client/shell/game_window.hpp"
#include "gs/frame_capture.hpp"
#include "support/font_blocks.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/scripted_mode.hpp"

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

namespace ostwend::client {
namespace {

std::shared_ptr<const GameFont> redraw_bench_font() {
    support::FontBlocks blocks = support::synthetic_font_blocks();
    std::array<std::uint32_t, 16> palette{};
    for (std::uint32_t n = 0; n < 16; ++n) palette[n] = (0x80u * (n % 3) / 2) << 24 | 0x00708090u;
    return std::make_shared<const GameFont>(*desktop::install_font_sheets(
        std::move(blocks.small_font), std::move(blocks.sheets), std::move(blocks.extra_sheet), palette));
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// The offscreen surface stands for the window.
class RedrawBenchWindow final : public ShellWindow {
public:
    std::uint32_t surface_width() const override { return 960; }
    std::uint32_t surface_height() const override { return 720; }
};

void BM_RedrawWithTheConsoleOpen(benchmark::State& state) {
    auto device = gs::headless_device_factory()();
    if (!device) {
        state.SkipWithError(("no GPU: " + device.error().message).c_str());
        return;
    }
    auto present = gs::new_present_state(**device, platform::TextureFormat::Rgba8UnormSrgb);
    auto renderer = gs::new_gs_renderer(std::move(*device), gs::GsAssets{});
    if (!present || !renderer) {
        state.SkipWithError("the renderer cannot be made");
        return;
    }
    ClientApp app;
    auto mode = std::make_unique<support::ScriptedMode>();
    mode->record_frames = false;
    app.mode = std::move(mode);
    app.pad_host = *input::new_pad_host(support::synthetic_quil_01());
    app.fps_cap = 0;
    auto owned = std::make_unique<WindowRenderer>(nullptr, std::move(*renderer), std::move(*present),
                                                  SurfaceConfig{960, 720, platform::TextureFormat::Rgba8UnormSrgb});
    WindowRenderer& gpu = *owned;
    app.render_settings.render_scale = 1;
    gpu.set_render_settings(app.render_settings);
    app.renderer = std::move(owned);
    app.window = std::make_unique<RedrawBenchWindow>();
    app.console.model.font = redraw_bench_font();
    for (int i = 0; i < 200; ++i) push_console_lines(app.console.model, "line " + std::to_string(i) + " of the console");
    if (!set_console_open(app.console, true, "help")) {
        state.SkipWithError("the console does not open");
        return;
    }
    // A scripted clock: a little more than one field a redraw, so that every redraw runs exactly one step.
    SteadyInstant now{};
    app.clock = [&now] { return now; };
    const auto field = std::chrono::nanoseconds(16'683'351);
    const PresentPicture picture = [&gpu](ClientApp& a) { return gpu.present(a); };
    for (int i = 0; i < 30; ++i) {
        now += field;
        redraw_window(app, picture);
    }
    const auto cached = app.console.view.cache;
    const std::uint64_t uploads = gpu.present_state().overlay_uploads;
    const std::size_t allocations = allocation_count();
    const double process_before = process_cpu_seconds();
    const double thread_before = thread_cpu_seconds();
    for (auto _ : state) {
        now += field;
        redraw_window(app, picture);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["shell_cpu_ms"] = (thread_cpu_seconds() - thread_before) * 1e3 / n;
    state.counters["process_cpu_ms"] = (process_cpu_seconds() - process_before) * 1e3 / n;
    state.counters["allocs"] = static_cast<double>(allocation_count() - allocations) / n;
    state.counters["overlay_uploads"] = static_cast<double>(gpu.present_state().overlay_uploads - uploads);
    state.counters["image_shared"] = app.console.view.cache == cached && cached != nullptr ? 1.0 : 0.0;
    // Wait for the GPU so that the next benchmark starts idle.
    benchmark::DoNotOptimize(gpu.capture_surface());
}
BENCHMARK(BM_RedrawWithTheConsoleOpen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
