// The field frame's camera, view tests over the field ring and the camera shake step.
#include "allocation_counter.hpp"

#include "data/effect/camera_shake.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/native_angle.hpp"
#include "data/view/field_camera.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace ostwend::data;

// Times three pieces of view work: building the field camera, testing 10000 targets against one
// view, and advancing a camera shake. Each benchmark reads the allocation counter just round the
// measured work and reports the total over all iterations. Time is taken by the library over the
// whole loop body, so preparing inputs there counts as well. Points are made from whole numbers,
// with 1 as the fourth component.
NativeVec4 bench_point(std::int32_t x, std::int32_t y, std::int32_t z) {
    return {native_i32_to_f32(x), native_i32_to_f32(y), native_i32_to_f32(z), NATIVE_ONE};
}

void BM_BuildFieldCamera(benchmark::State& state) {
    // The rig lives outside the loop and is handed to every call, so it is the same object
    // throughout.
    CameraRig rig{.offset = bench_point(0, -40, 120), .rows = native_identity_matrix()};
    const FieldCameraRing ring{1, bench_point(47800, 300, 0)};
    std::int32_t step = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        // The eye circles the player, across the seam and back.
        const NativeVec4 player = bench_point(47900 + (step % 400), 300, 0);
        // The angle advances by 97 units a step while the player's x runs from 47900 to 48299 and
        // jumps back, passing 48000 at step 100. The eye keeps a radius of 600 round the player.
        const NativeSinCos turn = angle16_sin_cos(step * 97);
        const NativeVec4 eye{native_plus(player[0], native_mul(turn.cos, native_i32_to_f32(600))),
                             native_plus(player[1], native_mul(turn.sin, native_i32_to_f32(600))),
                             native_i32_to_f32(400), NATIVE_ONE};
        const std::size_t before = allocation_count();
        benchmark::DoNotOptimize(build_field_camera(eye, player, ring, 1, rig));
        allocations += allocation_count() - before;
        ++step;
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BuildFieldCamera)->Unit(benchmark::kMicrosecond);

void BM_ArcAndReach10000OnTheRing(benchmark::State& state) {
    // Targets spread over the ring round a camera near the seam: some in front and near, most not.
    std::vector<NativeVec4> targets;
    // The factors scatter the targets without a random source. Target 27 has x = 47999 and target
    // 28 wraps from 48036 to 36; as 37 and 48000 share no factor, no x occurs twice among the
    // 10000.
    for (std::int32_t i = 0; i < 10000; ++i)
        targets.push_back(bench_point((47000 + i * 37) % 48000, (i * 53) % 48000, (i * 7) % 300));
    // The last point has x = 48200, beyond 48000 and not wrapped, whereas the targets stay below
    // 48000, so the tests have to work across the seam.
    const ViewFrame view{{COORDINATE_FIELD_RING, bench_point(47900, 100, 0)}, bench_point(47800, 100, 300),
                         bench_point(48200, 100, 0)};
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        std::size_t within = 0;
        // Summing the answers gives the loop a result, which is then kept alive so that the tests
        // cannot be optimised away.
        for (const NativeVec4& t : targets) within += within_arc_and_reach(view, t) ? 1 : 0;
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(within);
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    // Counts targets, not passes: each iteration adds 10000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * targets.size()));
}
BENCHMARK(BM_ArcAndReach10000OnTheRing)->Unit(benchmark::kMillisecond);

void BM_CameraShakeStep(benchmark::State& state) {
    CameraShake shake;
    // A fixed start value makes both shakes begin alike in every run.
    LcgStream rng{0x1234};
    start_camera_shake(shake, 2, 1, 0, 2, rng);  // a spinning shake that never ends
    start_camera_shake(shake, 0, 0, 30000, 0, rng);
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        // The shake carries over, so each iteration advances it by one more step.
        update_camera_shake(shake);
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(shake.offset);
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_CameraShakeStep);

}  // namespace
