// A town step's models: 1,500 clump draws and 40 bodies of 30 objects (every object animated, 27 of them with
// keyed rotations) pushed into a warm builder, finished, then blended between steps (the bodies posed again at
// the blend factor). The builder and the lists are
// reused from step to step, as the town scene does.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/animation_builder.hpp"
#include "world/model/body.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/pose.hpp"

namespace ostwend::world {
namespace {

constexpr int TOWN_CLUMPS = 1500;
constexpr int TOWN_BODIES = 40;
constexpr std::uint32_t TOWN_BODY_LIMBS = 27;  // with the torso and both hands: 30 objects

SharedScene town_scene(std::uint32_t limbs) {
    data::LoadProfile profile("scene-resource", "body", false);
    const support::WbxBuilder scene =
        support::body_scene({.name = "body", .side = 64, .loops = true, .limbs = limbs, .still_left_hand = false});
    auto resource = data::build_scene_resource("body", scene.shared(), profile);
    if (!resource) std::abort();
    return std::make_shared<const data::SceneResource>(std::move(*resource));
}

struct TownStep {
    SharedScene scenery = town_scene(0);
    SharedScene characters = town_scene(TOWN_BODY_LIMBS);
    std::vector<Body> bodies;
    std::vector<ClipCursor> cursors;
    desktop::Layers layers;
    draw::DrawList list;
    draw::DrawList blended;
    LightRig rig{.lights = {{.direction = {0, 0, -1}, .colour = {1, 1, 1}, .intensity = 1},
                            {.position = {200, 200, 50}, .colour = {1, 0.5f, 0}, .intensity = 2, .range = 400,
                             .kind = 4}},
                 .gs_fog = std::nullopt,
                 .ambient = {0.2f, 0.2f, 0.2f}};

    TownStep() {
        for (int b = 0; b < TOWN_BODIES; ++b) {
            bodies.push_back(new_body(characters, "CMP_body").value());
            cursors.push_back(find_body_clip(bodies.back(), "ANM_walk").value());
        }
        // The town's circle of radius 2000 around the player; the clumps spread beyond it.
        layers.clump_bounds = {.enabled = 1, .values = {256, 224, 0, 2000}};
        layers.presentations_enabled = 1;
    }

    void step() {
        for (int c = 0; c < TOWN_CLUMPS; ++c) {
            const float x = static_cast<float>(c % 50) * 90.0f;
            const float y = static_cast<float>(c / 50) * 90.0f;
            ClumpDraw clump{.world = host_translation(x, y, 0),
                            .scene = scenery.get(),
                            .clump_id = 6};
            push_clump_draw(layers, static_cast<std::int16_t>(c % 3 == 0 ? -30 : 0), IDENTITY_MATRIX,
                            std::move(clump), nullptr, {}, {}, false, 0, CLUMP_FAR, 1);
        }
        for (int b = 0; b < TOWN_BODIES; ++b) {
            advance_clip_cursor(cursors[b], *characters);
            ClumpShading shading;
            const Matrix4 placement =
                host_translation(static_cast<float>(b % 8) * 50.0f, static_cast<float>(b / 8) * 70.0f, 0);
            present_body(bodies[b], layers, BODY_LAYER, IDENTITY_MATRIX, cursors[b], placement, 1.0f, rig, 0, {}, shading,
                         1.0f);
        }
        desktop::finish_layers_into(layers, list);
    }
};

void BM_TownStepModels(benchmark::State& state) {
    TownStep town;
    town.step();
    for (auto _ : state) {
        town.step();
        draw::interpolate_draw_list_into(town.list, 0.5f, town.blended);
        benchmark::DoNotOptimize(town.blended.cmds.data());
    }
    state.SetItemsProcessed(state.iterations() * (TOWN_CLUMPS + TOWN_BODIES));
    state.counters["commands"] = static_cast<double>(town.list.cmds.size());
}
BENCHMARK(BM_TownStepModels)->Unit(benchmark::kMillisecond);

// The step alone, without the blend.
void BM_TownStepModelsUnblended(benchmark::State& state) {
    TownStep town;
    town.step();
    for (auto _ : state) town.step();
    state.SetItemsProcessed(state.iterations() * (TOWN_CLUMPS + TOWN_BODIES));
}
BENCHMARK(BM_TownStepModelsUnblended)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostwend::world
