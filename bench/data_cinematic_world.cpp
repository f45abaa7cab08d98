// The cinematic world: a frame with 256 live objects (ground schedulers, ground fades and animated objects) and
// an insertion into a nearly full world.
#include "allocation_counter.hpp"

#include "data/effect/cinematic/cinematic_object.hpp"
#include "support/cinematic_driver.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace ostwend::data;

// Measures two things about the cinematic world: the mean frame over a crowd of mixed objects, and
// the cost of one insertion when a single slot is left. The frame benchmark builds its world once,
// without warm-up, and steps a fresh copy 16 times in each iteration under manual timing. The
// insertion benchmark keeps one world and undoes its insertion at the end of each iteration, so
// the next one meets the same state.
constexpr int CINEMATIC_BENCH_FRAMES = 16;

NativeVec4 cinematic_bench_point(std::int32_t x, std::int32_t y) {
    return {native_i32_to_f32(x), native_i32_to_f32(y), NATIVE_ZERO, NATIVE_ONE};
}

// 86 schedulers at spread ticks, 85 ground fades at spread stages and 85 looping animated objects.
CinematicWorld cinematic_bench_world() {
    // 86 schedulers and 85 pairs of a fade and an animated object make 86 + 2 * 85 = 256 objects.
    CinematicWorld world;
    world.clip = std::make_shared<CinematicClip>(CinematicClip{40, true});
    for (std::uint64_t i = 0; i < 86; ++i) {
        GroundOwner owner;
        owner.code = 195;
        owner.source = cinematic_bench_point(200 + static_cast<std::int32_t>(i) * 10, 50);
        owner.source_mode = 1;
        // The remainders spread the schedulers over 60 ticks and two values of the next field: i =
        // 61 gives tick 1 and 3 + 1 = 4. Ticks 0 to 25 occur twice, as i runs to 85.
        owner.schedule = {owner.source, static_cast<std::uint16_t>(i % 60), static_cast<std::uint8_t>(3 + i % 2), 0, 0};
        support::register_ground_scheduler(world, 100 + i, owner);
    }
    for (int i = 0; i < 85; ++i) {
        GroundFadeObject fade{cinematic_bench_point(i, 0), cinematic_bench_point(0, i), 202, NATIVE_ONE, NATIVE_ONE, false};
        // The values run from 5 to 14, so the fades do not all change at the same pace.
        fade.b = native_i32_to_f32(5 + i % 10);  // long-lived
        insert_cinematic_object(world.globals, world.pool, fade);
        AnimatedObject animated;
        animated.code = 64;
        animated.fade_mode = ANIMATED_FADE_FADING;
        insert_cinematic_object(world.globals, world.pool, animated);
    }
    return world;
}

void BM_CinematicWorldFrame(benchmark::State& state) {
    const CinematicWorld start = cinematic_bench_world();
    ViewRecord view;
    view.eye = cinematic_bench_point(0, 0);
    view.look_at = cinematic_bench_point(1000, 0);
    support::ScriptedCinematicRandom random;
    std::size_t allocations = 0;
    std::size_t live = 0;
    for (auto _ : state) {
        CinematicWorld world = start;
        // The store is renewed with the world, while the random source lives through all
        // iterations.
        ReturnAddressStore store;
        world.outputs.reserve(512);
        world.events.reserve(512);
        world.step_requests.reserve(8);
        const std::size_t before = allocation_count();
        const auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < CINEMATIC_BENCH_FRAMES; ++f) {
            ostwend::support::step_cinematic_frame(world, random, view, store);
            benchmark::DoNotOptimize(world.outputs.data());
        }
        const auto t1 = std::chrono::steady_clock::now();
        allocations += allocation_count() - before;
        // Set back to zero so that the counter shows the pool of the last iteration alone; a
        // nonzero entry counts as live.
        live = 0;
        for (std::uint32_t entry : world.pool) live += entry != 0;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count() / CINEMATIC_BENCH_FRAMES);
    }
    state.counters["live_after"] = static_cast<double>(live);
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * CINEMATIC_BENCH_FRAMES);
}
BENCHMARK(BM_CinematicWorldFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_CinematicInsertNearlyFull(benchmark::State& state) {
    CinematicWorld world;
    // Stops one short of CINEMATIC_SLOTS, leaving a single slot free for the measured insertion.
    for (std::size_t i = 0; i + 1 < CINEMATIC_SLOTS; ++i)
        insert_cinematic_object(world.globals, world.pool, GroundFadeObject{});
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        benchmark::DoNotOptimize(insert_cinematic_object(world.globals, world.pool, GroundFadeObject{}));
        allocations += allocation_count() - before;
        // The object and its pool entry are cleared together, at the highest index, to free the
        // slot that the insertion took. Without this the next iteration would meet a full world.
        // There is no manual timing here, so this clearing is part of the measured time.
        world.globals[CINEMATIC_SLOTS - 1].reset();
        world.pool[CINEMATIC_SLOTS - 1] = 0;
    }
    // A total over all iterations, not a figure per insertion.
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_CinematicInsertNearlyFull)->Unit(benchmark::kNanosecond);

}  // namespace
