// Pose sampling of a 30-bone clip: one character per call, and a town's 100 posed characters per game step.
#include "data/scene/animation.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_metadata.hpp"
#include "data/scene/wbx_index.hpp"
#include "support/animation_builder.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace ostwend::data;

constexpr std::uint32_t BONES = 30;
constexpr std::uint32_t TOWN_CHARACTERS = 100;

// The 30-frame clip of the loader fixture with one keyed track (position, rotation, scalar) per bone.
const AnimationClip& bone_clip() {
    static const AnimationClip clip = [] {
        const auto index = parse_wbx_index(ostwend::support::animated_scene(BONES).shared()).value();
        const auto metadata = parse_scene_metadata(index).value();
        return decode_animation_record(index, metadata, metadata.animation_refs.at(2).record_start).value();
    }();
    return clip;
}

void BM_ClipPoses30Bones(benchmark::State& state) {
    const AnimationClip& clip = bone_clip();
    std::uint32_t time = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sample_clip_poses(clip, time));
        time = (time + 128) % (30 * 256);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BONES));
}
BENCHMARK(BM_ClipPoses30Bones)->Unit(benchmark::kMicrosecond);

void BM_ClipPoseMap30Bones(benchmark::State& state) {
    const AnimationClip& clip = bone_clip();
    std::uint32_t time = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(clip_pose_map(clip, time));
        time = (time + 128) % (30 * 256);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BONES));
}
BENCHMARK(BM_ClipPoseMap30Bones)->Unit(benchmark::kMicrosecond);

// One game step of a town: every character samples its clip at its own phase; the goal is under 1 ms.
void BM_TownStep100Characters(benchmark::State& state) {
    const AnimationClip& clip = bone_clip();
    std::uint32_t step = 0;
    for (auto _ : state) {
        for (std::uint32_t c = 0; c < TOWN_CHARACTERS; ++c)
            benchmark::DoNotOptimize(sample_clip_poses(clip, (step * 128 + c * 77) % (30 * 256)));
        ++step;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * TOWN_CHARACTERS));
    // The step's time as a share of the 1 ms goal.
    state.counters["of_1ms_goal"] =
        benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TownStep100Characters)->Unit(benchmark::kMillisecond);

}  // namespace
