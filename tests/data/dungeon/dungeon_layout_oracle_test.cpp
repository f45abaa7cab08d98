// Dungeon floor layouts checked against tools/dungeon_layout_oracle.py, a second model of the same rules
// written apart from the generator: every draw, room, door link and the stair room must agree bit for bit.
#include "data/dungeon/lathrim_dungeon.hpp"


#include "support/dungeon_test_world.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace ostwend::data {
namespace {

std::filesystem::path dungeon_oracle_script() {
    const char* source = std::getenv("OSTWEND_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "tools" / "dungeon_layout_oracle.py";
}

struct LayoutCase {
    std::uint32_t seed = 0, draws = 0;
    std::uint64_t origin = 0;
    std::uint8_t floor = 0, floor_count = 1, size = 3;
};

/// A layout in the oracle's words.
std::string dungeon_layout_text(const DungeonLayout& layout) {
    std::uint64_t digest = 0xCBF29CE484222325u;
    for (const LayoutCell& cell : layout.cells)
        for (const std::uint8_t byte : {cell.door, cell.link, cell.room}) digest = (digest ^ byte) * 0x100000001B3u;
    std::string line = fmt::format("{} {} {} {:016x}", layout.seed, layout.draw_count, layout.stair_room, digest);
    for (const LayoutRoom& r : layout.rooms)
        line += fmt::format(" {} {} {} {} {} {} {} {}", r.row, r.col, r.neighbours[0], r.neighbours[1], r.neighbours[2],
                            r.neighbours[3], r.size_class, r.door_mask);
    return line;
}

std::string dungeon_layout_line(const LayoutCase& c) {
    const auto layout = generate_dungeon_layout(c.seed, c.draws, c.origin, c.floor, c.floor_count, c.size);
    return layout ? dungeon_layout_text(*layout) : "error";
}

std::vector<std::string> dungeon_oracle_lines(const std::vector<std::string>& cases) {
    const auto input = support::scratch_dir("dungeon-layout-oracle") / "cases.txt";
    {
        std::ofstream out(input);
        for (const std::string& c : cases) out << c << '\n';
    }
    const auto result =
        support::run_capture(fmt::format("python3 '{}' < '{}'", dungeon_oracle_script().string(), input.string()));
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<std::string> lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(DungeonLayoutOracle, FloorsAgreeWithTheSecondModelBitForBit) {
    ASSERT_TRUE(std::filesystem::exists(dungeon_oracle_script())) << dungeon_oracle_script();
    // Every origin (the start room's third draw only for origins 2 to 4), middle and last floors (stairs, and
    // 8-cell rooms on the last), and every size; the seeds and draw counts are arbitrary.
    std::mt19937 rng{1409};
    std::vector<LayoutCase> cases;
    for (std::uint8_t size = 3; size <= 14; ++size) {
        for (int k = 0; k < 5; ++k) {
            const auto count = static_cast<std::uint8_t>(1 + rng() % 10);
            cases.push_back({.seed = static_cast<std::uint32_t>(rng()),
                             .draws = static_cast<std::uint32_t>(rng() % 5000),
                             .origin = static_cast<std::uint64_t>(k),
                             .floor = static_cast<std::uint8_t>(k % 2 == 0 ? count - 1 : rng() % count),
                             .floor_count = count,
                             .size = size});
        }
    }
    cases.push_back({.seed = 7, .draws = 3, .origin = 5, .floor = 0, .floor_count = 1, .size = 5});  // refused
    cases.push_back({.seed = 0xFFFFFFFFu, .draws = 0xFFFFFFF0u, .origin = 3, .floor = 0, .floor_count = 2, .size = 14});
    std::vector<std::string> lines;
    for (const LayoutCase& c : cases)
        lines.push_back(fmt::format("layout {} {} {} {} {} {}", c.seed, c.draws, c.origin, c.floor, c.floor_count, c.size));
    const auto oracle = dungeon_oracle_lines(lines);
    ASSERT_EQ(oracle.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const LayoutCase& c = cases[i];
        SCOPED_TRACE(fmt::format("seed {} draws {} origin {} floor {}/{} size {}", c.seed, c.draws, c.origin, c.floor,
                                 c.floor_count, c.size));
        EXPECT_EQ(dungeon_layout_line(c), oracle[i]);
    }
}

std::string oracle_dungeon_text(const GeneratedDungeon& d) {
    std::string out = fmt::format("{} {} {} {} {} {} {} {}", d.seed, d.draw_count, d.alternate, d.origin_tier,
                                  d.has_final_room, d.final_floor, d.final_room, d.style);
    for (const DungeonFloor& floor : d.floors) {
        out += " | " + dungeon_layout_text(floor.layout);
        for (const FloorRoom& room : floor.rooms) {
            std::string markers;
            for (const bool present : room.markers.flags) markers += present ? '1' : '0';
            out += fmt::format(" {} {} {} {} {}", room.resource_name, room.variant, room.is_final, room.door_key,
                               markers.empty() ? "-" : markers);
        }
    }
    return out;
}

TEST(DungeonLayoutOracle, WholeDungeonsAgreeWithTheSecondModelBitForBit) {
    ASSERT_TRUE(std::filesystem::exists(dungeon_oracle_script())) << dungeon_oracle_script();
    // The catalogue is the oracle's: two names for every key, "c{class}k{key}a" and "...b", turned by the key.
    // Field types pick the styles (type 4's first style is 8, a one-floor dungeon whose only floor is the last),
    // origins the tiers, the flag byte four floors; the marker counts exercise both thresholds.
    struct DungeonCase {
        std::uint32_t field_type;
        std::uint64_t origin;
        std::uint8_t index;
        std::uint32_t floors, base;
        std::uint8_t flags;
        RoomMarkerCounts markers;
        std::uint32_t seed = 11;  // of the dungeon index
    };
    std::mt19937 rng{2858};
    std::vector<DungeonCase> cases;
    for (std::uint32_t field_type = 0; field_type < 12; ++field_type)
        for (std::uint8_t index = 0; index < (field_type == 4 ? 2 : 1); ++index)
            for (int k = 0; k < 2; ++k)
                cases.push_back({field_type, static_cast<std::uint64_t>(rng() % 5), index,
                                 static_cast<std::uint32_t>(1 + rng() % 4), static_cast<std::uint32_t>(3 + rng() % 9),
                                 static_cast<std::uint8_t>(k), RoomMarkerCounts{3, 1, 0, 1, 2, 0, 1, 3},
                                 static_cast<std::uint32_t>(rng())});
    // Style 8's one floor is the dungeon's last while its layout is not (the area's floor count is above 1), so
    // its rooms keep every size class and only a class 1 dead end may be the final room.
    for (int k = 0; k < 60; ++k)
        cases.push_back({4, static_cast<std::uint64_t>(rng() % 5), 0, static_cast<std::uint32_t>(2 + rng() % 3),
                         static_cast<std::uint32_t>(6 + rng() % 6), 0, RoomMarkerCounts{1, 0, 0, 0, 1, 0, 0, 0},
                         static_cast<std::uint32_t>(rng())});
    cases.push_back({4, 3, 0, 3, 11, 1, RoomMarkerCounts{}});  // style 8: the flag byte does not make four floors
    cases.push_back({12, 0, 0, 2, 3, 0, RoomMarkerCounts{}});  // refused
    std::vector<std::string> lines;
    for (const DungeonCase& c : cases) {
        std::string line = fmt::format("dungeon {} {} {} {} {} {} {} {} {}", c.field_type, c.origin, c.index, c.seed,
                                       c.seed, c.seed, c.floors, c.base, c.flags);
        for (const std::uint64_t n : c.markers) line += fmt::format(" {}", n);
        lines.push_back(line);
    }
    const auto oracle = dungeon_oracle_lines(lines);
    ASSERT_EQ(oracle.size(), cases.size());
    // The cases share a few marker counts: each world is built once.
    std::map<RoomMarkerCounts, support::DungeonTestWorld> worlds;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const DungeonCase& c = cases[i];
        SCOPED_TRACE(lines[i]);
        const auto [at, made] = worlds.try_emplace(c.markers);
        if (made) at->second = support::dungeon_test_world(c.markers);
        const support::DungeonTestWorld& world = at->second;
        DungeonAreaRecord area;
        area.seeds = {c.seed, c.seed, c.seed};
        area.attrs.field_type = c.field_type;
        area.floor_count = c.floors;
        area.base_room_count = c.base;
        area.floor_flags = c.flags;
        const auto dungeon = generate_normal_dungeon(world.catalog, area, c.origin, c.index, &world.resources);
        EXPECT_EQ(dungeon ? oracle_dungeon_text(*dungeon) : "error", oracle[i]);
    }
}

}  // namespace
}  // namespace ostwend::data
