// The real program on the synthetic disc, from outside: a normal launch up to the first picture of the login
// form, and the scripted road (the tests' pad log against the loopback account server) headless at render
// scale 1, with the program's peak resident size. Goals: the launch under 1.5 s, the run's peak under 400 MiB.

#include <benchmark/benchmark.h>

#include "support/client_install.hpp"
#include "support/road_server.hpp"
#include "support/settings_xml.hpp"
#include "support/tls_fixture.hpp"

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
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

void BM_TheScriptedRoad(benchmark::State& state) {
    const auto& install = road_bench_install();
    const auto& certs = support::TlsCertificates::shared();
    double frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        support::RoadAccountServer server({});
        state.ResumeTiming();
        const auto run = install.run({"--connect", server.address_text(), "--tls-ca", certs.ca_cert.string(),
                                      "--server-name", "127.0.0.1", "--replay",
                                      road_bench_source("road.padlog").string(), "--keys",
                                      road_bench_source("road.keys").string(), "--shot", "road.png"});
        if (run.status != 0) {
            state.SkipWithError(run.log.c_str());
            return;
        }
        const auto after = run.output.rfind(" after ");
        if (after != std::string::npos) frames += std::strtod(run.output.c_str() + after + 7, nullptr);
    }
    state.counters["peak_rss_mib"] = road_children_peak_mib();
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.counters["frame_s"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TheScriptedRoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace ostwend::client
