// The real program on the synthetic disc, from outside: a normal launch up to the first picture of the login
// form, and the scripted road (the tests' pad log against the loopback account server) headless at render
// scale 1, with the program's peak and final resident size and its frame times. Goals: the launch under 1.5 s,
// the run's peak under 400 MiB, no growth after the first minute.
//
// OSTWEND_ROAD_MINUTES=M plays the road and then walks the player back and forth in the town until M minutes of
// play (30 frames a second) have passed, drawing every frame and reporting the final resident size, the growth
// after the first minute and after the road, the frame-time quantiles and how far the tail walked the player (the
// town's reports after the return, as the server saw them); it fails when the tail stands still or the resident
// size grows past its bounds, and its label names the caches that grow and their caps. Unset, the run is the
// road alone (about three minutes of play, drawn only where the pictures are kept) with its peak.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "support/client_install.hpp"
#include "support/road_server.hpp"
#include "support/settings_xml.hpp"
#include "support/tls_fixture.hpp"

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::client {
namespace {

std::filesystem::path road_bench_source(const std::string& name) {
    const char* root = std::getenv("OSTWEND_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "tests/e2e/road" / name;
}

/// The largest resident size of any waited-for child so far, in MiB.
double road_children_peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

const support::ClientInstall& road_bench_install() {
    static const support::ClientInstall install = [] {
        support::ClientInstall made("bench-road", OSTWEND_ROAD_BIN);
        made.put_synthetic_disc();
        made.write_settings(support::minimal_settings_xml(
            "<render_scale>1</render_scale><hud_render_scale>1</hud_render_scale>", "render_scale"));
        return made;
    }();
    return install;
}

void BM_LaunchToTheLoginForm(benchmark::State& state) {
    const auto& install = road_bench_install();
    for (auto _ : state) {
        const auto run = install.run({"--shot", "login.png", "--frames", "1"});
        if (run.status != 0) {
            state.SkipWithError(run.log.c_str());
            return;
        }
    }
}
BENCHMARK(BM_LaunchToTheLoginForm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

constexpr std::uint64_t ROAD_FRAMES_A_MINUTE = 30 * 60;
// The long run's bounds on the synthetic disc: after the first minute the road still loads the town and the field
// (about 12 MiB); once it has played, what grows is only caches, each with its cap (ROAD_CACHES).
constexpr double ROAD_GROWTH_AFTER_ONE_MINUTE_MIB = 32.0;
constexpr double ROAD_GROWTH_AFTER_ROAD_MIB = 4.0;
constexpr const char* ROAD_CACHES =
    "caches: decoded members 64 MiB an archive; disc textures and scene resources those of the scene's members, "
    "dropped with the scene; frame images dropped after 300 unused frames; pipelines and programs one a draw "
    "state; chat 200 lines a kind";

/// The road's pad log, then (to `minutes` of play) the left stick up and down for three seconds each; and the
/// road's own frames.
std::pair<std::filesystem::path, std::uint64_t> road_bench_pad_log(const support::ClientInstall& install,
                                                                   std::uint64_t minutes) {
    const auto road = road_bench_source("road.padlog");
    std::ifstream in(road);
    std::stringstream text;
    text << in.rdbuf();
    std::string log = text.str();
    std::uint64_t frames = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" kept |") != std::string::npos) ++frames;
    if (minutes == 0) return {road, frames};
    const std::uint64_t total = std::max(frames, minutes * ROAD_FRAMES_A_MINUTE);
    for (std::uint64_t frame = frames; frame < total; ++frame) {
        const bool up = (frame - frames) / 90 % 2 == 0;
        log += std::to_string(frame) + (up ? " kept | bytes 128 0 128 128 buttons 0000 |\n"
                                           : " kept | bytes 128 255 128 128 buttons 0000 |\n");
    }
    const auto path = install.dir() / "long-road.padlog";
    std::ofstream(path) << log;
    return {path, frames};
}

/// A frame-times file's figures: the frame times' quantiles in ms and the resident sizes in MiB (at one minute and
/// after the road: the largest up to then).
struct RoadFrameFigures {
    std::uint64_t frames = 0;
    double p50 = 0, p90 = 0, p99 = 0, max = 0;
    double final_rss = 0, rss_at_one_minute = 0, largest_after_one_minute = 0;
    double rss_after_road = 0, largest_after_road = 0;
};

/// `road_frames`: the frames of the road's own pad log.
RoadFrameFigures read_road_frame_times(const std::filesystem::path& path, std::uint64_t road_frames) {
    RoadFrameFigures figures;
    std::ifstream in(path);
    std::vector<double> times;
    std::uint64_t frame = 0, micros = 0, kib = 0;
    while (in >> frame >> micros >> kib) {
        times.push_back(static_cast<double>(micros) / 1000.0);
        const double mib = static_cast<double>(kib) / 1024.0;
        // Growth is a new high beyond the largest size before: pages the host took back and the program touched
        // again are not growth.
        if (frame <= ROAD_FRAMES_A_MINUTE) figures.rss_at_one_minute = std::max(figures.rss_at_one_minute, mib);
        if (frame >= ROAD_FRAMES_A_MINUTE) figures.largest_after_one_minute = std::max(figures.largest_after_one_minute, mib);
        if (frame + 1 <= road_frames) figures.rss_after_road = std::max(figures.rss_after_road, mib);
        if (frame + 1 >= road_frames) figures.largest_after_road = std::max(figures.largest_after_road, mib);
        figures.final_rss = mib;
    }
    figures.frames = times.size();
    if (times.empty()) return figures;
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) { return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))]; };
    figures.p50 = at(0.5);
    figures.p90 = at(0.9);
    figures.p99 = at(0.99);
    figures.max = times.back();
    return figures;
}

void BM_TheScriptedRoad(benchmark::State& state) {
    const auto& install = road_bench_install();
    const auto& certs = support::TlsCertificates::shared();
    const char* minutes_text = std::getenv("OSTWEND_ROAD_MINUTES");
    const std::uint64_t minutes = minutes_text ? std::strtoull(minutes_text, nullptr, 10) : 0;
    const auto [pad_log, road_frames] = road_bench_pad_log(install, minutes);
    const auto frame_times = install.dir() / "road-frame-times.txt";
    RoadFrameFigures figures;
    support::RoadLog seen;
    for (auto _ : state) {
        state.PauseTiming();
        support::RoadAccountServer server({});
        state.ResumeTiming();
        std::vector<std::string> arguments{"--connect", server.address_text(), "--tls-ca", certs.ca_cert.string(),
                                           "--server-name", "127.0.0.1", "--replay", pad_log.string(), "--keys",
                                           road_bench_source("road.keys").string(), "--shot", "road.png"};
        if (minutes != 0) arguments.insert(arguments.end(), {"--frame-times", frame_times.string()});
        const auto run = install.run(arguments);
        if (run.status != 0) {
            state.SkipWithError(run.log.c_str());
            return;
        }
        seen = server.log();
        if (minutes == 0) {
            const auto after = run.output.rfind(" after ");
            if (after != std::string::npos)
                figures.frames = std::strtoull(run.output.c_str() + after + 7, nullptr, 10);
            continue;
        }
        state.PauseTiming();
        figures = read_road_frame_times(frame_times, road_frames);
        state.ResumeTiming();
    }
    state.counters["peak_rss_mib"] = road_children_peak_mib();
    state.counters["frames"] = static_cast<double>(figures.frames);
    if (minutes == 0) return;
    state.counters["final_rss_mib"] = figures.final_rss;
    state.counters["rss_1min_mib"] = figures.rss_at_one_minute;
    state.counters["growth_after_1min_mib"] = std::max(0.0, figures.largest_after_one_minute - figures.rss_at_one_minute);
    state.counters["rss_after_road_mib"] = figures.rss_after_road;
    state.counters["growth_after_road_mib"] = std::max(0.0, figures.largest_after_road - figures.rss_after_road);
    state.counters["frame_p50_ms"] = figures.p50;
    state.counters["frame_p90_ms"] = figures.p90;
    state.counters["frame_p99_ms"] = figures.p99;
    state.counters["frame_max_ms"] = figures.max;
    // The tail walks: how far the town's reports of the last visit put the player from where it came back.
    state.counters["town_reports"] = static_cast<double>(seen.town_reports);
    state.counters["tail_walk_farthest"] = seen.town_walks.empty() ? 0.0 : seen.town_walks.back().farthest;
    state.SetLabel(ROAD_CACHES);
    if (seen.town_walks.size() < 2 || seen.town_walks.back().farthest < 100.0f)
        state.SkipWithError("the long run's tail did not walk the player in the town");
    const double after_one_minute = figures.largest_after_one_minute - figures.rss_at_one_minute;
    const double after_road = figures.largest_after_road - figures.rss_after_road;
    if (after_one_minute > ROAD_GROWTH_AFTER_ONE_MINUTE_MIB || after_road > ROAD_GROWTH_AFTER_ROAD_MIB)
        state.SkipWithError(fmt::format("the resident size grew past its bound: {:.1f} MiB after the first minute "
                                        "(bound {}), {:.1f} MiB after the road (bound {})",
                                        after_one_minute, ROAD_GROWTH_AFTER_ONE_MINUTE_MIB, after_road,
                                        ROAD_GROWTH_AFTER_ROAD_MIB)
                                .c_str());
}
BENCHMARK(BM_TheScriptedRoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace ostwend::client
