/*
 * Follows minimap draw requests through their stages: pushing cells into a plan, merging marker
 * requests into a layer list, turning that list into keyed groups of draw commands, and scaling
 * those commands about a pivot. The request helpers build on one another, a turned request being a
 * drawn one with its rotated mark set. Emission takes texture, scissor and key from callbacks the
 * tests supply, so a key in the output can be traced back to a layer id. Most expected values are
 * written out by hand; the label and warm-builder tests instead compare with commands built by a
 * second route.
 */
#include "world/minimap/minimap_layers.hpp"

#include <gtest/gtest.h>

#include "desktop/kanji.hpp"
#include "desktop/layers.hpp"
#include "support/font_bundle.hpp"
#include "support/native_words.hpp"
#include "world/minimap/minimap_cells.hpp"

namespace ostwend::world {
namespace {

using support::f;

// The template a push copies from. The height has a fraction, the origin is off a multiple of 16
// and the flags have every bit set, so a push that forgets to trim one of them is seen. Layer and
// spare must come through unchanged, because the expected requests start from this same template.
MinimapRequest minimap_layers_current() {
    return MinimapRequest{.pen = {f(10.0f), f(20.0f)},
                          .size = {f(16.0f), f(12.75f)},
                          .cell_size = {16, 16},
                          .origin = {37, 250},
                          .columns = 4,
                          .flags = 0xFFFF'FFFFu,
                          .layer = 3,
                          .spare = 9};
}

TEST(MinimapPlanPush, RotatedAndFlatRequests) {
    MinimapPlan plan{.flat_limit = 4, .rotated_limit = 4, .current = minimap_layers_current()};
    push_minimap_request(plan, 7);
    push_flat_minimap_request(plan, 8);
    MinimapRequest rotated = minimap_layers_current();
    rotated.cell_size = {16, 12};  // the drawn height, whole
    // 37 and 250 drop to the multiples of 16 below them: 2 × 16 = 32 and 15 × 16 = 240.
    rotated.origin = {32, 240};    // whole texels
    // Bits 4 to 6 are what the push lets through from a template with all 32 set.
    rotated.flags = 0x70;
    rotated.cell = 7;
    rotated.rotated = 1;
    // The flat push masks the flags and sets the cell but does no trimming: cell_size stays 16 by
    // 16 although the height is 12.75, and the origin stays {37, 250}.
    MinimapRequest flat = minimap_layers_current();
    flat.flags = 0x70;
    flat.cell = 8;
    EXPECT_EQ(plan.rotated, std::vector<MinimapRequest>{rotated});
    EXPECT_EQ(plan.flat, std::vector<MinimapRequest>{flat});
}

TEST(MinimapPlanPush, RefusedCellsAndFullPlans) {
    MinimapPlan plan{.flat_limit = 128, .rotated_limit = 32, .current = minimap_layers_current()};
    // Both lists still have room here, so their staying empty shows that 0xFE and 0xFF are refused
    // for their value and not for want of space.
    for (const std::uint8_t cell : {0xFE, 0xFF}) {
        push_minimap_request(plan, cell);
        push_flat_minimap_request(plan, cell);
    }
    EXPECT_TRUE(plan.rotated.empty());
    EXPECT_TRUE(plan.flat.empty());
    // The cells run from 0 to 199, below the two refused values, so the limits alone decide what
    // is kept. A push onto a full list is dropped without disturbing what is already there.
    for (int i = 0; i < 200; ++i) {
        push_minimap_request(plan, static_cast<std::uint8_t>(i));
        push_flat_minimap_request(plan, static_cast<std::uint8_t>(i));
    }
    // These stop the test on a wrong size, because back() on an empty vector is undefined.
    ASSERT_EQ(plan.rotated.size(), 32u);
    ASSERT_EQ(plan.flat.size(), 128u);
    EXPECT_EQ(plan.rotated.back().cell, 31);  // the first ones are kept
    EXPECT_EQ(plan.flat.back().cell, 127);
}

// The cell serves as a name tag, so a request can be recognised after a merge by that number
// alone.
MinimapRequest minimap_layers_tagged(std::uint8_t cell) {
    MinimapRequest r;
    r.cell = cell;
    return r;
}

// std::get throws std::bad_variant_access when the layer holds a label, so the index passed in
// must be that of a request layer.
std::vector<std::uint8_t> minimap_layers_cells(const MinimapLayer& layer) {
    std::vector<std::uint8_t> out;
    for (const MinimapRequest& r : std::get<MinimapRequestLayer>(layer).requests) out.push_back(r.cell);
    return out;
}

TEST(MinimapMarkers, GoInFrontOfTheFirstRotatedLayerWithTheId) {
    // For id 2 the list holds two decoys ahead of the target: layer 0 has the id but is flat, and
    // the label has 2 as its anchor. Layer 3 matches as well but comes second, so it must stay as
    // it is.
    const std::vector<MinimapLayer> base{
        MinimapRequestLayer{.rotated = 0, .layer = 2, .requests = {minimap_layers_tagged(1)}},
        MinimapLabel{.anchor = 2},
        MinimapRequestLayer{.rotated = 1, .layer = 2, .requests = {minimap_layers_tagged(2), minimap_layers_tagged(3)}},
        MinimapRequestLayer{.rotated = 1, .layer = 2, .requests = {minimap_layers_tagged(4)}},
    };
    const struct {
        const char* name;
        std::uint8_t id;
        std::vector<std::vector<std::uint8_t>> cells;  // of the request layers 0, 2 and 3
    } cases[] = {
        {"the first rotated layer", 2, {{1}, {90, 91, 2, 3}, {4}}},
        {"no such layer drops the markers", 5, {{1}, {2, 3}, {4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The merge edits the list in place, so each case needs its own copy; otherwise 90 and 91
        // from the first case would still be there in the second.
        std::vector<MinimapLayer> layers = base;
        merge_marker_requests(layers, c.id, {minimap_layers_tagged(90), minimap_layers_tagged(91)});
        EXPECT_EQ((std::vector{minimap_layers_cells(layers[0]), minimap_layers_cells(layers[2]),
                               minimap_layers_cells(layers[3])}),
                  c.cells);
        EXPECT_EQ(layers[1], base[1]);
    }
}

// Pen and size are fixed, so requests made here lie on top of one another unless the caller moves
// the pen, as the warm-builder test does.
MinimapRequest minimap_layers_drawn(std::uint8_t cell) {
    return MinimapRequest{.pen = {f(10.0f), f(20.0f)},
                          .size = {f(16.0f), f(16.0f)},
                          .cell_size = {16, 16},
                          .columns = 4,
                          .cell = cell};
}

MinimapRequest minimap_layers_turned(std::uint8_t cell) {
    MinimapRequest r = minimap_layers_drawn(cell);
    r.rotated = 1;
    return r;
}

const desktop::Scissor MINIMAP_LAYERS_SCISSOR{.gs_register = draw::FULL_FRAME_SCISSOR,
                                              .scale_x = f(16.0f),
                                              .scale_y = f(16.0f),
                                              .origin_x = f(28672.0f),
                                              .origin_y = f(29184.0f)};

TEST(MinimapEmit, RequestLayersGoToTheirBindingsKey) {
    const std::vector<MinimapLayer> layers{
        MinimapRequestLayer{.layer = 0, .requests = {minimap_layers_drawn(1), minimap_layers_drawn(2)}},
        MinimapRequestLayer{.layer = 1, .requests = {minimap_layers_drawn(3)}},  // unbound
        MinimapRequestLayer{.layer = 0, .requests = {}},                          // adds nothing
        MinimapRequestLayer{.rotated = 1, .layer = 2, .requests = {minimap_layers_turned(4)}},
        MinimapLabel{.text = {'a', 0}, .anchor = 0},                              // no font
    };
    // The key is 40 plus the layer id, which puts layers 0 and 2 under 40 and 42. Returning
    // nullopt for id 1 must make that layer's request vanish without stopping the layers after it.
    const MinimapBindingFn binding = [](std::uint8_t id) -> std::optional<MinimapLayerBinding> {
        if (id == 1) return std::nullopt;
        return MinimapLayerBinding{.texture = draw::GeneratedTexture{id},
                                   .scissor = MINIMAP_LAYERS_SCISSOR,
                                   .texture_height = 64,
                                   .key = static_cast<std::int16_t>(40 + id)};
    };
    // A placement is given for the label, so the absence of key 50 from the result comes from the
    // null font passed to the emit.
    const MinimapLabelFn label = [](std::uint8_t) -> std::optional<MinimapLabelPlacement> {
        return MinimapLabelPlacement{.key = 50, .scissor = MINIMAP_LAYERS_SCISSOR};
    };
    desktop::Layers out;
    emit_minimap_layers(layers, binding, label, nullptr, out);
    std::vector<std::pair<std::int16_t, std::vector<std::size_t>>> groups;
    out.layers.for_each([&](std::int16_t key, const desktop::Layer& layer) {
        auto& sizes = groups.emplace_back(key, std::vector<std::size_t>{}).second;
        for (std::size_t g = 0; g < layer.groups.group_count(); ++g) sizes.push_back(layer.groups.group(g).size());
    });
    // Key 40 holds one group of two commands. Had the empty layer with id 0 left a group behind,
    // the sizes would read {2, 0}.
    EXPECT_EQ(groups, (std::vector<std::pair<std::int16_t, std::vector<std::size_t>>>{{40, {2}}, {42, {1}}}));
    // The rotated request must come out as a triangle strip that carries the texture bound to id
    // 2.
    const auto& strip = std::get<draw::Prim>(out.layers.find(42)->groups.group(0)[0].cmd);
    EXPECT_EQ(strip.kind, draw::PrimKind::TriangleStrip);
    EXPECT_EQ(strip.state.texture, std::optional<draw::TextureRef>(draw::GeneratedTexture{2}));
    EXPECT_TRUE(out.textures.empty());
}

// A scene's builder is reused from step to step: each step's list must be the one a fresh builder gives, with
// every group holding what build_minimap_cells makes of its requests, however the request counts change.
TEST(MinimapEmit, AWarmBuilderGivesEachStepWhatAFreshOneGives) {
    const MinimapBindingFn binding = [](std::uint8_t id) -> std::optional<MinimapLayerBinding> {
        return MinimapLayerBinding{.texture = draw::GeneratedTexture{id},
                                   .scissor = MINIMAP_LAYERS_SCISSOR,
                                   .texture_height = 64,
                                   .key = static_cast<std::int16_t>(40 + id)};
    };
    const MinimapLabelFn label = [](std::uint8_t) -> std::optional<MinimapLabelPlacement> { return std::nullopt; };
    // Cells count up from first, so flat requests (from 1) and turned ones (from 40) share no cell
    // numbers at the counts used here, which go up to 20.
    const auto requests_of = [](std::size_t count, std::uint8_t first, bool turned) {
        std::vector<MinimapRequest> requests;
        for (std::size_t i = 0; i < count; ++i) {
            MinimapRequest r = turned ? minimap_layers_turned(static_cast<std::uint8_t>(first + i))
                                      : minimap_layers_drawn(static_cast<std::uint8_t>(first + i));
            r.pen = {f(static_cast<float>(10 * i)), f(static_cast<float>(7 * i))};
            // Requests 1, 4, 7 and so on get the shadow flag, so a layer of two or more mixes
            // flagged and plain requests.
            if (i % 3 == 1) r.flags = MINIMAP_SHADOW_FLAG;
            requests.push_back(r);
        }
        return requests;
    };
    // Flat and turned counts per step. They shrink, drop to zero on either side, grow past the
    // earlier sizes and shrink again, so groups left over from a longer step or a key that went
    // unused would show.
    const std::size_t counts[][2] = {{12, 5}, {3, 0}, {0, 9}, {20, 20}, {1, 1}};
    // Both outlive the loop and are not reset by the test, so any emptying between steps has to
    // come from the emit or from finish_layers_into.
    desktop::Layers warm;
    draw::DrawList warm_list;
    for (const auto& count : counts) {
        SCOPED_TRACE(count[0] * 100 + count[1]);
        const auto flat = requests_of(count[0], 1, false);
        const auto turned = requests_of(count[1], 40, true);
        const std::vector<MinimapLayer> layers{MinimapRequestLayer{.layer = 0, .requests = flat},
                                               MinimapRequestLayer{.rotated = 1, .layer = 2, .requests = turned}};
        emit_minimap_layers(layers, binding, label, nullptr, warm);
        std::size_t groups = 0;
        warm.layers.for_each([&](std::int16_t key, const desktop::Layer& layer) {
            // A failed ASSERT here leaves the lambda and not the test; the group is then not
            // counted, so the total below fails too.
            ASSERT_EQ(layer.groups.group_count(), 1u) << key;
            const auto cmds = build_minimap_cells(key == 40 ? flat : turned, *binding(key == 40 ? 0 : 2));
            const auto group = layer.groups.group(0);
            ASSERT_EQ(group.size(), cmds.size()) << key;
            for (std::size_t i = 0; i < cmds.size(); ++i) EXPECT_EQ(group[i].cmd, cmds[i]) << key << " " << i;
            ++groups;
        });
        // A layer with no requests must give no group: {3, 0} expects 1 + 0 = 1.
        EXPECT_EQ(groups, std::size_t{count[0] > 0} + std::size_t{count[1] > 0});
        desktop::finish_layers_into(warm, warm_list);

        desktop::Layers fresh;
        draw::DrawList fresh_list;
        emit_minimap_layers(layers, binding, label, nullptr, fresh);
        desktop::finish_layers_into(fresh, fresh_list);
        EXPECT_EQ(warm_list, fresh_list);
    }
}

TEST(MinimapEmit, LabelsNeedAFontAndAPlacement) {
    // The '#', '1' pair is replaced by a name, which turns the text into "aPlayer".
    const std::vector<std::uint8_t> text{'a', '#', '1', 0};
    const std::vector<MinimapLayer> layers{
        MinimapLabel{.text = text, .x = f(30.0f), .y = f(40.0f), .rgba = 0x60402010u, .fade = f(0.5f), .anchor = 0},
        MinimapLabel{.text = {'c', 0}, .anchor = 1},  // no placement
    };
    // No request layers are in the list, so nothing needs a binding and the output can come from
    // labels alone.
    const MinimapBindingFn binding = [](std::uint8_t) { return std::optional<MinimapLayerBinding>{}; };
    const MinimapLabelFn label = [](std::uint8_t anchor) -> std::optional<MinimapLabelPlacement> {
        if (anchor != 0) return std::nullopt;
        return MinimapLabelPlacement{.key = 50, .scissor = MINIMAP_LAYERS_SCISSOR};
    };
    const desktop::FontBundle& font = support::synthetic_font_bundle();
    desktop::Layers out;
    emit_minimap_layers(layers, binding, label, &font, out);
    ASSERT_EQ(out.layers.size(), 1u);
    const desktop::Layer* drawn = out.layers.find(50);
    // find gives a pointer that is read right below, so a missing key has to end the test here.
    ASSERT_NE(drawn, nullptr);
    ASSERT_EQ(drawn->groups.group_count(), 1u);

    // The label's position, colour and fade are the text style; the default name shows as "Player".
    desktop::Layers expected;
    desktop::KanjiText style = desktop::new_kanji_text(64);
    style.sprite_limit = 16;
    style.x = f(30.0f);
    style.y = f(40.0f);
    // The label's 0x60402010 is unpacked from its lowest byte up, giving 0x10, 0x20, 0x40, 0x60.
    style.colour = {0x10, 0x20, 0x40, 0x60};
    style.fade = f(0.5f);
    const std::vector<std::uint8_t> shown{'a', 'P', 'l', 'a', 'y', 'e', 'r', 0};
    desktop::push_text(expected, font, style, 50, MINIMAP_LAYERS_SCISSOR, shown, desktop::NameSubstitution{});
    const auto group = drawn->groups.group(0);
    const auto want = expected.layers.find(50)->groups.group(0);
    // The loop below indexes both groups by the same i, so unequal sizes must stop the test first.
    ASSERT_EQ(group.size(), want.size());
    for (std::size_t i = 0; i < group.size(); ++i) EXPECT_EQ(group[i].cmd, want[i].cmd);
    EXPECT_EQ(out.textures, expected.textures);
}

// Builds one primitive from rows of x, y, u, v. The texture is optional because scaling treats
// textured and untextured sprites differently.
draw::Prim minimap_layers_prim(draw::PrimKind kind, std::vector<std::array<float, 4>> xyuv, bool textured) {
    draw::Prim p;
    for (const auto& v : xyuv) p.vertices.push_back(draw::Vertex{.x = v[0], .y = v[1], .u = v[2], .v = v[3]});
    if (textured) p.state.texture = draw::GeneratedTexture{0};
    p.kind = kind;
    // The scissor packs four edges in 16-bit steps from the low end: left 300, right 511, top 100,
    // bottom 383.
    p.state.scissor = (std::uint64_t{383} << 48) | (std::uint64_t{100} << 32) | (std::uint64_t{511} << 16) | 300;
    return p;
}

TEST(MinimapScale, PrimitivesAboutThePivot) {
    // With the pivot at (512, 0), x becomes 512 + (x − 512) × scale and y becomes y × scale: 400
    // at 0.5 gives 512 − 56 = 456. A sprite's far corner also grows by 1/16 before scaling, so 416
    // at 2.0 gives 320 + 0.125. The far corner is the one with the larger coordinates, which in
    // the one-texel case is the first vertex. Texels move in by half at both ends, unless they
    // span just one.
    const struct {
        const char* name;
        draw::Prim prim;
        float scale;
        std::vector<std::array<float, 4>> expected;  // x, y, u, v
    } cases[] = {
        {"a triangle vertex moves toward the top-right corner",
         minimap_layers_prim(draw::PrimKind::Triangles, {{400, 100, 3, 4}}, true), 0.5f, {{456, 50, 3, 4}}},
        {"a textured sprite pulls its texels in and grows its far corner",
         minimap_layers_prim(draw::PrimKind::Sprites, {{400, 100, 0, 16}, {416, 120, 16, 0}}, true), 2.0f,
         {{288, 200, 0.5f, 15.5f}, {320.125f, 240.125f, 15.5f, 0.5f}}},
        {"a span of a texel stays", minimap_layers_prim(draw::PrimKind::Sprites, {{416, 120, 1, 1}, {400, 100, 0, 0}}, true),
         1.0f, {{416.0625f, 120.0625f, 1, 1}, {400, 100, 0, 0}}},
        {"an untextured sprite only grows", minimap_layers_prim(draw::PrimKind::Sprites, {{400, 100, 0, 16}, {400, 100, 16, 0}}, false),
         1.0f, {{400, 100, 0, 16}, {400.0625f, 100.0625f, 16, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        draw::Cmd cmd{c.prim};
        scale_minimap_prim(cmd, c.scale, {512.0f, 0.0f});
        std::vector<std::array<float, 4>> got;
        for (const draw::Vertex& v : std::get<draw::Prim>(cmd).vertices) got.push_back({v.x, v.y, v.u, v.v});
        // Exact float comparison works because the expected numbers are whole or end in halves,
        // eighths or sixteenths, which binary floats hold exactly.
        EXPECT_EQ(got, c.expected);
    }
}

TEST(MinimapScale, ScissorsAndOnlyTheNewGroups) {
    desktop::Layers layers;
    const draw::Prim before = minimap_layers_prim(draw::PrimKind::Triangles, {{400, 100, 0, 0}}, false);
    desktop::push_layer_group(layers, 40, draw::Cmd{before});
    // The mark is taken between the pushes: the first group under 40 is old, while the second one
    // and the group under 30, a key the mark has not seen, are new.
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    desktop::push_layer_group(layers, 40, draw::Cmd{before});
    desktop::push_layer_group(layers, 30, draw::Cmd{before});
    scale_minimap_since(layers, mark, 0.5f);
    const auto prim_of = [&](std::int16_t key, std::size_t group) {
        return std::get<draw::Prim>(layers.layers.find(key)->groups.group(group)[0].cmd);
    };
    // The whole primitive is compared, so neither vertices nor scissor of the old group may move.
    EXPECT_EQ(prim_of(40, 0), before);
    // x 300..511 → 406..511, y 100..383 → 50..191.
    const std::uint64_t scaled = (std::uint64_t{191} << 48) | (std::uint64_t{50} << 32) | (std::uint64_t{511} << 16) | 406;
    for (const std::int16_t key : {30, 40}) {
        // Under key 40 the new group is the second, index 1; under 30 it is the first.
        const draw::Prim p = prim_of(key, key == 40 ? 1 : 0);
        EXPECT_EQ(p.vertices[0].x, 456.0f);
        EXPECT_EQ(p.state.scissor, scaled);
    }
    // Far edges held to 4095.
    draw::Cmd wide{minimap_layers_prim(draw::PrimKind::Triangles, {{0, 0, 0, 0}}, false)};
    // Just the bottom edge is set. Doubling 4000 gives 8000, which is past the limit.
    std::get<draw::Prim>(wide).state.scissor = std::uint64_t{4000} << 48;
    scale_minimap_prim(wide, 2.0f, {512.0f, 0.0f});
    EXPECT_EQ(std::get<draw::Prim>(wide).state.scissor >> 48, 4095u);
}

}  // namespace
}  // namespace ostwend::world
