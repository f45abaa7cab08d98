/*
 * Pins down what interpolate_draw_list promises: a blended copy, with its argument left as it was.
 * A list keeps its callbacks in tables beside the commands, and the two refer to each other by
 * index, so the cases cover usable and unusable factors, indices that fit nothing and rebuild
 * ranges that change size. Fixture supplies a list with a callback of each kind and a log of their
 * runs, to hold against the result and a snapshot of the argument. The remaining cases cover two
 * queries on a list and VertexList, whose contents must survive copies and moves.
 */
#include "draw/draw_list.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/draw_builders.hpp"

namespace ostwend::draw {
namespace {

using support::cmd_tag;
using support::tagged_model;
using support::tagged_polygon;
using support::tagged_sprite;

// A list with one prim callback (moves its prim's first vertex by t and tries to change its scale class),
// one model with a callback and one shadow caster with a rebuild job; `calls` records every callback run.
struct Fixture {
    std::vector<std::string> calls;
    DrawList list;

    // The closures capture `this`, and copies of the list share them, so a callback run through
    // any copy still logs into this object. The Fixture must therefore stay in place and outlive
    // those runs.
    Fixture() {
        list.cmds.emplace_back(tagged_sprite(1));
        list.cmds.push_back(tagged_model(2));
        // An index into model_callbacks, filled below; prim callbacks point the other way, from
        // their table entry to a command.
        std::get<Box<ModelDraw>>(list.cmds[1])->callback = 0;
        ShadowRequest shadow;
        shadow.width = 64;
        // A rebuild item reads as first polygon, end polygon (exclusive) and job index: {0, 1, 0}
        // has job 0 replace the single polygon.
        shadow.casters.push_back(ShadowCaster{.rebuild_items = {{0, 1, 0}}, .polygons = {tagged_polygon(7.0f)}});
        list.cmds.emplace_back(Box<ShadowRequest>{shadow});
        list.flagged = {0};
        list.prim_callbacks.push_back({0, DrawCallback::for_prim([this](float t, Prim& prim) {
                                           calls.push_back("prim " + std::to_string(t));
                                           prim.vertices[0].x += t;
                                           prim.state.scale_class = ScaleClass::Right;
                                       })});
        list.model_callbacks.push_back(DrawCallback::for_model([this](float t, ModelDraw& model) {
            calls.push_back("model " + std::to_string(t));
            model.far = t;
            model.state.scale_class = ScaleClass::Left;
        }));
        // Two polygons take the place of one, so a blend that ran this job shows in the polygon
        // count as well as in the log.
        list.rebuild_jobs.push_back(DrawCallback::for_rebuild([this](float t, std::vector<ShadowPolygon>& out) {
            calls.push_back("rebuild " + std::to_string(t));
            out.push_back(tagged_polygon(t));
            out.push_back(tagged_polygon(t));
        }));
    }
};

// Zero of either sign, negatives, NaN and both infinities run nothing. Infinity is not clamped to
// 1, unlike a finite factor above 1, which the next case covers.
TEST(InterpolateDrawList, FactorsOutsideTheBlendGiveAPlainCopy) {
    const float cases[] = {0.0f, -0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (const float t : cases) {
        SCOPED_TRACE(t);
        Fixture fx;
        // Taken before the call, so that the comparison with the argument afterwards would reveal
        // a change made in place.
        const DrawList before = fx.list;
        const DrawList out = interpolate_draw_list(fx.list, t);
        EXPECT_TRUE(fx.calls.empty());
        EXPECT_EQ(out, before);  // callbacks still attached, shared with the argument
        EXPECT_EQ(out.prim_callbacks.size(), 1u);
        EXPECT_EQ(fx.list, before);
    }
}

// A factor above 1 reaches the callbacks as 1: t = 2.0 logs "prim 1.000000" and moves the vertex
// by 1, not 2.
TEST(InterpolateDrawList, RunsEveryCallbackOnceAndLeavesItsArgumentUnchanged) {
    const struct {
        float t;
        float expected;
    } cases[] = {{0.25f, 0.25f}, {1.0f, 1.0f}, {2.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        Fixture fx;
        const DrawList before = fx.list;
        const DrawList out = interpolate_draw_list(fx.list, c.t);
        const std::string f = std::to_string(c.expected);
        EXPECT_EQ(fx.calls, (std::vector<std::string>{"prim " + f, "model " + f, "rebuild " + f}));  // cmds order
        EXPECT_EQ(fx.list, before);
        EXPECT_EQ(std::get<Prim>(fx.list.cmds[0]).vertices[0].x, 0.0f);

        const auto& prim = std::get<Prim>(out.cmds[0]);
        EXPECT_EQ(prim.vertices[0].x, c.expected);
        EXPECT_EQ(prim.state.scale_class, ScaleClass::Centre);  // restored after the callback
        const auto& model = *std::get<Box<ModelDraw>>(out.cmds[1]);
        EXPECT_EQ(model.far, c.expected);
        EXPECT_EQ(model.state.scale_class, ScaleClass::Centre);
        // The result's callback table is emptied, so an index left here would name an entry that
        // no longer exists.
        EXPECT_FALSE(model.callback.has_value());
        const auto& caster = std::get<Box<ShadowRequest>>(out.cmds[2])->casters[0];
        EXPECT_EQ(caster.polygons.size(), 2u);
        EXPECT_TRUE(caster.rebuild_items.empty());
        EXPECT_TRUE(out.prim_callbacks.empty());
        EXPECT_TRUE(out.model_callbacks.empty());
        EXPECT_TRUE(out.rebuild_jobs.empty());
        EXPECT_EQ(out.flagged, before.flagged);
        EXPECT_FALSE(needs_interpolation(out));

        // The blended copy carries no callbacks: blending it again only copies it.
        fx.calls.clear();
        EXPECT_EQ(interpolate_draw_list(out, 0.5f), out);
        EXPECT_TRUE(fx.calls.empty());
    }
}

TEST(InterpolateDrawList, CopiesShareCallbacksAndReleaseThem) {
    Fixture fx;
    // Bound by reference, since a DrawCallback copied here would itself count as a user and turn
    // the expected 1 into 2.
    const DrawCallback& prim_cb = fx.list.prim_callbacks[0].callback;
    EXPECT_EQ(prim_cb.use_count(), 1u);
    {
        const DrawList copy = fx.list;
        EXPECT_EQ(prim_cb.use_count(), 2u);
        // The list and `copy` are the two users counted below; a blended list that kept its
        // callbacks would make three.
        const DrawList blended = interpolate_draw_list(fx.list, 0.5f);
        EXPECT_EQ(prim_cb.use_count(), 2u);  // the blended copy dropped its reference
    }
    EXPECT_EQ(prim_cb.use_count(), 1u);
}

// A bad index is passed over without stopping the program, and the rest of the list is still
// blended. The three here are a command of the wrong kind, one past the end of the commands, and a
// model callback index one past its table.
TEST(InterpolateDrawList, SkipsCallbacksWhoseIndexNamesNoFittingCommand) {
    Fixture fx;
    fx.list.prim_callbacks[0].index = 1;  // a model command
    fx.list.prim_callbacks.push_back({99, fx.list.prim_callbacks[0].callback});
    std::get<Box<ModelDraw>>(fx.list.cmds[1])->callback = 1;  // equal to the callback count
    const DrawList before = fx.list;
    const DrawList out = interpolate_draw_list(fx.list, 0.5f);
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"rebuild " + std::to_string(0.5f)}));
    EXPECT_EQ(out.cmds[0], before.cmds[0]);
    ModelDraw expected = *std::get<Box<ModelDraw>>(before.cmds[1]);
    // The model's index is cleared even though no callback ran for it; everything else in the
    // command stays as it was.
    expected.callback.reset();
    EXPECT_EQ(*std::get<Box<ModelDraw>>(out.cmds[1]), expected);
}

// Item ranges count polygons in the caster as it was before any rebuild. Here 0..3 grows to four
// polygons and 3..5 shrinks to one. Running "b" first leaves 0, 1, 2, 200, and "a" then gives 100
// to 103, 200. In the other order the first range's growth would shift the second to 4..6, and its
// item would cut in the wrong place.
TEST(InterpolateDrawList, RebuildsShadowRangesFromTheLastItemToTheFirst) {
    std::vector<std::string> order;
    DrawList list;
    ShadowCaster caster;
    for (int i = 0; i < 5; ++i) caster.polygons.push_back(tagged_polygon(static_cast<float>(i)));
    caster.rebuild_items = {{0, 3, 0}, {3, 5, 1}};
    ShadowRequest request;
    request.casters.push_back(caster);
    list.cmds.emplace_back(Box<ShadowRequest>{request});
    list.rebuild_jobs.push_back(DrawCallback::for_rebuild([&](float, std::vector<ShadowPolygon>& out) {
        order.push_back("a");
        for (int i = 0; i < 4; ++i) out.push_back(tagged_polygon(100.0f + static_cast<float>(i)));
    }));
    list.rebuild_jobs.push_back(DrawCallback::for_rebuild([&](float, std::vector<ShadowPolygon>& out) {
        order.push_back("b");
        out.push_back(tagged_polygon(200.0f));
    }));

    const DrawList out = interpolate_draw_list(list, 1.0f);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
    const auto& polygons = std::get<Box<ShadowRequest>>(out.cmds[0])->casters[0].polygons;
    std::vector<float> depths;
    for (const auto& p : polygons) depths.push_back(p.vertices[0].z);
    EXPECT_EQ(depths, (std::vector<float>{100, 101, 102, 103, 200}));
    EXPECT_EQ(std::get<Box<ShadowRequest>>(list.cmds[0])->casters[0].polygons.size(), 5u);
}

TEST(InterpolateDrawListDeathTest, ARebuildItemOutsideItsCasterStops) {
    DrawList list;
    ShadowRequest request;
    // The range ends at 2 but the caster holds one polygon. Job 0 exists, so the range is the only
    // thing wrong with the item.
    request.casters.push_back(ShadowCaster{.rebuild_items = {{0, 2, 0}}, .polygons = {tagged_polygon(0.0f)}});
    list.cmds.emplace_back(Box<ShadowRequest>{request});
    list.rebuild_jobs.push_back(DrawCallback::for_rebuild([](float, std::vector<ShadowPolygon>&) {}));
    EXPECT_DEATH(interpolate_draw_list(list, 0.5f), "ostwend draw: shadow rebuild item lies outside");
}

// A rebuild job alone does not ask for interpolation. A model's index does, even here, where
// model_callbacks is empty: the query looks at the index and not at what it names.
TEST(NeedsInterpolation, OnlyPrimCallbacksOrModelCallbackIndicesCount) {
    DrawList list;
    list.cmds.emplace_back(tagged_sprite(1));
    list.cmds.push_back(tagged_model(2));
    list.rebuild_jobs.push_back(DrawCallback::for_rebuild([](float, std::vector<ShadowPolygon>&) {}));
    EXPECT_FALSE(needs_interpolation(list));
    std::get<Box<ModelDraw>>(list.cmds[1])->callback = 0;
    EXPECT_TRUE(needs_interpolation(list));
}

// Three near misses come first and must together give false: a model with the whole-picture
// texture, and sprites with a region or a scaled picture. The sprite added last then turns the
// answer, so the search has to reach the end of the list.
TEST(DrawsPreviousFirst, OnlyAPrimitiveSamplingTheWholePictureCounts) {
    DrawList list;
    list.cmds.emplace_back(tagged_sprite(1));
    auto model = tagged_model(2);
    std::get<Box<ModelDraw>>(model)->state.texture = FrameTexture{};
    list.cmds.push_back(model);
    auto region = tagged_sprite(3);
    region.state.texture = FrameRegionTexture{.width = 8, .height = 8};
    list.cmds.emplace_back(region);
    auto scaled = tagged_sprite(4);
    scaled.state.texture = FrameScaledTexture{.width = 8, .height = 8};
    list.cmds.emplace_back(scaled);
    EXPECT_FALSE(draws_previous_first(list));
    auto whole = tagged_sprite(5);
    whole.state.texture = FrameTexture{};
    list.cmds.emplace_back(whole);
    EXPECT_TRUE(draws_previous_first(list));
}

TEST(VertexList, KeepsVerticesPastItsInlineCapacity) {
    VertexList list;
    for (std::uint32_t i = 0; i < 7; ++i) list.push_back(Vertex{.z = i});
    VertexList copy = list;
    VertexList moved = std::move(list);
    ASSERT_EQ(moved.size(), 7u);
    for (std::uint32_t i = 0; i < 7; ++i) EXPECT_EQ(moved[i].z, i);
    EXPECT_EQ(copy, moved);
    EXPECT_TRUE(list.empty());  // NOLINT: moved-from state is defined
    // Changing the last vertex of one list must not show in the other, which it would if the copy
    // shared storage with its source.
    moved[6].z = 9;
    EXPECT_NE(copy, moved);
}

// Lists of every count across the inline capacity, copied, moved, assigned and made in place over lists of
// other counts: each holds exactly its own vertices, word for word.
TEST(VertexList, CopiesMovesAndAssignmentsHoldTheirVerticesAtEveryCount) {
    // The fixed seed makes the same counts and vertices come up in each run, so a failing round
    // can be repeated.
    std::mt19937 engine{5501};
    const auto random_vertices = [&](std::size_t n) {
        std::vector<Vertex> vertices(n);
        // Random bit patterns can be NaN, which never equals itself, so `holds` compares bytes
        // instead of using ==.
        for (Vertex& v : vertices)
            v = {.x = std::bit_cast<float>(static_cast<std::uint32_t>(engine())),
                 .y = std::bit_cast<float>(static_cast<std::uint32_t>(engine())),
                 .z = static_cast<std::uint32_t>(engine()),
                 .u = std::bit_cast<float>(static_cast<std::uint32_t>(engine())),
                 .v = std::bit_cast<float>(static_cast<std::uint32_t>(engine())),
                 .rgba = std::bit_cast<std::array<std::uint8_t, 4>>(static_cast<std::uint32_t>(engine()))};
        return vertices;
    };
    const auto list_of = [](const std::vector<Vertex>& vertices) {
        VertexList list;
        for (const Vertex& v : vertices) list.push_back(v);
        return list;
    };
    const auto holds = [](const VertexList& list, const std::vector<Vertex>& vertices) {
        if (list.size() != vertices.size()) return false;
        // An empty vector's data() may be null, which memcmp must not be given even for zero
        // bytes.
        return vertices.empty() || std::memcmp(list.data(), vertices.data(), vertices.size() * sizeof(Vertex)) == 0;
    };
    for (int round = 0; round < 400; ++round) {
        // Counts run from 0 to 9, drawn separately so that assignments go over shorter, equal and
        // longer lists.
        const std::size_t n = engine() % 10, m = engine() % 10;
        SCOPED_TRACE(testing::Message() << n << " over " << m);
        const std::vector<Vertex> a = random_vertices(n), b = random_vertices(m);
        VertexList source = list_of(a);
        const VertexList copy = source;
        EXPECT_TRUE(holds(copy, a));
        VertexList assigned = list_of(b);
        assigned = copy;
        EXPECT_TRUE(holds(assigned, a));
        VertexList moved = std::move(source);
        EXPECT_TRUE(holds(moved, a));
        EXPECT_TRUE(source.empty());  // NOLINT: moved-from state is defined
        VertexList move_assigned = list_of(b);
        move_assigned = std::move(moved);
        EXPECT_TRUE(holds(move_assigned, a));
        EXPECT_TRUE(moved.empty());  // NOLINT: moved-from state is defined
        // Grown past what it was copied with, it still holds the copy's vertices first.
        move_assigned.push_back(b.empty() ? Vertex{} : b[0]);
        std::vector<Vertex> grown = a;
        grown.push_back(b.empty() ? Vertex{} : b[0]);
        EXPECT_TRUE(holds(move_assigned, grown));
        EXPECT_TRUE(holds(copy, a));
        // Made in place over a list of any count, it holds only the vertices it was made of.
        const std::size_t k = n % (VertexList::INLINE_CAPACITY + 1);
        VertexList made = list_of(b);
        // k is at most the inline capacity and, as a remainder of n, at most n, so a[i] stays
        // within a.
        made.assign_inline(k, [&](std::size_t i) { return a[i]; });
        EXPECT_TRUE(holds(made, std::vector<Vertex>(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(k))));
        // With k at the inline capacity, this push is the one that has to move the vertices out of
        // the inline storage.
        made.push_back(b.empty() ? Vertex{} : b[0]);
        EXPECT_EQ(made.size(), k + 1);
    }
}

}  // namespace
}  // namespace ostwend::draw
