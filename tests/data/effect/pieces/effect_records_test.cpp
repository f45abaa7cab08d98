/*
 * Checks the record builders and lookups behind several effects: the five pieces of a physical
 * wave and their per-frame step, the ring positions of burst skills, the search for an id in
 * ordered groups, starter equipment totals and the sprites of a weather sheet. Only the wave test
 * carries state from call to call, in pieces that a step changes in place until it clears active.
 * The other tests pass fresh arguments and compare the returned value, with cases chosen around
 * limits and fallbacks.
 */
#include "data/effect/pieces/effect_records.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/effect/creation.hpp"
#include "data/native/native_angle.hpp"

#include "support/native_words.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

namespace ostwend::data {
namespace {

using support::f;

float record_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

TEST(PhysicalWave, BuildsFivePiecesLookingAsTheElement) {
    // Elements are matched as whole values, so 12, which is 4 and 8 together, gets the same
    // fallback row as 0 and 256. Element 8 has zero ids and value 0, yet its pieces are still
    // built active and with the usual durations.
    const struct {
        std::uint32_t element;
        std::int16_t value;
        std::uint16_t a, b, c;
    } cases[] = {{4, 1, 212, 219, 167}, {8, 0, 0, 0, 0},      {16, 1, 211, 218, 162}, {32, 1, 213, 220, 164},
                 {64, 1, 212, 219, 163}, {128, 1, 214, 221, 165}, {0, 1, 215, 222, 166}, {12, 1, 215, 222, 166},
                 {256, 1, 215, 222, 166}};
    const NativeVec4 at{f(1), f(2), f(3), f(1)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const PhysicalWave wave = new_physical_wave(at, c.element);
        const std::array<std::uint16_t, 5> kinds{79, 80, 80, 81, 81};
        // The low half of wave_ids depends on the element and the high half on the piece: element
        // 4 gives piece 0 the halves 167 and 161. Kinds 80 and 81 come as pairs with equal ids,
        // told apart only by index 0 or 1.
        const std::array<std::uint32_t, 5> ids{c.c | 161u << 16, c.b | 217u << 16, c.b | 217u << 16, c.a | 210u << 16,
                                               c.a | 210u << 16};
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(wave.pieces[i].kind, kinds[i]);
            EXPECT_EQ(wave.pieces[i].wave_ids, ids[i]);
            EXPECT_EQ(wave.pieces[i].index, i == 2 || i == 4 ? 1 : 0);
            EXPECT_EQ(wave.pieces[i].duration, i < 3 ? 15 : 20);
            EXPECT_EQ(wave.pieces[i].wave_value, c.value);
            EXPECT_EQ(wave.pieces[i].position, at);
            EXPECT_TRUE(wave.pieces[i].active);
        }
    }
}

TEST(PhysicalWave, PiecesGrowTurnFadeAndEnd) {
    PhysicalWave wave = new_physical_wave({f(0), f(0), f(0), f(1)}, 4);
    WavePiece& ring = wave.pieces[0];
    std::vector<float> scales, alphas;
    int steps = 0;
    while (ring.active) {
        const auto answer = step_physical_wave_piece(ring);
        EXPECT_FALSE(answer);
        // The call that clears active adds no sample, so an index into either vector stays equal
        // to the age the step worked on.
        if (!ring.active) break;
        scales.push_back(record_host(ring.scale[0]));
        alphas.push_back(record_host(ring.alpha));
        ++steps;
    }
    EXPECT_EQ(steps, 17);  // ages 0 to 16: done after the step at age 16
    EXPECT_FLOAT_EQ(scales[0], 0.5f);
    // Growth is linear, 1.15 over 15 ages, so the scale ends at 0.5 + 1.15 = 1.65.
    EXPECT_NEAR(scales[15], 0.5f + 15 * (1.15f / 15), 1e-5);
    EXPECT_FLOAT_EQ(alphas[0], 0);
    EXPECT_FLOAT_EQ(alphas[1], 0.2f);
    EXPECT_FLOAT_EQ(alphas[15], 0);

    // Alpha fades over the last five ages of the 20, so age 19 gives (20 − 19) ÷ 5 = 0.2, while
    // the third scale component reaches 1 + 19 × 0.395 = 8.505.
    WavePiece& tall = wave.pieces[4];
    std::vector<float> tall_alphas;
    for (int i = 0; i < 20; ++i) {
        step_physical_wave_piece(tall);
        tall_alphas.push_back(record_host(tall.alpha));
    }
    EXPECT_FLOAT_EQ(tall_alphas[6], 1.0f);
    EXPECT_FLOAT_EQ(tall_alphas[19], 0.2f);
    EXPECT_NEAR(record_host(tall.scale[2]), 1.0f + 19 * (7.9f / 20), 1e-4);

    // Kind 80 pieces answer with a vector, whereas the ring's optional stayed empty. Piece 2, with
    // index 1, also rises by 12.6 and turns by 2184 units, about 12 degrees. Piece 1, with index
    // 0, answers the same third component, 2.8, but stays at height 0.
    WavePiece& rising = wave.pieces[2];
    EXPECT_EQ(step_physical_wave_piece(rising), (NativeVec4{f(1), f(1), f(2.8f), f(3.6f)}));
    EXPECT_EQ(rising.position[2], f(12.6f));
    EXPECT_EQ(rising.yaw, angle16_to_radians(2184));
    EXPECT_EQ(step_physical_wave_piece(wave.pieces[1])->at(2), f(2.8f));
    EXPECT_EQ(wave.pieces[1].position[2], f(0));
}

TEST(BurstPiece, PlacesRingPiecesOfBurstSkills) {
    const NativeVec3 centre{f(1000), f(1000), f(50)};
    // The accepted index values go up by two per slot: 35 + 2 × 3 = 41 is slot 3 at radius 150,
    // and 47 + 2 × 4 = 55 is slot 4 at radius 200. The skill decides which ring applies, so 55 is
    // valid for 202 but not for 201. Slots do not follow the angle: slot 1 sits at 0x8000,
    // opposite slot 0.
    const struct {
        const char* name;
        std::uint16_t skill, index;
        bool valid;
        std::uint16_t kind;
        float radius;
        std::int32_t angle;
    } cases[] = {
        {"201 slot 0", 201, 35, true, 30, 150, 0x0000},
        {"218 slot 3", 218, 41, true, 33, 150, 0xC000},
        {"202 slot 4", 202, 55, true, 30, 200, 0x6000},
        {"250 slot 7", 250, 61, true, 37, 200, 0xA000},
        {"282 slot 1", 282, 37, true, 41, 150, 0x8000},
        {"odd skill, outer index", 201, 55, false, 0, 0, 0},
        {"another index", 202, 36, false, 0, 0, 0},
        {"another skill", 203, 35, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BurstPiece p = burst_piece(c.skill, c.index, centre);
        EXPECT_EQ(p.valid, c.valid);
        if (!c.valid) {
            // A rejected pair must give a wholly default piece, with no kind or position left
            // beside the cleared valid flag.
            EXPECT_EQ(p, BurstPiece{});
            continue;
        }
        EXPECT_EQ(p.kind, c.kind);
        // A half turn is 32768 units, so 0xC000 is 1.5π and slot 3 lands at (1000, 850). The
        // 32-bit angle field keeps 0xC000 positive.
        const double a = c.angle * M_PI / 32768;
        EXPECT_NEAR(record_host(p.position[0]), 1000 + c.radius * std::cos(a), 1e-2);
        EXPECT_NEAR(record_host(p.position[1]), 1000 + c.radius * std::sin(a), 1e-2);
        EXPECT_EQ(p.position[2], f(50));
    }
}

TEST(IdGroupIndex, FindsTheFirstListHoldingTheId) {
    // Id 7 is in both the second and the third list, so the order of the lists decides and the
    // answer is index 1.
    const IdGroups groups{{std::vector{1, 5, 9}, std::vector{2, 7, 40}, std::vector{7, 8, 100}}};
    const struct {
        std::int32_t id;
        std::optional<std::size_t> index;
    } cases[] = {{5, 0}, {40, 1}, {7, 1}, {100, 2}, {3, std::nullopt}, {-1, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(id_group_index(groups, c.id), c.index);
    }
}

// Builds just enough of a catalog for lookups by key. The entry is padded to three digits, so
// category 6 with entry 20 becomes equipment:6:020.
Catalog starter_catalog(const std::vector<std::tuple<std::uint8_t, std::uint16_t, std::array<std::int16_t, 8>>>& rows) {
    Catalog catalog;
    for (const auto& [category, entry, stats] : rows) {
        Equipment e{.canonical_key = fmt::format("equipment:{}:{:03}", category, entry),
                    .category_id = category, .entry_id = entry};
        e.combat_stats = stats;
        // The position is taken before push_back, while size() still equals the index the new item
        // will get.
        catalog.key_index[e.canonical_key] = {CatalogKind::Equipment, catalog.equipment.size()};
        catalog.equipment.push_back(e);
    }
    return catalog;
}

TEST(StarterEquipmentStats, AddsTheClassesRowsClampingAfterEachAddition) {
    // The last lane shows the order of additions for class 3: 900, then 1800 clamped to 999, then
    // 999 − 900 = 99, and only then the 50 passed in, which makes 149. Starting from 50 would end
    // at 99 instead.
    const Catalog catalog = starter_catalog({
        {6, 20, {10, 0, 0, 0, 0, 0, 0, 900}},  {7, 40, {1, 2, 0, 0, 0, 0, 0, 900}},
        {8, 41, {0, 0, 3, 0, 0, 0, 0, -900}},  {9, 41, {0, 0, 0, 4, 0, 0, 0, 0}},
        {3, 0, {0, 0, 0, 0, 5, 0, 0, 0}},      {8, 40, {100, 100, 100, 100, 100, 100, 100, 100}},
    });
    // Class 3: 6:20, 7:40, 9:41, 8:41, then 3:0; the last lane reaches 999 before it falls by 900.
    EXPECT_EQ(add_starter_equipment_stats(catalog, {1, 1, 1, 1, 1, 1, -2000, 50}, 3),
              (std::array<std::int16_t, 8>{12, 3, 4, 5, 6, 1, -999, 149}));
    // Class 2 uses 8:40 and 9:40 (missing) and 2:0 (missing).
    EXPECT_EQ(add_starter_equipment_stats(catalog, {}, 2), (std::array<std::int16_t, 8>{111, 102, 100, 100, 100, 100, 100, 999}));
    // With no equipment to add, the stats passed in are still clamped to the range −999 to 999.
    EXPECT_EQ(add_starter_equipment_stats(Catalog{}, {1000, -1000, 5, 0, 0, 0, 0, 0}, 5),
              (std::array<std::int16_t, 8>{999, -999, 5, 0, 0, 0, 0, 0}));
    EXPECT_DEATH(add_starter_equipment_stats(catalog, {}, 6), "starter equipment class must be 0 to 5");
}

// Positions have 4 fractional bits, so one step of tile x is 16 units: 512 gives 0x7000 + 8192 =
// 0x9000.
struct WeatherTileCase {
    std::array<std::int32_t, 2> tile;
    bool kept;
    std::int32_t x;  // GS 12.4 of the first corner when kept
    std::int32_t y;
};

TEST(WeatherSheetSprites, TilesOffScreenAreSkippedAtEachEdge) {
    // Each limit is paired with the tile one step beyond it, because the edges themselves are
    // still kept. The added half matters at y = 384: the product falls just short of 7168, and
    // without the half the sum would truncate to one below 0x8E00.
    const std::vector<WeatherTileCase> cases = {
        {{0, 0}, true, 0x7000, 0x7200},
        {{512, 0}, true, 0x9000, 0x7200},      // X at the right limit
        {{513, 0}, false, 0, 0},
        {{-512, 0}, true, 0x5000, 0x7200},     // X + W reaches the left edge exactly
        {{-513, 0}, false, 0, 0},
        {{0, 384}, true, 0x7000, 0x8E00},      // 384 × 18.666666 + 29184.5 truncates to the bottom limit
        {{0, 385}, false, 0, 0},
        {{0, -512}, true, 0x7000, 19627},      // Y + H = 0x7200
        {{0, -513}, false, 0, 0},
    };
    for (const WeatherTileCase& c : cases) {
        SCOPED_TRACE(fmt::format("tile ({}, {})", c.tile[0], c.tile[1]));
        const WeatherSheet sheet = weather_sheet_sprites({.tiles = {c.tile}, .layer = f(0.5f)}, 0);
        ASSERT_EQ(sheet.sprites.size(), c.kept ? 1u : 0u);
        if (!c.kept) continue;
        const WeatherSprite& s = sheet.sprites[0];
        EXPECT_EQ(s.xy0, (std::array<std::int32_t, 4>{c.x, c.y, 0, 0}));
        // The second corner lies 512 tile units on: 512 × 16 = 8192 across, and 512 × 18.666666 =
        // 9557.33 down, truncated to 9557.
        EXPECT_EQ(s.xy1, (std::array<std::int32_t, 4>{c.x + 8192, c.y + 9557, 0, 0}));
        // Layers are scaled by 96, so 0.5 gives 48.
        EXPECT_EQ(s.layer, 48);
    }
}

TEST(WeatherSheetSprites, SpriteWordsLayerSaturationAndTheCap) {
    // TH = 8 in bits 30..33: v runs from 4095 down to 2047.
    const std::uint64_t texture = (std::uint64_t{8} << 30) | 0x1234;
    std::vector<std::array<std::int32_t, 2>> tiles(70, std::array<std::int32_t, 2>{0, 0});
    // If a skipped tile used up one of the 64 places, this leading one would leave only 63
    // sprites.
    tiles.insert(tiles.begin(), {9999, 0});  // skipped, not counted
    const WeatherSheet sheet = weather_sheet_sprites({.tiles = tiles, .layer = f(1.0e10f)}, texture);
    ASSERT_EQ(sheet.sprites.size(), 64u);
    EXPECT_EQ(sheet.sprites[0], (WeatherSprite{.texture = texture,
                                               .layer = 0x7FFFFFFF,
                                               .uv0 = {0, 4095, 0, 0},
                                               .xy0 = {0x7000, 0x7200, 0, 0},
                                               .uv1 = {2048, 2047, 0, 0},
                                               .xy1 = {0x9000, 0x7200 + 9557, 0, 0}}));
    // Scaled layers outside the 32-bit range go to the nearest limit, since a plain cast of such a
    // float is undefined in C++. In range they truncate: 0.0104 × 96 is about 0.998 and becomes 0.
    EXPECT_EQ(weather_sheet_sprites({.tiles = {{0, 0}}, .layer = f(-1.0e10f)}, 0).sprites.at(0).layer,
              std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(weather_sheet_sprites({.tiles = {{0, 0}}, .layer = f(0.0104f)}, 0).sprites.at(0).layer, 0);

    // The closing packet: 64 sprites of the texture word, then its state.
    ASSERT_TRUE(sheet.state.has_value());
    EXPECT_EQ(sheet.state->tag, 1);
    // The count covers six for each sprite and one more: 6 × 64 + 1 = 385.
    EXPECT_EQ((sheet.state->draw_header[0][1] >> 32) & 0xFFFFu, 6u * 64 + 1);
    // Each state entry holds the value first and the GS register address second.
    EXPECT_EQ(sheet.state->state[5], (GsQuadword{texture, 0x06u}));     // TEX0_1
    EXPECT_EQ(sheet.state->state[6], (GsQuadword{0, 0x14u}));           // TEX1_1
    EXPECT_EQ(sheet.state->state[3], (GsQuadword{1ull << 32, 0x4Eu}));  // ZBUF_1, writes masked

    // A tile at x = 600 is past the right limit of 512, so no sprite is made, but the closing
    // packet is still returned, with tag 0 instead of 1.
    const WeatherSheet empty = weather_sheet_sprites({.tiles = {{600, 0}}, .layer = f(1.0f)}, texture);
    EXPECT_TRUE(empty.sprites.empty());
    ASSERT_TRUE(empty.state.has_value());
    EXPECT_EQ(empty.state->tag, 0);
}

}  // namespace
}  // namespace ostwend::data
