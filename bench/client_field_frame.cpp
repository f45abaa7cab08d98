// One field frame step with 32 enemies, 8 other players and 24 field objects and two due simulation frames, drawing
// included. The goal on one core: under 1.5 ms, and nothing allocated once warm but the draw list.

#include <benchmark/benchmark.h>

#include "client/field/field_frame.hpp"
#include "client/field/field_mode.hpp"
#include "client/field/field_scene.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"

#include "support/field_crowd.hpp"
#include "support/quiet_field_seams.hpp"

#include "allocation_counter.hpp"

#include <memory>

namespace ostwend::client {
namespace {

// The frame over quiet seams, or (`scene_hooks`) over the field's own hooks and targeting, which draw the scene's
// labels and minimap and step what the place holds.
void run_field_frame_step(benchmark::State& state, bool scene_hooks) {
    FieldScene scene;
    scene.area_kind = AREA_SURFACE;
    scene.surface_field = FieldSurfaceRecord{};
    scene.arrival_released = 1;
    scene.scene_phase = {SCENE_SETTLED, 0};
    scene.player_id = 1;
    scene.ui = std::make_unique<NullFieldUiService>();
    scene.motion.position = {data::native_word(24000.0f), data::native_word(24000.0f), data::NATIVE_ZERO, data::NATIVE_ONE};
    auto avatar_scene = support::clip_scene({"ANM_run"});
    support::add_field_crowd(scene, avatar_scene);
    scene.avatar.scene = avatar_scene;
    scene.avatar.clip_bindings.assign(26, 0);
    scene.event_timeline.cursor = 1;

    const data::Catalog catalog;
    FieldFrameServices services = support::quiet_field_frame_services(catalog);
    if (scene_hooks) {
        services.hooks = field_frame_hooks();
        services.targeting = nullptr;
    }
    FieldFrameScratch scratch;
    const auto run = [&] {
        // Four frames announced past the next one: two are due, two stay behind.
        scene.event_timeline.latest = *scene.event_timeline.cursor + 3;
        draw::DrawList list = field_mode_step(scene, services, scratch);
        benchmark::DoNotOptimize(list.cmds.data());
        scratch.spare_list = std::move(list);
        scene.sound_requests.clear();
    };
    for (int i = 0; i < 64; ++i) run();
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        run();
        allocations += allocation_count() - before;
    }
    state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
void BM_FieldFrameStep(benchmark::State& state) { run_field_frame_step(state, false); }
BENCHMARK(BM_FieldFrameStep);

void BM_FieldFrameStepSceneHooks(benchmark::State& state) { run_field_frame_step(state, true); }
BENCHMARK(BM_FieldFrameStepSceneHooks);

}  // namespace
}  // namespace ostwend::client
