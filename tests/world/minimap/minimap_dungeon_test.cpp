/*
 * Checks a dungeon minimap in three stages: building it from a room's texture sheets and an
 * archive, planning the layers of one draw, and emitting those layers as draw groups. The planning
 * and emit tests skip the build and start from a hand-made map. Planning also changes that map,
 * because it paints the room's raster into the map's pixels, and emitting then hands those pixels
 * out as a texture. A plan therefore has to come before the emit that shows its raster. The last
 * test holds the faster raster painters to a plain reference painter.
 */
#include "world/minimap/minimap_dungeon.hpp"

#include <gtest/gtest.h>

#include <random>

#include "data/dungeon/map.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/tables/dungeon_room_catalog.hpp"
#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "support/archive_fixture.hpp"
#include "support/error_text.hpp"
#include "support/font_bundle.hpp"
#include "support/minimap_sheets.hpp"
#include "support/native_words.hpp"
#include "support/wbx_builder.hpp"

namespace ostwend::world {
namespace {

using support::f;

data::SceneResource minimap_dungeon_room(std::vector<support::MinimapSheet> sheets) {
    data::SceneResource room;
    room.member_name = "room01";
    auto index = data::parse_wbx_index(support::share(support::minimap_sheet_member(sheets)));
    // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that returns a
    // value. If parsing fails, the room goes back with a default index and the test is already
    // marked as failed.
    EXPECT_TRUE(index.has_value());
    if (index) room.index = std::move(*index);
    return room;
}

// Sizes are powers of two: 2^8 × 2^7 is 256 × 128 for the floor and 2^8 × 2^8 is 256 × 256 for the
// discovery sheet. The pixels 9, 8, 7 let the build test recognise the discovery sheet in the
// finished map.
const std::vector<support::MinimapSheet> MINIMAP_DUNGEON_SHEETS{
    {.texture_name = "TEX_floor", .width_log2 = 8, .height_log2 = 7},
    {.texture_name = "TEX_found", .width_log2 = 8, .height_log2 = 8, .pixels = {9, 8, 7}},
};
// The order matters: floor texture, discovery texture, archive member of the arrow, then the
// arrow's texture inside that member.
constexpr DungeonMapNames MINIMAP_DUNGEON_NAMES{"TEX_floor", "TEX_found", "xallow0", "TEX_xallow0"};

// Holds just the arrow's member with a 16 × 16 sheet. The floor and discovery sheets come from the
// room instead, so a build needs both sources. Each test passes its own directory name.
std::shared_ptr<const data::Archive> minimap_dungeon_archive(const std::string& dir) {
    return support::scanned_archive(
        dir, {{"xallow0", support::minimap_sheet_member({{.texture_name = "TEX_xallow0", .width_log2 = 4, .height_log2 = 4}})}});
}

TEST(DungeonMapBuild, TexturesBindingsAndNames) {
    const auto archive = minimap_dungeon_archive("minimap-dungeon-build");
    const auto map = build_dungeon_map(*archive, minimap_dungeon_room(MINIMAP_DUNGEON_SHEETS), MINIMAP_DUNGEON_NAMES);
    ASSERT_TRUE(map.has_value()) << map.error().text();
    // 256 × 256 pixels, one byte each. This is fatal on a mismatch because the next check indexes
    // into the vector.
    ASSERT_EQ(map->pixels.size(), 65536u);
    EXPECT_EQ(map->pixels[2], 7);
    EXPECT_EQ(map->palette.size(), 256u);
    EXPECT_EQ(map->floor_names, data::dungeon_floor_labels());
    const desktop::Scissor window = desktop::scissor_for_rect(f(340), f(28), f(160), f(160), f(1), f(1));
    const draw::TextureRef floor = draw::DiscTexture{.member = "room01", .texture = 0, .palette = 1};
    // The first number after the window equals the sheet's height: 128 for the floor, 256 for the
    // discovery picture, 16 for the arrow. The 50 is the key under which the emit test finds the
    // window's layer. Layers 0 and 1 share the floor sheet, while layer 2 has a generated texture
    // because its pixels are repainted by planning.
    EXPECT_EQ(map->bindings, (std::array<MinimapLayerBinding, 4>{
                                 MinimapLayerBinding{floor, window, 128, 50}, MinimapLayerBinding{floor, window, 128, 50},
                                 MinimapLayerBinding{draw::GeneratedTexture{}, window, 256, 50},
                                 MinimapLayerBinding{draw::DiscTexture{.member = "xallow0", .texture = 0, .palette = 1},
                                                     window, 16, 50}}));
    EXPECT_EQ(map->plans[1].flat_limit, 50u);
    // A rotated limit of 0 fits the plans below, where layer 2 has no rotated entry at all, not
    // even an empty one.
    EXPECT_EQ(map->plans[2].rotated_limit, 0u);
    EXPECT_EQ(map->plans[3].rotated_limit, 5u);
}

TEST(DungeonMapBuild, Refusals) {
    const auto archive = minimap_dungeon_archive("minimap-dungeon-refused");
    // Lacks the xallow0 member, so a build with valid sheets and names still fails at the arrow.
    const auto bare = support::scanned_archive("minimap-dungeon-bare", {{"other", support::minimap_sheet_member({})}});
    // Each case spoils one input and expects the exact message. An unknown floor name and PAL_0
    // get different texts, so the two failures must stay distinguishable. The discovery sheet is
    // refused for a 256 × 128 size and, at the right size, for having no palette.
    const struct {
        std::vector<support::MinimapSheet> sheets;
        DungeonMapNames names;
        bool arrow;
        const char* text;
    } cases[] = {
        {MINIMAP_DUNGEON_SHEETS, {"TEX_none", "TEX_found", "xallow0", "TEX_xallow0"}, true,
         "not found: Lathrim room map TEX_none"},
        {MINIMAP_DUNGEON_SHEETS, {"PAL_0", "TEX_found", "xallow0", "TEX_xallow0"}, true,
         "not found: Lathrim room texture PAL_0"},
        {MINIMAP_DUNGEON_SHEETS, {"TEX_floor", "TEX_gone", "xallow0", "TEX_xallow0"}, true,
         "not found: Lathrim room map TEX_gone"},
        {{{.texture_name = "TEX_floor"}, {.texture_name = "TEX_found", .width_log2 = 8, .height_log2 = 7}},
         MINIMAP_DUNGEON_NAMES, true, "format: unexpected Lathrim discovery texture format"},
        {{{.texture_name = "TEX_floor"}, {.texture_name = "TEX_found", .width_log2 = 8, .height_log2 = 8, .palette = false}},
         MINIMAP_DUNGEON_NAMES, true, "format: invalid Lathrim discovery palette"},
        {MINIMAP_DUNGEON_SHEETS, MINIMAP_DUNGEON_NAMES, false, "not found: Lathrim room arrow texture"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(support::error_text(build_dungeon_map(c.arrow ? *archive : *bare, minimap_dungeon_room(c.sheets), c.names)),
                  c.text);
}

// The tables' texts are taken by position, in the same order as the names struct, so both routes
// have to give equal bindings and pixels.
TEST(DungeonMapBuild, TakesItsNamesFromTheMapTablesTexts) {
    const auto archive = minimap_dungeon_archive("minimap-dungeon-tables");
    data::DungeonMapTables tables;
    tables.texts = {"TEX_floor", "TEX_found", "xallow0", "TEX_xallow0"};
    const auto map = build_dungeon_map_textures(*archive, minimap_dungeon_room(MINIMAP_DUNGEON_SHEETS), tables);
    ASSERT_TRUE(map.has_value()) << map.error().text();
    const auto direct = build_dungeon_map(*archive, minimap_dungeon_room(MINIMAP_DUNGEON_SHEETS), MINIMAP_DUNGEON_NAMES);
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(map->bindings, direct->bindings);
    EXPECT_EQ(map->pixels, direct->pixels);

    tables.texts[1] = "TEX_floor";  // a discovery text naming the floor's 256 × 128 picture
    EXPECT_EQ(support::error_text(build_dungeon_map_textures(*archive, minimap_dungeon_room(MINIMAP_DUNGEON_SHEETS), tables)),
              "format: unexpected Lathrim discovery texture format");
}

// A map ready for planning without an archive. Its bindings are left unset, so a test that emits
// must fill them in first. The pixels start at 0, a value none of the expected paints uses, so an
// unpainted pixel stands out.
DungeonMap minimap_dungeon_map() {
    DungeonMap map;
    map.plans = new_dungeon_map_plans();
    map.floor_names = data::dungeon_floor_labels();
    map.pixels.assign(65536, 0);
    map.palette.assign(256, 0x80000000u);
    return map;
}

struct MinimapDungeonQuad {
    std::uint8_t layer;
    std::int32_t x, y;
    std::uint32_t w, h, u, v;  // u, v in texels
    std::array<float, 2> offset;
    std::uint8_t alpha;
};

// Turns the short form into a full request. Origins are in sixteenths of a texel, so u = 239
// becomes 3824. The quad is drawn at its cell size, and the fade of 0.5 has to match the one in
// the fixture's room.
MinimapRequest minimap_dungeon_flat(const MinimapDungeonQuad& q) {
    return MinimapRequest{.fade = f(0.5f),
                          .offset = {f(q.offset[0]), f(q.offset[1])},
                          .pen = {f(static_cast<float>(q.x)), f(static_cast<float>(q.y))},
                          .size = {f(static_cast<float>(q.w)), f(static_cast<float>(q.h))},
                          .cell_size = {q.w, q.h},
                          .origin = {16 * q.u, 16 * q.v},
                          .columns = 1,
                          .colour = {0x80, 0x80, 0x80, q.alpha},
                          .layer = q.layer};
}

struct MinimapDungeonFixture {
    std::vector<std::uint8_t> raster = std::vector<std::uint8_t>(DUNGEON_MAP_RASTER_BYTES, 0);
    // One cell is 300 units and moves a dot by two pixels, with x mirrored. Against the player's
    // cell (1, 2), the first object in cell (1, 3) lands at x = 79 − 2·(1 − 1) = 79 and y = 78 +
    // 2·(3 − 2) = 80. The second shares that cell, but its remainders of 250 shift it to (77, 82).
    // The other three must give no dot.
    std::vector<DungeonMapObject> objects{
        {.x = f(450), .y = f(900), .floor = 3, .room = 0},    // X mod 300 = 150
        {.x = f(550), .y = f(1150), .floor = 3, .room = 1},   // both mods 250: two further pixels
        {.x = f(0), .y = f(0), .floor = 2, .room = 0},        // another floor
        {.x = f(0), .y = f(0), .floor = 3, .room = 15},
        {.x = f(0), .y = f(0), .floor = 3, .room = 2},        // not discovered
    };
    // The two items at the origin yield a single dot between them, at (81, 74). The kind-40 item
    // gives (79, 76). The kind-20 item shows up just in room states 8 and 9.
    std::vector<DungeonMapObject> items{
        {.x = f(0), .y = f(0), .floor = 3, .room = 0, .kind = 5},
        {.x = f(0), .y = f(0), .floor = 3, .room = 0, .kind = 17, .flag = 0},
        {.x = f(300), .y = f(300), .floor = 3, .room = 0, .kind = 40, .flag = 1},
        {.x = f(600), .y = f(300), .floor = 3, .room = 1, .kind = 20},
    };
    // Built anew on each call from the current vectors, so a test changes the raster first, calls
    // this, and then alters single fields of the result.
    DungeonMapRoom room() const {
        DungeonMapRoom r{.first_mark = {.shown = 1, .room = 0, .x = f(900), .y = f(600)},
                         .second_mark = {.shown = 1, .room = 0, .x = f(0), .y = f(300)},
                         .raster = raster,
                         .objects = objects,
                         .items = items,
                         .player = {f(450), f(750)},  // C = 1, J = 2
                         .fade = f(0.5f),
                         .heading = f(0.75f),
                         .floor = 3};
        // Two different non-zero values, and objects in both rooms are drawn. Room 2 keeps its
        // default and its object stays hidden.
        r.discovered[0] = 1;
        r.discovered[1] = 2;
        return r;
    }
};

TEST(DungeonMapPlan, LayersOfOneDraw) {
    MinimapDungeonFixture fixture;
    // Raster cell (i, k) sits at i + 256·k and is painted at row 243 − i, column 211 − k. For (10,
    // 20) that is byte 5130 and pixel row 233, column 191. Values 1 to 4 have paints of their own,
    // while 0 and 7 both give 1.
    const struct {
        std::size_t i, k;
        std::uint8_t grid, painted;
    } paints[] = {{0, 0, 0, 1}, {5, 7, 1, 255}, {6, 7, 2, 254}, {7, 7, 3, 253}, {199, 199, 4, 251}, {10, 20, 7, 1}};
    for (const auto& p : paints) fixture.raster[p.i + 256 * p.k] = p.grid;
    DungeonMap map = minimap_dungeon_map();
    const auto layers = plan_dungeon_minimap(map, fixture.room());
    ASSERT_TRUE(layers.has_value()) << layers.error();
    for (const auto& p : paints) EXPECT_EQ(map.pixels[256 * (243 - p.i) + (211 - p.k)], p.painted) << p.i << ", " << p.k;

    // The player's arrow stays at (80, 80), the middle of the 160-pixel window, and takes its
    // angle from the room's heading.
    MinimapRequest arrow = minimap_dungeon_flat({3, 80, 80, 16, 16, 0, 0, {-8, -4}, 128});
    arrow.angle = f(0.75f);
    arrow.flags = 0x40;
    arrow.rotated = 1;
    // Object dots come first, then item dots, then the two marks. A mark sits at 80 − 2·(column −
    // 1) and 80 + 2·(row − 2): the first, in cell (3, 2), gives (76, 80) and the second, in cell
    // (0, 1), gives (82, 78).
    const std::vector<MinimapRequest> marks{
        minimap_dungeon_flat({1, 79, 80, 4, 4, 239, 1, {0, 0}, 128}),
        minimap_dungeon_flat({1, 77, 82, 4, 4, 239, 1, {0, 0}, 128}),
        minimap_dungeon_flat({1, 81, 74, 4, 4, 243, 1, {0, 0}, 128}),
        minimap_dungeon_flat({1, 79, 76, 4, 4, 243, 1, {0, 0}, 128}),
        minimap_dungeon_flat({1, 76, 80, 17, 10, 232, 45, {-6, -5}, 128}),
        minimap_dungeon_flat({1, 82, 78, 31, 10, 225, 19, {-15, -5}, 128}),
    };
    // 224 texels drawn over 448 pixels, the same two pixels per cell as the dots. The discovery
    // layer reuses this quad exactly, so picture and floor stay aligned, and differs in layer and
    // alpha.
    MinimapRequest floor = minimap_dungeon_flat({0, -342, 52, 224, 224, 0, 0, {0, 0}, 64});
    floor.size = {f(448), f(448)};
    MinimapRequest found = floor;
    found.layer = 2;
    found.colour[3] = 128;
    const std::string& name = map.floor_names[3];
    // Order is part of the result. Layers 3 and 1 list a rotated and a flat entry even when one is
    // empty, and the floor's name closes the list.
    const std::vector<MinimapLayer> expected{
        MinimapRequestLayer{.rotated = 1, .layer = 3, .requests = {arrow}},
        MinimapRequestLayer{.rotated = 0, .layer = 3, .requests = {}},
        MinimapRequestLayer{.rotated = 1, .layer = 1, .requests = {}},
        MinimapRequestLayer{.rotated = 0, .layer = 1, .requests = marks},
        MinimapRequestLayer{.rotated = 0, .layer = 2, .requests = {found}},
        MinimapRequestLayer{.rotated = 0, .layer = 0, .requests = {floor}},
        MinimapLabel{.text = {name.begin(), name.end()}, .x = f(378), .y = f(12), .rgba = 0x80808080u, .fade = f(0.5f),
                     .anchor = 4},
    };
    EXPECT_EQ(*layers, expected);
    // The arrow's request carried 0x40, but the plan's own state has to be back at 0 afterwards.
    EXPECT_EQ(map.plans[3].current.flags, 0u);
}

TEST(DungeonMapPlan, DiscoveryPaintTurnsTheWholeRaster) {
    MinimapDungeonFixture fixture;
    // The factors 3 and 5 differ, so swapping the axes would show: (i, k) = (1, 0) holds 3 and (0,
    // 1) holds 5. Values run from 0 to 6, with 5 and 6 painted as 1.
    for (std::size_t k = 0; k < 200; ++k)
        for (std::size_t i = 0; i < 200; ++i) fixture.raster[i + 256 * k] = static_cast<std::uint8_t>((3 * i + 5 * k) % 7);
    DungeonMap map = minimap_dungeon_map();
    ASSERT_TRUE(plan_dungeon_minimap(map, fixture.room()).has_value());
    const std::array<std::uint8_t, 7> painted{1, 255, 254, 253, 251, 1, 1};
    // Mismatches are counted so that a broken painter gives one failure rather than up to 40000.
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < 200; ++k)
        for (std::size_t i = 0; i < 200; ++i)
            wrong += map.pixels[256 * (243 - i) + (211 - k)] != painted[(3 * i + 5 * k) % 7];
    EXPECT_EQ(wrong, 0u);
    // The painted square covers rows 44 to 243 and columns 12 to 211. These two pixels lie just
    // past its right and top edges and keep their initial 0.
    EXPECT_EQ(map.pixels[256 * 243 + 212], 0);  // outside the painted square
    EXPECT_EQ(map.pixels[256 * 43 + 211], 0);
}

TEST(DungeonMapPlan, RoomStatesEightAndNine) {
    for (const std::uint8_t state : {8, 9}) {
        MinimapDungeonFixture fixture;
        DungeonMapRoom room = fixture.room();
        room.room_state = state;
        DungeonMap map = minimap_dungeon_map();
        const auto layers = plan_dungeon_minimap(map, room);
        ASSERT_TRUE(layers.has_value());
        ASSERT_EQ(layers->size(), 6u);  // no floor name
        const auto& marks = std::get<MinimapRequestLayer>((*layers)[3]).requests;
        ASSERT_EQ(marks.size(), 6u);  // four dots, the second mark, the kind-20 item
        EXPECT_EQ(marks[4].size, (std::array{f(31), f(10)}));
        // The item in cell (2, 1) is centred on (78, 78), and taking 9 off each side for the 19 ×
        // 19 icon gives 69. The first mark is gone in these states.
        EXPECT_EQ(marks[5], minimap_dungeon_flat({1, 69, 69, 19, 19, 225, 70, {0, 0}, 128}));
    }
}

// Separates a hidden map, which is a success with no layers, from bad input, which is an error
// with a text. A hidden draw must also leave the blink phase at its initial value.
TEST(DungeonMapPlan, HiddenAndRefused) {
    MinimapDungeonFixture fixture;
    DungeonMap map = minimap_dungeon_map();
    DungeonMapRoom room = fixture.room();
    room.dungeon_mode = 1;
    EXPECT_TRUE(plan_dungeon_minimap(map, room)->empty());
    room = fixture.room();
    room.marker = 0;
    EXPECT_TRUE(plan_dungeon_minimap(map, room)->empty());
    EXPECT_EQ(map.blink_phase, NativeFloat{});
    room = fixture.room();
    room.floor = 10;
    EXPECT_EQ(plan_dungeon_minimap(map, room).error(), "invalid Lathrim map floor");
    // Done last because it damages the map shared by the checks above.
    map.pixels.pop_back();
    EXPECT_EQ(plan_dungeon_minimap(map, fixture.room()).error(), "invalid Lathrim map texture size");
}

// A raster one byte short ends the process instead of returning an error, so callers must supply
// the full size.
TEST(DungeonMapDeath, ShortRaster) {
    MinimapDungeonFixture fixture;
    fixture.raster.pop_back();
    DungeonMap map = minimap_dungeon_map();
    EXPECT_DEATH((void)plan_dungeon_minimap(map, fixture.room()), "index out of bounds");
}

TEST(DungeonMapEmit, DiscoveryTextureAndLabel) {
    MinimapDungeonFixture fixture;
    DungeonMap map = minimap_dungeon_map();
    const desktop::Scissor window = desktop::scissor_for_rect(f(340), f(28), f(160), f(160), f(1), f(1));
    map.bindings = {MinimapLayerBinding{draw::DiscTexture{.member = "room01"}, window, 256, 50},
                    MinimapLayerBinding{draw::DiscTexture{.member = "room01"}, window, 256, 50},
                    MinimapLayerBinding{draw::GeneratedTexture{}, window, 256, 50},
                    MinimapLayerBinding{draw::DiscTexture{.member = "xallow0"}, window, 16, 50}};
    // The number passed in replaces the id of the bound generated texture. Index 4 is one past the
    // four bindings and gives nothing.
    EXPECT_EQ(dungeon_layer_binding(map, 7, 2)->texture, draw::TextureRef{draw::GeneratedTexture{7}});
    EXPECT_FALSE(dungeon_layer_binding(map, 7, 4).has_value());
    desktop::Layers out;
    // With no layers, not even the discovery picture is added, and no font bundle is needed.
    emit_dungeon_minimap_layers(map, {}, nullptr, out);
    EXPECT_TRUE(out.textures.empty());
    const auto layers = plan_dungeon_minimap(map, fixture.room());
    ASSERT_TRUE(layers.has_value());
    emit_dungeon_minimap_layers(map, *layers, &support::synthetic_font_bundle(), out);
    ASSERT_GE(out.textures.size(), 2u);  // the discovery picture, then the label's glyphs
    EXPECT_EQ(out.textures[0].pixels, map.pixels);
    const desktop::Layer* window_layer = out.layers.find(50);
    ASSERT_NE(window_layer, nullptr);
    // Groups keep the order of the plan, and its two empty request layers leave no group behind.
    ASSERT_EQ(window_layer->groups.group_count(), 4u);  // arrow, marks, discovery, floor
    const auto& found = std::get<draw::Prim>(window_layer->groups.group(2)[0].cmd);
    // Id 0 is the picture's place in the texture list, which was empty before this emit.
    EXPECT_EQ(found.state.texture, std::optional<draw::TextureRef>(draw::GeneratedTexture{0}));
    // The floor's name goes to a layer of its own, outside the window's layer 50.
    const desktop::Layer* label = out.layers.find(240);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->groups.group_count(), 1u);
}


// The block painters against the byte-at-a-time one: rasters of every paint value, of bytes past the table's
// entries and of random bytes, over pictures of random bytes (which the painters must leave outside the map).
TEST(DungeonMapPaint, TheBlockPainterGivesThePlainPicture) {
    // A fixed seed makes each run use the same rasters, so a failing round can be repeated.
    std::mt19937_64 random(60);
    constexpr std::uint8_t edges[] = {0, 1, 2, 3, 4, 5, 6, 0x7F, 0x80, 0x81, 0xFE, 0xFF};
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        // Up to two surplus bytes, so the painters also meet rasters longer than they need.
        std::vector<std::uint8_t> raster(DUNGEON_MAP_RASTER_BYTES + round % 3);
        // Every fourth round uses the full byte range. The others draw from the twelve listed
        // values, which makes the table's entries and its borders frequent.
        for (std::uint8_t& b : raster)
            b = round % 4 == 0 ? static_cast<std::uint8_t>(random()) : edges[random() % std::size(edges)];
        std::vector<std::uint8_t> before(65536);
        for (std::uint8_t& b : before) b = static_cast<std::uint8_t>(random());
        // Each painter starts from a copy of the same random picture, so a stray write outside the
        // map shows as a difference.
        std::vector<std::uint8_t> plain = before;
        paint_dungeon_raster_stepwise(raster, plain);
        for (const DungeonPaintForm form : {DungeonPaintForm::Blocks, DungeonPaintForm::ShuffledBlocks}) {
            SCOPED_TRACE(static_cast<int>(form));
            std::vector<std::uint8_t> fast = before;
            paint_dungeon_raster_as(form, raster, fast);
            for (std::size_t k = 0; k < fast.size(); ++k)
                ASSERT_EQ(fast[k], plain[k]) << "row " << k / 256 << " column " << k % 256;
        }
        // The default entry point must agree as well, whichever form it picks.
        std::vector<std::uint8_t> chosen = before;
        paint_dungeon_raster(raster, chosen);
        ASSERT_EQ(chosen, plain);
    }
}

}  // namespace
}  // namespace ostwend::world
