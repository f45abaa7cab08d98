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

#include "support/field_crowd.hpp"
#include "support/quiet_field_seams.hpp"

#include "warm_steps.hpp"

#include <memory>

namespace ostwend::client {
namespace {

// support::QuietMotionDriver in camera mode 0.
class ActorsBenchDriver final : public LocalMotionDriver {
public:
    void walk(FieldScene&) override {}
    void follow_action(FieldScene&) override {}
    void focus_pond(FieldScene&, const data::NativeVec4&) override {}
    void set_camera_mode(FieldScene&, std::uint16_t) override {}
    // A constant, so a mode passed to set_camera_mode is not read back by the step.
    std::uint16_t camera_mode(const FieldScene&) const override { return 0; }
    void remove_transfer_sparkles(FieldScene&, std::uint32_t, std::uint32_t) override {}
    void set_field_combat_state(FieldScene&, std::uint32_t, std::uint32_t) override {}
};

void BM_FieldActorStep(benchmark::State& state) {
    FieldScene scene;
    scene.area_kind = 0;
    scene.arrival_released = 1;
    scene.player_id = 1;
    // The remote pass below repeats this position as plain floats, so the two must change
    // together.
    scene.motion.position = {data::native_word(24000.0f), data::native_word(24000.0f), data::NATIVE_ZERO, data::NATIVE_ONE};
    scene.local_action.tracking = ACTION_TRACKING;
    scene.local_action.kind = 5;
    auto avatar_scene = support::clip_scene({"ANM_run"});
    support::add_field_crowd(scene, avatar_scene);
    // Players 10 to 17 stand 300 apart from x = 23800 to 25900. The farthest is about 1,900 units
    // from the local character, well inside the draw distance of 4000.
    for (std::uint32_t i = 0; i < 8; ++i)
        scene.scene_roster[{static_cast<std::uint8_t>(10 + i)}] =
            FieldRosterRecord{.player = 10 + i, .position = {23800.0f + static_cast<float>(i) * 300.0f, 24100.0f, 0.0f}};
    world::Avatar local;
    local.scene = avatar_scene;
    // All 26 bindings hold index 0, so whichever one the step picks leads to the same clip.
    local.clip_bindings.assign(26, 0);
    const data::Catalog catalog;
    support::QuietRemoteDust dust;
    support::QuietEnemyEffects effects;
    ActorsBenchDriver driver;
    support::QuietTargetingUi ui;
    LocalActionClip clip;
    LocalStepResult local_result;
    // The output lists live outside the step so that their storage can be reused by the next one.
    std::vector<PosedEnemy> posed;
    std::vector<RemoteDrawEntry> remote_draws;
    std::vector<FieldObjectDraw> object_draws;
    const LocalStepView local_view{.avatar = &local};
    const TargetingInput targeting{.facing = data::NATIVE_HALF_PI, .reach = data::native_word(100.0f)};
    const auto run = [&] {
        // Runs first because the targeting and the views below read the scene it works on.
        step_local_character(scene, clip, local_view, driver, local_result);
        update_field_targeting(scene, catalog, targeting, ui);
        // Rebuilt on each step, so its origin follows scene.motion.position as the local step left
        // it.
        const EnemyPassView enemy_view{.ring = true, .origin = scene.motion.position};
        step_field_enemies(scene.actors, enemy_view, effects, posed);
        const RemotePassView remote_view{.ring = true,
                                         .origin = {24000.0f, 24000.0f, 0.0f},
                                         .draw_distance = 4000.0f,
                                         .frame_count = scene.frame_count};
        step_remote_players(scene.remote_players, remote_view, dust, scene.sound_requests, remote_draws);
        step_field_objects(scene.actors.field_objects, {.ring = true, .origin = scene.motion.position}, object_draws);
        // Nothing here consumes the sounds and cues, so they are emptied after each step;
        // otherwise they could pile up and their growth would show as allocations.
        scene.sound_requests.clear();
        scene.actors.cue_list.clear();
        // Raised last, so all passes of one step see the same frame number.
        ++scene.frame_count;
    };
    // The lambda captures by reference, so the scene and lists carry over from one step to the
    // next.
    state.counters["allocs_per_step"] = time_warm_steps(state, [&] {
        run();
        benchmark::DoNotOptimize(posed.data());
        benchmark::DoNotOptimize(object_draws.data());
    });
    // A step counts as 65 items, making the rate one per actor. The numbers are written out by
    // hand and have to follow the crowd that is set up above.
    state.SetItemsProcessed(state.iterations() * (1 + 32 + 8 + 24));
}
BENCHMARK(BM_FieldActorStep);

}  // namespace
}  // namespace ostwend::client
