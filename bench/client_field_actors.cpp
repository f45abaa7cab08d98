// One step of the field's actor stretches: the local character on an action clip, 32 enemies, 8 other players and
// 24 field objects, with the step's targeting. The goal on one core: under 0.6 ms, and no allocation once warm
// (the step-local lists are kept between steps).

#include <benchmark/benchmark.h>

#include "client/field/enemy_presentation.hpp"
#include "client/field/field_object_presentation.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_targeting.hpp"
#include "client/field/local_character.hpp"
#include "client/field/remote_players.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/character/avatar.hpp"

#include "support/manual_clock.hpp"
#include "support/quiet_field_seams.hpp"

#include "allocation_counter.hpp"

#include <memory>

namespace ostwend::client {
namespace {

std::shared_ptr<data::SceneResource> actors_bench_scene(std::initializer_list<const char*> names) {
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

class ActorsBenchDriver final : public LocalMotionDriver {
public:
    void walk(FieldScene&) override {}
    void follow_action(FieldScene&) override {}
    void focus_pond(FieldScene&, const data::NativeVec4&) override {}
    void set_camera_mode(FieldScene&, std::uint16_t) override {}
    std::uint16_t camera_mode(const FieldScene&) const override { return 0; }
    void remove_transfer_sparkles(std::uint32_t, std::uint32_t) override {}
    void set_field_combat_state(std::uint32_t, std::uint32_t) override {}
};

class ActorsBenchUi final : public TargetingUi {
public:
    bool stick_idle() const override { return true; }
    std::optional<std::uint32_t> pending_selection() const override { return std::nullopt; }
    bool member_visible(std::uint32_t) const override { return true; }
    bool pond_window_open() const override { return false; }
    void set_speech_partner(bool, const std::array<float, 4>&) override {}
    bool open_player_interaction(std::uint32_t) override { return false; }
    bool open_idol_window(std::uint64_t) override { return false; }
    void reset_button_hold() override {}
};

void BM_FieldActorStep(benchmark::State& state) {
    FieldScene scene;
    scene.area_kind = 0;
    scene.arrival_released = 1;
    scene.player_id = 1;
    scene.motion.position = {data::native_word(24000.0f), data::native_word(24000.0f), data::NATIVE_ZERO, data::NATIVE_ONE};
    scene.local_action.tracking = ACTION_TRACKING;
    scene.local_action.kind = 5;
    scene.actors.enemy_rows.assign(1, FieldEnemyRow{.presented = true, .reach = 80.0f});
    scene.actors.enemy_names.assign(1, "Slime");
    auto enemy_model = std::make_shared<FieldEnemyModel>();
    enemy_model->scene = actors_bench_scene({"ANM_walk"});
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
    treasure->scene = actors_bench_scene({"ANM_xgbbox00", "ANM_xgbcont0"});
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
    auto avatar_scene = actors_bench_scene({"ANM_run"});
    for (std::uint32_t i = 0; i < 8; ++i) {
        FieldRemotePlayer player;
        player.body.avatar.scene = avatar_scene;
        player.body.avatar.clip_bindings.assign(26, 0);
        const float x = 23800.0f + static_cast<float>(i) * 300.0f;
        player.motion = new_remote_motion(0.0, x, 24100.0f, 0.0f, 0.0f, true);
        player.act = i % 2 == 0 ? 5 : 6;
        scene.remote_players.emplace(10 + i, std::move(player));
        scene.scene_roster[{static_cast<std::uint8_t>(10 + i)}] =
            FieldRosterRecord{.player = 10 + i, .position = {x, 24100.0f, 0.0f}};
    }
    world::Avatar local;
    local.scene = avatar_scene;
    local.clip_bindings.assign(26, 0);
    const data::Catalog catalog;
    support::ManualClock clock{1.0};
    support::QuietRemoteDust dust;
    support::QuietEnemyEffects effects;
    ActorsBenchDriver driver;
    ActorsBenchUi ui;
    LocalActionClip clip;
    LocalStepResult local_result;
    std::vector<PosedEnemy> posed;
    std::vector<RemoteDrawEntry> remote_draws;
    std::vector<FieldObjectDraw> object_draws;
    const LocalStepView local_view{.avatar = &local};
    const TargetingInput targeting{.facing = data::NATIVE_HALF_PI, .reach = data::native_word(100.0f)};
    const auto run = [&] {
        step_local_character(scene, clip, local_view, driver, local_result);
        update_field_targeting(scene, catalog, targeting, ui);
        const EnemyPassView enemy_view{.ring = true, .origin = scene.motion.position};
        step_field_enemies(scene.actors, enemy_view, effects, posed);
        const RemotePassView remote_view{.ring = true,
                                         .origin = {24000.0f, 24000.0f, 0.0f},
                                         .draw_distance = 4000.0f,
                                         .frame_count = scene.frame_count};
        step_remote_players(scene.remote_players, remote_view, clock, dust, scene.sound_requests, remote_draws);
        step_field_objects(scene.actors.field_objects, {.ring = true, .origin = scene.motion.position}, object_draws);
        scene.sound_requests.clear();
        scene.actors.cue_list.clear();
        clock.advance(1.0 / 59.94);
        ++scene.frame_count;
    };
    for (int i = 0; i < 64; ++i) run();
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        run();
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(posed.data());
        benchmark::DoNotOptimize(object_draws.data());
    }
    state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * (1 + 32 + 8 + 24));
}
BENCHMARK(BM_FieldActorStep);

}  // namespace
}  // namespace ostwend::client
