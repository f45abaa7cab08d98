/*
 * Paints test rooms into a floor's map raster and compares the grid with an expected one; a cell
 * is 0 while open and 1 to 4 once ground is drawn. One group of tests calls draw_map_room on
 * hand-made flat squares and a fresh FloorMapState, the other admits a room through the fixture
 * and then marks and reveals rooms on the floor map of its prepared dungeon. Samples stand 300
 * units apart, and a coordinate x becomes index (x - 150) / 150 cut to a whole number, so one run
 * of samples fills every second index.
 */
#include "client/field/dungeon_map_raster.hpp"
#include "client/field/dungeon_rooms_fixture.hpp"

#include <gtest/gtest.h>

#include "data/scene/lathrim_hit.hpp"
#include "support/error_text.hpp"
#include "support/native_words.hpp"

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

using support::f;

// A square of ground from (x0, y0) to (x1, y1) at height z, facing up, placed as it stands.
data::CollisionShape raster_square(std::uint32_t flags, float x0, float y0, float x1, float y1, float z) {
    auto mesh = std::make_shared<data::HitMesh>();
    data::HitPart part;
    const auto tri = [&](float ax, float ay, float bx, float by, float cx, float cy) {
        return data::hit_triangle_from_vertices({f(ax), f(ay), f(z), f(bx), f(by), f(z), f(cx), f(cy), f(z)}, flags);
    };
    // Both triangles share the diagonal from (x0, y0) to (x1, y1) and run counter-clockwise seen
    // from above, given x0 < x1 and y0 < y1. That winding makes the square face up; swapping two
    // corners would turn half of it over.
    part.triangles = {tri(x0, y0, x1, y0, x1, y1), tri(x0, y0, x1, y1, x0, y1)};
    // The box starts as the first triangle's and then takes in both corners of the second's, so it
    // needs no invented starting value.
    part.bounds = part.triangles[0].bounds;
    data::extend_bounds(part.bounds, part.triangles[1].bounds.min);
    data::extend_bounds(part.bounds, part.triangles[1].bounds.max);
    mesh->bounds = part.bounds;
    mesh->parts.push_back(std::move(part));
    const data::NativeMat4 identity = data::native_identity_matrix();
    return {mesh, identity, identity, -1, data::COLLISION_FIELD_SURFACE};
}

data::CollisionShape raster_ground(std::uint32_t flags, float z = 0.0f) {
    // The outermost sample used here is 30300 + 1650, well inside this extent, so a probe over
    // this ground can miss only because of its height.
    return raster_square(flags, -100000.0f, -100000.0f, 100000.0f, 100000.0f, z);
}

data::FloorRoom raster_room(float x, float y) {
    data::FloorRoom room;
    room.centre = {f(x), f(y), data::NATIVE_ZERO, data::NATIVE_ONE};
    return room;
}

using RasterCells = std::vector<std::uint8_t>;

void raster_put(RasterCells& cells, int column, int row, std::uint8_t value) {
    // Cells are stored column by column: the next row is one byte on, the next column a whole side
    // on. raster_differences reverses this with a division and a remainder.
    cells[static_cast<std::size_t>(column) * DUNGEON_RASTER_SIDE + static_cast<std::size_t>(row)] = value;
}

// Every cell (c, r) with c and r from the lists set to the value.
RasterCells raster_grid(const std::vector<int>& columns, const std::vector<int>& rows, std::uint8_t value,
                        RasterCells cells = RasterCells(DUNGEON_RASTER_SIDE * DUNGEON_RASTER_SIDE)) {
    // Writing over the grid passed in lets a caller lay one room over others; the default grid is
    // all zeros, which means open.
    for (int c : columns)
        for (int r : rows) raster_put(cells, c, r, value);
    return cells;
}

// raster_run(88, 12) gives 88, 90, ... 110, the indexes a class 0 room around 15000 covers on one
// axis.
std::vector<int> raster_run(int first, int count, int step = 2) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(first + i * step);
    return out;
}

// The cells that differ, as "(column, row) got g want w", the first few of them.
std::string raster_differences(const RasterCells& got, const RasterCells& want) {
    std::string out;
    // The count rises only for cells that differ, because && skips the increment otherwise. An
    // empty result means the grids agree over their common length.
    int shown = 0;
    for (std::size_t i = 0; i < got.size() && i < want.size(); ++i)
        if (got[i] != want[i] && shown++ < 12)
            out += fmt::format("({}, {}) got {} want {}; ", i / DUNGEON_RASTER_SIDE, i % DUNGEON_RASTER_SIDE, got[i],
                               want[i]);
    return out;
}

TEST(MapRasterValue, FollowsTheMaterialFlagsInOrderOfPrecedence) {
    // 0x20000 wins over 0x80000, and both win over the colour. The colour is matched without its
    // low digits and top byte: 0x2030303F still counts as 0x303030 and gives 0. The third byte
    // does matter, as 0x00C0C0C0 gives 1 where 0x0000C0C0 gives 4.
    const struct {
        std::uint32_t flags;
        std::uint8_t value;
    } cases[] = {
        {0x20000010u, 1}, {0x00000000u, 1}, {0x00080000u, 2}, {0x000A0000u, 3}, {0x00020000u, 3},
        {0x0000C0C0u, 4}, {0x0008C0C0u, 2}, {0x0002C0C0u, 3}, {0x2000C0CFu, 4}, {0x00C0C0C0u, 1},
        {0x00303030u, 0}, {0x2030303Fu, 0}, {0x00323030u, 3}, {0x00383030u, 2}, {0x00303031u, 0},
        {0x00703030u, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{:#x}", c.flags));
        EXPECT_EQ(map_raster_value(c.flags), c.value);
    }
}

// Sample runs grow with the class while their spacing stays the same. For class 0 the first sample
// lies 1650 before the centre: (13350 - 150) / 150 = 88, and twelve samples end at 110.
TEST(DrawMapRoom, SamplesEachSizeClassOnItsGridAroundTheRoom) {
    // Around (15000, 15000) the first sample of every class lands on index 100 - half / 150, then every second.
    const struct {
        std::uint8_t size_class;
        int first;
        int samples;
    } cases[] = {{0, 88, 12}, {1, 78, 22}, {2, 58, 42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.size_class));
        FloorMapState map;
        const std::vector<data::CollisionShape> ground{raster_ground(0x20000010u)};
        ASSERT_TRUE(draw_map_room(map, 3, ground, raster_room(15000.0f, 15000.0f), c.size_class).has_value());
        // The second argument picks the entry that is marked; the raster itself is shared by all
        // rooms of the floor.
        EXPECT_TRUE(map.marked[3]);
        EXPECT_FALSE(map.marked[0]);
        const RasterCells want = raster_grid(raster_run(c.first, c.samples), raster_run(c.first, c.samples), 1);
        EXPECT_EQ(raster_differences(map.raster, want), "");
    }
}

// The probe runs downward, so the nearest hit is the highest ground, whatever its place in the
// list. Only at equal height does the order decide. Ground at -600 or 1600 lies outside the
// probe's reach and leaves the cells at 0.
TEST(DrawMapRoom, TakesTheNearestHitAndTheLaterOfEqualOnes) {
    const struct {
        const char* name;
        std::vector<data::CollisionShape> meshes;
        std::uint8_t value;
    } cases[] = {
        {"higher ground first", {raster_ground(0x0000C0C0u, 100.0f), raster_ground(0x10u)}, 4},
        {"higher ground last", {raster_ground(0x10u), raster_ground(0x0000C0C0u, 100.0f)}, 4},
        {"equal, 0x20000 last", {raster_ground(0x00080000u), raster_ground(0x00020000u)}, 3},
        {"equal, 0x80000 last", {raster_ground(0x00020000u), raster_ground(0x00080000u)}, 2},
        {"below the probe's end", {raster_ground(0x10u, -600.0f)}, 0},
        {"above the probe's start", {raster_ground(0x10u, 1600.0f)}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FloorMapState map;
        ASSERT_TRUE(draw_map_room(map, 0, c.meshes, raster_room(15000.0f, 15000.0f), 0).has_value());
        const RasterCells want = raster_grid(raster_run(88, 12), raster_run(88, 12), c.value);
        EXPECT_EQ(raster_differences(map.raster, want), "");
    }
}

TEST(DrawMapRoom, KeepsWrittenCellsAndLeavesGroundOfTheEmptyKindOpen) {
    FloorMapState map;
    raster_put(map.raster, 88, 88, 4);
    const std::vector<data::CollisionShape> empty_kind{raster_ground(0x00303030u)};
    ASSERT_TRUE(draw_map_room(map, 0, empty_kind, raster_room(15000.0f, 15000.0f), 0).has_value());
    RasterCells want(DUNGEON_RASTER_SIDE * DUNGEON_RASTER_SIDE);
    raster_put(want, 88, 88, 4);
    EXPECT_EQ(raster_differences(map.raster, want), "");
    EXPECT_TRUE(map.marked[0]);

    // Ground of value 0 left its cells open, so a second room over the same place can still fill
    // them. Only the cell already holding 4 resists.
    const std::vector<data::CollisionShape> ground{raster_ground(0x10u)};
    ASSERT_TRUE(draw_map_room(map, 1, ground, raster_room(15000.0f, 15000.0f), 0).has_value());
    want = raster_grid(raster_run(88, 12), raster_run(88, 12), 1);
    raster_put(want, 88, 88, 4);
    EXPECT_EQ(raster_differences(map.raster, want), "");
}

TEST(DrawMapRoom, IndexesTruncateTowardZeroAndStopAt199) {
    const std::vector<data::CollisionShape> ground{raster_ground(0x10u)};
    // The first column at x = 100 truncates from -1/3 to 0; the ones after it land on 1, 3, 5, ...
    FloorMapState low;
    // The first sample is 1750 - 1650 = 100 and the next 400, whose index 1.67 is cut to 1.
    // Cutting toward zero is why columns 0 and 1 are neighbours here while the later ones are two
    // apart.
    ASSERT_TRUE(draw_map_room(low, 0, ground, raster_room(1750.0f, 15000.0f), 0).has_value());
    std::vector<int> columns{0};
    for (int c : raster_run(1, 11)) columns.push_back(c);
    EXPECT_EQ(raster_differences(low.raster, raster_grid(columns, raster_run(88, 12), 1)), "");

    // From index 190 on, the samples at 200 and beyond are skipped in both directions.
    FloorMapState high;
    // The first sample is 28650, index 190, so of twelve samples only those at 190, 192, 194, 196
    // and 198 fit on each axis.
    ASSERT_TRUE(draw_map_room(high, 0, ground, raster_room(30300.0f, 30300.0f), 0).has_value());
    EXPECT_EQ(raster_differences(high.raster, raster_grid(raster_run(190, 5), raster_run(190, 5), 1)), "");
}

TEST(DrawMapRoom, ANegativeIndexFailsOnlyWhenItsProbeHits) {
    // The first column lies at x = -200 (index -2): over open space it is skipped.
    const data::CollisionShape right = raster_square(0x10u, 0.0f, 0.0f, 20000.0f, 20000.0f, 0.0f);
    FloorMapState open;
    const std::vector<data::CollisionShape> only_right{right};
    // The first sample is 1450 - 1650 = -200, where this ground has not begun. The other eleven
    // land on 0, 1, 3, ... 19 and are drawn as usual.
    ASSERT_TRUE(draw_map_room(open, 0, only_right, raster_room(1450.0f, 15000.0f), 0).has_value());
    std::vector<int> columns{0};
    for (int c : raster_run(1, 10)) columns.push_back(c);
    EXPECT_EQ(raster_differences(open.raster, raster_grid(columns, raster_run(88, 12), 1)), "");

    // Ground under that column from the fourth row on: the first three rows stay written and the room marked.
    FloorMapState failing;
    // The rows lie at y = 13350, 13650, 13950 and 14250, and the left square begins at 14165, so
    // the fourth row is the first to hit at the negative column.
    const std::vector<data::CollisionShape> both{right, raster_square(0x10u, -1000.0f, 14165.0f, 0.0f, 20000.0f, 0.0f)};
    EXPECT_EQ(support::error_text(draw_map_room(failing, 0, both, raster_room(1450.0f, 15000.0f), 0)),
              "format: Lathrim map polygon hit outside the floor raster");
    EXPECT_TRUE(failing.marked[0]);
    // Rows form the outer loop: three are complete and the fourth fails at its first column. The
    // failure undoes nothing, so a caller gets a partly drawn, marked room.
    EXPECT_EQ(raster_differences(failing.raster, raster_grid(columns, raster_run(88, 3), 1)), "");
}

TEST(DrawMapRoom, RefusesASizeClassAboveTwoBeforeMarking) {
    FloorMapState map;
    const std::vector<data::CollisionShape> ground{raster_ground(0x10u)};
    EXPECT_EQ(support::error_text(draw_map_room(map, 0, ground, raster_room(15000.0f, 15000.0f), 3)),
              "format: invalid Lathrim map room size");
    // The size is checked before anything is touched, unlike the failure on a negative index.
    EXPECT_FALSE(map.marked[0]);
    EXPECT_EQ(raster_differences(map.raster, RasterCells(map.raster.size())), "");
}

// Sixteen rooms of class 0 in two rows of eight, 3600 apart from (2400, 2400), with floors and doors.
std::vector<std::pair<float, float>> raster_floor_centres() {
    std::vector<std::pair<float, float>> centres;
    // 3600 units are 24 indexes, exactly twelve samples, so neighbouring rooms adjoin without
    // sharing a cell. Room 0 uses 4 to 26 and room 1 starts at column 28.
    for (int k = 0; k < 16; ++k)
        centres.emplace_back(2400.0f + 3600.0f * static_cast<float>(k % 8), 2400.0f + 3600.0f * static_cast<float>(k / 8));
    return centres;
}

// The room revealed, none, or the error text.
std::string raster_revealed(const DungeonContext& context, const ActiveRoom& room) {
    const auto revealed = reveal_next_map_room(context, room);
    if (!revealed) return support::error_text(revealed);
    // The inner test asks whether a room is present, not whether its number is nonzero, so room 0
    // reads as "0" and not as "none".
    return *revealed ? std::to_string(**revealed) : "none";
}

protocol::DungeonRoomAdmission raster_admission(std::uint8_t index) {
    protocol::DungeonRoomAdmission a = fixture::room_admission(index, 0, 0);
    // This is the centre of room 0, in layout row 3, column 3. The fixture's own (1000, 2000)
    // falls in row 1, column 2, which no room of this floor claims.
    a.position = {2400.0f, 2400.0f, 0.0f};
    return a;
}

// Room k's cells: its floor (1) and the mats of its two doors (2), at (c + 100, c) and (c, c + 200).
RasterCells raster_room_cells(int k, RasterCells cells) {
    // Offsets 10 and 12 are the sixth and seventh samples, 2250 and 2550 for room 0, on either
    // side of its centre at 2400. The cell at (12, 12) lies by both doors, so three cells hold 2.
    const int column = 4 + 24 * (k % 8), row = 4 + 24 * (k / 8);
    cells = raster_grid(raster_run(column, 12), raster_run(row, 12), 1, std::move(cells));
    raster_put(cells, column + 12, row + 10, 2);
    raster_put(cells, column + 12, row + 12, 2);
    raster_put(cells, column + 10, row + 12, 2);
    return cells;
}

TEST(DungeonMapRaster, MarksTheActiveRoomThenRevealsTheFloorOneRoomAStep) {
    fixture::AdmissionWorld w({.collision = true}, raster_floor_centres());
    auto room = admit_dungeon_room(w.context, w.room.cache, raster_admission(0));
    ASSERT_TRUE(room.has_value()) << support::error_text(room);
    // A reference, so the later comparisons see what each mark and reveal writes.
    const FloorMapState& map = room->prepared->floor_maps[0];

    EXPECT_EQ(mark_dungeon_map_raster(*room), true);
    RasterCells want = raster_room_cells(0, RasterCells(DUNGEON_RASTER_SIDE * DUNGEON_RASTER_SIDE));
    EXPECT_EQ(raster_differences(map.raster, want), "");
    EXPECT_EQ(mark_dungeon_map_raster(*room), false);

    for (int k = 1; k < 15; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(raster_revealed(w.context, *room), std::to_string(k));
        // The expected grid gathers the rooms as they appear, so the comparison also proves that
        // earlier rooms stay as drawn.
        want = raster_room_cells(k, std::move(want));
        EXPECT_EQ(raster_differences(map.raster, want), "");
    }
    // The sixteenth room is never drawn; with the first fifteen marked nothing changes.
    EXPECT_EQ(raster_revealed(w.context, *room), "none");
    EXPECT_EQ(mark_dungeon_map_raster(*room), false);
    EXPECT_EQ(raster_differences(map.raster, want), "");
}

TEST(DungeonMapRaster, RevealingFirstLeavesNothingForTheMark) {
    fixture::AdmissionWorld w({.collision = true}, raster_floor_centres());
    auto room = admit_dungeon_room(w.context, w.room.cache, raster_admission(0));
    ASSERT_TRUE(room.has_value()) << support::error_text(room);
    // Revealing takes the lowest unmarked room, and the active room is not left out. It marks that
    // room too, so the mark after it has nothing to do and the next reveal moves on to 1.
    EXPECT_EQ(raster_revealed(w.context, *room), std::to_string(0));
    EXPECT_EQ(mark_dungeon_map_raster(*room), false);
    EXPECT_EQ(raster_revealed(w.context, *room), std::to_string(1));
}

TEST(DungeonMapRaster, TheBossArenaDrawsNothing) {
    fixture::AdmissionWorld w({.collision = true}, raster_floor_centres());
    // The fixture sets boss_arena only for index 2, which is what separates this admission from
    // the others on the same floor.
    auto room = admit_dungeon_room(w.context, w.room.cache, raster_admission(2));
    ASSERT_TRUE(room.has_value()) << support::error_text(room);
    EXPECT_EQ(mark_dungeon_map_raster(*room), false);
    EXPECT_EQ(raster_revealed(w.context, *room), "none");
    const FloorMapState& map = room->prepared->floor_maps[0];
    EXPECT_EQ(raster_differences(map.raster, RasterCells(map.raster.size())), "");
    EXPECT_FALSE(map.marked[0]);
}

TEST(DungeonMapRaster, ASecondUseOfThePreparedDungeonStopsTheProgram) {
    fixture::AdmissionWorld w({.collision = true}, raster_floor_centres());
    auto room = admit_dungeon_room(w.context, w.room.cache, raster_admission(0));
    ASSERT_TRUE(room.has_value()) << support::error_text(room);
    // The result has to stay alive through both checks, since it is what keeps the prepared
    // dungeon in use.
    const auto held = room->prepared->take();
    // EXPECT_DEATH runs each statement in a child process, so the first stop does not prevent the
    // second check.
    EXPECT_DEATH((void)mark_dungeon_map_raster(*room), "prepared dungeon is already in use");
    EXPECT_DEATH((void)reveal_next_map_room(w.context, *room), "prepared dungeon is already in use");
}

}  // namespace
}  // namespace ostwend::client
