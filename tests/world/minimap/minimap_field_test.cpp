/*
 * Checks the field minimap from planning to drawing, starting from one hand-made field. A plan
 * takes the field, the player's position and a mode, and returns a title followed by request
 * layers for the arrow and the map: mode 0 gives a local view, mode 1 the whole map and mode 2
 * nothing. Planning also writes back to the actors it is given, lowering their fade. Other
 * players' markers are planned by a separate call that follows the same modes. The emit tests then
 * turn planned layers into textures and draw groups, and the last test covers the bounds-checked
 * data readers.
 */
#include "world/minimap/minimap_field.hpp"

#include <gtest/gtest.h>

#include "desktop/layers.hpp"
#include "support/error_text.hpp"
#include "support/font_bundle.hpp"
#include "support/native_words.hpp"
#include "world/minimap/minimap_textures.hpp"

namespace ostwend::world {
namespace {

using support::f;

// A built field's context: landmark at cell (50, 10), sprite (40, 50) 13 × 14 with hotspot (6, 7), the lake
// second in the icon list at cell (2, 45) and ground (1200, 13500).
FieldMinimap minimap_field_context() {
    FieldMinimap field;
    field.plans = new_field_minimap_plans();
    field.icons = {FieldMinimapIcon{.kind = 0, .cell_x = 50, .cell_y = 10},
                   FieldMinimapIcon{.kind = 7, .cell_x = 2, .cell_y = 45, .ground_x = f(1200), .ground_y = f(13500)}};
    // An index into the icon list above. It has to stay below the list's size, since the planner
    // aborts otherwise.
    field.lake_index = 1;
    field.landmark_cell = {50, 10};
    field.landmark_sprite = {40, 50, 13, 14};
    field.landmark_hotspot = {6, 7};
    field.pixels.assign(FIELD_MINIMAP_PIXELS, 3);
    field.palette = {0x80402010u, 0x80FFFFFFu};
    // Switches actor dots on. The quadrant test sets it to 0 to leave them out.
    field.actor_icons = 1;
    return field;
}

struct MinimapFieldQuad {
    std::int32_t x, y;
    std::uint32_t w, h, u, v;  // size and sheet origin in sixteenths
    std::uint8_t alpha;
    // Zero stands for the cell's own size.
    float draw_w = 0, draw_h = 0;  // drawn size when it differs from the cell
};

// Origins are passed through as they stand, so callers give sixteenths: the landmark sprite at
// texel (40, 50) appears as (640, 800). The fade of 0.5 has to match the step under test.
MinimapRequest minimap_field_flat(const MinimapFieldQuad& q) {
    return MinimapRequest{.fade = f(0.5f),
                          .pen = {f(static_cast<float>(q.x)), f(static_cast<float>(q.y))},
                          .size = {f(q.draw_w != 0 ? q.draw_w : static_cast<float>(q.w)),
                                   f(q.draw_h != 0 ? q.draw_h : static_cast<float>(q.h))},
                          .cell_size = {q.w, q.h},
                          .origin = {q.u, q.v},
                          .columns = 1,
                          .colour = {0x80, 0x80, 0x80, q.alpha},
                          .layer = 0};
}

// std::get throws if the entry is a label, so a wrong layer order fails the test instead of
// reading the wrong type.
std::vector<MinimapRequest> minimap_field_requests(const MinimapLayer& layer) {
    return std::get<MinimapRequestLayer>(layer).requests;
}

// One cell covers four pixels, so each 40-cell quadrant is drawn 160 wide. The actor in cell (40,
// 39) has column 79 − 40 = 39, which gives −80 + 4·39 = 76 on both axes, and 68 once half of its
// 16-pixel icon is taken off.
TEST(FieldMinimapPlan, LocalMapAroundTheFieldCentre) {
    FieldMinimap field = minimap_field_context();
    std::vector<FieldMinimapActor> actors{{.cell_x = 40, .cell_y = 39, .fade = 10, .flag = 1}};
    // The third value of the second vector is the arrow's angle. The arrow itself stays at the
    // window's centre.
    const FieldMinimapStep step{.actors = actors, .player = {f(24000), f(24000)}, .second = {f(0), f(0), f(2.5f)},
                                .mode = 0, .fade = f(0.5f), .lake = 1};
    const auto layers = plan_field_minimap(field, step);
    // ix = iy = 80: both pairs (−80, 80), quadrants at x −80, 80 and y −80, 80.
    const std::vector<MinimapRequest> flat{
        minimap_field_flat({-80, -80, 40, 40, 0, 0, 78, 160, 160}),
        minimap_field_flat({80, -80, 40, 40, 640, 0, 78, 160, 160}),
        minimap_field_flat({-80, 80, 40, 40, 0, 640, 78, 160, 160}),
        minimap_field_flat({80, 80, 40, 40, 640, 640, 78, 160, 160}),
        minimap_field_flat({30, -47, 13, 14, 640, 800, 128}),     // landmark: column 29 → x 36, y −40, less hotspot
        minimap_field_flat({33, -55, 13, 16, 1280, 1024, 128}),
        minimap_field_flat({219, 91, 19, 19, 2976, 192, 128}),    // lake: column 77 → quadrant 1
        minimap_field_flat({68, 68, 16, 16, 1280, 0, 9}),         // actor, faded by one
        minimap_field_flat({0, 0, 160, 160, 1536, 1536, 112}),
    };
    MinimapRequest arrow{.fade = f(0.5f), .offset = {f(-8), f(-4)}, .angle = f(2.5f), .pen = {f(80), f(80)},
                         .size = {f(16), f(16)}, .cell_size = {16, 16}, .origin = {0, 1280}, .columns = 1,
                         .colour = {0x80, 0x80, 0x80, 128}, .flags = MINIMAP_FLIP_FLAG, .layer = 1, .rotated = 1};
    // The title leads the list here, and rotated entries come before flat ones within a layer.
    // Empty entries are still listed.
    const std::vector<MinimapLayer> expected{
        MinimapLabel{.text = {'D', 'e', 'f', 'a', 'u', 'l', 't', ' ', 'M', 'a', 'p'}, .x = f(4), .y = f(4),
                     .rgba = 0x80808080u, .fade = f(0.5f), .anchor = 2},
        MinimapRequestLayer{.rotated = 1, .layer = 1, .requests = {arrow}},
        MinimapRequestLayer{.rotated = 0, .layer = 1, .requests = {}},
        MinimapRequestLayer{.rotated = 1, .layer = 0, .requests = {}},
        MinimapRequestLayer{.rotated = 0, .layer = 0, .requests = flat},
    };
    EXPECT_EQ(layers, expected);
    // The planner writes the lowered fade back to the caller's actor, and the dot's alpha of 9 is
    // that new value.
    EXPECT_EQ(actors[0].fade, 9);
    EXPECT_EQ(field.plans[1].current.flags, 0u);  // the flip is for the arrow's push only
}

// The map repeats every 160 pixels in this mode, so nine shifted copies keep the window filled
// wherever the player stands. A cell is two pixels wide here, against four in the local view.
TEST(FieldMinimapPlan, WholeMapPushesEveryItemAtTheNineTiles) {
    FieldMinimap field = minimap_field_context();
    std::vector<FieldMinimapActor> actors{{.cell_x = 40, .cell_y = 40, .fade = 20, .flag = 1}};
    const FieldMinimapStep step{.actors = actors, .player = {f(24000), f(24000)}, .mode = 1, .fade = f(0.5f), .lake = 1};
    const auto layers = plan_field_minimap(field, step);
    EXPECT_EQ(std::get<MinimapLabel>(layers[0]).text, (std::vector<std::uint8_t>{'O', 'v', 'e', 'r', 'a', 'l', 'l', ' ', 'M', 'a', 'p'}));
    const auto flat = minimap_field_requests(layers[4]);
    // Nine terrain tiles, two landmark sprites per tile, nine lakes, nine actor dots and one
    // closing quad make 46. This is fatal on a mismatch because the loop indexes up to 44.
    ASSERT_EQ(flat.size(), 9u + 18u + 9u + 9u + 1u);
    // The order is that of the pushes, with the unshifted copy first. An item goes to all nine
    // tiles before the next item starts, except that the landmark's two sprites alternate tile by
    // tile.
    const std::array<std::array<int, 2>, 9> tiles{
        {{0, 0}, {-160, 0}, {160, 0}, {0, -160}, {0, 160}, {-160, -160}, {160, -160}, {-160, 160}, {160, 160}}};
    for (std::size_t t = 0; t < 9; ++t) {
        const float dx = static_cast<float>(tiles[t][0]);
        const float dy = static_cast<float>(tiles[t][1]);
        EXPECT_EQ(flat[t], minimap_field_flat({tiles[t][0], tiles[t][1], 80, 80, 0, 0, 78, 160, 160})) << t;
        // Landmark: x = 80 + 80 − 100 = 60, y = 20 − 80 + 80 = 20, less (9, 9).
        EXPECT_EQ(flat[9 + 2 * t].pen, (std::array{f(51 + dx), f(11 + dy)})) << t;
        EXPECT_EQ(flat[10 + 2 * t].pen, (std::array{f(54 + dx), f(3 + dy)})) << t;
        // Lake from its ground position: (80 − 4 + 80, 45 − 80 + 80) less 9.
        EXPECT_EQ(flat[27 + t].pen, (std::array{f(147 + dx), f(36 + dy)})) << t;
        // Actor dot at (80, 80) less (1, 1), one fade step a copy.
        EXPECT_EQ(flat[36 + t], minimap_field_flat({79 + tiles[t][0], 79 + tiles[t][1], 4, 4, 1408, 128,
                                                    static_cast<std::uint8_t>(19 - t)}))
            << t;
    }
    // Nine copies take nine steps off the starting 20, so one draw in this mode fades an actor
    // nine times as fast as a local one.
    EXPECT_EQ(actors[0].fade, 11);
}

// The local map is 320 pixels across and wraps. Quadrant 0 starts at 2ix − 240 and 80 − 2iy, with
// 320 added or taken off when a quadrant would miss the window. For x = 3000, ix is 10, so −220
// becomes 100, while quadrant 1 at −60 needs no shift.
TEST(FieldMinimapPlan, QuadrantPairsNearTheEdgesAndModeTwo) {
    FieldMinimap field = minimap_field_context();
    field.actor_icons = 0;
    const struct {
        float x, y;
        std::array<int, 4> pens;  // x of quadrants 0, 1, y of quadrants 0, 2
    } cases[] = {
        {3000, 24000, {100, -60, -80, 80}},    // 2ix = 20 ≤ 80: column 0 right of column 1
        {45000, 3000, {60, -100, 60, -100}},   // 2ix = 300 ≥ 240; 2iy = 20 ≤ 80
        {24000, 45000, {-80, 80, 100, -60}},   // 2iy = 300 ≥ 240
    };
    for (const auto& c : cases) {
        const auto layers = plan_field_minimap(field, {.player = {f(c.x), f(c.y)}, .mode = 0, .fade = f(1)});
        const auto flat = minimap_field_requests(layers[4]);
        EXPECT_EQ(flat[0].pen[0], f(static_cast<float>(c.pens[0]))) << c.x;
        EXPECT_EQ(flat[1].pen[0], f(static_cast<float>(c.pens[1]))) << c.x;
        EXPECT_EQ(flat[0].pen[1], f(static_cast<float>(c.pens[2]))) << c.y;
        EXPECT_EQ(flat[2].pen[1], f(static_cast<float>(c.pens[3]))) << c.y;
        // Four quadrants, two landmark sprites and the closing quad remain.
        EXPECT_EQ(flat.size(), 7u);  // no lake, no actors
    }
    // Mode 2 hides everything: the plan has no title either, and a marker that is passed in gives
    // no request.
    EXPECT_TRUE(plan_field_minimap(field, {.mode = 2}).empty());
    EXPECT_EQ(plan_field_markers(2, f(1), {}, std::vector<MinimapMarker>{{}}).size(), 0u);
}

// D and K are the position divided by 600. A marker's column is 80 − D, whereas the icons and
// actors above use 79 less their cell, so the two differ by one column.
TEST(FieldMinimapMarkers, LocalAndWholeMap) {
    const std::vector<MinimapMarker> markers{
        {.x = f(6000), .y = f(1200), .heading = f(1.0f)},                   // D = 10, K = 2
        {.x = f(47000), .y = f(30000), .heading = f(2.0f), .highlight = 1}, // D = 78, K = 50
    };
    const std::array<NativeFloat, 4> player{f(24000), f(24000)};
    const auto local = plan_field_markers(0, f(0.25f), player, markers);
    ASSERT_EQ(local.size(), 2u);
    // Column 80 − D: 70 goes to quadrant column 1 (x 80 + 4 × 30); 2 to column 0 (x −80 + 8).
    EXPECT_EQ(local[0].pen, (std::array{f(200), f(-72)}));
    EXPECT_EQ(local[1].pen, (std::array{f(-72), f(120)}));
    const MinimapRequest first{.fade = f(0.25f), .offset = {f(-8), f(-4)}, .angle = f(1.0f), .pen = {f(200), f(-72)},
                               .size = {f(16), f(16)}, .cell_size = {16, 16}, .origin = {0, 1280}, .columns = 1,
                               .colour = MINIMAP_MARKER_COLOURS[1], .flags = MINIMAP_FLIP_FLAG, .layer = 1,
                               .rotated = 1};
    // The full comparison also fixes the angle, which comes from the marker's heading, and the
    // colour entry for a marker without highlight.
    EXPECT_EQ(local[0], first);
    EXPECT_EQ(local[1].colour, MINIMAP_MARKER_COLOURS[7]);

    const auto whole = plan_field_markers(1, f(0.25f), player, markers);
    // Two markers with nine copies each, grouped by marker, so the second one starts at index 9.
    ASSERT_EQ(whole.size(), 18u);
    // 80 + int(80 − 20) + int(80 − 80) and 80 + int(4 − 80) + int(80 − 80).
    EXPECT_EQ(whole[0].pen, (std::array{f(140), f(4)}));
    EXPECT_EQ(whole[1].pen, (std::array{f(-20), f(4)}));
    EXPECT_EQ(whole[8].pen, (std::array{f(300), f(164)}));
    // The cast cuts toward zero: −76.67 becomes −76 and x is 4, where rounding down would give 3.
    EXPECT_EQ(whole[9].pen, (std::array{f(4), f(100)}));  // int(80 − 156.67) = −76, int(100 − 80) = 20
}

TEST(FieldMinimapEmit, TerrainTextureAndTitle) {
    FieldMinimap field = minimap_field_context();
    // The register value 0x1234 is a recognisable mark, looked for again on the terrain's draw
    // state at the end.
    const desktop::Scissor window = desktop::Scissor{.gs_register = 0x1234, .scale_x = f(16), .scale_y = f(16),
                                                     .origin_x = f(28672), .origin_y = f(29184)};
    field.bindings = {MinimapLayerBinding{draw::GeneratedTexture{}, window, 256, 50},
                      MinimapLayerBinding{draw::DiscTexture{.member = "xallow0"}, window, 16, 50}};
    desktop::Layers out;
    // Two textures are already in the list, so the terrain's id has to be its real place, 2, and
    // not a fixed 0.
    out.textures.resize(2);
    emit_field_minimap_layers(field, {}, nullptr, out);
    EXPECT_EQ(out.textures.size(), 2u);
    const auto layers = plan_field_minimap(field, {.player = {f(24000), f(24000)}, .mode = 0, .fade = f(1)});
    emit_field_minimap_layers(field, layers, &support::synthetic_font_bundle(), out);
    ASSERT_GE(out.textures.size(), 3u);
    EXPECT_EQ(out.textures[2].id, 2u);
    EXPECT_EQ(out.textures[2].format, draw::DrawTextureFormat::Indexed8);
    EXPECT_EQ(out.textures[2].pixels, field.pixels);
    // Palette words are split from the lowest byte up: 0x80402010 gives 0x10, 0x20, 0x40, 0x80.
    EXPECT_EQ(out.textures[2].palette, (std::vector<std::array<std::uint8_t, 4>>{{0x10, 0x20, 0x40, 0x80},
                                                                                {0xFF, 0xFF, 0xFF, 0x80}}));
    // The title shares the window's layer 50 here, while the dungeon map's label goes to layer
    // 240.
    const desktop::Layer* drawn = out.layers.find(50);
    ASSERT_NE(drawn, nullptr);
    // The title, the arrow's group, the map's group.
    ASSERT_EQ(drawn->groups.group_count(), 3u);
    const auto& arrow = std::get<draw::Prim>(drawn->groups.group(1)[0].cmd);
    EXPECT_EQ(arrow.state.texture, std::optional<draw::TextureRef>(draw::DiscTexture{.member = "xallow0"}));
    const auto& terrain = std::get<draw::Prim>(drawn->groups.group(2)[0].cmd);
    EXPECT_EQ(terrain.state.texture, std::optional<draw::TextureRef>(draw::GeneratedTexture{2}));
    EXPECT_EQ(terrain.state.scissor, 0x1234u);
}

// Entry 0 is returned with its texture replaced by the generated one of the given id, and its
// window and numbers kept. Later entries come back unchanged, and an index past the list gives no
// value.
TEST(FieldMinimapEmit, EntryCallbacksCopyTheirEntries) {
    const desktop::Scissor window{.gs_register = 0x55, .scale_x = f(2)};
    const std::vector<MinimapLayerBinding> entries{
        {draw::DiscTexture{.member = "terrain"}, window, 256, 50},
        {draw::DiscTexture{.member = "xallow0"}, window, 16, 51}};
    const MinimapBindingFn entry_at = minimap_entry_at(entries, 9);
    struct Case {
        std::uint8_t index;
        std::optional<MinimapLayerBinding> expected;
    };
    const Case cases[] = {
        {0, MinimapLayerBinding{draw::GeneratedTexture{9}, window, 256, 50}},  // never the list's own source
        {1, entries[1]},
        {2, std::nullopt},
        {255, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(entry_at(c.index), c.expected) << int{c.index};
    // The replacement must not reach the caller's list.
    EXPECT_EQ(entries[0].texture, (draw::TextureRef{draw::DiscTexture{.member = "terrain"}}));
    // The anchor has no influence here: both values tried give key 50 and the same window.
    const MinimapLabelFn fixed = minimap_fixed_entry(window);
    for (const std::uint8_t anchor : {0, 7}) {
        const auto placement = fixed(anchor);
        ASSERT_TRUE(placement);
        EXPECT_EQ(placement->key, 50);
        EXPECT_EQ(placement->scissor, window);
    }
}

// Index 2 equals the size of the icon list, the first invalid value. The step sets lake to 1
// because the lake is left out of a plan otherwise.
TEST(FieldMinimapDeath, LakePastTheIconList) {
    FieldMinimap field = minimap_field_context();
    field.lake_index = 2;
    EXPECT_DEATH(plan_field_minimap(field, {.mode = 0, .lake = 1}), "Lathrim fountain lake index");
}

TEST(FieldMinimapReaders, TriplesAndSamples) {
    // Triples start 36 bytes past the base and lie 8 bytes apart, but the last one needs just 6,
    // so three of them fill these 58 bytes exactly.
    std::vector<std::uint8_t> data(36 + 16 + 6, 0);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    const auto read = read_u16_triples("OBJ_x", data, 0, 3);
    ASSERT_TRUE(read.has_value());
    // Each byte holds its own offset, so the result shows where it was read: 36 + 8 = 44 is 0x2C,
    // with the low byte first.
    EXPECT_EQ(read->at(1), (std::array<std::uint16_t, 3>{0x2D2C, 0x2F2E, 0x3130}));
    // With base 4, the third triple starts at 4 + 36 + 16 = 56, or 0x38, and would end at 62, past
    // the 58 bytes.
    EXPECT_EQ(support::error_text(read_u16_triples("OBJ_x", data, 4, 3)), "format: OBJ_x read at 0x38 runs past the WBX data");
    // A base whose records pass the 64-bit range says so, in place of a wrapped offset.
    EXPECT_EQ(support::error_text(read_u16_triples("OBJ_x", data, 0xFFFFFFFFFFFFFFDCu, 1)),
              "format: OBJ_x read at 0xffffffffffffffdc + 8 x 0x0 + 36 runs past the WBX data");
    // The sample keeps its sign and its fraction.
    EXPECT_EQ(scale_i16_sample(-3, f(0.5f)), f(-1.5f));
}

}  // namespace
}  // namespace ostwend::world
