// Dungeon rooms on the client: the first admission of a dungeon (its room set read from an archive, four floors
// generated, placed and prepared, the room built with its doors and collision), a later room of the same
// dungeon, and drawing a room of size class 2 into the floor's map over a ground of 512 triangles in 16 parts.
// Goals on one core: under 20 ms, under 2 ms and under 1.5 ms.

#include <benchmark/benchmark.h>

#include "client/field/dungeon_admission.hpp"
#include "client/field/dungeon_map_raster.hpp"
#include "data/scene/lathrim_hit.hpp"
#include "data/tables/offline_tables.hpp"
#include "world/model/scene_cache.hpp"

#include "support/archive_fixture.hpp"
#include "support/dungeon_room_scene.hpp"
#include "support/minimap_sheets.hpp"
#include "support/wbx_builder.hpp"
#include "data/scene/wbx_types.hpp"

#include <bit>
#include <utility>
#include <vector>
#include <memory>

namespace ostwend::client {
namespace {

data::NativeFloat dungeon_bench_word(float x) { return data::NativeFloat{std::bit_cast<std::uint32_t>(x)}; }

// The floor map's two textures past the room fixture's objects.
void dungeon_bench_map_textures(support::WbxBuilder& b) {
    const std::uint32_t map = b.object_count();
    b.object("TEX_dmap").object("PAL_dmap").object("TEX_dfound");
    const std::uint32_t v = b.current_version();
    b.record(data::WBX_KIND_PALETTE, support::palette_payload(v, map + 1, std::vector<std::uint32_t>(256, 0x80808080u)));
    for (const auto& [object, height] : {std::pair{map, std::uint8_t{7}}, std::pair{map + 2, std::uint8_t{8}}}) {
        support::TextureLayout layout{.object = object, .palette = map + 1, .width_log2 = 8, .height_log2 = height};
        layout.levels.push_back(std::vector<std::uint8_t>(std::size_t{1} << (8 + height), 1));
        b.record(data::WBX_KIND_TEXTURE, support::texture_payload(v, layout));
    }
}

struct DungeonBenchWorld {
    std::shared_ptr<const data::Archive> archive = support::scanned_archive(
        "bench-field-dungeon",
        {{"sd1", support::dungeon_room_scene({.collision = true, .stair = true, .extra = dungeon_bench_map_textures})
                     .build()},
         {"xallow0", support::minimap_sheet_member({{.texture_name = "TEX_xallow0"}})}});
    std::shared_ptr<data::OfflineTables> tables = std::make_shared<data::OfflineTables>();
    AreaAdmission area;

    DungeonBenchWorld() {
        // The map's names, and style 0's fog record at every tier of both sets.
        tables->dungeon_resources.map_tables.texts = {"TEX_dmap", "TEX_dfound", "xallow0", "TEX_xallow0"};
        for (const std::uint32_t base : {0x6B0070u, 0x6B0130u, 0x6B01C0u, 0x6B02E0u, 0x6B0250u, 0x6B0370u})
            tables->dungeon_resources.presentation_tables.records[base] = {
                0x42000000u, 0x42000000u, 0x42000000u, 0x42C80000u, 0x457A0000u, 0x42A00000u, 0x437F0000u,
                0x437F0000u, 0x437F0000u};  // grey fog from 100 to 4000 reaching 80 %, full light
        // Every choice of style 0 names the container's one room clip.
        data::DungeonRoomCatalog& catalog = tables->dungeon_resources;
        for (std::uint8_t size_class = 0; size_class < 3; ++size_class)
            for (std::uint32_t key = 1; key < 0x30; ++key)
                if ((key & 0xF) != 0)
                    catalog.room_lists[0][size_class].push_back({{"ANM_room"}, static_cast<std::uint8_t>(key), 0});
        catalog.final_room_names[0] = "ANM_room";
        area.attrs.field_type = 7;  // style 0, "sd1"
        area.scene_kind = 2;
        area.area_class = 13;
        area.event_variant = 3;  // origin 2
        area.background = static_cast<std::int32_t>(area.attrs.weather);
        area.reserved_a = 0x1234;  // the first dungeon's seed
        area.reserved_c = 2;       // floors
        area.reserved_d = {10, 0};  // base room count
        area.reserved_e = 1;        // four floors
    }

    std::expected<DungeonContext, data::AssetError> context() const {
        return resolve_dungeon_origin(archive, tables, area);
    }
};

// The admission of room `room` of floor 0 at (x, y) with its two doors shut.
protocol::DungeonRoomAdmission dungeon_bench_admission_at(std::uint8_t room, float x, float y) {
    protocol::DungeonRoomAdmission a;
    a.location = {protocol::Dungeon{0, 0, room}, 1};
    a.position = {x, y, 0.0f};
    a.room_value = 1;
    a.doors.assign(2, protocol::RoomDoor{.first = {}, .second = {}, .words = {256, 256, 256}, .door_flag = false});
    return a;
}

// The same arriving in the room's first layout cell (a row lies along x, a column along y).
protocol::DungeonRoomAdmission dungeon_bench_admission(const DungeonFloorSet& floors, std::uint8_t room) {
    const data::LayoutRoom& cell = floors.dungeon.floors.at(0).layout.rooms.at(room);
    return dungeon_bench_admission_at(room, static_cast<float>(cell.row) * 750.0f + 10.0f,
                                      static_cast<float>(cell.col) * 750.0f + 10.0f);
}

// The generated floors of a context's dungeon 0 (a refused first admission still keeps them), or the error.
std::expected<const DungeonFloorSet*, std::string> dungeon_bench_floors(DungeonContext& context,
                                                                        world::SceneResourceCache& cache) {
    auto room = admit_dungeon_room(context, cache, dungeon_bench_admission_at(0, 0.0f, 0.0f));
    if (context.generated.contains(0)) return context.generated.at(0).get();
    return std::unexpected(room ? std::string("no dungeon") : room.error().text());
}

void BM_FirstDungeonAdmission(benchmark::State& state) {
    DungeonBenchWorld world;
    auto probe = world.context();
    if (!probe) return state.SkipWithError(probe.error().text().c_str());
    world::SceneResourceCache probe_cache(world::archive_scene_source(world.archive));
    const auto floors = dungeon_bench_floors(*probe, probe_cache);
    if (!floors) return state.SkipWithError(floors.error().c_str());
    // The generator draws the same dungeon every time, so room 0 stands where the probe found it.
    const protocol::DungeonRoomAdmission admission = dungeon_bench_admission(**floors, 0);
    for (auto _ : state) {
        state.PauseTiming();
        auto context = world.context();
        world::SceneResourceCache cache(world::archive_scene_source(world.archive));
        state.ResumeTiming();
        auto room = admit_dungeon_room(*context, cache, admission);
        if (!room) return state.SkipWithError(room.error().text().c_str());
        benchmark::DoNotOptimize(room);
        state.PauseTiming();
        room = std::unexpected(data::AssetError::format("released"));
        context = std::unexpected(data::AssetError::format("released"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstDungeonAdmission)->Unit(benchmark::kMillisecond);

void BM_LaterDungeonRoom(benchmark::State& state) {
    DungeonBenchWorld world;
    auto context = world.context();
    if (!context) return state.SkipWithError(context.error().text().c_str());
    world::SceneResourceCache cache(world::archive_scene_source(world.archive));
    const auto generated = dungeon_bench_floors(*context, cache);
    if (!generated) return state.SkipWithError(generated.error().c_str());
    const DungeonFloorSet& floors = **generated;
    if (floors.dungeon.floors.at(0).rooms.size() < 2) return state.SkipWithError("a floor of one room");
    const protocol::DungeonRoomAdmission first = dungeon_bench_admission(floors, 0);
    const protocol::DungeonRoomAdmission later = dungeon_bench_admission(floors, 1);
    if (auto room = admit_dungeon_room(*context, cache, first); !room)
        return state.SkipWithError(room.error().text().c_str());
    for (auto _ : state) {
        auto room = admit_dungeon_room(*context, cache, later);
        if (!room) return state.SkipWithError(room.error().text().c_str());
        benchmark::DoNotOptimize(room);
    }
}
BENCHMARK(BM_LaterDungeonRoom)->Unit(benchmark::kMicrosecond);

// A 12,600-unit square of ground round (15000, 15000) in 4 x 4 parts of 4 x 4 quads.
std::vector<data::CollisionShape> dungeon_bench_ground() {
    auto mesh = std::make_shared<data::HitMesh>();
    const float side = 12600.0f / 16.0f, left = 15000.0f - 6300.0f;
    for (int py = 0; py < 4; ++py)
        for (int px = 0; px < 4; ++px) {
            data::HitPart part;
            for (int qy = 0; qy < 4; ++qy)
                for (int qx = 0; qx < 4; ++qx) {
                    const float x0 = left + side * static_cast<float>(px * 4 + qx), x1 = x0 + side;
                    const float y0 = left + side * static_cast<float>(py * 4 + qy), y1 = y0 + side;
                    const auto w = dungeon_bench_word;
                    const data::NativeFloat z = data::NATIVE_ZERO;
                    part.triangles.push_back(data::hit_triangle_from_vertices(
                        {w(x0), w(y0), z, w(x1), w(y0), z, w(x1), w(y1), z}, 0x20000010u));
                    part.triangles.push_back(data::hit_triangle_from_vertices(
                        {w(x0), w(y0), z, w(x1), w(y1), z, w(x0), w(y1), z}, 0x20000010u));
                }
            part.bounds = part.triangles.front().bounds;
            for (const data::HitTriangle& t : part.triangles) {
                data::extend_bounds(part.bounds, t.bounds.min);
                data::extend_bounds(part.bounds, t.bounds.max);
            }
            if (mesh->parts.empty()) mesh->bounds = part.bounds;
            data::extend_bounds(mesh->bounds, part.bounds.min);
            data::extend_bounds(mesh->bounds, part.bounds.max);
            mesh->parts.push_back(std::move(part));
        }
    const data::NativeMat4 identity = data::native_identity_matrix();
    return {{mesh, identity, identity, -1, data::COLLISION_FIELD_SURFACE}};
}

void BM_MarkSizeClassTwoRoom(benchmark::State& state) {
    const std::vector<data::CollisionShape> ground = dungeon_bench_ground();
    data::FloorRoom room;
    room.centre = {dungeon_bench_word(15000.0f), dungeon_bench_word(15000.0f), data::NATIVE_ZERO, data::NATIVE_ONE};
    FloorMapState map;
    for (auto _ : state) {
        map.marked[0] = false;
        auto drawn = draw_map_room(map, 0, ground, room, 2);
        if (!drawn) return state.SkipWithError(drawn.error().text().c_str());
        benchmark::DoNotOptimize(map.raster.data());
    }
}
BENCHMARK(BM_MarkSizeClassTwoRoom)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
