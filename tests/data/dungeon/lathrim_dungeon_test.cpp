#include "data/dungeon/lathrim_dungeon.hpp"

#include "data/dungeon/rooms.hpp"
#include "data/tables/dungeon_room_catalog.hpp"
#include "data/tables/lathrim_rng.hpp"

#include "support/dungeon_test_world.hpp"
#include "support/error_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <fmt/core.h>

namespace ostwend::data {
namespace {

using support::error_text;

constexpr const char* LAYOUT_INPUTS = "format: invalid Lathrim procedural dungeon layout inputs";

std::vector<bool> dungeon_marker_list(const RoomMarkers& markers, std::size_t category) {
    std::vector<bool> out;
    for (std::uint64_t i = 0; i < markers.count(category); ++i) out.push_back(markers.present(category, i));
    return out;
}

const LayoutCell& layout_cell_at(const DungeonLayout& layout, std::int32_t row, std::int32_t col) {
    return layout.cells[static_cast<std::size_t>(row * DUNGEON_GRID_SIDE + col)];
}

TEST(DungeonLayout, RefusesInputsBeforeAnyDraw) {
    struct Case {
        std::uint64_t origin;
        std::uint8_t floor, count, size;
    };
    const Case cases[] = {{0, 0, 1, 2}, {0, 0, 1, 15}, {0, 3, 3, 5}, {5, 0, 1, 5}, {0, 0, 0, 5}, {0, 0, 11, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(error_text(generate_dungeon_layout(7, 3, c.origin, c.floor, c.count, c.size)), LAYOUT_INPUTS)
            << int(c.size) << " " << int(c.floor) << "/" << int(c.count) << " origin " << c.origin;
}

// Seed 1, worked by hand from the stream (x % 100 of draws 1..48: 30 91 40 81 ..., the first x % 400 below 16
// after draw 4 is draw 36 (13, bottom), after draw 38 it is draw 45 (14, bottom)):
//  1 ignored; 2: 91 -> start class 1 at (36, 36); 3: 40 -> its right side class 1.
//  Pass 0, room 0: child 1 at (36, 44). Exits: 4: n = 1; 5..35 redrawn (x % 400 >= 16); 36: bottom; 37: 6 -> class 0.
//  Room 1 (added in this pass): its bottom child. Exits: 38: n = 1; 39..44 redrawn; 45: bottom; 46: class draw.
//  Three rooms: counting stops. Single-exit rooms: 0, 1 and 2, so the attempt is accepted.
TEST(DungeonLayout, FollowsTheHandWorkedStream) {
    // Last floor: every open side of a child becomes class 1, so room 2 is 8 cells; no stair draws.
    const auto last = generate_dungeon_layout(1, 0, 0, 0, 1, 3);
    ASSERT_TRUE(last.has_value()) << last.error().text();
    const std::vector<LayoutRoom> last_rooms = {
        {36, 36, {15, 1, 15, 15}, 1, 2},
        {36, 44, {0, 15, 15, 2}, 1, 9},
        {44, 44, {15, 15, 1, 15}, 1, 4},
    };
    EXPECT_EQ(last->rooms, last_rooms);
    EXPECT_EQ(last->draw_count, 46u);
    EXPECT_EQ(last->stair_room, DUNGEON_NO_ROOM);
    LathrimRng rng{1, 0};
    for (int i = 0; i < 46; ++i) lathrim_rng_next(rng);
    EXPECT_EQ(last->seed, rng.seed);

    // Floor 0 of 2: room 1's bottom side keeps class 0, a 4-cell room at (44, 46). The stair walk: room 0 draws
    // (47) but is never chosen, room 1 has two doors, room 2 draws 93 (48) and is chosen.
    const auto first = generate_dungeon_layout(1, 0, 0, 0, 2, 3);
    ASSERT_TRUE(first.has_value()) << first.error().text();
    const std::vector<LayoutRoom> first_rooms = {
        {36, 36, {15, 1, 15, 15}, 1, 2},
        {36, 44, {0, 15, 15, 2}, 1, 9},
        {44, 46, {15, 15, 1, 15}, 0, 4},
    };
    EXPECT_EQ(first->rooms, first_rooms);
    EXPECT_EQ(first->draw_count, 48u);
    EXPECT_EQ(first->stair_room, 2);

    // The grid: door bytes on both sides of each tree edge, the link bytes naming the room beyond.
    struct CellCase {
        std::int32_t row, col;
        LayoutCell cell;
    };
    const CellCase cells[] = {
        {39, 43, {2, 1, 0}},  {40, 43, {2, 1, 0}},   {39, 44, {1, 0, 1}},   {40, 44, {1, 0, 1}},
        {43, 47, {8, 2, 1}},  {43, 48, {8, 2, 1}},   {44, 47, {4, 1, 2}},   {44, 48, {4, 1, 2}},
        {39, 36, {0, 15, 0}}, {36, 36, {0, 15, 0}},  {47, 49, {0, 15, 2}},  {48, 48, {0, 15, 15}},
    };
    for (const CellCase& c : cells) EXPECT_EQ(layout_cell_at(*first, c.row, c.col), c.cell) << c.row << "," << c.col;
}

TEST(DungeonLayout, LimitsRefuseOnlyWhatTheyCut) {
    // Seeds whose first attempt is thrown away, and whose first stair walk chooses nothing.
    bool attempts_cut = false, walks_cut = false;
    for (std::uint32_t seed = 0; seed < 400 && !(attempts_cut && walks_cut); ++seed) {
        const auto full = generate_dungeon_layout(seed, 0, 1, 0, 3, 9);
        ASSERT_TRUE(full.has_value());
        const auto one_attempt = generate_dungeon_layout(seed, 0, 1, 0, 3, 9, {.attempts = 1});
        const auto one_walk = generate_dungeon_layout(seed, 0, 1, 0, 3, 9, {.stair_walks = 1});
        const auto wide = generate_dungeon_layout(seed, 0, 1, 0, 3, 9, {.attempts = 1u << 30, .stair_walks = 1u << 30});
        EXPECT_EQ(wide, full);
        if (!one_attempt) {
            attempts_cut = true;
            EXPECT_EQ(one_attempt.error().text(), "format: Lathrim procedural dungeon layout found no floor in 1 attempts");
        } else {
            EXPECT_EQ(one_attempt, full);
        }
        if (!one_walk) {
            walks_cut = true;
            EXPECT_EQ(one_walk.error().text(), "format: Lathrim procedural dungeon layout chose no stair room in 1 walks");
        } else {
            EXPECT_EQ(one_walk, full);
        }
    }
    EXPECT_TRUE(attempts_cut);
    EXPECT_TRUE(walks_cut);
}

// Seed 731, size 3, origin 0, one floor, worked by hand (x % 100, then n = x % 4000 / 1000, b = x % 400):
// Attempt 1: 1 ignored; 2: 21 -> class 2, with origin 0 no third draw: a 16-cell start at (32, 32); 3: 10 -> its
//  right side class 0. Child 1 at (38, 48). Exits: 4: n = 0 -> 1; 5..12 redrawn; 13: b = 0, left, the parent side;
//  14: class. Closing it leaves n = 0: the exits start again. 15: n = 3; 17: bottom (18 class); 26: left (27
//  class); 32: top (33 class); the left is closed again, n = 2. Room 1's top and bottom 8-cell squares overlap the
//  start room and are pruned; the passes end with two rooms and the attempt is thrown away.
// Attempt 2: 34 ignored; 35: 30 -> class 2 again; 36: 87 -> right side class 1. Child 1 at (36, 48). Exits: 37:
//  n = 1; 38..49 redrawn; 50: top (51 class, then 1 for the last floor). Child 2 at (28, 48): 52: n = 1; 53..58
//  redrawn; 59: top (60 class). Three rooms, all single-exit: accepted after 60 draws.
TEST(DungeonLayout, ThrowsAwayAnAttemptAndRedrawsExits) {
    const auto layout = generate_dungeon_layout(731, 0, 0, 0, 1, 3);
    ASSERT_TRUE(layout.has_value()) << layout.error().text();
    const std::vector<LayoutRoom> rooms = {
        {32, 32, {15, 1, 15, 15}, 2, 2},
        {36, 48, {0, 15, 2, 15}, 1, 5},
        {28, 48, {15, 15, 15, 1}, 1, 8},
    };
    EXPECT_EQ(layout->rooms, rooms);
    EXPECT_EQ(layout->draw_count, 60u);
}

TEST(DungeonLayout, StartRoomClassTakesAThirdDrawOnlyForLaterOrigins) {
    // From seed 953901196 the second draw is 38 (20..39) and the third 83.
    const std::uint32_t seed = 953901196;
    for (const std::uint64_t origin : {0u, 1u}) {
        const auto layout = generate_dungeon_layout(seed, 0, origin, 0, 1, 3);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->rooms[0].row, 32);
        EXPECT_EQ(layout->rooms[0].col, 32);
        EXPECT_EQ(layout->rooms[0].size_class, 2);
        EXPECT_EQ(layout->rooms[1].size_class, 1) << "83 -> right side class 1";
    }
    for (const std::uint64_t origin : {2u, 3u, 4u}) {
        const auto layout = generate_dungeon_layout(seed, 0, origin, 0, 1, 3);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->rooms[0].row, 36) << "83 >= 31 -> class 1";
        EXPECT_EQ(layout->rooms[0].size_class, 1);
        EXPECT_EQ(layout->rooms[1].size_class, 2) << "the class draw moves to the fourth draw, 36";
    }
}

// What every layout must satisfy, over many seeds, sizes and floors.
TEST(DungeonLayout, EveryLayoutIsATreeWithConsistentDoors) {
    for (std::uint32_t s = 0; s < 60; ++s) {
        const std::uint32_t seed = s * 2654435761u;
        const std::uint8_t size = static_cast<std::uint8_t>(3 + s % 12), count = static_cast<std::uint8_t>(1 + s % 3);
        const std::uint8_t floor = static_cast<std::uint8_t>(s % count);
        const auto layout = generate_dungeon_layout(seed, 5, s % 5, floor, count, size);
        ASSERT_TRUE(layout.has_value()) << seed;
        EXPECT_EQ(layout, generate_dungeon_layout(seed, 5, s % 5, floor, count, size));
        ASSERT_EQ(layout->rooms.size(), size);
        LathrimRng rng{seed, 5};
        while (rng.count < layout->draw_count) lathrim_rng_next(rng);
        EXPECT_EQ(rng.seed, layout->seed) << "the draw count counts every step";
        EXPECT_EQ(layout->rooms[1].col, layout->rooms[0].col + (4 << layout->rooms[0].size_class));

        std::size_t doors = 0;
        for (std::size_t i = 0; i < layout->rooms.size(); ++i) {
            const LayoutRoom& room = layout->rooms[i];
            const std::int32_t e = 4 << room.size_class;
            EXPECT_EQ(layout_cell_at(*layout, room.row, room.col).room, i);
            for (std::uint8_t side = 0; side < 4; ++side) {
                const bool open = (room.door_mask & (1u << side)) != 0;
                if (!open) {
                    EXPECT_EQ(room.neighbours[side], DUNGEON_NO_ROOM);
                    continue;
                }
                ++doors;
                const std::uint8_t other = room.neighbours[side];
                ASSERT_LT(other, layout->rooms.size());
                EXPECT_EQ(layout->rooms[other].neighbours[side ^ 1], i) << "seed " << seed << " room " << i;
                const std::int32_t h = e / 2;
                const std::int32_t row = side == 2 ? room.row : side == 3 ? room.row + e - 1 : room.row + h - 1;
                const std::int32_t col = side == 0 ? room.col : side == 1 ? room.col + e - 1 : room.col + h - 1;
                EXPECT_EQ(layout_cell_at(*layout, row, col).door, 1u << side);
                EXPECT_EQ(layout_cell_at(*layout, row, col).link, other);
            }
        }
        EXPECT_EQ(doors, 2 * (layout->rooms.size() - 1)) << "one door pair per tree edge";
        if (floor + 1 == count) {
            EXPECT_EQ(layout->stair_room, DUNGEON_NO_ROOM);
            for (std::size_t i = 2; i < layout->rooms.size(); ++i) EXPECT_EQ(layout->rooms[i].size_class, 1);
        } else {
            ASSERT_NE(layout->stair_room, 0);
            ASSERT_LT(layout->stair_room, layout->rooms.size());
            EXPECT_EQ(std::popcount(layout->rooms[layout->stair_room].door_mask), 1);
        }
    }
}

TEST(DungeonLayout, LinkingKeepsItsBoundsAndRepeats) {
    // A 4-cell room with door cells on one side and door bytes beyond them (room 7 there, where the grid has
    // the cells); a side is examined only when its cells beyond lie at least one cell inside the grid.
    struct Case {
        std::int32_t row, col;
        std::uint8_t side;
        std::uint8_t mask;
    };
    const Case cases[] = {
        {10, 2, 0, 1}, {10, 1, 0, 0}, {10, 0, 0, 0}, {10, 75, 1, 2}, {10, 76, 1, 0},
        {2, 10, 2, 4}, {1, 10, 2, 0}, {75, 10, 3, 8}, {76, 10, 3, 0},
    };
    for (const Case& c : cases) {
        LayoutGrid grid(DUNGEON_GRID_CELLS);
        const PlannedRoom room{.row = c.row, .col = c.col};
        stamp_room(grid, room, 3, static_cast<std::uint8_t>(1u << c.side));
        const std::int32_t dr = c.side == 2 ? -1 : c.side == 3 ? 1 : 0, dc = c.side == 0 ? -1 : c.side == 1 ? 1 : 0;
        for (const std::int32_t k : {1, 2}) {
            const std::int32_t row = (c.side >= 2 ? (c.side == 2 ? c.row : c.row + 3) : c.row + k) + dr;
            const std::int32_t col = (c.side < 2 ? (c.side == 0 ? c.col : c.col + 3) : c.col + k) + dc;
            if (row < 0 || col < 0 || row >= DUNGEON_GRID_SIDE || col >= DUNGEON_GRID_SIDE) continue;
            grid[static_cast<std::size_t>(row * DUNGEON_GRID_SIDE + col)] = {static_cast<std::uint8_t>(1u << (c.side ^ 1)), 15, 7};
        }
        const RoomDoorLinks once = link_room_doors(grid, room);
        EXPECT_EQ(once.mask, c.mask) << c.row << "," << c.col << " side " << int(c.side);
        EXPECT_EQ(once.neighbours[c.side], c.mask != 0 ? 7 : DUNGEON_NO_ROOM);
        EXPECT_EQ(link_room_doors(grid, room), once);
    }
}

TEST(DungeonLayout, StampMarksDoorCellsBySideBit) {
    LayoutGrid grid(DUNGEON_GRID_CELLS);
    const PlannedRoom room{.row = 20, .col = 30, .size_class = 0};
    stamp_room(grid, room, 4, 8 | 1);  // a mask of 8 or more marks only the bottom, bit 1 marks the left
    EXPECT_EQ(grid[23 * 80 + 31].door, 8);
    EXPECT_EQ(grid[23 * 80 + 32].door, 8);
    EXPECT_EQ(grid[21 * 80 + 30].door, 1);
    EXPECT_EQ(grid[22 * 80 + 30].door, 1);
    EXPECT_EQ(grid[20 * 80 + 31].door, 0);
    EXPECT_EQ(grid[23 * 80 + 33].room, 4);
    EXPECT_EQ(grid[24 * 80 + 33].room, DUNGEON_NO_ROOM);
}

using support::dungeon_test_world;
using support::DungeonTestWorld;

DungeonAreaRecord dungeon_test_area(std::uint32_t field_type, std::uint32_t floors, std::uint32_t base) {
    DungeonAreaRecord area;
    area.seeds = {11, 22, 33};
    area.attrs.field_type = field_type;
    area.floor_count = floors;
    area.base_room_count = base;
    return area;
}

TEST(NormalDungeon, DrawsInTheContractOrder) {
    // Markers: category 0 draws per flag (x % 100 > 19), 1 none (all present), 4 draws (x % 100 > 30).
    const RoomMarkerCounts counts = {2, 1, 0, 0, 1, 0, 0, 0};
    const DungeonTestWorld world = dungeon_test_world(counts);
    const DungeonAreaRecord area = dungeon_test_area(7, 2, 3);
    const auto dungeon = generate_normal_dungeon(world.catalog, area, 0, 0, &world.resources);
    ASSERT_TRUE(dungeon.has_value()) << dungeon.error().text();
    ASSERT_EQ(dungeon->floors.size(), 2u);

    LathrimRng rng{11, 0};
    for (std::uint8_t m = 0; m < 2; ++m) {
        const std::uint32_t size = lathrim_rng_next(rng) % 5 + 3;
        const auto layout = generate_dungeon_layout(rng.seed, rng.count, 0, m, 2, static_cast<std::uint8_t>(size));
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(dungeon->floors[m].layout, *layout);
        rng = {layout->seed, layout->draw_count};
        for (const FloorRoom& room : dungeon->floors[m].rooms) {
            EXPECT_EQ(room.variant, lathrim_rng_next(rng) % 2);
            const bool a = lathrim_rng_next(rng) % 100 > 19, b = lathrim_rng_next(rng) % 100 > 19;
            EXPECT_EQ(dungeon_marker_list(room.markers, 0), (std::vector<bool>{a, b}));
            EXPECT_EQ(dungeon_marker_list(room.markers, 1), std::vector<bool>{true});
            EXPECT_EQ(dungeon_marker_list(room.markers, 4), std::vector<bool>{lathrim_rng_next(rng) % 100 > 30});
            EXPECT_EQ(room.markers.count(2), 0u);
            EXPECT_EQ(room.markers.flags.size(), 4u);
            EXPECT_EQ(room.style_name, "sd1");
        }
    }
    EXPECT_EQ(dungeon->seed, rng.seed);
    EXPECT_EQ(dungeon->draw_count, rng.count);
    EXPECT_EQ(dungeon->style, 0);
    EXPECT_EQ(dungeon->alternate, 0);
}

TEST(NormalDungeon, KeysNamesAndTheFinalRoom) {
    const DungeonTestWorld world = dungeon_test_world({});
    for (std::uint32_t seed = 1; seed < 40; ++seed) {
        DungeonAreaRecord area = dungeon_test_area(7, 2, 6);
        area.seeds[0] = seed;
        const auto dungeon = generate_normal_dungeon(world.catalog, area, 2, 0, &world.resources);
        ASSERT_TRUE(dungeon.has_value()) << dungeon.error().text();
        std::size_t finals = 0;
        for (std::size_t m = 0; m < dungeon->floors.size(); ++m) {
            const DungeonFloor& floor = dungeon->floors[m];
            bool expect_final = dungeon->has_final_room != 0 && dungeon->final_floor == m;
            for (std::size_t z = 0; z < floor.rooms.size(); ++z) {
                const FloorRoom& room = floor.rooms[z];
                const LayoutRoom& at = floor.layout.rooms[z];
                const std::uint8_t key = static_cast<std::uint8_t>(at.door_mask + (z == 0 ? 0x10 : 0) +
                                                                   (z == floor.layout.stair_room ? 0x20 : 0));
                EXPECT_EQ(room.door_key, key);
                EXPECT_EQ(room.rotation, key);
                const std::int32_t h = (4 << at.size_class) / 2;
                EXPECT_EQ(room.centre[0].bits, std::bit_cast<std::uint32_t>(static_cast<float>((at.row + h) * 750)));
                EXPECT_EQ(room.centre[1].bits, std::bit_cast<std::uint32_t>(static_cast<float>((at.col + h) * 750)));
                const bool qualifies = z != 0 && z != floor.layout.stair_room && std::popcount(at.door_mask) == 1 &&
                                       at.size_class == 1 && m + 1 == dungeon->floors.size();
                if (room.is_final != 0) {
                    ++finals;
                    EXPECT_TRUE(qualifies);
                    EXPECT_EQ(room.resource_name, "final");
                    EXPECT_EQ(dungeon->final_room, z);
                    expect_final = false;
                } else {
                    EXPECT_EQ(room.resource_name, fmt::format("c{}k{}{}", at.size_class, key, room.variant == 0 ? "a" : "b"));
                    EXPECT_FALSE(qualifies && expect_final) << "the first qualifying room is the final one";
                }
            }
        }
        EXPECT_EQ(finals, dungeon->has_final_room);
    }
}

TEST(NormalDungeon, StylesFloorsAndSizes) {
    const DungeonTestWorld world = dungeon_test_world({});
    // Field type 4, index 0: style 8 ("sd4"), one floor built and it is the last, though the layout is called with
    // the area's count of 3 and so picks a stair room.
    DungeonAreaRecord area = dungeon_test_area(4, 3, 4);
    area.floor_flags = 1;
    const auto sd4 = generate_normal_dungeon(world.catalog, area, 0, 0, &world.resources);
    ASSERT_TRUE(sd4.has_value()) << sd4.error().text();
    EXPECT_EQ(sd4->style, 8);
    ASSERT_EQ(sd4->floors.size(), 1u);
    EXPECT_EQ(sd4->floors[0].rooms[0].style_name, "sd4");
    EXPECT_NE(sd4->floors[0].layout.stair_room, DUNGEON_NO_ROOM);
    // Index 1 of the same field is style 2 and the four-floor flag gives four floors.
    const auto sd3 = generate_normal_dungeon(world.catalog, area, 0, 1, &world.resources);
    ASSERT_TRUE(sd3.has_value()) << sd3.error().text();
    EXPECT_EQ(sd3->style, 2);
    EXPECT_EQ(sd3->floors.size(), 4u);

    // Floor sizes: x % 5 added to the base, 15 and above become 12.
    struct SizeCase {
        std::uint32_t base, residue;
        std::size_t rooms;
    };
    const SizeCase sizes[] = {{11, 0, 11}, {11, 3, 14}, {11, 4, 12}, {12, 2, 14}, {12, 3, 12}, {12, 4, 12}};
    for (const SizeCase& c : sizes) {
        std::uint32_t seed = 0;
        for (;; ++seed) {
            LathrimRng probe{seed, 0};
            if (lathrim_rng_next(probe) % 5 == c.residue) break;
        }
        DungeonAreaRecord sized = dungeon_test_area(7, 1, c.base);
        sized.seeds[0] = seed;
        const auto dungeon = generate_normal_dungeon(world.catalog, sized, 0, 0, &world.resources);
        ASSERT_TRUE(dungeon.has_value()) << dungeon.error().text();
        EXPECT_EQ(dungeon->floors[0].rooms.size(), c.rooms) << c.base << " + " << c.residue;
    }
}

TEST(NormalDungeon, TiersAndAlternateNames) {
    const DungeonTestWorld world = dungeon_test_world({});
    struct Case {
        std::uint32_t field_type;
        std::uint64_t origin;
        std::uint8_t tier, alternate;
        const char* style_name;
    };
    const Case cases[] = {
        {11, 4, 2, 0, "sdb"}, {0, 0, 2, 1, "sd3a"}, {1, 1, 3, 1, "sd2a"}, {5, 1, 2, 0, "sd2"}, {7, 1, 3, 0, "sd1"},
        {10, 1, 2, 1, "sd1a"}, {2, 2, 3, 0, "sd5"}, {9, 3, 4, 0, "sd3"}, {7, 3, 3, 0, "sd1"}, {8, 4, 4, 1, "sd5a"},
    };
    for (const Case& c : cases) {
        const auto dungeon = generate_normal_dungeon(world.catalog, dungeon_test_area(c.field_type, 1, 3), c.origin, 0,
                                                     &world.resources);
        ASSERT_TRUE(dungeon.has_value()) << dungeon.error().text();
        EXPECT_EQ(dungeon->origin_tier, c.tier) << c.field_type << "/" << c.origin;
        EXPECT_EQ(dungeon->alternate, c.alternate) << c.field_type;
        EXPECT_EQ(dungeon->floors[0].rooms[0].style_name, c.style_name);
    }
}

TEST(NormalDungeon, EachFailureHasItsText) {
    const DungeonTestWorld world = dungeon_test_world({});
    DungeonTestWorld no_mask = world;
    for (auto& list : no_mask.catalog.room_lists[0]) std::erase_if(list, [](const RoomChoice& c) { return c.key >= 0x10 && c.key < 0x20; });
    DungeonTestWorld no_names = world;
    for (auto& list : no_names.catalog.room_lists[0])
        for (RoomChoice& c : list) c.names.clear();
    DungeonTestWorld no_resource = world;
    for (const char* name : {"c0k18a", "c0k18b", "c1k18a", "c1k18b", "c2k18a", "c2k18b"})
        no_resource.resources.marker_counts["sd1"].erase(name);

    struct Case {
        const char* what;
        const DungeonTestWorld* world;
        DungeonAreaRecord area;
        std::uint64_t origin;
        std::uint8_t index;
        bool resources;
        std::string text;
    };
    // Seed 11 starts with a 16-cell room (class 2) and draws variant 0 for it.
    DungeonAreaRecord event = dungeon_test_area(7, 1, 3);
    event.event = 1;
    const Case cases[] = {
        {"event", &world, event, 0, 0, true, "format: normal Lathrim dungeon generation requires event0"},
        {"field type", &world, dungeon_test_area(12, 1, 3), 0, 0, true, "format: invalid Lathrim normal field type"},
        {"index", &world, dungeon_test_area(7, 1, 3), 0, 1, true, "format: invalid dungeon index for Lathrim field"},
        {"index 2", &world, dungeon_test_area(4, 1, 3), 0, 2, true, "format: invalid dungeon index for Lathrim field"},
        {"origin", &world, dungeon_test_area(7, 1, 3), 5, 0, true, "format: invalid normal Lathrim dungeon style input"},
        {"floor count", &world, dungeon_test_area(7, 256, 3), 0, 0, true, "format: invalid floor count"},
        {"no floor", &world, dungeon_test_area(7, 0, 3), 0, 0, true, LAYOUT_INPUTS},
        {"11 floors", &world, dungeon_test_area(7, 11, 3), 0, 0, true, LAYOUT_INPUTS},
        {"size", &world, dungeon_test_area(7, 1, 0xFFFFFFF0u), 0, 0, true, LAYOUT_INPUTS},
        {"mask", &no_mask, dungeon_test_area(7, 1, 3), 0, 0, true, "format: missing Lathrim room mask 18"},
        {"empty choice", &no_names, dungeon_test_area(7, 1, 3), 0, 0, true, "format: missing Lathrim room mask 18"},
        {"resource", &no_resource, dungeon_test_area(7, 1, 3), 0, 0, true, "not found: sd1:c2k18a"},
        {"no resources", &world, dungeon_test_area(7, 1, 3), 0, 0, false, "not found: sd1:c2k18a"},
    };
    for (const Case& c : cases) {
        const auto result = generate_normal_dungeon(c.world->catalog, c.area, c.origin, c.index,
                                                    c.resources ? &c.world->resources : nullptr);
        EXPECT_EQ(error_text(result), c.text) << c.what;
    }
}

}  // namespace
}  // namespace ostwend::data
