#include "world/minimap/minimap_draw.hpp"

#include <cmath>
#include <gtest/gtest.h>

#include "data/dungeon/map.hpp"
#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "support/font_bundle.hpp"
#include "support/native_words.hpp"
#include "world/minimap/minimap_dungeon.hpp"
#include "world/minimap/minimap_field.hpp"
#include "world/minimap/minimap_textures.hpp"

namespace ostwend::world {
namespace {

using support::f;

const desktop::Scissor MINIMAP_DRAW_WINDOW = desktop::scissor_for_rect(f(340), f(36), f(160), f(160), f(1), f(1));

TownMinimap minimap_draw_town() {
    TownMinimap town;
    town.plans = new_town_minimap_plans();
    town.town_kind = 1;
    town.arrow_centre = {f(68), f(80)};
    town.scale_x = f(1);
    town.scale_y = f(1);
    for (const std::int16_t key : {40, 240, 50, 45})
        town.bindings.push_back({draw::DiscTexture{.member = "town02"}, MINIMAP_DRAW_WINDOW, 256, key});
    return town;
}

const std::vector<MinimapMarker> MINIMAP_DRAW_MARKERS{
    {.x = f(1000), .y = f(-500), .heading = f(0.5f)},
    {.x = f(1500), .y = f(1500), .heading = f(1.5f), .highlight = 1},
};

const MinimapRequestLayer& minimap_draw_layer(const MinimapView& view, std::uint8_t rotated, std::uint8_t id) {
    for (const MinimapLayer& layer : view.layers)
        if (const auto* r = std::get_if<MinimapRequestLayer>(&layer); r && r->rotated == rotated && r->layer == id) return *r;
    static const MinimapRequestLayer none;
    return none;
}

std::vector<draw::Prim> minimap_draw_prims(desktop::Layers& layers) {
    std::vector<draw::Prim> out;
    layers.layers.for_each([&](std::int16_t, desktop::Layer& layer) {
        for (desktop::LayerEntry& e : layer.groups.groups_from(0)) {
            EXPECT_TRUE(e.overlay);
            out.push_back(std::get<draw::Prim>(e.cmd));
        }
    });
    return out;
}

TEST(MinimapDraw, TownMarkersGoInFrontOfTheArrow) {
    TownMinimap town = minimap_draw_town();
    MinimapView view;
    view.fade = f(0.5f);
    desktop::Layers layers;
    draw_town_minimap(town, view, {f(0), f(0), f(0), f(0)}, {f(0), f(0), f(2.0f), f(0)}, MINIMAP_DRAW_MARKERS, layers);
    const auto& arrows = minimap_draw_layer(view, 1, 2).requests;
    ASSERT_EQ(arrows.size(), 3u);
    EXPECT_EQ(arrows[2].angle, f(2.0f));  // the player's own arrow last
    // (10, 5) on the picture, the arrow centre added, 14 up.
    const MinimapRequest first{.fade = f(0.5f), .offset = {f(-8), f(-10)}, .angle = f(0.5f), .pen = {f(78), f(71)},
                               .size = {f(16), f(16)}, .cell_size = {16, 16}, .columns = 1,
                               .colour = {0x14, 0x18, 0x80, arrows[2].colour[3]}, .layer = 2, .rotated = 1};
    EXPECT_EQ(arrows[0], first);
    EXPECT_EQ(arrows[1].pen, (std::array{f(83), f(51)}));
    EXPECT_EQ(arrows[1].colour, (std::array<std::uint8_t, 4>{0x80, 0x80, 0x80, arrows[2].colour[3]}));
    const auto prims = minimap_draw_prims(layers);
    ASSERT_FALSE(prims.empty());
    for (const draw::Prim& p : prims) EXPECT_EQ(p.state.scale_class, draw::ScaleClass::Right);
    EXPECT_EQ(layers.layers.find(50)->groups.group(0).size(), 3u);  // markers and arrow, one group
}

TEST(MinimapDraw, TownWithoutAnArrowOrInModeOneDrawsNoMarkers) {
    TownMinimap town = minimap_draw_town();
    town.plans[2].rotated_limit = 0;
    MinimapView view;
    desktop::Layers layers;
    draw_town_minimap(town, view, {}, {}, MINIMAP_DRAW_MARKERS, layers);
    std::size_t requests = 0;
    for (const MinimapLayer& layer : view.layers) requests += std::get<MinimapRequestLayer>(layer).requests.size();
    EXPECT_EQ(requests, 3u);  // the picture and the two scroll ends

    TownMinimap hidden = minimap_draw_town();
    view.town_mode = 1;
    desktop::Layers none;
    draw_town_minimap(hidden, view, {}, {}, MINIMAP_DRAW_MARKERS, none);
    EXPECT_TRUE(view.layers.empty());
    EXPECT_EQ(none.layers.size(), 0u);
}

TEST(MinimapDraw, ScaleOneLeavesPrimitivesAloneAndNanScales) {
    const struct {
        float scale;
        bool moved;
    } cases[] = {{1.0f, false}, {0.5f, true}, {NAN, true}};
    std::vector<draw::Prim> unscaled;
    for (const auto& c : cases) {
        TownMinimap town = minimap_draw_town();
        MinimapView view;
        view.scale = c.scale;
        desktop::Layers layers;
        draw_town_minimap(town, view, {}, {}, {}, layers);
        auto prims = minimap_draw_prims(layers);
        if (unscaled.empty()) {
            unscaled = prims;
            continue;
        }
        ASSERT_EQ(prims.size(), unscaled.size());
        for (std::size_t i = 0; i < prims.size(); ++i) {
            if (prims[i].kind != draw::PrimKind::TriangleStrip) continue;
            for (std::size_t v = 0; v < prims[i].vertices.size(); ++v) {
                const draw::Vertex& was = unscaled[i].vertices[v];
                const draw::Vertex& now = prims[i].vertices[v];
                if (std::isnan(c.scale)) {
                    EXPECT_TRUE(std::isnan(now.x));
                } else {
                    EXPECT_EQ(now.x, (was.x - 512.0f) * 0.5f + 512.0f);
                    EXPECT_EQ(now.y, was.y * 0.5f);
                }
            }
        }
    }
    // The unscaled run is what the layers hold without any scaling.
    TownMinimap town = minimap_draw_town();
    MinimapView view;
    desktop::Layers layers;
    draw_town_minimap(town, view, {}, {}, {}, layers);
    EXPECT_EQ(minimap_draw_prims(layers), unscaled);
}

FieldMinimap minimap_draw_field() {
    FieldMinimap field;
    field.plans = new_field_minimap_plans();
    field.icons = {FieldMinimapIcon{}};
    field.pixels.assign(FIELD_MINIMAP_PIXELS, 0);
    field.palette.assign(256, 0x80808080u);
    field.bindings = {{draw::GeneratedTexture{}, MINIMAP_DRAW_WINDOW, 256, 50},
                      {draw::DiscTexture{.member = "xallow0"}, MINIMAP_DRAW_WINDOW, 16, 50}};
    return field;
}

TEST(MinimapDraw, FieldMarkersNineTimesOnTheWholeMapAndNoneInModeTwo) {
    FieldMinimap field = minimap_draw_field();
    MinimapView view;
    view.field_mode = 1;
    desktop::Layers layers;
    draw_field_minimap(field, view, {f(24000), f(24000)}, {}, {}, 0, MINIMAP_DRAW_MARKERS,
                       &support::synthetic_font_bundle(), layers);
    const auto& arrows = minimap_draw_layer(view, 1, 1).requests;
    ASSERT_EQ(arrows.size(), 19u);
    EXPECT_EQ(arrows[0].colour, MINIMAP_MARKER_COLOURS[1]);
    EXPECT_EQ(arrows[9].colour, MINIMAP_MARKER_COLOURS[7]);
    EXPECT_EQ(arrows[18].pen, (std::array{f(80), f(80)}));  // the player's arrow last
    EXPECT_EQ(layers.textures.size() > 0, true);

    view.field_mode = 2;
    desktop::Layers none;
    draw_field_minimap(field, view, {}, {}, {}, 0, MINIMAP_DRAW_MARKERS, &support::synthetic_font_bundle(), none);
    EXPECT_TRUE(view.layers.empty());
    EXPECT_EQ(none.layers.size(), 0u);
    EXPECT_TRUE(none.textures.empty());
}

TEST(MinimapDraw, DungeonMarkersFadeFromTheViewAndErrorsDrawNothing) {
    DungeonMap map;
    map.plans = new_dungeon_map_plans();
    map.floor_names = data::dungeon_floor_labels();
    map.pixels.assign(65536, 0);
    map.palette.assign(256, 0x80000000u);
    for (MinimapLayerBinding& b : map.bindings) b = {draw::DiscTexture{.member = "room01"}, MINIMAP_DRAW_WINDOW, 256, 50};
    const std::vector<std::uint8_t> raster(DUNGEON_MAP_RASTER_BYTES, 1);
    DungeonMapRoom room{.raster = raster, .player = {f(450), f(750)}, .dungeon_mode = 1, .fade = f(1), .heading = f(1)};
    MinimapView view;
    view.fade = f(0.25f);
    desktop::Layers layers;
    ASSERT_TRUE(draw_dungeon_minimap(map, view, room, MINIMAP_DRAW_MARKERS, &support::synthetic_font_bundle(), layers));
    const auto& arrows = minimap_draw_layer(view, 1, 3).requests;
    ASSERT_EQ(arrows.size(), 3u);
    // 80 + 2 × (1 − 3) and 80 + 2 × (−1 − 2): int(−500 / 300) is −1.
    EXPECT_EQ(arrows[0].pen, (std::array{f(76), f(74)}));
    EXPECT_EQ(arrows[1].pen, (std::array{f(72), f(86)}));
    EXPECT_EQ(arrows[0].flags, MINIMAP_FLIP_FLAG);
    EXPECT_EQ(arrows[0].offset, (std::array{f(-8), f(-4)}));
    EXPECT_EQ(arrows[0].fade, f(0.25f));
    EXPECT_EQ(arrows[0].colour[3], arrows[2].colour[3]);
    EXPECT_EQ(minimap_draw_layer(view, 0, 0).requests.at(0).colour[3], 32);  // int(0.25 × 128)
    EXPECT_NE(layers.layers.find(240), nullptr);

    room.floor = 10;
    desktop::Layers none;
    EXPECT_EQ(draw_dungeon_minimap(map, view, room, MINIMAP_DRAW_MARKERS, nullptr, none).error(),
              "invalid Lathrim map floor");
    EXPECT_EQ(none.layers.size(), 0u);
    EXPECT_TRUE(none.textures.empty());
}

}  // namespace
}  // namespace ostwend::world
