// A whole normal dungeon of four floors from one seed, over a catalogue whose every list is full (32 names per
// choice) and rooms with markers of every category; the geometry of a 14-room walled floor; one door step.
#include "allocation_counter.hpp"

#include "data/dungeon/door_actor.hpp"
#include "data/dungeon/geometry.hpp"
#include "data/dungeon/lathrim_dungeon.hpp"
#include "data/dungeon/rooms.hpp"
#include "data/scene/lathrim_hit.hpp"
#include "data/tables/dungeon_room_catalog.hpp"

#include <benchmark/benchmark.h>

#include <bit>

#include <fmt/core.h>

namespace {

using namespace ostwend::data;

// Times four steps of dungeon work: generating a whole dungeon, generating a layout alone,
// building the geometry of one floor and stepping a set of doors. All input is made in memory.
// DungeonBench fills a catalogue and the marker counts that go with its room names, while
// FloorGeometryBench assembles a room set and a finished floor. The clips for the geometry and the
// doors both come from bench_dungeon_clip. The fixtures are built before the timed loops, and an
// error result is passed on as the benchmark's error text.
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
                // Keys with a low digit of zero are left out, so 0x10 and 0x20 drop from the 47
                // keys and 45 remain per size class. With 32 names each, three classes give 3 * 45
                // * 32 = 4320 names.
                if ((key & 0xF) == 0) continue;
                RoomChoice choice{{}, static_cast<std::uint8_t>(key), 0x3F800000};
                for (std::uint32_t n = 0; n < DUNGEON_ROOM_MAX_NAMES; ++n) {
                    // Size class, key and number make each name unique: class 1, key 0x2a, number
                    // 3 gives r1k2an3. The same name is entered in the marker counts, so whichever
                    // room is chosen has its counts.
                    choice.names.push_back(fmt::format("r{}k{:02x}n{}", size_class, key, n));
                    rooms[choice.names.back()] = counts;
                }
                list.push_back(std::move(choice));
            }
        }
        // The final room stands outside the lists filled above, so it needs its own entry in the
        // marker counts.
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
        // A new seed each time spreads the measurement over many dungeons instead of one. The
        // sequence starts at 1 in every run, so equal iteration counts cover the same dungeons.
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
    // The seed moves on here too, so the time is a mean over different layouts.
    for (auto _ : state) benchmark::DoNotOptimize(generate_dungeon_layout(seed++, 0, 2, 0, 4, 12));
}
BENCHMARK(BM_GenerateDungeonLayout)->Unit(benchmark::kMicrosecond);

// One clip object per name, each posed by a constant track at its own place; objects after the first hang
// under the first.
AnimationClip bench_dungeon_clip(DungeonRoomSet& set, const std::string& clip_name,
                                 const std::vector<std::string>& names) {
    AnimationClip clip;
    clip.frame_count = 8;
    // The clip takes an object entry of its own before its parts. In an empty set the clip is
    // object 0 and its parts are 1, 2, 3 and so on; a later clip continues the numbering.
    clip.object = static_cast<std::uint32_t>(set.index.objects.size());
    set.index.objects.push_back({clip_name, 0});
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The id is the list size before the push, which makes it the index of the entry added
        // next. Swapping the two lines would shift every id by one.
        const auto id = static_cast<std::uint32_t>(set.index.objects.size());
        set.index.objects.push_back({names[i], 0});
        clip.object_position[id] = static_cast<std::uint32_t>(i);
        clip.objects.push_back({id, id});
        // The 0 is a position in this clip's own list, not an object id; in the room clip, id 0
        // belongs to the clip itself.
        clip.object_sources.push_back(i == 0 ? std::nullopt : std::optional<std::uint32_t>{0});
        ObjectTrack track;
        track.object = track.target = id;
        // Parts stand 10 apart along the first axis: the fourth, i = 3, is at 30. The float is
        // stored through its bit pattern.
        const float at = 10.0f * static_cast<float>(i);
        track.position = {CurveKind::Constant, {NativeFloat{std::bit_cast<std::uint32_t>(at)}, NATIVE_ONE, NATIVE_ZERO}, {}};
        track.scale = {CurveKind::Constant, {NATIVE_ONE, NATIVE_ONE, NATIVE_ONE}, {}};
        clip.tracks.push_back(track);
    }
    return clip;
}

struct FloorGeometryBench {
    DungeonRoomResources resources;
    GeneratedDungeon dungeon;

    FloorGeometryBench() {
        auto set = std::make_shared<DungeonRoomSet>();
        // OBJ_root must stay first, because bench_dungeon_clip hangs all later names under the
        // first. The list ends up with 2 + 8 + 6 + 16 = 32 names.
        std::vector<std::string> names{"OBJ_root", "OBJ_0ppp"};
        const std::array<std::pair<const char*, int>, 6> markers = {{{"OBJ_0ppi_", 2}, {"OBJ_0ppm_", 1},
            {"OBJ_0ps0_", 1}, {"OBJ_0ps1_", 1}, {"OBJ_0pr2_", 2}, {"OBJ_0pr5_", 1}}};
        for (const auto& [prefix, count] : markers)
            for (int k = 0; k < count; ++k) names.push_back(fmt::format("{}{}", prefix, k));
        for (int k = 0; k < 3; ++k) names.push_back(fmt::format("OBJ_0paw0_{}", k));
        for (int k = 0; k < 3; ++k) names.push_back(fmt::format("OBJ_0paw1_{}", k));
        for (int k = 0; k < 16; ++k) names.push_back(fmt::format("OBJ_floor_{}", k));
        set->clips.push_back(bench_dungeon_clip(*set, "room", names));
        set->clips.push_back(bench_dungeon_clip(*set, "ANM_sd5aw0_a", {"OBJ_wall0"}));
        set->clips.push_back(bench_dungeon_clip(*set, "ANM_sd5aw1_a", {"OBJ_wall1"}));
        // Runs after all clips are added, and finds each clip's name through its own object entry.
        for (std::size_t c = 0; c < set->clips.size(); ++c)
            set->clips_by_name[set->index.objects[set->clips[c].object].name] = c;
        for (std::uint32_t id = 0; id < set->index.objects.size(); ++id) {
            const std::string& name = set->index.objects[id].name;
            // Collision meshes go to the 16 floor pieces and the two walls, 18 in all. A mesh's
            // place in the list is not its object id: the first floor piece is object 17 but mesh
            // 0, so the id is also kept in word1.
            if (!name.starts_with("OBJ_floor") && !name.starts_with("OBJ_wall")) continue;
            set->metadata.bindings[id] = id;
            auto mesh = std::make_shared<HitMesh>();
            mesh->word1 = id;
            set->doors.collision_mesh.push_back(mesh);
        }
        // The key has to agree with the style 3 and the style name sd5 given to the dungeon and
        // its rooms below.
        resources.room_sets[{3, "sd5"}] = set;

        RoomMarkers flags;
        const std::array<std::uint64_t, DUNGEON_MARKER_CATEGORIES> counts = {2, 1, 0, 0, 1, 1, 0, 0};  // 5 a room, 70 on the floor
        for (std::size_t c = 0; c < counts.size(); ++c) {
            // Each start is the number of flags before that category, so category c covers
            // starts[c] up to starts[c + 1]. The counts here give 0, 2, 3, 3, 3, 4, 5, 5 and the
            // closing 5; an empty category has equal ends.
            flags.starts[c] = flags.flags.size();
            flags.flags.insert(flags.flags.end(), counts[c], true);
        }
        flags.starts[DUNGEON_MARKER_CATEGORIES] = flags.flags.size();
        dungeon.style = 3;
        DungeonFloor floor;
        // Rooms are numbered from 0, so 13 is the last of the fourteen.
        floor.layout.stair_room = 13;
        const std::uint32_t rotations[] = {0x00000000, 0x3FC90FDB, 0x40490FDB, 0xBFC90FDB};
        for (std::uint32_t r = 0; r < 14; ++r) {
            FloorRoom room;
            room.resource_name = "room";
            room.style_name = "sd5";
            room.markers = flags;
            room.rotation = rotations[r % 4];
            room.centre = {NativeFloat{std::bit_cast<std::uint32_t>(750.0f * static_cast<float>(r))}, NATIVE_ONE,
                           NATIVE_ZERO, NATIVE_ZERO};
            floor.rooms.push_back(std::move(room));
        }
        dungeon.floors.push_back(std::move(floor));
    }
};

void BM_BuildFloorGeometry(benchmark::State& state) {
    FloorGeometryBench bench;
    for (auto _ : state) {
        // The result is destroyed at the end of each pass, so freeing the geometry is part of the
        // measured time.
        auto geometry = build_floor_geometry(bench.dungeon, bench.resources);
        if (!geometry) state.SkipWithError(geometry.error().text().c_str());
        benchmark::DoNotOptimize(geometry);
    }
}
BENCHMARK(BM_BuildFloorGeometry)->Unit(benchmark::kMicrosecond);

void BM_StepRoomDoors(benchmark::State& state) {
    // Needed just to hand out object ids while the door clip is built.
    DungeonRoomSet scratch;
    auto table = std::make_shared<DoorTable>();
    table->door_clip = bench_dungeon_clip(scratch, "ANM_sd1ae0_a", {"OBJ_w_door", "OBJ_w_9e20_", "OBJ_w_leaf"});
    table->door_clip.ends_with_minus_two = true;  // keeps opening and wrapping
    table->collision_mesh = {std::make_shared<HitMesh>(), std::make_shared<HitMesh>(), std::make_shared<HitMesh>()};
    table->part_bindings = {{0, 0}, {1, 1}, {2, 2}};
    table->blocking_child = 1;
    const std::vector<NativeMat4> placements(4, native_identity_matrix());
    auto set = new_door_set(0, placements, table, 0);
    if (!set) {
        state.SkipWithError(set.error().text().c_str());
        return;
    }
    // One entry for each of the four placements above.
    const std::array<std::uint8_t, 4> present{1, 1, 1, 1};
    for (auto _ : state) {
        // The door set is kept between iterations, so each one measures the next step of the same
        // doors, not a repeat of the first.
        step_room_doors(*set, 0, 1, true, present);
        // Emptied after every step; otherwise sounds could pile up over the iterations and make
        // the list grow.
        set->sounds.clear();
        benchmark::DoNotOptimize(set->doors.data());
    }
}
BENCHMARK(BM_StepRoomDoors)->Unit(benchmark::kNanosecond);

}  // namespace
