// One step of the town's crowds through the collision world: 100 synthetic members on their circles, 16 route
// members walking a line of landmarks; and the field event schedule handing out one frame a call from 10,000
// scheduled events.
#include "client/field/field_event_schedule.hpp"
#include "client/town/lathrim_town.hpp"
#include "client/town/town_crowds.hpp"
#include "support/crowd_town.hpp"

#include <benchmark/benchmark.h>

namespace ostwend::client {
namespace {

std::unique_ptr<TownMode> bench_crowd_town() {
    auto town = std::make_unique<TownMode>();
    town->archive = support::crowd_avatar_archive();
    town->town.base.collision = support::crowd_floor_world(true);
    return town;
}

void BM_SyntheticCrowdStep(benchmark::State& state) {
    auto town = bench_crowd_town();
    if (auto refused = spawn_synthetic_crowd(*town, SYNTHETIC_CROWD_MAX)) {
        state.SkipWithError(refused->c_str());
        return;
    }
    for (auto _ : state) {
        ++town->frame_counter;
        move_town_crowds(*town);
        benchmark::DoNotOptimize(town->synthetic_crowd.front().position);
    }
}
BENCHMARK(BM_SyntheticCrowdStep)->Unit(benchmark::kMicrosecond);

void BM_RouteCrowdStep(benchmark::State& state) {
    auto town = bench_crowd_town();
    town->route_data = support::line_route_data(6);
    // Every slot walks from landmark (slot mod 5) + 1 towards 6 and then among 1, 3, 5 and 6.
    for (std::uint8_t slot = 0; slot < 16; ++slot)
        town->route_data.spawn_words[slot] = {static_cast<std::uint8_t>(slot % 5 + 1), 6, 3, 5};
    if (auto refused = spawn_route_crowd(*town, ROUTE_CROWD_MAX)) {
        state.SkipWithError(refused->c_str());
        return;
    }
    for (auto _ : state) {
        ++town->frame_counter;
        move_town_crowds(*town);
        benchmark::DoNotOptimize(town->route_crowd.front().position);
    }
}
BENCHMARK(BM_RouteCrowdStep)->Unit(benchmark::kMicrosecond);

/// 10,000 events, four a frame over 2,500 frames, with ids in reverse order within each frame.
FieldEventSchedule bench_schedule() {
    FieldEventSchedule schedule;
    std::vector<protocol::FieldEvent> batch;
    for (std::uint64_t i = 0; i < 10'000; ++i) batch.push_back({.id = 10'000 - i, .frame = i / 4});
    schedule_field_events(schedule, std::move(batch), 2);
    return schedule;
}

void BM_TakeDueFieldEvents(benchmark::State& state) {
    FieldEventSchedule schedule = bench_schedule();
    std::uint64_t mark = 2;
    std::uint64_t handed = 0;
    for (auto _ : state) {
        // The server announces one frame more each frame, so that one frame is due.
        schedule_field_events(schedule, {}, ++mark);
        auto due = take_due_field_events(schedule);
        handed += due.size();
        benchmark::DoNotOptimize(due);
        if (schedule.events.empty()) {
            state.PauseTiming();
            schedule = bench_schedule();
            mark = 2;
            state.ResumeTiming();
        }
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(handed), benchmark::Counter::kIsRate |
                                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_TakeDueFieldEvents)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace ostwend::client
