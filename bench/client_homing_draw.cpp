// The homing pass of a busy frame: 200 visuals over the kinds (clumps, clips and sprites of the synthetic
// "particle" member) and two screen flashes with the tint, drawn into warm layers; and the homing asset load.

#include <benchmark/benchmark.h>

#include "client/effects/cinematic/homing_draw.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/view/field_camera.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/homing_member.hpp"
#include "support/native_words.hpp"
#include "world/model/model_types.hpp"

#include "draw_pass.hpp"

#include <stdexcept>

namespace ostwend::client {
namespace {

using data::NativeVec4;
using support::f;

// Loads the synthetic assets and lays 200 outputs on a flat grid of 20 columns and 10 rows, 40
// units apart, then adds the screen rectangles and the quad. A failed load throws, so an empty
// state is never timed.
HomingCinematicFx homing_bench_state() {
    auto loaded = load_homing_cinematic_assets(support::homing_member_source());
    if (!loaded) throw std::runtime_error(loaded.error());
    HomingCinematicFx fx = std::move(*loaded);
    const NativeVec4 upright{f(0), f(0), f(0), f(1)};
    const NativeVec4 unit{f(1), f(1), f(1), f(1)};
    // One water piece serves all the water outputs. Only its position is changed in the loop, so
    // scale, value and asset must be set before it.
    data::WaterPiece water{.scale = unit, .value = f(1)};
    water.asset = "CMP_x203a";
    for (std::uint32_t i = 0; i < 200; ++i) {
        // The casts to int come before the subtraction because i is unsigned: in column 0, 0 - 400
        // would wrap to 4,294,966,896. For i = 47 the column is 7 and the row 2, which gives x =
        // -120 and y = 80.
        const NativeVec4 p{f(static_cast<float>(static_cast<int>(i % 20) * 40 - 400)),
                           f(static_cast<float>(static_cast<int>(i / 20) * 40)), f(40), f(1)};
        // The last digit of i picks the kind, so each of the ten gets 20 outputs. As 20 columns
        // are a multiple of 10, a kind keeps to two columns: case 3 stands at x = -280 and x = 120
        // in every row.
        switch (i % 10) {
            case 0: water.position = p; fx.world.outputs.emplace_back(data::WaterPieceOutput{water}); break;
            case 1: fx.world.outputs.emplace_back(data::ClipOutput{f(1), {256, 256}, p, upright, unit}); break;
            case 2: fx.world.outputs.emplace_back(data::ModelOutput{f(1), p, upright, unit, "CMP_x407_1"}); break;
            case 3: fx.world.outputs.emplace_back(data::CentreOutput{p}); break;
            case 4: fx.world.outputs.emplace_back(data::PieceOutput{p, upright, unit, f(1), 0, {}, "CMP_x101a"}); break;
            case 5: fx.world.outputs.emplace_back(data::TriggerOutput{16, p, unit, f(1)}); break;
            case 6: fx.world.outputs.emplace_back(data::EmitterOutput{137, p, f(1), 2}); break;
            case 7: fx.world.outputs.emplace_back(data::ShotOutput{p, upright, 0, f(1), "CMP_x102a"}); break;
            case 8: fx.world.outputs.emplace_back(data::GroundFadeOutput{191, f(1), f(1), p, upright}); break;
            default: fx.world.outputs.emplace_back(data::AnimatedOutput{8, f(1), {}, p, upright, unit}); break;
        }
    }
    fx.screen_rects = {{.rect = {f(0), f(0), f(512), f(384)}, .channel = 0, .colour = 0x20FFFFFFu},
                       {.rect = {f(32), f(32), f(128), f(64)}, .channel = 1, .colour = 0x400000FFu}};
    fx.screen_quad = HomingScreenQuad{5, 0x3F839581u, 0x30808080u};
    return fx;
}

// State, camera and lights are made once, ahead of the timing. The callback then draws the same
// scene each time it is called.
void BM_HomingDrawPass(benchmark::State& bench) {
    HomingCinematicFx fx = homing_bench_state();
    const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
    // The grid runs from -400 to 360 in x and from 0 to 360 in y, so the second point, at y = 200,
    // lies near its middle.
    const data::CameraMatrices camera =
        data::build_field_camera({f(0), f(-600), f(900), f(1)}, {f(0), f(200), f(0), f(1)}, {}, 0, rig);
    data::CameraRotation rotation{};
    // Only the first three columns of the first three rows are taken over, as the sprites' camera
    // is a plain 3 by 3 rotation.
    for (std::size_t r = 0; r < 3; ++r) rotation[r] = {camera.rotation[r][0], camera.rotation[r][1], camera.rotation[r][2]};
    const draw::Matrix4 view = spell_frame_matrix(camera.world_to_screen);
    const world::LightRig lights;
    desktop::Layers layers;
    draw::DrawList list;
    // The frame carries the same world-to-screen matrix twice, converted for view and in its
    // native form for the sprites. Both must come from one camera, or sprites and models would be
    // placed by different views.
    const HomingFrame frame{.layers = layers,
                            .view = view,
                            .origin = {.no_ring = true},
                            .lights = lights,
                            .sprite_camera = rotation,
                            .sprite_view = camera.world_to_screen};
    // The 200 matches the number of outputs that homing_bench_state adds, and the two have to be
    // changed together; the flashes are not in it. Visuals and flashes go into the same layers,
    // the flashes second.
    time_draw_pass(bench, layers, list, 200, [&] {
        advance_homing_cinematics(fx, frame);
        draw_screen_flashes(fx, layers);
    });
}
BENCHMARK(BM_HomingDrawPass)->Unit(benchmark::kMicrosecond);

// The source is built once and stays out of the figure. Each iteration loads from it anew, and
// since the result is local to the loop body, its release is timed as well.
void BM_HomingAssetLoad(benchmark::State& bench) {
    const world::SceneSource source = support::homing_member_source();
    for (auto _ : bench) {
        auto loaded = load_homing_cinematic_assets(source);
        if (!loaded) throw std::runtime_error(loaded.error());
        benchmark::DoNotOptimize(loaded->clumps.size());
    }
}
BENCHMARK(BM_HomingAssetLoad)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostwend::client
