/*
 * Checks how a step gathers shadow volumes and turns them into a draw request. cache_shadow_group
 * projects a model and files its polygons in the current set, under a caster chosen by the current
 * weight; an updater adds a job that refills that polygon range when the list is blended.
 * shadow_request or a finish then turns the set into a request, whose polygon buffers later steps
 * can reuse. The tests start from shadow_step, which is ready to record into set 0.
 */
#include "desktop/shadow_groups.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/shadow_builders.hpp"

namespace ostwend::desktop {
namespace {

constexpr draw::Matrix4 SHADOW_GROUP_IDENTITY{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A step recording shadows against a camera at z = -1,000 looking along +z, window -1..1.
Layers shadow_step() {
    // The flat matrix takes row vectors, so w is z + 1000. A cube from -100 to 100 spans w 900 to
    // 1100, and its x / w stays within 1/9, well inside the window.
    ShadowView view;
    view.view_projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 500, 1000};
    view.window = {-1.0f, -1.0f, 1.0f, 1.0f};
    view.near = 1.0f;  // raised to 8
    return new_layers({0.0f, 0.0f, 1.0f, 0.0f}, view);
}

std::vector<std::uint8_t> weights_of(const ShadowSpec& spec) {
    std::vector<std::uint8_t> weights;
    for (const auto& c : spec.casters) weights.push_back(c.weight);
    return weights;
}

TEST(ShadowGroups, AddsNothingUnlessTheStepRecordsShadows) {
    const auto cube = support::shadow_box(-100, -100, -100, 100, 100, 100);
    const struct {
        const char* name;
        std::function<void(Layers&)> change;
    } cases[] = {
        {"a 2D screen", [](Layers& l) { l.shadow_view.reset(); }},
        {"weight 0", [](Layers& l) { l.shadow_weight = 0; }},
        {"no current set", [](Layers& l) { l.shadow_spec.reset(); }},
        {"a set past the list", [](Layers& l) { l.shadow_spec = 2; }},
        {"mode 0", [](Layers& l) { l.shadow_specs[0].mode = 0; }},
        {"off the window", [](Layers& l) { l.shadow_view->window = {5.0f, 5.0f, 6.0f, 6.0f}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layers layers = shadow_step();
        c.change(layers);
        // No updater is passed, which the off-window case relies on: with one, even an empty
        // volume adds a caster and a job.
        cache_shadow_group(layers, cube, 1.0f, SHADOW_GROUP_IDENTITY);
        for (const auto& spec : layers.shadow_specs) EXPECT_TRUE(spec.casters.empty());
        EXPECT_TRUE(layers.rebuild_jobs.empty());
    }
}

TEST(ShadowGroups, CastersStayOrderedByWeightAndTheSixteenthJoinsTheNearest) {
    const auto cube = support::shadow_box(-100, -100, -100, 100, 100, 100);
    // A sixteenth weight opens no caster of its own. 21 is 3 from 24 and 5 from 16, so it joins
    // 24; 20 is 4 from both and takes the heavier. 250 is first clamped to 128, which is already
    // present.
    const struct {
        const char* name;
        std::uint8_t weight;
        std::uint8_t joins;
    } cases[] = {
        {"nearer the heavier", 21, 24},
        {"nearer the lighter", 19, 16},
        {"a tie takes the heavier", 20, 24},
        {"below every caster", 3, 16},
        {"an existing weight", 64, 64},
        {"clamped to 128", 250, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layers layers = shadow_step();
        // Fifteen weights 16, 24, .., 128, recorded lightest first.
        for (std::uint8_t w = 16; w <= 128; w += 8) {
            layers.shadow_weight = w;
            cache_shadow_group(layers, cube, 1.0f, SHADOW_GROUP_IDENTITY);
        }
        const ShadowSpec& spec = layers.shadow_specs[0];
        ASSERT_EQ(spec.casters.size(), 15u);
        EXPECT_EQ(spec.casters.front().weight, 128);
        EXPECT_EQ(spec.casters.back().weight, 16);
        EXPECT_TRUE(std::is_sorted(spec.casters.begin(), spec.casters.end(),
                                   [](const auto& a, const auto& b) { return a.weight > b.weight; }));
        layers.shadow_weight = c.weight;
        cache_shadow_group(layers, cube, 1.0f, SHADOW_GROUP_IDENTITY);
        ASSERT_EQ(spec.casters.size(), 15u);
        // One cube gives 16 polygons, so the joined caster has 32. Joining must leave its weight
        // alone, or the lookup by weight here would miss it.
        for (const auto& caster : spec.casters)
            EXPECT_EQ(caster.polygons.size(), caster.weight == c.joins ? 32u : 16u) << int{caster.weight};
    }
}

TEST(ShadowGroups, NewWeightsInsertAtTheirPlace) {
    const auto cube = support::shadow_box(-100, -100, -100, 100, 100, 100);
    Layers layers = shadow_step();
    // 64 comes twice, so five recordings make four casters, and the one at index 2 holds 2 × 16
    // polygons.
    for (const std::uint8_t w : {64, 128, 32, 96, 64}) {
        layers.shadow_weight = w;
        cache_shadow_group(layers, cube, 1.0f, SHADOW_GROUP_IDENTITY);
    }
    EXPECT_EQ(weights_of(layers.shadow_specs[0]), (std::vector<std::uint8_t>{128, 96, 64, 32}));
    EXPECT_EQ(layers.shadow_specs[0].casters[2].polygons.size(), 32u);
    EXPECT_TRUE(layers.shadow_specs[1].casters.empty());
}

TEST(ShadowGroups, UpdatersRebuildTheirRangeWhenTheListIsBlended) {
    const auto cube = support::shadow_box(-100, -100, -100, 100, 100, 100);
    Layers layers = shadow_step();
    cache_shadow_group(layers, cube, 1.0f, SHADOW_GROUP_IDENTITY);
    // The second model slides along x with the blend factor.
    const ShadowUpdater slide = std::make_shared<const std::function<void(float, ShadowParams&)>>(
        [](float t, ShadowParams& p) { p.model[12] = 100.0f * t; });
    cache_shadow_group(layers, cube, 1.0f, SHADOW_GROUP_IDENTITY, slide);
    ASSERT_EQ(layers.rebuild_jobs.size(), 1u);
    const auto& caster = layers.shadow_specs[0].casters[0];
    // The first cube owns polygons 0 to 15, so the item covers 16 up to but not including 32 and
    // names job 0.
    EXPECT_EQ(caster.rebuild_items, (std::vector<draw::RebuildItem>{{16, 32, 0}}));
    // Copied out now because caster refers into layers, which finish_layers is about to take by
    // move.
    const float still = caster.polygons[16 + 8].vertices[0].x;

    const draw::DrawList list = finish_layers(std::move(layers));
    // At factor 0.5 the updater writes 50 into the model's x translation, and only polygons 16 to
    // 31 are rebuilt.
    const draw::DrawList blended = draw::interpolate_draw_list(list, 0.5f);
    const draw::ShadowRequest* request = nullptr;
    for (const auto& cmd : blended.cmds)
        if (const auto* shadow = std::get_if<draw::Box<draw::ShadowRequest>>(&cmd)) request = &**shadow;
    ASSERT_NE(request, nullptr);
    const auto& polygons = request->casters[0].polygons;
    ASSERT_EQ(polygons.size(), 32u);
    // Both cubes were recorded at the same place, so the first cube's polygon 8 must still equal
    // the value saved from the second.
    EXPECT_EQ(polygons[8].vertices[0].x, still);  // the model without an updater stays
    // 50 units along x at w = 900 is 50 / 900 x 128 image pixels.
    EXPECT_NEAR(polygons[16 + 8].vertices[0].x - still, 50.0f / 900.0f * 128.0f, 1e-3f);
}

TEST(ShadowGroups, AnEmptyVolumeWithAnUpdaterStillGetsItsJob) {
    const auto cube = support::shadow_box(-100, -100, -100, 100, 100, 100);
    Layers layers = shadow_step();
    layers.shadow_view->window = {5.0f, 5.0f, 6.0f, 6.0f};
    const ShadowUpdater none = std::make_shared<const std::function<void(float, ShadowParams&)>>(
        [](float, ShadowParams&) {});
    cache_shadow_group(layers, cube, 1.0f, SHADOW_GROUP_IDENTITY, none);
    // The range is empty, yet the caster and job have to exist: the updater can move the model
    // into view at another blend factor, and the rebuild needs somewhere to put its polygons.
    ASSERT_EQ(layers.shadow_specs[0].casters.size(), 1u);
    EXPECT_EQ(layers.shadow_specs[0].casters[0].rebuild_items, (std::vector<draw::RebuildItem>{{0, 0, 0}}));
}

TEST(ShadowGroups, MergedModesGiveOneFullWeightCaster) {
    const auto cube = support::shadow_box(-100, -100, -100, 100, 100, 100);
    for (const std::uint8_t mode : {2, 3}) {
        SCOPED_TRACE(int{mode});
        Layers layers = shadow_step();
        layers.shadow_specs[0].mode = mode;
        for (const std::uint8_t w : {128, 64, 32}) {
            layers.shadow_weight = w;
            cache_shadow_group(layers, cube, 1.0f, SHADOW_GROUP_IDENTITY);
        }
        // Recording keeps the weights apart even in these modes. The merge happens in
        // shadow_request, where 3 × 16 polygons land in one caster.
        ASSERT_EQ(layers.shadow_specs[0].casters.size(), 3u);
        const auto request = shadow_request(layers.shadow_specs[0], {0.0f, 0.0f, 512.0f, 448.0f});
        ASSERT_TRUE(request.has_value());
        ASSERT_EQ(request->casters.size(), 1u);
        EXPECT_EQ(request->casters[0].weight, 128);
        EXPECT_EQ(request->casters[0].polygons.size(), 48u);
        EXPECT_EQ(request->copies, (std::vector<draw::ShadowOffset>{{0.0f, 0.0f}}));
    }
}

TEST(ShadowGroups, DrawnCastersLendTheirStorageToLaterSteps) {
    const auto cube = support::shadow_box(-100, -100, -100, 100, 100, 100);
    const auto record = [&](Layers& l) {
        for (const std::uint8_t w : {128, 64, 32}) {
            l.shadow_weight = w;
            cache_shadow_group(l, cube, 1.0f, SHADOW_GROUP_IDENTITY);
        }
    };
    const auto storage_of = [](const std::vector<draw::ShadowCaster>& casters) {
        // A set of addresses ignores which caster holds which buffer, so reuse in another order
        // still compares equal.
        std::set<const draw::ShadowPolygon*> storage;
        for (const auto& c : casters) storage.insert(c.polygons.data());
        return storage;
    };
    Layers fresh = shadow_step();
    record(fresh);

    // Handed back by hand, as a caller that draws the request itself does.
    Layers layers = shadow_step();
    record(layers);
    auto drawn = shadow_request(layers.shadow_specs[0], {0.0f, 0.0f, 512.0f, 448.0f});
    ASSERT_TRUE(drawn.has_value());
    const auto storage = storage_of(drawn->casters);
    keep_shadow_casters(layers, *drawn);
    EXPECT_TRUE(drawn->casters.empty());
    // Were the first recording still in the set, each caster would now hold 32 polygons and differ
    // from fresh. The comparison would also catch stale polygons left in a reused buffer.
    record(layers);
    EXPECT_EQ(layers.shadow_specs[0].casters, fresh.shadow_specs[0].casters);
    EXPECT_EQ(storage_of(layers.shadow_specs[0].casters), storage);

    // Through the list a finish replaces: the third step fills the first step's casters.
    Layers stepped = shadow_step();
    draw::DrawList list;
    // The pointer leads into list and is good only until the next finish replaces the commands.
    const auto request_of = [&]() -> const draw::ShadowRequest* {
        for (const auto& cmd : list.cmds)
            if (const auto* shadow = std::get_if<draw::Box<draw::ShadowRequest>>(&cmd)) return &**shadow;
        return nullptr;
    };
    record(stepped);
    finish_layers_into(stepped, list);
    ASSERT_NE(request_of(), nullptr);
    // A full copy, as the next finish overwrites the original. Its buffers are its own, so the
    // addresses are taken from the list instead.
    const draw::ShadowRequest first = *request_of();
    const auto first_storage = storage_of(request_of()->casters);
    // The second step has to fill other buffers, because the first ones are still in the list. Its
    // finish hands those back to stepped and the third step fills them, so after two rounds the
    // addresses match again.
    for (int step = 0; step < 2; ++step) {
        record(stepped);
        finish_layers_into(stepped, list);
        ASSERT_NE(request_of(), nullptr);
        EXPECT_EQ(*request_of(), first);
    }
    EXPECT_EQ(storage_of(request_of()->casters), first_storage);
}

}  // namespace
}  // namespace ostwend::desktop
