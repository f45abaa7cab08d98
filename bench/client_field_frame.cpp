// One field frame step with 32 enemies, 8 other players and 24 field objects and two due simulation frames, drawing
// included. The goal on one core: under 1.5 ms, and nothing allocated once warm but the draw list. The loaded
// case adds 64 live effect slots, 2,000 particles and the field UI with its menu open, over the field's own
// hooks: under 4 ms.

#include <benchmark/benchmark.h>

#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "client/effects/spells/spell_draw_pass.hpp"
#include "client/field/field_assets.hpp"
#include "client/field/field_frame.hpp"
#include "client/field/field_particles.hpp"
#include "client/field/field_player_ui.hpp"
#include "client/field/field_mode.hpp"
#include "client/field/field_scene.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"

#include "support/archive_fixture.hpp"
#include "support/field_crowd.hpp"
#include "support/field_effect_fakes.hpp"
#include "support/homing_member.hpp"
#include "support/inventory_catalog.hpp"
#include "support/particle_fx_fixture.hpp"
#include "support/personal_menu.hpp"
#include "support/refusing_field_ui.hpp"
#include "support/spell_draw_assets.hpp"
#include "support/spell_scene.hpp"
#include "support/quiet_field_seams.hpp"

#include "warm_steps.hpp"

#include <memory>
#include <stdexcept>

namespace ostwend::client {
namespace {

data::NativeVec4 field_bench_at(float x, float y) {
    return {data::native_word(x), data::native_word(y), data::NATIVE_ZERO, data::NATIVE_ONE};
}

// The spell families' draw assets, from the tests' spell member.
void load_field_bench_spell_assets(SpellDrawAssets& a) {
    const auto archive =
        support::scanned_archive("bench-field-frame", {{"spells", support::spell_effect_member(48, 4)}});
    auto loaded = data::load_scene_resource(*archive, "spells");
    if (!loaded) throw std::runtime_error(loaded.error().text());
    const auto scene = std::make_shared<const data::SceneResource>(std::move(*loaded));
    support::load_spell_draw_assets(a, scene);
}

// A point slot scatters for seven steps: each step starts with all 64 live.
void arm_field_bench_slots(FieldScene& scene) {
    for (std::size_t i = 0; i < 64; ++i)
        scene.effects->effect_state.slots[i] =
            PointSlot{.point = field_bench_at(24000.0f + static_cast<float>(i), 24050.0f)};
}

// 64 live point slots and 2,000 particles round the player, and the menu open.
void load_field_bench_effects(FieldScene& scene) {
    auto& effects = scene.effects.emplace();
    effects.particles = std::make_unique<FieldParticles>(FieldParticleState{support::every_sprite_particle_fx(), {}});
    auto homing = std::make_unique<support::EmptyHomingCinematics>();
    auto loaded = load_homing_cinematic_assets(support::homing_member_source());
    if (!loaded) throw std::runtime_error(loaded.error());
    homing->fx = std::move(*loaded);
    homing->fx.world =
        data::new_cinematic_world(std::make_shared<const data::CinematicClip>(data::CinematicClip{20, false}));
    effects.homing = std::move(homing);
    load_field_bench_spell_assets(effects.effect_state.spell_draws.assets);
    arm_field_bench_slots(scene);
    for (std::size_t i = 0; i < 2000; ++i)
        spawn_direct_particle(effects.particles->particle_state()->fx,
                              field_bench_at(24000.0f + static_cast<float>(i % 100), 24010.0f), field_bench_at(0, 1),
                              i % 2 == 0);
    auto ui = std::make_unique<FieldPlayerUi>(support::menu_field_ui(true), &support::inventory_catalog());
    ui->open_menu_first_page();
    scene.ui = std::move(ui);
}

// The frame over quiet seams, or (`scene_hooks`) over the field's own hooks and targeting, which draw the scene's
// labels and minimap and step what the place holds; `loaded` adds the effects and the open menu.
void run_field_frame_step(benchmark::State& state, bool scene_hooks, bool loaded = false) {
    FieldScene scene;
    scene.area_kind = AREA_SURFACE;
    scene.surface_field = FieldSurfaceRecord{};
    scene.arrival_released = 1;
    scene.scene_phase = {SCENE_SETTLED, 0};
    scene.player_id = 1;
    scene.ui = std::make_unique<support::RefusingFieldUi>();
    scene.motion.position = {data::native_word(24000.0f), data::native_word(24000.0f), data::NATIVE_ZERO, data::NATIVE_ONE};
    auto avatar_scene = support::clip_scene({"ANM_run"});
    support::add_field_crowd(scene, avatar_scene);
    scene.avatar.scene = avatar_scene;
    scene.avatar.clip_bindings.assign(26, 0);
    scene.event_timeline.cursor = 1;
    if (loaded) load_field_bench_effects(scene);

    const data::Catalog catalog;
    FieldFrameServices services = support::quiet_field_frame_services(catalog);
    if (scene_hooks) {
        services.hooks = field_frame_hooks();
        services.targeting = nullptr;
    }
    FieldFrameScratch scratch;
    const auto run = [&] {
        if (loaded) arm_field_bench_slots(scene);
        // Four frames announced past the next one: two are due, two stay behind.
        scene.event_timeline.latest = *scene.event_timeline.cursor + 3;
        draw::DrawList list = field_mode_step(scene, services, scratch);
        benchmark::DoNotOptimize(list.cmds.data());
        scratch.spare_list = std::move(list);
        scene.sound_requests.clear();
    };
    state.counters["allocs_per_step"] = time_warm_steps(state, run);
    state.SetItemsProcessed(state.iterations());
}
void BM_FieldFrameStep(benchmark::State& state) { run_field_frame_step(state, false); }
BENCHMARK(BM_FieldFrameStep);

void BM_FieldFrameStepSceneHooks(benchmark::State& state) { run_field_frame_step(state, true); }
BENCHMARK(BM_FieldFrameStepSceneHooks);

void BM_FieldFrameStepWithEffectsAndMenu(benchmark::State& state) { run_field_frame_step(state, true, true); }
BENCHMARK(BM_FieldFrameStepWithEffectsAndMenu);

}  // namespace
}  // namespace ostwend::client
