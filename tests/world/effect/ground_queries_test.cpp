/*
 * Tests the questions effects ask about the ground under a point: its height, its attribute word,
 * the effect its material calls for, and the dungeon cell there. A GroundScene pairs a collision
 * world with a field terrain, either of which may be null, and the queries weigh floor hits
 * against the terrain. Floors carry an attribute word that holds the ground bit, a material and
 * flags. Some queries wrap a point into the field first, and only ground_height_in_span writes the
 * wrapped point back to the caller.
 */
#include "world/effect/ground_queries.hpp"

#include "data/field/field_ground_height.hpp"

#include "support/ground_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::world {
namespace {

using support::f;
using support::ground_floor;
using support::ground_world;

// The attribute bit that each test floor carries; the lower bits added to it hold the material and
// the flags.
constexpr std::uint32_t GROUND = 0x20000000u;

// NativeFloat keeps raw bits, so they are reinterpreted, not converted, to get a host float for
// EXPECT_NEAR.
float ground_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

// Upward reach is short. From z = -106 the floor at 0 is 106 above and missed, while the one at
// -50 is 56 above and taken. From -160 they are 160 and 110 above, both missed, and the point's
// own height comes back. The terrain counts only where no floor is hit and only if it is not below
// 0: the hole's -500 gives the point's 7. A floor is not compared with the terrain, so 0 wins over
// terrain at 40.
TEST(GroundHitBelow, TakesTheNearestFloorOfTheMaskElseTheTerrainElseThePoint) {
    // Two floors 50 apart under (64, 64); a breath-only floor beside them; nothing beyond x = 512.
    CollisionWorld world = ground_world({{ground_floor(0, 0, 256, 256, -50, GROUND | 1)},
                                         {ground_floor(0, 0, 256, 256, 0, GROUND | 1)},
                                         {ground_floor(256, 0, 512, 256, -20, GROUND | 2)}});
    data::LathrimFieldPlacement hole = support::flat_terrain(40);
    hole.check3.fill(1);  // every cell a hole: the terrain answers -500
    const data::LathrimFieldPlacement level = support::flat_terrain(0);
    const data::LathrimFieldPlacement raised = support::flat_terrain(40);
    const struct {
        const char* name;
        const data::LathrimFieldPlacement* terrain;
        NativeVec3 at;
        std::uint32_t mask;
        float height;
    } cases[] = {
        {"upper of two floors", nullptr, {f(64), f(64), f(10)}, GROUND_MASK_HITS, 0},
        {"upper of two, the lower 1000 below", nullptr, {f(64), f(64), f(950)}, GROUND_MASK_HITS, 0},
        {"a floor 106 above is out of reach", nullptr, {f(64), f(64), f(-106)}, GROUND_MASK_HITS, -50},
        {"both floors out of reach", nullptr, {f(64), f(64), f(-160)}, GROUND_MASK_HITS, -160},
        {"breath floor with the breath mask", nullptr, {f(300), f(64), f(0)}, GROUND_MASK_BREATH, -20},
        {"breath floor left out of hit effects", nullptr, {f(300), f(64), f(7)}, GROUND_MASK_HITS, 7},
        {"no floor, no terrain", nullptr, {f(600), f(64), f(7)}, GROUND_MASK_HITS, 7},
        {"no floor, terrain below 0", &hole, {f(600), f(64), f(7)}, GROUND_MASK_HITS, 7},
        {"no floor, terrain at 0", &level, {f(600), f(64), f(7)}, GROUND_MASK_HITS, 0},
        {"no floor, terrain above the point", &raised, {f(600), f(64), f(7)}, GROUND_MASK_HITS, 40},
        {"a floor wins over the terrain", &raised, {f(64), f(64), f(10)}, GROUND_MASK_HITS, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GroundScene scene{&world, c.terrain};
        // A probe 1105 long has no exact direction: a hit lies within a hair of its floor.
        EXPECT_NEAR(ground_host(ground_hit_below(scene, c.at, c.mask)), c.height, 1e-3);
    }
}

TEST(GroundHitBelow, LeavesTheWorldsContactsAlone) {
    CollisionWorld world = ground_world({{ground_floor(0, 0, 256, 256, 0, GROUND | 1)}});
    // ground_height leaves its hit in world.contacts. The list is copied, since a reference would
    // follow later changes and compare equal to itself.
    const NativeFloat h = ground_height(world, {f(64), f(64), f(10), f(1)}, GROUND_MASK_HITS);
    const std::vector<SurfaceContact> before = world.contacts;
    ASSERT_EQ(before.size(), 1u);
    // The results are dropped on purpose: only the effect on the contacts matters. The points lie
    // at z = 500 and not 10, so that a probe which did write its contact would have a different
    // start.
    ground_hit_below({&world, nullptr}, {f(64), f(64), f(500)}, GROUND_MASK_HITS);
    ground_attributes_at({&world, nullptr}, {f(64), f(64), f(500)});
    EXPECT_EQ(world.contacts, before);
    EXPECT_EQ(ground_height(world, {f(64), f(64), f(10), f(1)}, GROUND_MASK_HITS), h);
}

// The terrain's own height at a ground point (a flat terrain's is within a hair of its samples).
NativeFloat terrain_at(const data::LathrimFieldPlacement& t, float x, float y) {
    return data::field_ground_height(t.terrain.map, t.check3, f(x), f(y));
}

TEST(GroundHeightInSpan, ComparesTheHitTheTerrainAndTheSpan) {
    // Spans of powers of two give exact vertical directions, so hits land exactly on their floors; a hole
    // gives the terrain's exact -500.
    CollisionWorld world = ground_world({{ground_floor(0, 0, 256, 256, 12, GROUND)},
                                         {ground_floor(256, 0, 512, 256, -20, GROUND)},
                                         {ground_floor(512, 0, 768, 256, 40, GROUND | 0x40000)},
                                         {ground_floor(768, 0, 1024, 256, -500, GROUND)}});
    const data::LathrimFieldPlacement flat = support::flat_terrain(0);
    const data::LathrimFieldPlacement miss = support::flat_terrain(3000);  // above the terrain's ray: -1.0
    data::LathrimFieldPlacement hole = support::flat_terrain(0);
    hole.check3.fill(1);
    // The cases with miss rest on this answer, so it is checked before the table is used.
    ASSERT_EQ(terrain_at(miss, 300, 64), support::MINUS_ONE);
    const NativeFloat flat_height = terrain_at(flat, 1100, 64);
    // Flat terrain at 0 answers slightly above 0. The results are compared exactly, so the table
    // uses the measured height and not 0.
    ASSERT_TRUE(data::native_less(support::ZERO, flat_height) && data::native_less(flat_height, f(0.001f)));
    const struct {
        const char* name;
        const data::LathrimFieldPlacement* terrain;
        float x;
        float z;
        float span;
        NativeFloat height;
    } cases[] = {
        {"nothing at all", nullptr, 1100, 44, -64, GROUND_NONE},
        {"hit only, inside", nullptr, 64, 44, -64, f(12)},
        {"hit only, reached exactly", nullptr, 64, 44, -32, f(12)},
        {"hit only, below the span", nullptr, 64, 44, -16, GROUND_NONE},
        {"hit level with the terrain: none", &hole, 900, -468, -64, GROUND_NONE},
        {"hit above the terrain", &hole, 64, 44, -64, f(12)},
        {"hit below the span, terrain lower", &hole, 64, 44, -16, GROUND_NONE},
        {"terrain above the hit", &flat, 300, 12, -64, terrain_at(flat, 300, 64)},
        {"terrain only, inside", &flat, 1100, 32, -64, flat_height},
        {"terrain only, below the span", &flat, 1100, 96, -64, GROUND_NONE},
        {"hole below the span", &hole, 1100, 32, -64, GROUND_NONE},
        {"terrain miss over a hit in the span", &miss, 300, 12, -64, f(-20)},
        {"terrain miss over a hit below the span", &miss, 300, 12, -16, support::MINUS_ONE},
        {"the ground bit alone admits any floor", nullptr, 600, 72, -64, f(40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The point is a fresh variable for each case because the call may write the wrapped
        // coordinates back into it.
        NativeVec3 at{f(c.x), f(64), f(c.z)};
        EXPECT_EQ(ground_height_in_span({&world, c.terrain}, at, f(c.span)), c.height);
    }
}

// Coordinates wrap at 48000: 48000.5 becomes 0.5 and -16 becomes 47984, while z is left as it was.
// Without a terrain the point stays outside the floor and nothing is found. The last case shows
// that wrapping comes before the floor probe: 48064 becomes 64, which is over the floor at 12.
TEST(GroundHeightInSpan, WrapsTheCallersPointOnlyWithATerrain) {
    CollisionWorld world = ground_world({{ground_floor(0, 0, 256, 256, 12, GROUND)}});
    const data::LathrimFieldPlacement terrain = support::flat_terrain(0);
    NativeVec3 wrapped{f(48000.5f), f(-16), f(44)};
    EXPECT_EQ(ground_height_in_span({&world, &terrain}, wrapped, f(-64)), terrain_at(terrain, 0.5f, 47984));
    EXPECT_EQ(wrapped, (NativeVec3{f(0.5f), f(47984), f(44)}));
    NativeVec3 unwrapped{f(48000.5f), f(64), f(44)};
    EXPECT_EQ(ground_height_in_span({&world, nullptr}, unwrapped, f(-64)), GROUND_NONE);
    EXPECT_EQ(unwrapped, (NativeVec3{f(48000.5f), f(64), f(44)}));
    NativeVec3 onto_floor{f(48064), f(64), f(44)};
    EXPECT_EQ(ground_height_in_span({&world, &terrain}, onto_floor, f(-64)), f(12));
}

// The material sits in the upper half of each of the three low bytes (0xF0F0F0); the other bits
// are flags. The nearest floor that may give a material does so, while flags are gathered from all
// floors hit. At x = 64 the upper floor's 0xE000E0 is passed over for 0x606060 below, yet its
// 0x100 stays in the result. At x = 300 the bit 0x40000 rules out the upper material but is itself
// kept. With no eligible floor the flags are dropped too, and the word is 0.
TEST(GroundAttributesAt, PicksTheNearestEligibleMaterialAndOrsEveryFlag) {
    // Per column: the upper floor first in the list, then the lower one.
    CollisionWorld world = ground_world({
        {ground_floor(0, 0, 256, 256, 0, GROUND | 0xE000E0 | 0x100), ground_floor(256, 0, 512, 256, 0, GROUND | 0x40000 | 0x8080F0),
         ground_floor(512, 0, 768, 256, 0, GROUND | 0x606060 | 0x1), ground_floor(768, 0, 1024, 256, 0, GROUND | 0xE000E0)},
        {ground_floor(0, 0, 256, 256, -50, GROUND | 0x606060 | 0x2), ground_floor(256, 0, 512, 256, -50, GROUND | 0xC0D000),
         ground_floor(512, 0, 768, 256, 0, GROUND | 0x90B0C0 | 0x4), ground_floor(768, 0, 1024, 256, -80, GROUND | 0x40000)},
    });
    const struct {
        const char* name;
        float x;
        GroundAttributes expected;
    } cases[] = {
        {"excluded material above", 64, {true, GROUND | 0x606060 | 0x100 | 0x2}},
        {"left-out bit above", 300, {true, GROUND | 0x40000 | 0xC0D000}},
        {"equal distances: the earlier", 600, {true, GROUND | 0x606060 | 0x5}},
        {"no eligible floor", 900, {false, 0}},
        {"no floor", 1100, {false, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ground_attributes_at({&world, nullptr}, {f(c.x), f(64), f(10)}), c.expected);
    }
}

// The fallback joins the field type's material to the fixed bits 0x20000F0F. One hit is enough to
// block it, even on a floor whose material is excluded. The case at 48064 relies on this: wrapped
// to 64 the point finds that floor and gets nothing, while unwrapped it would get the material of
// type 0.
TEST(GroundAttributesAt, FallsBackToTheFieldTypesMaterialOnlyWithoutHits) {
    CollisionWorld world = ground_world({{ground_floor(0, 0, 256, 256, 0, GROUND | 0xE000E0)}});
    const struct {
        const char* name;
        std::uint8_t field_type;
        float x;
        GroundAttributes expected;
    } cases[] = {
        {"type 0", 0, 600, {true, 0x200020F0u | 0x20000F0Fu}},
        {"type 5", 5, 600, {true, 0x20E0E0E0u | 0x20000F0Fu}},
        {"type 10", 10, 600, {true, 0x2000C000u | 0x20000F0Fu}},
        {"type 11", 11, 600, {true, 0x20004080u | 0x20000F0Fu}},
        {"type 12 has no fallback", 12, 600, {false, 0}},
        {"a hit without an eligible material keeps it from the terrain", 0, 64, {false, 0}},
        {"the point is wrapped to find the floor", 0, 48064, {false, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const data::LathrimFieldPlacement terrain = support::flat_terrain(0, c.field_type);
        const NativeVec3 at{f(c.x), f(64), f(10)};
        EXPECT_EQ(ground_attributes_at({&world, &terrain}, at), c.expected);
        // Unlike ground_height_in_span, this query leaves the caller's point as given, even at x =
        // 48064.
        EXPECT_EQ(at[0], f(c.x));
    }
    // Without a terrain there is no field type to fall back on, and a scene with no world either
    // is still a valid question.
    EXPECT_EQ(ground_attributes_at({&world, nullptr}, {f(600), f(64), f(10)}), (GroundAttributes{false, 0}));
    EXPECT_EQ(ground_attributes_at({nullptr, nullptr}, {f(600), f(64), f(10)}), (GroundAttributes{false, 0}));
}

// Kind 0 looks the material up and needs bit 0 of flags: 1 and 3 pass, 0 gives none. Only the
// material bits count, so 0x2F0F0F0F | 0x004080 is read as 0x004080. Kinds 2, 7, 8 and 9 have one
// fixed effect each, whatever the attribute; kinds 1, 6 and 10 give none even with a material that
// kind 0 knows.
TEST(GroundEffectForMaterial, MapsKindsAndMaterials) {
    const GroundEffect none{};
    const auto extra = [](std::uint64_t id) { return GroundEffect{id, GROUND_EFFECT_WITH_EXTRA, GROUND_EFFECT_EXTRA_BYTE}; };
    const auto plain = [](std::uint64_t id) { return GroundEffect{id, GROUND_EFFECT_PLAIN, 0}; };
    const struct {
        std::uint32_t kind;
        std::uint8_t flags;
        std::uint32_t attribute;
        GroundEffect expected;
    } cases[] = {
        {0, 1, 0x20E0E0E0, extra(28)}, {0, 0, 0x20E0E0E0, none},      {0, 3, 0x2F0F0F0F | 0x004080, extra(24)},
        {0, 1, 0x00C000, extra(21)},   {0, 1, 0x505050, extra(23)},   {0, 1, 0xD0D0D0, extra(22)},
        {0, 1, 0x60B0D0, extra(26)},   {0, 1, 0x70C0E0, extra(25)},   {0, 1, 0x8080F0, extra(50)},
        {0, 1, 0x90B0C0, extra(27)},   {0, 1, 0xB06010, extra(49)},   {0, 1, 0xC0D000, extra(55)},
        {0, 1, 0xE000E0, none},        {0, 1, 0x000000, none},        {7, 0, 0, plain(29)},
        {2, 0, 0xFFFFFFFF, plain(30)}, {8, 1, 0, plain(33)},          {9, 0, 0, plain(38)},
        {1, 1, 0x20E0E0E0, none},      {6, 1, 0x20E0E0E0, none},      {10, 1, 0x20E0E0E0, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " attribute " << std::hex << c.attribute);
        EXPECT_EQ(ground_effect_for_material(c.kind, c.flags, c.attribute), c.expected);
    }
}

TEST(DungeonCellAt, ReadsTheCellUnderTheFloorPoint) {
    // Each entry stores its own index, low byte first, and then the index modulo 7, so a lookup of
    // a wrong cell shows. Cell 6399 is 0x18FF and is stored as 0xFF, 0x18, 1.
    std::vector<std::array<std::uint8_t, 3>> cells(80 * 80);
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i % 7)};
    const auto cell = [](std::size_t i) {
        return std::optional<DungeonCell>{{static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(i % 7)}};
    };
    // Half of the floor, 40 rows of 80 cells. A point can then lie inside the 60000 by 60000 area
    // and still have no stored cell.
    const std::span<const std::array<std::uint8_t, 3>> short_floor{cells.data(), 80 * 40};
    const struct {
        const char* name;
        DungeonFloorCells floor;
        NativeFloat x, y;
        std::optional<DungeonCell> expected;
    } cases[] = {
        {"origin", cells, f(0), f(0), cell(0)},
        {"minus zero", cells, f(-0.0f), f(0), cell(0)},
        {"row-major by x", cells, f(750), f(1499), cell(81)},
        {"last cell", cells, f(59999.9f), f(59999.9f), cell(6399)},
        {"60000 is outside", cells, f(60000), f(0), std::nullopt},
        {"negative is outside", cells, f(-1), f(0), std::nullopt},
        {"past the stored cells", short_floor, f(30000), f(0), std::nullopt},
        {"the last stored cell", short_floor, f(29999), f(59999), cell(80 * 40 - 1)},
    };
    // A cell is 60000 / 80 = 750 wide and x picks the row: (750, 1499) is row 1, column 1, so 1 *
    // 80 + 1 = 81. On the short floor x = 30000 is row 40, index 3200, one past the end, while
    // (29999, 59999) is 39 * 80 + 79 = 3199, the last one stored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dungeon_cell_at(c.floor, c.x, c.y), c.expected);
    }
}

}  // namespace
}  // namespace ostwend::world
