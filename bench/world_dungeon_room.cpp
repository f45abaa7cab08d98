// A dungeon room of four walls, four doors, the fountain basin and the jungle backdrop: one presentation of
// its tree and the build of its scene from the cached room container; and one presentation of the second Doze
// Rivero section with its stepping clip.
#include "world/dungeon/room_door_actors.hpp"
#include "world/dungeon/room_scene.hpp"
#include "world/field/holy_ground.hpp"

#include "data/dungeon/lathrim_dungeon.hpp"
#include "data/dungeon/rooms.hpp"
#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "support/dungeon_room_scene.hpp"
#include "support/holy_ground_scene.hpp"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdlib>
#include <memory>
#include <numbers>

namespace {

using namespace ostwend;

// Keeps the float's bits as they are and converts nothing, so setup code can write decimals:
// 1000.0f is stored as 0x447A0000.
data::NativeFloat room_bench_f(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

// The inputs both room benchmarks share. The cache starts with a null loader and is replaced in
// room_bench() before a scene is built from it.
struct RoomBench {
    data::DungeonRoomResources resources;
    world::SceneResourceCache cache{nullptr};
    data::FloorRoom room;
    world::RoomPresentation presentation;
};

std::unique_ptr<RoomBench> room_bench() {
    auto bench = std::make_unique<RoomBench>();
    // One wall plus three more, and four doors: room_bench_scene() aborts unless the built room
    // has four children and four doors, so change the counts together.
    const support::WbxBuilder scene = support::dungeon_room_scene(
        {.member = "sd5", .door_clip = "ANM_sd5ae0_a", .doors = 4, .wall = true, .more_walls = 3});
    // The 3 is passed again in both build_room_scene() calls; keep the three places equal.
    if (!data::add_dungeon_room_set(bench->resources, 3, false, scene.shared())) std::abort();
    // The loader lives on in the cache after this function returns, so it captures the builder by
    // value; a reference to the local would dangle. Whatever name is asked for, it builds from the
    // same container.
    bench->cache = world::SceneResourceCache([scene](std::string_view name)
                                                 -> std::expected<data::SceneResource, data::AssetError> {
        data::LoadProfile profile("scene-resource", name, false);
        return data::build_scene_resource(name, scene.shared(), profile);
    });
    bench->room.resource_name = "ANM_room";
    bench->room.style_name = "sd5";
    bench->room.centre = {room_bench_f(1000.0f), room_bench_f(2000.0f), data::NATIVE_ZERO, data::NATIVE_ONE};
    bench->presentation = {.resource_name = "sd5",
                           .settings = {.fog_start = 100.0f, .fog_end = 1100.0f, .fog_end_percent = 100.0f},
                           .background = world::JungleBackgroundSpec{
                               .layer_names = {"CMP_jg0", "CMP_jg1", "CMP_jg2", "CMP_jg3"},
                               .material_name = "MAT_jungle",
                               .layer_angles = {},
                               .speed = room_bench_f(0.01f)}};
    return bench;
}

// The water is built from the finished scene's resource, so it has to follow the build, and the
// door snapshot is refreshed once the water is in place.
world::RoomNode room_bench_scene(RoomBench& bench) {
    auto scene = world::build_room_scene(bench.cache, bench.resources, 3, bench.room, 1, bench.presentation, false);
    // The failed build is tested first because the counts are read through scene. A room with
    // missing parts would give a misleadingly short time, so it ends the run.
    if (!scene || scene->children.size() != 4 || scene->doors->doors.size() != 4) std::abort();
    // The walled styles have no basin; the fountain rooms' water is added for the measure.
    auto water = world::build_pond_water(scene->resource, world::IDENTITY_MATRIX, "ANM_sd4af0_a", "OBJ_f_8s40_", 1);
    if (!water) std::abort();
    scene->water = std::move(*water);
    world::refresh_door_snapshot(*scene);
    return std::move(*scene);
}

void BM_PresentRoomNode(benchmark::State& state) {
    auto bench = room_bench();
    world::RoomNode scene = room_bench_scene(*bench);
    desktop::Layers layers;
    for (auto _ : state) {
        // Emptied inside the timed loop, or draws would pile up from one iteration to the next;
        // the builder object itself is kept.
        layers.layers.clear();
        world::advance_room_clips(scene);
        world::present_room_node(scene, layers, 0, world::IDENTITY_MATRIX, nullptr, world::ClumpShading{});
        benchmark::DoNotOptimize(layers.layers.size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresentRoomNode);

void BM_BuildRoomScene(benchmark::State& state) {
    auto bench = room_bench();
    (void)room_bench_scene(*bench);  // the container is decoded once into the cache, as in a dungeon
    for (auto _ : state) {
        // The scene is destroyed at the end of each iteration, so the time covers its release as
        // well as its build.
        auto scene = world::build_room_scene(bench->cache, bench->resources, 3, bench->room, 1, bench->presentation,
                                             false);
        benchmark::DoNotOptimize(scene.has_value());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildRoomScene);

void BM_PresentHolyGround(benchmark::State& state) {
    data::LoadProfile profile("scene-resource", "se1_2", false);
    auto scene = data::build_scene_resource("se1_2", support::holy_ground_scene().shared(), profile);
    if (!scene) std::abort();
    // The resource moves into shared ownership here, so scene must not be read afterwards.
    auto section =
        world::build_holy_ground_section_from(std::make_shared<const data::SceneResource>(std::move(*scene)), 1);
    if (!section) std::abort();
    desktop::Layers layers;
    for (auto _ : state) {
        layers.layers.clear();
        world::present_holy_ground(*section, layers, world::IDENTITY_MATRIX, true);
        benchmark::DoNotOptimize(layers.layers.size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresentHolyGround);

}  // namespace
