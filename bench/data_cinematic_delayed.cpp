// A cinematic frame of six tier-4 delayed spells, one of each variant, while their programs run: petals in
// flight, orbs circling, shots and drops, points and the six emitters of 320 elements each.
#include "allocation_counter.hpp"

#include "data/effect/cinematic/delayed_owners.hpp"
#include "data/effect/random_streams.hpp"
#include "support/cinematic_driver.hpp"
#include "support/delayed_spells.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace ostwend::data;
using ostwend::support::delayed_quad;

// Measures the mean time and the allocations of one frame while six delayed spells are under way.
// The six owners are registered once in a start world, which is then driven through the warm-up
// frames. Each benchmark iteration copies that world, reserves its step lists and steps the copy
// 16 times between two clock readings. The random source and the address store are shared by the
// warm-up and the iterations and run on from one to the next.
constexpr int DELAYED_BENCH_FRAMES = 16;
constexpr int DELAYED_BENCH_WARM_FRAMES = 48;  // the delay has passed: every program runs

// The effect stream alone: the tests' sources record every draw, which allocates.
class DelayedBenchRandom : public CinematicRandomSource {
public:
    std::uint32_t next_cinematic_random(std::uint64_t, bool) override { return mt19937_next_u32(stream_); }
    std::optional<std::uint64_t> take_fault() override { return std::nullopt; }

private:
    // A fixed seed gives every run the same warm-up draws. The stream is not rewound between
    // iterations, so later iterations step the same start world with other numbers.
    Mt19937 stream_ = mt19937_seed(7);
};

void delayed_bench_register(CinematicWorld& world) {
    const DelayedAnchor anchor = ostwend::support::delayed_anchor();
    register_delayed_owner_0(world, 1, ostwend::support::small_delayed_thunder(4), {}, anchor, false);
    register_delayed_owner_1(world, 2, ostwend::support::small_delayed_wood(4), {}, anchor,
                             std::make_shared<const CinematicClip>(CinematicClip{20, true}), false);
    register_delayed_owner_2(world, 3, ostwend::support::small_delayed_dark(4), {}, anchor, nullptr, false);
    register_cinematic_owner(world, 4,
                             ostwend::support::constructed_delayed_owner(3, ostwend::support::small_delayed_shots(4),
                                                                         anchor, 4),
                             {});
    DelayedWater water = ostwend::support::small_delayed_water();
    for (WaterDrop& drop : water.drops) drop.countdown += 4;  // hitting during the measured frames
    register_cinematic_owner(world, 5, ostwend::support::constructed_delayed_owner(4, water, anchor, 4), {});
    // Just the emitter, trigger and timer of this prepared owner are used; the points come from
    // the smaller set below, whose countdowns must be raised before the record is built from them.
    const DelayedOwner prepared = tier_delayed_owner(5, 4, anchor, anchor.moved_position, false);
    DelayedPoints points = ostwend::support::small_delayed_points();
    for (DelayedPoint& point : points.points) point.countdown += 6;
    register_delayed_owner_5(world, 6, {points, 3, prepared.emitter, prepared.trigger, prepared.timer}, {}, anchor,
                             false);
}

// Called on each copy, since a copied vector need not keep the spare capacity of its source.
// Without it the lists could grow inside the measured frames and add to both the time and the
// allocation count.
void delayed_bench_reserve(CinematicWorld& world) {
    world.outputs.reserve(4096);
    world.events.reserve(256);
    world.step_requests.reserve(64);
    world.step_delayed_wood_items.reserve(64);
    world.step_dark_events.reserve(64);
    world.step_shot_events.reserve(64);
    world.step_thunder_events.reserve(64);
    world.step_shot_snapshots.reserve(16);
    world.step_water_snapshots.reserve(16);
    world.step_water_events.reserve(64);
    world.step_point_events.reserve(64);
}

void BM_CinematicDelayedFrame(benchmark::State& state) {
    CinematicWorld start;
    start.clip = std::make_shared<const CinematicClip>(CinematicClip{30, false});
    delayed_bench_register(start);
    ViewRecord view;
    view.eye = delayed_quad(0, 0, 0);
    view.look_at = delayed_quad(1000, 0, 0);
    DelayedBenchRandom random;
    ReturnAddressStore store;
    for (int f = 0; f < DELAYED_BENCH_WARM_FRAMES; ++f) ostwend::support::drive_cinematic_frame(start, random, view, store);

    std::size_t allocations = 0;
    std::size_t outputs = 0;
    for (auto _ : state) {
        // Starting from a copy makes every iteration measure frames 49 to 64 after registration.
        // The copying lies before the first counter and clock readings, so it is in neither
        // result.
        CinematicWorld world = start;
        delayed_bench_reserve(world);
        const std::size_t before = allocation_count();
        const auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < DELAYED_BENCH_FRAMES; ++f) {
            ostwend::support::step_cinematic_frame(world, random, view, store);
            benchmark::DoNotOptimize(world.outputs.data());
        }
        const auto t1 = std::chrono::steady_clock::now();
        allocations += allocation_count() - before;
        // Overwritten, not summed: the counter shows the size after the sixteenth step of the last
        // iteration.
        outputs = world.outputs.size();
        // An iteration reports its mean frame: 3.2 ms for 16 frames is handed over as 0.2 ms.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count() / DELAYED_BENCH_FRAMES);
    }
    state.counters["outputs_per_frame"] = static_cast<double>(outputs);
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * DELAYED_BENCH_FRAMES);
}
BENCHMARK(BM_CinematicDelayedFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
