// Cast effects of a busy frame: 64 cast slots of every kind stepped and drawn with 16 flashes and marks into
// warm layers; and one animated clump draw of a 30-object clip, 6 of its objects skinned.

#include <benchmark/benchmark.h>

#include "client/effects/clumps/effect_clumps.hpp"
#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/view/field_camera.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/anm_scene.hpp"
#include "support/cast_fx_fixture.hpp"
#include "support/native_words.hpp"
#include "world/model/model_types.hpp"

#include <stdexcept>

namespace ostwend::client {
namespace {

using support::f;

// Times the drawing of cast effects and of one animated clump into desktop layers through a
// LayersSpellDrawSink. Both benchmarks take their camera, rotation and lights from this struct,
// draw once before the loop so that the layers' storage has grown, and then repeat the same frame.
// The draw list is finished from the layers while the timer is paused, so only stepping and
// drawing are measured, and its command count is reported from the last iteration.
struct CastBenchView {
    data::CameraRotation rotation{};
    data::CameraMatrices camera;
    world::LightRig lights;

    CastBenchView() {
        const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
        camera = data::build_field_camera({f(0), f(-600), f(900), f(1)}, {f(0), f(200), f(0), f(1)}, {}, 0, rig);
        // The sink takes the rotation as 3 by 3 rows of its own, copied out of the camera
        // matrices.
        for (std::size_t r = 0; r < 3; ++r)
            rotation[r] = {camera.rotation[r][0], camera.rotation[r][1], camera.rotation[r][2]};
    }
};

void BM_CastEffectFrame(benchmark::State& bench) {
    auto loaded = load_cast_assets(support::cast_member_source(support::cast_full_member()));
    if (!loaded) throw std::runtime_error(loaded.error());
    // A reference into loaded, which must live as long as frames are drawn.
    CastEffectState& casts = loaded->casts;
    const data::ViewFrame view_frame{.space = {}, .eye = {f(0), f(-600), f(900), f(1)}, .look_at = {f(0), f(200), f(0), f(1)}};
    data::ActorMap anchors;
    std::vector<HitPartSlot> slots;
    // The targets stand on an 8 by 8 grid, 60 apart: slot 63 is at x = 180, y = 420. Each slot's
    // target is the key under which its anchor is stored.
    for (std::uint32_t i = 0; i < 64; ++i) {
        const float x = static_cast<float>(static_cast<int>(i % 8) * 60 - 240);
        const float y = static_cast<float>(static_cast<int>(i / 8) * 60);
        anchors[data::ActorKey::narrow(i)] = {.position = {x, y, 0.0f}, .height = 100.0f};
        // hit_flags goes through six single bits, 4 to 128, and then starts again: slot 7 has 8.
        slots.push_back({.target = data::ActorKey::narrow(i), .part = i % 4, .hit_flags = 4u << (i % 6),
                         .value = f(20).bits, .mode = static_cast<std::uint8_t>(i % 2)});
    }
    const CastBenchView v;
    desktop::Layers layers;
    draw::DrawList list;
    LayersSpellDrawSink sink{layers, v.rotation, v.camera.world_to_screen, v.lights};
    const data::NativeVec3 eye{f(0), f(-600), f(900)};

    const auto frame = [&](std::uint16_t age) {
        // The records pushed below are drawn by index from 0, so their lists must start each frame
        // empty.
        clear_cast_frame(casts);
        for (std::uint32_t k = 0; k < 6; ++k)
            casts.records.cast_flash.push_back({.value = 4u << k, .point = {f(40.0f * k), f(420), f(40)}, .scale = f(2),
                                                .alpha = f(1), .tag = static_cast<std::uint8_t>(k % 2), .in_view = true});
        for (std::uint32_t k = 0; k < 5; ++k) {
            casts.records.weakness.push_back({.point = {f(40.0f * k), f(480), f(40), f(1)}, .scale = f(2), .alpha = f(1),
                                              .sprite_id = static_cast<std::uint16_t>(150 + k), .in_view = true});
            casts.records.level_up.push_back({.point = {f(40.0f * k), f(540), f(40), f(1)}, .alpha = f(1), .in_view = true});
        }
        for (HitPartSlot& slot : slots) {
            // The counter is set anew each frame, so every iteration steps a slot from the same
            // age and does the same work.
            slot.counter = age;
            // A slot for which the step gives no index is not drawn.
            if (const auto index = step_cast_effect(casts, anchors, view_frame, slot))
                draw_cast_effect(casts, CAST_FAMILY_MODEL, *index, sink, eye);
        }
        for (std::uint64_t k = 0; k < 6; ++k) draw_cast_effect(casts, CAST_FAMILY_FLASH, k, sink, eye);
        for (std::uint64_t k = 0; k < 5; ++k) {
            draw_cast_effect(casts, CAST_FAMILY_WEAKNESS, k, sink, eye);
            draw_cast_effect(casts, CAST_FAMILY_LEVEL_UP, k, sink, eye);
        }
    };
    frame(10);  // warms the layers' storage
    desktop::finish_layers_into(layers, list);
    std::size_t commands = 0;
    for (auto _ : bench) {
        frame(10);
        bench.PauseTiming();
        desktop::finish_layers_into(layers, list);
        commands = list.cmds.size();
        bench.ResumeTiming();
    }
    // 80 items a frame: 64 slots, 6 flashes, 5 weakness marks and 5 level-up marks.
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()) * 80);
    bench.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_CastEffectFrame)->Unit(benchmark::kMicrosecond);

void BM_AnimatedClumpDraw(benchmark::State& bench) {
    // The scene is a local object, since its links and groups are changed below before the first
    // draw.
    data::SceneResource scene = *support::anm_bench_scene(30, 30);
    // Objects 0..5 skinned, in two groups of three.
    std::vector<std::uint32_t> ids;
    // Object i gets id 3 + i, so the two groups below hold ids 3 to 5 and 6 to 8.
    for (std::uint32_t i = 0; i < 30; ++i) ids.push_back(3 + i);
    for (std::uint32_t i = 0; i < 6; ++i) scene.model_links.at(0x8000u + i).flags |= 0x2;
    scene.id_groups = {{ids[0], ids[1], ids[2]}, {ids[3], ids[4], ids[5]}};
    const CastBenchView v;
    desktop::Layers layers;
    draw::DrawList list;
    LayersSpellDrawSink sink{layers, v.rotation, v.camera.world_to_screen, v.lights};
    // The frame value is 30 steps of 256, and as the cursor is const each iteration draws the same
    // pose.
    const world::ClipCursor cursor{.clip = 0, .frame = 30 * 256, .sample_frame = 30 * 256, .step = 256};
    const draw::Matrix4 at = world::IDENTITY_MATRIX;
    const AnimatedClumpUser user{.opacity = AnimatedClumpOpacity::NativeCutOff};
    draw_animated_clump(sink, scene, cursor, at, f(1), user);
    desktop::finish_layers_into(layers, list);
    std::size_t commands = 0;
    for (auto _ : bench) {
        const AnimatedClumpFaults faults = draw_animated_clump(sink, scene, cursor, at, f(1), user);
        // Keeps the returned faults in use, so that the compiler can't drop them.
        benchmark::DoNotOptimize(faults);
        bench.PauseTiming();
        desktop::finish_layers_into(layers, list);
        commands = list.cmds.size();
        bench.ResumeTiming();
    }
    // One item for each of the 30 objects, skinned or not.
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()) * 30);
    bench.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_AnimatedClumpDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
