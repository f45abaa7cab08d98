/*
 * Checks what the town, field and dungeon minimaps draw in one step. Each draw function takes a
 * map with its plans and bindings, a view and the other players' markers. It refills the view's
 * list of request layers and puts overlay primitives into desktop::Layers, which
 * finish_layers_into turns into a draw list. The tests read arrow requests from the view and
 * primitives from the layers. The last test keeps maps, views and layers alive over random steps
 * and compares each step with a draw from copies whose kept cells are emptied.
 */
#include "world/minimap/minimap_draw.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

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

// The window is 160 × 160, so its middle lies (80, 80) from its corner. The field test finds the
// player's arrow at that point, and the dungeon test counts marker places from it.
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

// Finds the request layer with this rotated mark and layer number. Without a match it returns a
// static empty layer, so the caller's size check fails and no dead reference is read. A match
// points into the view, so it should be read before the view is drawn again.
const MinimapRequestLayer& minimap_draw_layer(const MinimapView& view, std::uint8_t rotated, std::uint8_t id) {
    for (const MinimapLayer& layer : view.layers)
        if (const auto* r = std::get_if<MinimapRequestLayer>(&layer); r && r->rotated == rotated && r->layer == id) return *r;
    static const MinimapRequestLayer none;
    return none;
}

// Copies the primitives in the order the layers are visited and leaves the entries in place, so a
// test can still look at the layers afterwards. std::get throws if an entry holds another kind of
// command.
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
    // World units are divided by 100 and y turns over: (1500, 1500) becomes (15, −15), then 68 +
    // 15 = 83 and 80 − 15 − 14 = 51.
    EXPECT_EQ(arrows[1].pen, (std::array{f(83), f(51)}));
    EXPECT_EQ(arrows[1].colour, (std::array<std::uint8_t, 4>{0x80, 0x80, 0x80, arrows[2].colour[3]}));
    const auto prims = minimap_draw_prims(layers);
    ASSERT_FALSE(prims.empty());
    for (const draw::Prim& p : prims) EXPECT_EQ(p.state.scale_class, draw::ScaleClass::Right);
    EXPECT_EQ(layers.layers.find(50)->groups.group(0).size(), 3u);  // markers and arrow, one group
}

TEST(MinimapDraw, TownWithoutAnArrowOrInModeOneDrawsNoMarkers) {
    TownMinimap town = minimap_draw_town();
    // With a limit of 0 the player's arrow is not drawn, and the markers go with it: neither shows
    // up in the count below.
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
    // The view still held the layers of the first draw, so an empty list means that mode 1 clears
    // them and does not merely add nothing.
    EXPECT_TRUE(view.layers.empty());
    EXPECT_EQ(none.layers.size(), 0u);
}

TEST(MinimapDraw, ScaleOneLeavesPrimitivesAloneAndNanScales) {
    const struct {
        float scale;
        bool moved;
    } cases[] = {{1.0f, false}, {0.5f, true}, {NAN, true}};
    // Filled by the first case, so scale 1 must stay first in the table; the later cases are
    // measured against it.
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
                // NaN equals nothing, itself included. It therefore differs from 1 and counts as a
                // scale to apply, and the result has to be checked with isnan because EXPECT_EQ
                // would fail on it.
                if (std::isnan(c.scale)) {
                    EXPECT_TRUE(std::isnan(now.x));
                } else {
                    // Scaling pulls x toward 512 and y toward 0, so the point (512, 0) stays
                    // fixed: at 0.5 an x of 400 moves to 456 and a y of 40 to 20.
                    EXPECT_EQ(now.x, (was.x - 512.0f) * 0.5f + 512.0f);
                    EXPECT_EQ(now.y, was.y * 0.5f);
                }
            }
        }
    }
    // The unscaled run is what the layers hold without any scaling.
    TownMinimap town = minimap_draw_town();
    // The scale is left at its default here, so this also pins that a new view draws as one with
    // scale 1 does.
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
    // Two markers drawn nine times each and one arrow for the player make 2 × 9 + 1 = 19. The
    // copies of one marker stay together: 0 to 8 belong to the first and 9 to 17 to the second.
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
    // The player at (450, 750) is in cell (1, 2), since 450 / 300 and 750 / 300 lose their
    // fractions. The room's fade of 1 differs from the view's 0.25 so that the checks can tell
    // which one the markers take.
    DungeonMapRoom room{.raster = raster, .player = {f(450), f(750)}, .dungeon_mode = 1, .fade = f(1), .heading = f(1)};
    MinimapView view;
    view.fade = f(0.25f);
    desktop::Layers layers;
    ASSERT_TRUE(draw_dungeon_minimap(map, view, room, MINIMAP_DRAW_MARKERS, &support::synthetic_font_bundle(), layers));
    const auto& arrows = minimap_draw_layer(view, 1, 3).requests;
    ASSERT_EQ(arrows.size(), 3u);
    // 80 + 2 × (1 − 3) and 80 + 2 × (−1 − 2): int(−500 / 300) is −1.
    EXPECT_EQ(arrows[0].pen, (std::array{f(76), f(74)}));
    // The second marker is in cell (5, 5): 80 + 2 × (1 − 5) = 72 and 80 + 2 × (5 − 2) = 86. In x
    // the marker's cell is taken from the player's and in y the other way round, so x runs
    // mirrored.
    EXPECT_EQ(arrows[1].pen, (std::array{f(72), f(86)}));
    EXPECT_EQ(arrows[0].flags, MINIMAP_FLIP_FLAG);
    EXPECT_EQ(arrows[0].offset, (std::array{f(-8), f(-4)}));
    EXPECT_EQ(arrows[0].fade, f(0.25f));
    EXPECT_EQ(arrows[0].colour[3], arrows[2].colour[3]);
    EXPECT_EQ(minimap_draw_layer(view, 0, 0).requests.at(0).colour[3], 32);  // int(0.25 × 128)
    EXPECT_NE(layers.layers.find(240), nullptr);

    // A floor of 10 is refused with an error, and the new layers would show anything written
    // before that.
    room.floor = 10;
    desktop::Layers none;
    EXPECT_EQ(draw_dungeon_minimap(map, view, room, MINIMAP_DRAW_MARKERS, nullptr, none).error(),
              "invalid Lathrim map floor");
    EXPECT_EQ(none.layers.size(), 0u);
    EXPECT_TRUE(none.textures.empty());
}

// A scene keeps its maps and its builder from step to step. Over seeded steps that stand still, move a little
// or jump, zoom, open and close each map, fade, change the actors, the other players and the room's raster,
// every step's list equals the one a fresh builder draws from a copy of the maps taken just before the step
// with nothing kept.
TEST(MinimapDraw, EachStepOfKeptMapsDrawsWhatFreshCopiesDraw) {
    TownMinimap town = minimap_draw_town();
    town.icons = {{-1, 0, 0, 0, 30, 120, 0, 0, 128}, {-1, 0, 0, 0, 100, 150, 0, 0, 128},
                  {-1, 0, 0, 0, 60, 170, 0, 0, 0}, {-1, 0, 0, 0, 120, 240, 0, 0, 128}};
    FieldMinimap field = minimap_draw_field();
    field.actor_icons = 1;
    field.landmark_cell = {50, 10};
    field.landmark_sprite = {40, 50, 13, 14};
    field.landmark_hotspot = {6, 7};
    DungeonMap dungeon;
    dungeon.plans = new_dungeon_map_plans();
    dungeon.floor_names = data::dungeon_floor_labels();
    dungeon.pixels.assign(65536, 0);
    dungeon.palette.assign(256, 0x80000000u);
    for (MinimapLayerBinding& b : dungeon.bindings) b = {draw::DiscTexture{.member = "room01"}, MINIMAP_DRAW_WINDOW, 256, 50};
    std::vector<std::uint8_t> raster(DUNGEON_MAP_RASTER_BYTES, 0);
    std::vector<DungeonMapObject> objects;
    // Twelve objects in rooms 0 to 11, with each of the kinds 0 to 6 used at least once. Their x
    // goes up by 300, one map cell, so no two share a cell.
    for (int i = 0; i < 12; ++i)
        objects.push_back({.x = f(static_cast<float>(300 * i)), .y = f(static_cast<float>(250 * i)),
                           .room = static_cast<std::uint8_t>(i % 15), .kind = static_cast<std::uint8_t>(i % 7)});
    std::vector<FieldMinimapActor> actors;
    std::vector<MinimapMarker> markers;
    MinimapView town_view, field_view, dungeon_view;
    std::array<NativeFloat, 4> player{f(24000), f(24000), f(0), f(0)};
    NativeFloat heading = f(0.5f);

    std::mt19937 rng(63);
    // Used in every step without being cleared here, so the lists can only keep matching if
    // finishing a step leaves nothing of it behind.
    desktop::Layers warm;
    draw::DrawList warm_list;
    const float scales[] = {1.0f, 1.0f, 0.5f, 0.75f, 1.25f};
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        switch (rng() % 14) {
            // A move of at most 3 units usually stays inside one 300-unit cell, while the jump in
            // the next case can land anywhere on the field.
            case 0: player[0] = data::native_plus(player[0], f(static_cast<float>(rng() % 7) - 3.0f)); break;
            case 1: player = {f(static_cast<float>(rng() % 48000)), f(static_cast<float>(rng() % 48000)), f(0), f(0)}; break;
            case 2: heading = f(static_cast<float>(rng() % 628) / 100.0f); break;
            case 3: {
                const float scale = scales[rng() % 5];
                for (MinimapView* view : {&town_view, &field_view, &dungeon_view}) view->scale = scale;
                break;
            }
            case 4: field_view.field_mode = rng() % 3; break;
            case 5: town_view.town_mode ^= 1; break;
            case 6: dungeon_view.dungeon_mode ^= 1; break;
            case 7: {
                const NativeFloat fade = f(static_cast<float>(rng() % 5) / 4.0f);
                for (MinimapView* view : {&town_view, &field_view, &dungeon_view}) view->fade = fade;
                break;
            }
            case 8:
                if (actors.size() < 40)
                    actors.push_back({.cell_x = static_cast<std::int32_t>(rng() % 80), .cell_y = static_cast<std::int32_t>(rng() % 80),
                                      .fade = static_cast<std::int32_t>(rng() % 140), .flag = static_cast<std::uint32_t>(rng() % 2)});
                break;
            case 9:
                if (!actors.empty()) actors.erase(actors.begin() + static_cast<std::ptrdiff_t>(rng() % actors.size()));
                break;
            case 10:
                if (markers.size() < 12)
                    markers.push_back({.x = f(static_cast<float>(rng() % 48000)), .y = f(static_cast<float>(rng() % 48000)),
                                       .heading = f(static_cast<float>(rng() % 628) / 100.0f),
                                       .highlight = static_cast<std::uint8_t>(rng() % 2)});
                break;
            case 11:
                if (!markers.empty()) markers[rng() % markers.size()].x = f(static_cast<float>(rng() % 48000));
                break;
            case 12:
                for (int n = 0; n < 50; ++n) raster[rng() % raster.size()] = static_cast<std::uint8_t>(rng() % 6);
                break;
            default: break;  // the same inputs as the last step
        }
        // The copies must be taken before the kept maps are drawn, because a draw may change maps,
        // views and actors. Taken later, they would start one draw ahead.
        TownMinimap fresh_town = town;
        FieldMinimap fresh_field = field;
        DungeonMap fresh_dungeon = dungeon;
        // Emptying the cells drops the kept builds from the copies. Otherwise both sides would
        // reuse the same stored result and a stale one would go unseen.
        fresh_town.cells = {};
        fresh_field.cells = {};
        fresh_dungeon.cells = {};
        MinimapView fresh_town_view = town_view, fresh_field_view = field_view, fresh_dungeon_view = dungeon_view;
        std::vector<FieldMinimapActor> fresh_actors = actors;

        // One body draws both sides, so their inputs and order cannot drift apart. Although the
        // lambda is named draw, draw::DrawList below still means the namespace, since variables
        // are ignored when a name before :: is looked up.
        const auto draw = [&](TownMinimap& t, FieldMinimap& fm, DungeonMap& d, MinimapView& tv, MinimapView& fv,
                              MinimapView& dv, std::vector<FieldMinimapActor>& a, desktop::Layers& layers) {
            const std::array<NativeFloat, 4> second{f(0), f(0), heading, f(0)};
            draw_field_minimap(fm, fv, player, second, a, 1, markers, &support::synthetic_font_bundle(), layers);
            // All three maps follow one player position. The town subtracts (26000, 27000) and the
            // dungeon divides by 4, so (24000, 24000) becomes (−2000, −3000) and (6000, 6000).
            draw_town_minimap(t, tv, {data::native_minus(player[0], f(26000)), data::native_minus(player[1], f(27000)), f(0), f(0)},
                              second, markers, layers);
            DungeonMapRoom room{.objects = objects, .player = {data::native_div(player[0], f(4)), data::native_div(player[1], f(4))},
                                .heading = heading};
            room.raster = raster;
            room.discovered.fill(1);
            // A failed ASSERT leaves only the lambda, not the test, so the list comparison still
            // runs after it.
            ASSERT_TRUE(draw_dungeon_minimap(d, dv, room, markers, &support::synthetic_font_bundle(), layers));
        };
        draw(town, field, dungeon, town_view, field_view, dungeon_view, actors, warm);
        desktop::finish_layers_into(warm, warm_list);
        desktop::Layers fresh;
        draw::DrawList fresh_list;
        draw(fresh_town, fresh_field, fresh_dungeon, fresh_town_view, fresh_field_view, fresh_dungeon_view, fresh_actors,
             fresh);
        desktop::finish_layers_into(fresh, fresh_list);
        ASSERT_EQ(warm_list, fresh_list);
        // A draw may alter the actors and the town's icons, so they are compared too; a difference
        // there might not reach the draw lists until a later step.
        ASSERT_EQ(actors, fresh_actors);
        ASSERT_EQ(town.icons, fresh_town.icons);
    }
}

}  // namespace
}  // namespace ostwend::world
