// A whole normal dungeon of four floors from one seed, over a catalogue whose every list is full (32 names per
// choice) and rooms with markers of every category.
#include "allocation_counter.hpp"

#include "data/dungeon/lathrim_dungeon.hpp"
#include "data/dungeon/rooms.hpp"
#include "data/tables/dungeon_room_catalog.hpp"

#include <benchmark/benchmark.h>

#include <fmt/core.h>

namespace {

using namespace ostwend::data;

struct DungeonBench {
    DungeonRoomCatalog catalog;
    DungeonRoomResources resources;
    DungeonAreaRecord area;

    DungeonBench() {
        const RoomMarkerCounts counts = {4, 2, 1, 1, 3, 3, 2, 2};
        auto& rooms = resources.marker_counts["sd1"];
        for (std::uint8_t size_class = 0; size_class < 3; ++size_class) {
            auto& list = catalog.room_lists[0][size_class];
            for (std::uint32_t key = 1; key < 0x30; ++key) {
                if ((key & 0xF) == 0) continue;
                RoomChoice choice{{}, static_cast<std::uint8_t>(key), 0x3F800000};
                for (std::uint32_t n = 0; n < DUNGEON_ROOM_MAX_NAMES; ++n) {
                    choice.names.push_back(fmt::format("r{}k{:02x}n{}", size_class, key, n));
                    rooms[choice.names.back()] = counts;
                }
                list.push_back(std::move(choice));
            }
        }
        catalog.final_room_names[0] = "rfinal";
        rooms["rfinal"] = counts;
        area.attrs.field_type = 7;  // style 0, "sd1"
        area.floor_count = 2;
        area.floor_flags = 1;  // four floors
        area.base_room_count = 10;
    }
};

void BM_GenerateNormalDungeon(benchmark::State& state) {
    DungeonBench bench;
    std::uint32_t seed = 1;
    std::size_t allocations = 0, dungeons = 0;
    for (auto _ : state) {
        bench.area.seeds[0] = seed++;
        const std::size_t before = allocation_count();
        auto dungeon = generate_normal_dungeon(bench.catalog, bench.area, 2, 0, &bench.resources);
        allocations += allocation_count() - before;
        ++dungeons;
        if (!dungeon) state.SkipWithError(dungeon.error().text().c_str());
        benchmark::DoNotOptimize(dungeon);
    }
    state.counters["allocations_per_dungeon"] = static_cast<double>(allocations) / static_cast<double>(dungeons);
}
BENCHMARK(BM_GenerateNormalDungeon)->Unit(benchmark::kMicrosecond);

void BM_GenerateDungeonLayout(benchmark::State& state) {
    std::uint32_t seed = 1;
    for (auto _ : state) benchmark::DoNotOptimize(generate_dungeon_layout(seed++, 0, 2, 0, 4, 12));
}
BENCHMARK(BM_GenerateDungeonLayout)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
