// One town02 step: the plan (25 smoke particles, the projection of a 2,000-vertex water model, 100 model-table
// rows) and its draws into a reused builder, finished every step as the town scene does. One Cairnhold step the
// same way: 60 objects, 20 occluders of 250 triangles each whose boxes every probe line crosses while their
// triangles leave it a gap (so every triangle is tested), the 42 orbs and 42 motes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/tables/town_static_types.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/animation_builder.hpp"
#include "support/cairnhold_map.hpp"
#include "support/town_scene.hpp"
#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/disc/release_data.hpp"
#include "data/scene/wbx_records.hpp"
#include "world/town/homebrew_cairnhold.hpp"
#include "world/town/town02.hpp"
#include "world/town/town_effects.hpp"

namespace ostwend::world {
namespace {

std::shared_ptr<const data::StaticModelTable> bench_town_models() {
    auto table = std::make_shared<data::StaticModelTable>();
    for (int row = 0; row < 100; ++row)
        table->entries.push_back({.placement = {.kind = 1, .native_object = "DMY_wall"},
                                  .name = "MDL_wall",
                                  .radius = data::NATIVE_ZERO,
                                  .draw_kind = static_cast<std::uint8_t>(row % 4)});
    return table;
}

using BenchTownMembers = std::map<std::string, support::WbxBuilder, std::less<>>;

SceneSource bench_town_source(const BenchTownMembers& members) {
    return [&members](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        const auto found = members.find(name);
        if (found == members.end()) return std::unexpected(data::AssetError::not_found(std::string{name}));
        data::LoadProfile profile("scene-resource", name, false);
        return data::build_scene_resource(name, found->second.shared(), profile);
    };
}

// One town step a benchmark iteration: present, then flatten the layers into a reused list.
void bench_town_steps(benchmark::State& state, LoadedTown& loaded, desktop::Layers& layers, const Matrix4& matrix,
                      const TownView& view) {
    draw::DrawList list;
    for (auto _ : state) {
        auto requests = loaded.town->present(loaded.base, layers, matrix, view);
        benchmark::DoNotOptimize(requests);
        desktop::finish_layers_into(layers, list);
        list.cmds.clear();
        loaded.base.sound_cues.clear();
    }
}

void BM_Town02PresentStep(benchmark::State& state) {
    BenchTownMembers members;
    members.emplace("town02", support::town02_scene({.water_vertices = 2000}));
    members.emplace("town_z", support::town_effect_scene());
    members.emplace("chgate", support::gate_scene());
    const SceneSource source = bench_town_source(members);
    auto base = load_town_base(source, "town02", bench_town_models(), {}, {});
    if (!base) std::abort();
    const std::vector<data::StaticLight> lights{{.name = "LGT_lamp"}, {.name = "LGT_sun"}};
    auto loaded = build_town02(source, std::move(*base), lights);
    if (!loaded) std::abort();
    TownView view;
    view.projection = data::native_identity_matrix();
    view.eye = {data::NativeFloat{0xC47A0000u}, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};  // -1000
    view.player_position = {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};
    view.camera = {.eye = view.eye, .target = view.player_position};
    desktop::Layers layers;
    layers.widescreen = 1;
    bench_town_steps(state, *loaded, layers, IDENTITY_MATRIX, view);
}
BENCHMARK(BM_Town02PresentStep)->Unit(benchmark::kMicrosecond);

constexpr int BENCH_CAIRN_OCCLUDERS = 20;
constexpr int BENCH_CAIRN_ROCKS = 10;
constexpr int BENCH_CAIRN_OBJECTS = 60;

// One band of a hedge: a strip of 127 vertices (125 triangles) running along x from `from` in steps of 12,
// its front edge at height 200 and its back edge 40 further north at 900.
std::vector<support::RigidVertex> bench_cairn_band(std::int16_t from, std::int16_t step, std::int16_t y) {
    std::vector<support::RigidVertex> band;
    for (int i = 0; i < 127; ++i) {
        const auto x = static_cast<std::int16_t>(from + i / 2 * step);
        const bool back = i % 2 == 1;
        band.push_back({.x = x, .y = static_cast<std::int16_t>(back ? y + 40 : y),
                        .z = static_cast<std::int16_t>(back ? 900 : 200), .nz = 64,
                        .strip = static_cast<std::uint8_t>(i < 2 ? 1 : 0), .colour = 0x80808080u});
    }
    return band;
}

// Objects 0 ROOT, 1 DMY_gate, 2 MAT_grass, 3 MAT_stone, then the 60 models: 20 hedges of grass between the
// eye and the player (x -1000..-244 and 244..1000, one every 40 from y -1200), 10 rocks, the sky, the moon and
// 28 stones spread north of the player.
support::WbxBuilder bench_cairn_map() {
    support::WbxBuilder b;
    b.name("homebrew_cairnhold");
    b.object("ROOT").object("DMY_gate").object("MAT_grass").object("MAT_stone");
    for (int i = 0; i < BENCH_CAIRN_OBJECTS; ++i) {
        std::string name = i < BENCH_CAIRN_OCCLUDERS ? fmt::format("MDL_hedge{:02}", i)
                           : i < BENCH_CAIRN_OCCLUDERS + BENCH_CAIRN_ROCKS ? fmt::format("MDL_rock{:02}", i)
                           : i == 30 ? std::string{"MDL_sky"}
                           : i == 31 ? std::string{"MDL_moon"}
                                     : fmt::format("MDL_stone{:02}", i);
        b.object(name);
    }
    for (int i = 0; i < BENCH_CAIRN_OBJECTS; ++i) {
        const auto id = static_cast<std::uint32_t>(4 + i);
        support::LeWriter meshes;
        std::uint16_t count = 1;
        if (i < BENCH_CAIRN_OCCLUDERS) {
            const auto y = static_cast<std::int16_t>(-1200 + 40 * i);
            support::write_rigid_mesh(meshes, 0, 0, 2, bench_cairn_band(-1000, 12, y));
            support::write_rigid_mesh(meshes, 0, 0, 2, bench_cairn_band(1000, -12, y));
            count = 2;
        } else {
            const auto x = static_cast<std::int16_t>((i % 7) * 400 - 1200);
            const auto y = static_cast<std::int16_t>((i / 7) * 300);
            const auto side = static_cast<std::int16_t>(i == 31 ? 400 : 120);
            const std::uint32_t grey = 0x80808080u;
            support::write_rigid_mesh(
                meshes, 0, 0, 3,
                {{.x = x, .y = y, .z = 0, .nz = 64, .strip = 1, .colour = grey},
                 {.x = static_cast<std::int16_t>(x + side), .y = y, .nz = 64, .strip = 1, .colour = grey},
                 {.x = x, .y = static_cast<std::int16_t>(y + side), .nz = 64, .colour = grey},
                 {.x = static_cast<std::int16_t>(x + side), .y = static_cast<std::int16_t>(y + side), .z = 60, .nz = 64,
                  .colour = grey}});
        }
        b.record_with_words(data::WBX_KIND_MODEL, 0, support::model_payload(id, 0x45800000u, 0, count, meshes.take()));
    }
    b.record(data::WBX_KIND_DUMMY, support::LeWriter{}
                                       .u32(1)
                                       .u32(support::f32_bits(300))
                                       .u32(support::f32_bits(-400))
                                       .u32(support::f32_bits(10))
                                       .take());
    b.record(data::WBX_KIND_FRAME, {});
    return b;
}

// 48 lights and 42 orbs spread over the map in front of the eye.
std::string bench_cairn_lighting() {
    std::string points, orbs;
    for (int i = 0; i < 48; ++i)
        points += fmt::format(R"({}{{"position":[{},{},300],"colour":[0.5,0.4,0.3],"radius":1840}})", i ? "," : "",
                              (i % 8) * 500 - 2000, (i / 8) * 500 - 1000);
    for (int i = 0; i < 42; ++i)
        orbs += fmt::format("{}[{},{},{}]", i ? "," : "", (i % 7) * 300 - 900, (i / 7) * 250, 400);
    return fmt::format(R"({{"ambient":[0.23,0.27,0.34],"sun_direction":[-0.45,-0.3,0.84],)"
                       R"("sun_colour":[0.19,0.23,0.29],"points":[{}],"orbs":[{}]}})",
                       points, orbs);
}

void BM_CairnholdPresentStep(benchmark::State& state) {
    BenchTownMembers members;
    members.emplace("homebrew_cairnhold", bench_cairn_map());
    members.emplace("chgate", support::gate_scene());
    const SceneSource source = bench_town_source(members);
    const std::string lighting = bench_cairn_lighting();
    const data::ReleaseFile files[] = {
        {data::LIGHTING_RELEASE_FILE, {reinterpret_cast<const std::uint8_t*>(lighting.data()), lighting.size()}}};
    auto loaded = build_cairnhold_town(source, data::ReleaseData{files});
    if (!loaded) std::abort();
    const auto& town = dynamic_cast<const CairnholdTown&>(*loaded->town);
    std::size_t triangles = 0;
    for (const CairnholdObject& o : town.objects) triangles += o.occluder_triangles ? o.occluder_triangles->size() : 0;
    if (town.objects.size() != BENCH_CAIRN_OBJECTS || triangles != 5000 || !town.moon_present) std::abort();

    // The player in the covered street, the eye 3000 south and 1500 up: every probe line crosses the hedges'
    // boxes through the gap between their bands.
    const std::array<float, 3> eye{0, -3000, 1500};
    TownView view;
    view.camera.eye = {data::NativeFloat{0}, data::NativeFloat{0xC53B8000u}, data::NativeFloat{0x44BB8000u},
                       data::NATIVE_ONE};
    view.camera.target = {data::NativeFloat{0}, data::NativeFloat{0xC4FA0000u}, data::NativeFloat{0x44BB8000u},
                          data::NATIVE_ONE};  // (0, -2000, 1500)
    view.eye = view.camera.eye;
    view.player_position = {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};
    const Matrix4 matrix = support::cairnhold_map_view(eye);
    desktop::Layers layers;
    bench_town_steps(state, *loaded, layers, matrix, view);
    // Nothing hides the player: every hedge stays opaque.
    for (const CairnholdObject& o : town.objects)
        if (o.opacity != 1.0f) state.SkipWithError("a hedge faded");
}
BENCHMARK(BM_CairnholdPresentStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::world
