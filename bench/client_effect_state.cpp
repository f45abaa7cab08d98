// The field effect state: its whole load from the synthetic effect members, and a busy frame of 32 block phases,
// 32 delayed clumps and 64 ground spray pieces stepped and drawn into warm layers.

#include <benchmark/benchmark.h>

#include "client/effects/combat/field_effect_loading.hpp"
#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/view/field_camera.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/effect_state_scenes.hpp"
#include "support/native_words.hpp"
#include "world/model/model_types.hpp"

#include <stdexcept>

namespace ostwend::client {
namespace {

using support::f;

// Times the load of the field effect state and then a frame that steps and draws effects from such
// a state. The load benchmark builds its source once and repeats the load alone. The frame
// benchmark fills a grid with block phases, delayed clumps and spray pieces, steps each one and
// sends what it yields through a single sink into the layers. The effects are started again after
// every 40 timed frames, and a failed load or binding throws.
void BM_LoadFieldEffectState(benchmark::State& bench) {
    const world::SceneSource source = support::effect_state_source();
    for (auto _ : bench) {
        auto state = load_field_effect_state(source);
        if (!state) throw std::runtime_error(state.error());
        benchmark::DoNotOptimize(state);
    }
}
BENCHMARK(BM_LoadFieldEffectState)->Unit(benchmark::kMillisecond);

void BM_EffectStateFrame(benchmark::State& bench) {
    auto loaded = load_field_effect_state(support::effect_state_source());
    if (!loaded) throw std::runtime_error(loaded.error());
    // Refers into the loaded result, which must therefore outlive all effects and draws below.
    FieldEffectState& state = *loaded;
    const data::NativeVec4 eye{f(0), f(-600), f(900), f(1)};
    const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
    const data::CameraMatrices camera = data::build_field_camera(eye, {f(0), f(200), f(0), f(1)}, {}, 0, rig);
    data::CameraRotation rotation{};
    // Takes the first three columns of the first three rows, which leaves out the fourth.
    for (std::size_t r = 0; r < 3; ++r) rotation[r] = {camera.rotation[r][0], camera.rotation[r][1], camera.rotation[r][2]};
    const world::LightRig lights;
    desktop::Layers layers;
    draw::DrawList list;
    LayersSpellDrawSink sink{layers, rotation, camera.world_to_screen, lights};
    const data::NativeVec3 eye3{eye[0], eye[1], eye[2]};
    // Simple callbacks replace the field's queries: a position is its own nearest ring position,
    // the stored position is the eye and the arc test passes. The cost of real queries is thus not
    // part of the timing.
    const PhaseFrame phase_frame{.ring_nearest_position = [](const data::NativeVec4& p) { return p; },
                                 .stored_position = [&] { return eye; },
                                 .arc_test = [](const data::NativeVec4&) { return true; }};
    // Lays out eight columns 60 apart and rows 40 apart: i = 13 with row 200 gives x = 5 * 60 -
    // 240 = 60 and y = 240. The cast to int matters, since unsigned arithmetic would wrap for the
    // first four columns.
    const auto at = [](std::uint32_t i, float row) {
        return data::NativeVec4{f(static_cast<float>(static_cast<int>(i % 8) * 60 - 240)), f(row + 40.0f * (i / 8)),
                                f(0), f(1)};
    };

    std::vector<PhaseAnimation> phases;
    std::vector<DelayedClump> clumps;
    std::vector<GroundSpraySlot> pieces;
    // Clearing before filling keeps the vectors' storage. The groups start at y = 0, 200 and 400,
    // and the first two reach 120 and 320, so no group overlaps another.
    const auto reset = [&] {
        phases.clear();
        clumps.clear();
        pieces.clear();
        for (std::uint32_t i = 0; i < 32; ++i) {
            // Binding can fail, so the result is checked before it is moved into the list.
            auto bound = bind_phase_animation(state.block_phase->scene,
                                              {.position = at(i, 0), .instance = 1, .kind = PHASE_KIND_BLOCK, .flags = 0x13},
                                              nullptr, 0);
            if (!bound) throw std::runtime_error(bound.error());
            phases.push_back(std::move(*bound));
            clumps.push_back(new_delayed_clump(*state.delayed, i % 9, at(i, 200), f(0.5f), f(40)));
        }
        // The values cycle through 4, 8, 16, 32 and 64, the tiers through 1 to 4 and the pieces
        // through 0 to 6, which mixes the combinations over the 64 entries.
        for (std::uint32_t i = 0; i < 64; ++i)
            pieces.push_back({.position = at(i, 400), .second = {}, .origin = at(i, 400), .piece = i % 7,
                              .value = 4u << (i % 5), .tier = static_cast<std::uint8_t>(1 + i % 4)});
    };
    std::vector<FieldSoundCue> cues;
    std::size_t age = 0;
    // Steps and draws are interleaved: each effect advances and is drawn at once if the step
    // yields something. One that yields nothing costs its step alone.
    const auto frame = [&] {
        cues.clear();
        for (PhaseAnimation& p : phases)
            if (const PhaseDraw d = step_phase_animation(p, phase_frame, cues); d.drawn)
                (void)draw_phase_actor(*state.block_phase, d, sink);
        for (DelayedClump& c : clumps)
            if (const auto e = advance_delayed_clump(*state.delayed, c))
                (void)draw_delayed_clump(*state.delayed, *e, sink, eye3, {});
        for (GroundSpraySlot& s : pieces)
            if (const auto e = step_ground_clump(s)) draw_ground_clump(*state.ground_clumps, *e, sink, eye3, {});
    };
    reset();
    // This untimed frame warms the layers. It also ages the first set, which therefore lives 41
    // frames, while later sets live 40.
    frame();
    desktop::finish_layers_into(layers, list);
    std::size_t commands = 0;
    for (auto _ : bench) {
        frame();
        bench.PauseTiming();
        // The layers are finished after every frame but with the clock stopped, so the time covers
        // stepping and drawing.
        desktop::finish_layers_into(layers, list);
        commands = list.cmds.size();
        if (++age == 40) {  // the effects start again before the phases' clips end
            age = 0;
            reset();
        }
        bench.ResumeTiming();
    }
    // The 128 items are 32 phases, 32 clumps and 64 pieces, counted whether or not a step yielded
    // a draw.
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()) * 128);
    bench.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_EffectStateFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
