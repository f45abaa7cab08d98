// One field frame step with 32 enemies, 8 other players and 24 field objects and two due simulation frames, drawing
// included. The goal on one core: under 1.5 ms, and nothing allocated once warm but the draw list.

#include <benchmark/benchmark.h>

#include "client/field/field_frame.hpp"
#include "client/field/field_mode.hpp"
#include "client/field/field_scene.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"

#include "support/manual_clock.hpp"
#include "support/quiet_field_seams.hpp"

#include "allocation_counter.hpp"

#include <memory>

namespace ostwend::client {
namespace {

std::shared_ptr<data::SceneResource> frame_bench_scene(std::initializer_list<const char*> names) {
    auto scene = std::make_shared<data::SceneResource>();
    for (const char* name : names) {
        data::AnimationClip clip;
        clip.frame_count = 40;
        clip.ends_with_minus_two = true;
        scene->clip_by_name.emplace(name, static_cast<std::uint32_t>(scene->clips.size()));
        scene->clips.push_back(clip);
    }
    return scene;
}

void BM_FieldFrameStep(benchmark::State& state) {
    FieldScene scene;
    scene.area_kind = AREA_SURFACE;
    scene.surface_field = FieldSurfaceRecord{};
    scene.arrival_released = 1;
    scene.scene_phase = {SCENE_SETTLED, 0};
    scene.player_id = 1;
    scene.ui = std::make_unique<NullFieldUiService>();
    scene.motion.position = {data::native_word(24000.0f), data::native_word(24000.0f), data::NATIVE_ZERO, data::NATIVE_ONE};
    scene.actors.enemy_rows.assign(1, FieldEnemyRow{.presented = true, .reach = 80.0f});
    scene.actors.enemy_names.assign(1, "Slime");
    auto enemy_model = std::make_shared<FieldEnemyModel>();
    enemy_model->scene = frame_bench_scene({"ANM_walk"});
    enemy_model->extents = {40.0f, 60.0f};
    for (std::uint64_t i = 0; i < 32; ++i) {
        FieldEnemy enemy;
        enemy.model = enemy_model;
        enemy.update.id = 100 + i;
        enemy.update.vitality = 10;
        const float x = 23000.0f + static_cast<float>(i % 8) * 250.0f;
        const float y = 23000.0f + static_cast<float>(i / 8) * 500.0f;
        enemy.update.position = {x, y, 0.0f, 1.0f};
        enemy.position = {x - 40.0f, y, 0.0f};
        enemy.clip_param_b = 256;
        enemy.dust_request = 0;
        scene.actors.enemies.push_back(std::move(enemy));
    }
    auto treasure = std::make_shared<TreasureModel>();
    treasure->scene = frame_bench_scene({"ANM_xgbbox00", "ANM_xgbcont0"});
    for (std::uint64_t i = 0; i < 24; ++i) {
        FieldObject object;
        object.model = treasure;
        object.update.id = 500 + i;
        object.update.kind = i % 2 == 0 ? 0 : 7;
        object.clip = i % 2;
        object.update.position = {23500.0f + static_cast<float>(i) * 80.0f, 24300.0f, 0.0f, 1.0f};
        object.reach = 50.0f;
        scene.actors.field_objects.push_back(std::move(object));
    }
    auto avatar_scene = frame_bench_scene({"ANM_run"});
    for (std::uint32_t i = 0; i < 8; ++i) {
        FieldRemotePlayer player;
        player.body.avatar.scene = avatar_scene;
        player.body.avatar.clip_bindings.assign(26, 0);
        const float x = 23800.0f + static_cast<float>(i) * 300.0f;
        player.motion = new_remote_motion(0.0, x, 24100.0f, 0.0f, 0.0f, true);
        player.act = i % 2 == 0 ? 5 : 6;
        scene.remote_players.emplace(10 + i, std::move(player));
    }
    scene.avatar.scene = avatar_scene;
    scene.avatar.clip_bindings.assign(26, 0);
    scene.event_timeline.cursor = 1;

    const data::Catalog catalog;
    support::ManualClock clock{1.0};
    FieldFrameServices services = support::quiet_field_frame_services(catalog, clock);
    FieldFrameScratch scratch;
    const auto run = [&] {
        // Four frames announced past the next one: two are due, two stay behind.
        scene.event_timeline.latest = *scene.event_timeline.cursor + 3;
        draw::DrawList list = field_mode_step(scene, services, scratch);
        benchmark::DoNotOptimize(list.cmds.data());
        scratch.spare_list = std::move(list);
        scene.sound_requests.clear();
        clock.advance(2.0 / 59.94);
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
BENCHMARK(BM_FieldFrameStep);

}  // namespace
}  // namespace ostwend::client
