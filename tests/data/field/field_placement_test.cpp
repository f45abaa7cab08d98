/*
 * Runs the placement stage of field generation on small hand-made tables and flat terrains, and
 * checks its records, its grids and above all its exact number of random draws. The helpers build
 * one-row object lists and a zero terrain whose stream has count 0; each test then changes only
 * the rows, counts or heights it is about. The stage goes entrance, lake, keys, subs, covers and
 * start cell on one shared stream, so one draw more or less in a step shifts everything after it.
 * Expected counts are therefore written as sums with one term for each step.
 */
#include "data/field/field_placement.hpp"

#include "data/field/field_ground_height.hpp"
#include "data/tables/keyword_area.hpp"
#include "support/error_text.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::F;

// Width, height and flags sit at values 1, 2 and 3. The tests use flag 2 for a row that flattens
// the ground under it and flag 8 for a row that needs flat ground.
ObjectRow placement_row(std::uint32_t w, std::uint32_t h, std::uint32_t flags) {
    ObjectRow row;
    row.name = {'o', 'b', 'j'};
    row.values = {0, w, h, flags, 0};
    return row;
}

// Every list of every field type one 1 x 1 row without flags, one cover mesh; the constants block with the given
// object counts for every field type.
AreaDirectories placement_tables(std::array<std::uint32_t, 4> counts = {0, 0, 0, 0}) {
    AreaDirectories d;
    for (std::size_t t = 0; t < FIELD_TYPE_COUNT; ++t) {
        for (auto* table : {&d.entrance_rows, &d.lake_rows, &d.key_rows, &d.sub_rows, &d.base_rows})
            table->lists[t] = {placement_row(1, 1, 0)};
        d.tree_rows.lists[t].assign(5, placement_row(1, 1, 0));
        d.cover_mesh_names.lists[t] = {{'c'}, {'d'}, {'e'}};
    }
    // The same counts fill entries 0..3 and 4..7, and the fourth also entry 78, so a field type
    // gets the same counts whichever of these it reads. The order is keys, subs, bases, trees.
    for (std::size_t k = 0; k < 4; ++k) d.constants[k] = d.constants[4 + k] = counts[k];
    d.constants[78] = counts[3];
    return d;
}

// A flat terrain of zeros without hills whose stream starts at seed.
LathrimFieldTerrain placement_terrain(std::uint8_t type, std::uint32_t seed) {
    LathrimFieldTerrain t;
    t.params.field_type = type;
    t.map.fill(NATIVE_ZERO);
    // The count starts at 0, so after placement rng.count is the number of draws of the placement
    // stage alone.
    t.rng = {.seed = seed, .count = 0};
    return t;
}

std::size_t placement_objects(const LathrimFieldPlacement& p, FieldObjectKind kind) {
    std::size_t n = 0;
    // Records hold objects and covers in one variant list, in the order they were placed; covers
    // are passed over here.
    for (const auto& r : p.records)
        if (const auto* o = std::get_if<FieldObjectRecord>(&r); o && o->kind == kind) ++n;
    return n;
}

// Start candidates visited by the scan, y outer and x inner, up to and including the start cell.
std::uint32_t placement_start_draws(const LathrimFieldPlacement& p) {
    std::uint32_t n = 0;
    for (std::uint32_t y = 0; y < 40; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) {
            const std::uint32_t k = x * 40 + y;
            // Cells are numbered x * 40 + y, so k + 40 is the neighbour in x and k + 1 the one in
            // y. A candidate needs its whole 2 x 2 block free, and each candidate costs the scan
            // one draw.
            if (p.check[k] == 0 && p.check[k + 40] == 0 && p.check[k + 1] == 0 && p.check[k + 41] == 0) ++n;
            // The scan stops drawing at the cell it accepts, so candidates behind the start cell
            // must not be counted.
            if (x == p.start[0] && y == p.start[1]) return n;
        }
    return n;
}

TEST(FieldPlacement, ObjectCountsFollowDensityAndFieldType) {
    // The counts are keys, subs, bases and trees. For type 1, the 20 keys of density 2 become 17
    // at density 1 and 16 at density 0. Density 2 uses the table's numbers unreduced, which is why
    // tests that need an exact object count pass 2.
    const struct {
        std::uint32_t type, density;
        std::array<std::uint32_t, 4> counts;
    } cases[] = {{1, 0, {16, 24, 28, 4}}, {1, 1, {17, 26, 31, 4}},  {1, 2, {20, 30, 35, 5}},
                 {7, 0, {8, 24, 8, 13}},  {7, 1, {8, 26, 9, 15}},   {7, 2, {10, 30, 11, 17}},
                 {0, 0, {16, 24, 28, 28}}, {4, 1, {17, 26, 31, 31}}, {11, 2, {20, 30, 35, 35}}};
    for (const auto& c : cases)
        EXPECT_EQ(field_object_counts(FIELD_GENERATION_CONSTANTS, c.type, c.density), c.counts) << c.type << "/" << c.density;
}

TEST(FieldPlacement, EntryChecksComeBeforeTheTerrainsOwn) {
    KeywordArea keyword;
    keyword.attrs = {.field_type = 0, .dungeon_size = 1, .weather = 0, .ground = 0, .object = 0};
    const AreaDirectories tables = placement_tables();
    // Several rows hold more than one bad value, so the text shows which check ran first. Type 12
    // fits in a byte and is refused only once weather, ground and object have passed their own
    // byte checks: with weather 300 beside it, the weather is reported.
    const struct {
        std::uint32_t event;
        std::int32_t type, weather, ground, object;
        const char* text;
    } cases[] = {
        {1, 300, 0, 0, 0, "format: Lathrim normal surface generation requires event ID zero"},
        {0, 300, 0, 0, 0, "format: invalid Lathrim field type 300"},
        {0, -1, 0, 0, 0, "format: invalid Lathrim field type -1"},
        {0, 12, 300, 0, 0, "format: invalid Lathrim weather 300"},
        {0, 12, 0, 256, 0, "format: invalid Lathrim ground 256"},
        {0, 12, 0, 0, 999, "format: invalid Lathrim object density 999"},
        {0, 12, 0, 0, 0, "format: Lathrim field type 12 is outside 0..11"},
        {0, 0, 0, 0, 3, "format: Lathrim field object density 3 is outside 0..2"},
        {0, 0, 0, 0, 2, "ok"},
    };
    for (const auto& c : cases) {
        keyword.event_id = c.event;
        keyword.attrs.field_type = c.type;
        keyword.attrs.weather = c.weather;
        keyword.attrs.ground = c.ground;
        keyword.attrs.object = c.object;
        EXPECT_EQ(support::error_text(generate_field_surface(tables, keyword)), c.text);
    }
}

TEST(FieldPlacement, DrawsFollowTheStageOrder) {
    // An empty field: the entrance takes one attempt, no objects, 1,600 covers, then the start candidates.
    const auto p = place_field_objects(placement_tables(), placement_terrain(0, 4711), 0);
    ASSERT_TRUE(p.has_value());
    ASSERT_EQ(p->records.size(), 1u + 1600u);
    // The entrance takes 2 draws for its one attempt and none for a row, each of the 1,600 covers
    // takes 2, and the start scan takes one for each candidate.
    EXPECT_EQ(p->terrain.rng.count, 2u + 3200u + placement_start_draws(*p));
    for (std::uint32_t k = 0; k < 1600; ++k) {
        const auto& cover = std::get<FieldCoverRecord>(p->records[1 + k]);
        // Covers are written with y running fastest, so the k-th cover stands on cell k as long as
        // no cell is holed.
        ASSERT_EQ(cover.x * 40 + cover.y, k);
        ASSERT_LT(cover.mesh_index, 3u);
        ASSERT_LT(cover.quadrant, 4u);
    }
    const auto& entrance = std::get<FieldObjectRecord>(p->records[0]);
    EXPECT_EQ(p->check[entrance.x * 40 + entrance.y], 1);
    // The start stands at its cell's centre: 600 + 1,200 * cell, so cell 3 gives 4,200.
    EXPECT_EQ(p->start_world[0], native_plus(F(0x44160000), native_mul(native_i32_to_f32(p->start[0]), F(0x44960000))));

    // A lake type adds the lake's row draw and one attempt: two lake rows, the second 5 x 7.
    AreaDirectories lake_tables = placement_tables();
    lake_tables.lake_rows.lists[8].push_back(placement_row(5, 7, 0));
    const auto lake = place_field_objects(lake_tables, placement_terrain(8, 4711), 0);
    ASSERT_TRUE(lake.has_value());
    const auto& record = std::get<FieldObjectRecord>(lake->records[1]);
    ASSERT_EQ(record.kind, FieldObjectKind::Lake);
    EXPECT_EQ(lake->check3[record.x * 40 + record.y], 1);
    std::uint32_t holes = 0;
    for (std::uint8_t h : lake->check3) holes += h;
    // A lake marks a single cell in check3, its record's corner, even when the 5 x 7 row is drawn.
    // That one cell gets no cover, which leaves 1,599.
    EXPECT_EQ(holes, 1u);
    EXPECT_EQ(lake->records.size(), 2u + 1599u);
    // In order: the entrance attempt, the lake's row, the lake's attempt, two draws for each
    // remaining cover, and the start scan.
    EXPECT_EQ(lake->terrain.rng.count, 2u + 1u + 2u + 2u * 1599u + placement_start_draws(*lake));
    // Which of the two rows is drawn depends on the seed, so the expected size follows the
    // recorded index.
    EXPECT_EQ(std::make_pair(record.width, record.height),
              record.index == 1 ? std::make_pair(5u, 7u) : std::make_pair(1u, 1u));
}

TEST(FieldPlacement, LakesOnlyOnTheirFieldTypes) {
    for (std::uint8_t type = 0; type < 12; ++type) {
        const auto p = place_field_objects(placement_tables(), placement_terrain(type, 99), 1);
        ASSERT_TRUE(p.has_value());
        const bool lake = type == 2 || type == 3 || type == 8 || type == 9 || type == 10;
        EXPECT_EQ(placement_objects(*p, FieldObjectKind::Lake), lake ? 1u : 0u) << int{type};
    }
}

TEST(FieldPlacement, FailuresAreCountedOverAKindsObjects) {
    // Every 20 x 20 footprint covers cell (19, 19): the first key stands after some failures, the second uses up
    // the rest of the 300, so the keys cost 1 + 2 + 1 + 600 draws whatever the first key's failures; the subs
    // then spend their own 300.
    AreaDirectories tables = placement_tables({5, 2, 0, 0});
    // A 20 wide row has corners 0..19, so it spans 0..19 at one end and 19..38 at the other. No
    // two such footprints can stand together.
    tables.key_rows.lists[0] = {placement_row(20, 20, 0)};
    tables.sub_rows.lists[0] = {placement_row(20, 20, 0)};
    const auto p = place_field_objects(tables, placement_terrain(0, 1), 2);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(placement_objects(*p, FieldObjectKind::Key), 1u);
    EXPECT_EQ(placement_objects(*p, FieldObjectKind::Sub), 0u);
    // If the first key fails f times, it costs 1 + 2f + 2 draws and the second 1 + 2 * (300 - f),
    // so f cancels out and 604 remains. The remaining keys are not tried, not even for a row draw.
    // The subs cost one row draw and 300 failed attempts, 601. Neither kind holes a cell, so all
    // 1,600 covers are drawn.
    EXPECT_EQ(p->terrain.rng.count, 2u + 604u + 601u + 3200u + placement_start_draws(*p));
}

TEST(FieldPlacement, FlatnessPassesAtExactly64) {
    // Every 20 x 20 footprint's samples include height cell (39, 39).
    const struct {
        // The bumps are 64.0, the next float above it, and -64.0. The limit is inclusive and
        // applies to both signs.
        NativeFloat bump;
        std::size_t bases;
    } cases[] = {{F(0x42800000), 1}, {F(0x42800001), 0}, {F(0xC2800000), 1}};
    for (const auto& c : cases) {
        AreaDirectories tables = placement_tables({0, 0, 1, 0});
        tables.base_rows.lists[0] = {placement_row(20, 20, 8)};
        LathrimFieldTerrain terrain = placement_terrain(0, 1);
        // Each field cell spans two height cells, so corner 0 reads heights 0..39 and corner 19
        // starts at 38. Both reach 39, so the bump is seen wherever the base is tried.
        terrain.map[39 * 80 + 39] = c.bump;
        const auto p = place_field_objects(tables, terrain, 2);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(placement_objects(*p, FieldObjectKind::Base), c.bases) << std::hex << c.bump.bits;
    }
}

TEST(FieldPlacement, FlatnessReadsTheHeightsAsTheyStoodAfterTheLake) {
    // A checkerboard is never flat; the key flattens a 60 x 60 height area around its footprint, where a base
    // reading the live map would find flat ground.
    AreaDirectories tables = placement_tables({1, 0, 3, 0});
    tables.key_rows.lists[0] = {placement_row(20, 20, 2)};
    tables.base_rows.lists[0] = {placement_row(1, 1, 8)};
    LathrimFieldTerrain terrain = placement_terrain(0, 17);
    // Neighbouring heights differ by 100.0, well over the limit of 64. The bases can only succeed
    // if they read heights the key has already flattened.
    for (std::size_t i = 0; i < 80; ++i)
        for (std::size_t j = 0; j < 80; ++j) terrain.map[i * 80 + j] = (i + j) % 2 ? F(0x42C80000) : NATIVE_ZERO;
    const auto p = place_field_objects(tables, terrain, 2);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(placement_objects(*p, FieldObjectKind::Key), 1u);
    EXPECT_EQ(placement_objects(*p, FieldObjectKind::Base), 0u);
}

TEST(FieldPlacement, SearchesThatCannotEndFailWithTheirText) {
    // The entrance can only stand at (0, 0), where a hill stands.
    AreaDirectories big = placement_tables();
    // A 39 wide row leaves 0 as its only corner in either direction, so one hill on cell 0 blocks
    // every attempt and the search runs to its cap.
    big.entrance_rows.lists[0] = {placement_row(39, 39, 0)};
    LathrimFieldTerrain hill = placement_terrain(0, 3);
    hill.mount[0] = 1;
    EXPECT_EQ(support::error_text(place_field_objects(big, hill, 0)),
              "format: Lathrim field entrance not placed after 100000 attempts");
    // A 39 x 39 entrance leaves no 3 x 3 area for the lake.
    big.entrance_rows.lists[2] = {placement_row(39, 39, 0)};
    EXPECT_EQ(support::error_text(place_field_objects(big, placement_terrain(2, 3), 0)),
              "format: Lathrim field lake not placed after 100000 attempts");
    // A full check has no start candidate.
    LathrimFieldPlacement full;
    full.check.fill(1);
    EXPECT_EQ(support::error_text(place_field_start(full)), "format: Lathrim field has no start cell candidate");
    // The candidate scan takes a draw only for a candidate, so a full grid fails without moving
    // the stream.
    EXPECT_EQ(full.terrain.rng.count, 0u);
}

// Bad tables give an error instead of a placement. Lists are checked even when nothing would be
// placed from them: the key count is 0 here, yet an empty key list is refused. Only the lake list
// depends on the field type, so type 0 accepts an empty one. Sides run from 1 to 39, and row
// errors name the row by its index from 0.
TEST(FieldPlacement, TablesTheStageCannotUseAreRefused) {
    const struct {
        const char* name;
        void (*edit)(AreaDirectories&);
        std::uint8_t type;
        const char* text;
    } cases[] = {
        {"no key rows", [](AreaDirectories& d) { d.key_rows.lists[0].clear(); }, 0,
         "format: empty Lathrim key list for field type 0"},
        {"zero width", [](AreaDirectories& d) { d.sub_rows.lists[0] = {placement_row(1, 1, 0), placement_row(0, 3, 0)}; }, 0,
         "format: invalid Lathrim sub row 1 for field type 0: width 0, height 3"},
        {"height 40", [](AreaDirectories& d) { d.entrance_rows.lists[0] = {placement_row(2, 40, 0)}; }, 0,
         "format: invalid Lathrim entrance row 0 for field type 0: width 2, height 40"},
        {"four tree rows", [](AreaDirectories& d) { d.tree_rows.lists[1].resize(4); }, 1,
         "format: Lathrim field type 1 has 4 tree rows, expected at least 5"},
        {"no lake rows", [](AreaDirectories& d) { d.lake_rows.lists[9].clear(); }, 9,
         "format: empty Lathrim lake list for field type 9"},
        {"no lake rows, no lake", [](AreaDirectories& d) { d.lake_rows.lists[0].clear(); }, 0, "ok"},
        {"no cover meshes", [](AreaDirectories& d) { d.cover_mesh_names.lists[4].clear(); }, 4,
         "format: empty Lathrim cover mesh list for field type 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one edit can't carry over into the next.
        AreaDirectories tables = placement_tables();
        c.edit(tables);
        EXPECT_EQ(support::error_text(place_field_objects(tables, placement_terrain(c.type, 8), 0)), c.text);
    }
}

TEST(FieldPlacement, TreeLinesOfFieldTypeOne) {
    AreaDirectories tables = placement_tables({0, 0, 0, 4});
    // Height 1 + k % 2 ties each piece's size to its kind, so a record that took its size from the
    // wrong row would show below.
    for (std::uint32_t k = 0; k < 5; ++k) tables.tree_rows.lists[1][k] = placement_row(1, 1 + k % 2, 0);
    const auto p = place_field_objects(tables, placement_terrain(1, 21), 2);
    ASSERT_TRUE(p.has_value());
    std::vector<FieldObjectRecord> pieces;
    for (const auto& r : p->records)
        if (const auto* o = std::get_if<FieldObjectRecord>(&r); o && o->kind == FieldObjectKind::Tree) pieces.push_back(*o);
    // Four lines of at least three pieces each.
    ASSERT_GE(pieces.size(), 12u);
    // Lines start with kind 0 or 1 and end with kind 4; every piece is level and holed.
    EXPECT_LE(pieces.front().index, 1u);
    EXPECT_EQ(pieces.back().index, 4u);
    std::uint32_t ends = 0;
    for (const auto& piece : pieces) {
        EXPECT_TRUE(piece.level);
        EXPECT_EQ(p->check3[piece.x * 40 + piece.y], 1);
        EXPECT_EQ(piece.height, 1 + piece.index % 2);
        ends += piece.index == 4;
    }
    // Kind 4 closes a line, so the number of such pieces is the number of lines.
    EXPECT_EQ(ends, 4u);
}

TEST(FieldPlacement, ATreeLineDrawsItsLengthAttemptsAndPieces) {
    // One line: its length, one attempt on an empty field, w - 1 piece draws; its w cells are holed, so the covers
    // skip them.
    AreaDirectories tables = placement_tables({0, 0, 0, 1});
    const auto p = place_field_objects(tables, placement_terrain(1, 321), 2);
    ASSERT_TRUE(p.has_value());
    const std::uint32_t w = static_cast<std::uint32_t>(placement_objects(*p, FieldObjectKind::Tree));
    ASSERT_GE(w, 3u);
    ASSERT_LE(w, 5u);
    std::uint32_t holes = 0;
    for (std::uint8_t h : p->check3) holes += h;
    EXPECT_EQ(holes, w);
    // The closing piece is fixed and takes no draw, hence w - 1. With w = 4 the sum is 2 + 1 + 2 +
    // 3 + 2 * 1,596 = 3,200 before the start scan.
    EXPECT_EQ(p->terrain.rng.count, 2u + 1u + 2u + (w - 1) + 2u * (1600 - w) + placement_start_draws(*p));
}

TEST(FieldPlacement, ObjectsThatAreNotLevelCarryTheGroundHeight) {
    AreaDirectories tables = placement_tables({3, 0, 0, 0});
    LathrimFieldTerrain terrain = placement_terrain(0, 5);
    terrain.map.fill(F(0x41200000));  // 10.0
    const auto p = place_field_objects(tables, terrain, 2);
    ASSERT_TRUE(p.has_value());
    for (const auto& r : p->records)
        if (const auto* o = std::get_if<FieldObjectRecord>(&r)) {
            // Level objects are recorded at height zero whatever the terrain; the others take the
            // ground height at their centre. The holes in check3 are part of that lookup, so the
            // finished grid has to be passed.
            EXPECT_EQ(o->world[0], cell_span_centre(o->x, o->width));
            EXPECT_EQ(o->world[2],
                      o->level ? NATIVE_ZERO : field_ground_height(terrain.map, p->check3, o->world[0], o->world[1]));
        }
    // The span starts at 3 * 1,200 and its middle is 2 * 600 further on.
    EXPECT_EQ(cell_span_centre(3, 2), F(0x45960000));  // 4,800.0
}

TEST(FieldPlacement, TheSameKeywordGivesTheSameFieldAndHeightsShareIt) {
    AreaDirectories tables = placement_tables({20, 30, 35, 35});
    KeywordArea keyword;
    keyword.field_seed = 0x1234567;
    keyword.attrs = {.field_type = 3, .dungeon_size = 1, .weather = 2, .ground = 2, .object = 1};
    const auto a = generate_field_surface(tables, keyword);
    const auto b = generate_field_surface(tables, keyword);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(*a, *b);
    // The heights object shares ownership of a constant copy of the placement, and a lookup at
    // 2,000, 2,000 must match a direct one on its map and holes.
    const LathrimFieldHeights heights{std::make_shared<const LathrimFieldPlacement>(*a)};
    EXPECT_EQ(heights.height(F(0x44FA0000), F(0x44FA0000)),
              field_ground_height(a->terrain.map, a->check3, F(0x44FA0000), F(0x44FA0000)));
    // Without a placement there is no ground to hit, so the miss height comes back.
    EXPECT_EQ(LathrimFieldHeights{}.height(F(0), F(0)), FIELD_MISS_HEIGHT);
}

}  // namespace
}  // namespace ostwend::data
