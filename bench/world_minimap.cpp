// One step of the three minimaps into a warm builder: the whole field map with 50 live actors and 30 other
// players (nine copies each), the town map with its five places, and the dungeon map repainting its discovery
// picture. The builder and the finished list are reused from step to step, as the scenes do.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "data/dungeon/map.hpp"
#include "data/field/field_placement.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/tables/area_directories.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/minimap_sheets.hpp"
#include "support/native_words.hpp"
#include "support/wbx_builder.hpp"
#include "world/minimap/minimap_draw.hpp"
#include "world/minimap/minimap_dungeon.hpp"
#include "world/minimap/minimap_field.hpp"
#include "world/minimap/minimap_textures.hpp"

namespace ostwend::world {
namespace {

using support::f;

constexpr int MINIMAP_BENCH_ACTORS = 50;
constexpr int MINIMAP_BENCH_MARKERS = 30;

// Unwraps a setup result by moving the value out, and aborts on an error so that no benchmark runs
// on half-made maps.
template <class T, class E>
T minimap_bench_value(std::expected<T, E>&& made) {
    if (!made) std::abort();
    return std::move(*made);
}

// The constructor prepares the three maps and their inputs once; step() then draws them into one
// shared builder. The archive is a member initialiser, so it exists before the constructor body
// builds from it.
struct MinimapStep {
    // Sizes are given as powers of two: 8 stands for 256 and 4 for 16.
    std::shared_ptr<const data::Archive> archive = support::scanned_archive(
        "bench-world-minimap",
        {{"town01", support::minimap_sheet_member({{.texture_name = "TEX_sr1map1", .width_log2 = 8, .height_log2 = 8}})},
         {"xallow0", support::minimap_sheet_member({{.texture_name = "TEX_xallow0", .width_log2 = 4, .height_log2 = 4}})}});
    TownMinimap town;
    FieldMinimap field;
    DungeonMap dungeon;
    MinimapView town_view;
    MinimapView field_view;
    MinimapView dungeon_view;
    std::vector<FieldMinimapActor> actors;
    std::vector<MinimapMarker> markers;
    // The type is spelled out because a member initialiser cannot use plain parentheses, and
    // braces around the two numbers would make a two-element list.
    std::vector<std::uint8_t> raster = std::vector<std::uint8_t>(DUNGEON_MAP_RASTER_BYTES, 0);
    std::vector<DungeonMapObject> objects;
    desktop::Layers layers;
    draw::DrawList list;

    MinimapStep() {
        // One row for each of the five places; only words 4 and 5 differ between rows, counting
        // from 0.
        const std::vector<std::array<std::uint32_t, 9>> rows{
            {0, 0, 0, 0, 30, 120, 0, 0, 128}, {0, 0, 0, 0, 100, 150, 0, 0, 128}, {0, 0, 0, 0, 60, 170, 0, 0, 128},
            {0, 0, 0, 0, 120, 200, 0, 0, 128}, {0, 0, 0, 0, 20, 240, 0, 0, 128}};
        town = minimap_bench_value(build_root_town_minimap(*archive, 0, rows));

        data::LathrimFieldPlacement placement;
        placement.terrain.params.field_type = 2;
        placement.records = {data::FieldObjectRecord{.kind = data::FieldObjectKind::Entrance,
                                                     .world = {f(20000), f(26000), f(0)}},
                             data::FieldObjectRecord{.kind = data::FieldObjectKind::Lake,
                                                     .world = {f(30000), f(18000), f(0)}}};
        auto container = minimap_bench_value(data::parse_wbx_index(support::share(
            support::minimap_sheet_member({{.texture_name = "TEX_fmap", .width_log2 = 8, .height_log2 = 8}}))));
        const std::string name = "TEX_fmap";
        data::MinimapTables tables;
        tables.map_parameters = {96, 0, 16, 16, 8, 8};
        // The texture name is passed as a pointer and length over name's bytes, with no terminator
        // counted, so name has to live through the call.
        field = minimap_bench_value(build_field_minimap(
            *archive, placement, container, {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}, tables));
        // Set after the build, because the assignment above replaces the whole object.
        field.actor_icons = 1;
        field_view.field_mode = 1;
        // With 50 actors i % 80 is just i, so no two share a cell; i = 12 lands on (12, 4). The
        // flag alternates, 25 actors with each value.
        for (int i = 0; i < MINIMAP_BENCH_ACTORS; ++i)
            actors.push_back({.cell_x = i % 80, .cell_y = (i * 7) % 80, .fade = 1000, .flag = static_cast<std::uint32_t>(i % 2)});
        // The markers run along a diagonal from (0, 48000) to (17400, 21900), and every fifth is
        // highlighted, 6 of the 30.
        for (int i = 0; i < MINIMAP_BENCH_MARKERS; ++i)
            markers.push_back({.x = f(static_cast<float>(600 * i)), .y = f(static_cast<float>(48000 - 900 * i)),
                               .heading = f(0.1f * static_cast<float>(i)), .highlight = static_cast<std::uint8_t>(i % 5 == 0)});

        data::SceneResource room;
        room.member_name = "room01";
        room.index = minimap_bench_value(data::parse_wbx_index(support::share(support::minimap_sheet_member(
            {{.texture_name = "TEX_floor", .width_log2 = 8, .height_log2 = 8},
             {.texture_name = "TEX_found", .width_log2 = 8, .height_log2 = 8}}))));
        // The first two names are textures of the room built above; the last two match the second
        // archive member and its texture.
        dungeon = minimap_bench_value(build_dungeon_map(*archive, room, {"TEX_floor", "TEX_found", "xallow0", "TEX_xallow0"}));
        // Six bytes in seven are zero, and the seventh takes i % 5: byte 7 gets 2, byte 14 gets 4,
        // and byte 35 gets 0 again.
        for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<std::uint8_t>(i % 7 == 0 ? i % 5 : 0);
        // Rooms cycle through 0 to 14, so 40 objects put three in rooms 0 to 9 and two in rooms 10
        // to 14.
        for (int i = 0; i < 40; ++i)
            objects.push_back({.x = f(static_cast<float>(300 * i)), .y = f(static_cast<float>(250 * i)),
                               .room = static_cast<std::uint8_t>(i % 15)});
    }

    // The three maps go into the same builder, which is finished once at the end. Camera, actors,
    // markers and raster are the same inputs in each call.
    void step() {
        draw_field_minimap(field, field_view, {f(24000), f(24000), f(0), f(0)}, {f(0), f(0), f(0.5f), f(0)}, actors, 1,
                           markers, &support::synthetic_font_bundle(), layers);
        draw_town_minimap(town, town_view, {f(-2000), f(-3000), f(0), f(0)}, {f(0), f(0), f(0.5f), f(0)}, markers, layers);
        DungeonMapRoom room{.raster = raster, .objects = objects, .player = {f(3000), f(3000)}, .heading = f(1)};
        // Marks each room as discovered, so none is left out of the discovery picture.
        room.discovered.fill(1);
        // A failed dungeon draw ends the run, since a step without it would be timed as if it were
        // whole.
        if (!draw_dungeon_minimap(dungeon, dungeon_view, room, markers, &support::synthetic_font_bundle(), layers))
            std::abort();
        desktop::finish_layers_into(layers, list);
    }
};

void BM_MinimapStep(benchmark::State& state) {
    MinimapStep maps;
    // One untimed step first, so the loop measures a builder and list that have already been
    // filled once.
    maps.step();
    for (auto _ : state) {
        maps.step();
        benchmark::DoNotOptimize(maps.list.cmds.data());
    }
    // Read after the loop, so this is the command count of the last finished step, not a sum over
    // the iterations.
    state.counters["commands"] = static_cast<double>(maps.list.cmds.size());
}
BENCHMARK(BM_MinimapStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::world
