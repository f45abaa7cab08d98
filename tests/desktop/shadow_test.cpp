#include "desktop/shadow.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/draw_builders.hpp"

namespace ostwend::desktop {
namespace {

using support::tagged_polygon;

draw::ShadowCaster caster(std::uint8_t weight, std::initializer_list<float> tags,
                          std::vector<draw::RebuildItem> items = {}) {
    draw::ShadowCaster c;
    c.weight = weight;
    for (float tag : tags) c.polygons.push_back(tagged_polygon(tag));
    c.rebuild_items = std::move(items);
    return c;
}

TEST(ShadowRequest, CopyOffsetsFollowTheCountAndSpread) {
    const struct {
        std::uint8_t copies;
        std::uint8_t spread;
        std::vector<draw::ShadowOffset> offsets;
    } cases[] = {
        {0, 14, {}},
        {1, 14, {{0.0f, 0.0f}}},
        {2, 14, {{0.875f, 0.875f}, {-0.875f, -0.875f}}},
        {3, 14, {{0.0f, 0.75f}, {-0.8125f, -0.4375f}, {0.75f, -0.4375f}}},  // shifts round toward minus infinity
        {4, 16, {{1.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.copies});
        ShadowSpec spec = default_shadow_specs()[1];
        spec.copies = c.copies;
        spec.spread = c.spread;
        spec.casters.push_back(caster(128, {1.0f}));
        const auto request = shadow_request(spec, {1.0f, 2.0f, 3.0f, 4.0f});
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->copies, c.offsets);
        EXPECT_EQ(request->rect, (std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f}));
        EXPECT_EQ(request->width, 128);
        EXPECT_EQ(request->alpha, 32);
        EXPECT_TRUE(spec.casters.empty());  // taken by the request
    }
}

TEST(ShadowRequest, MergedModesJoinCastersFromTheLastWithOneCopy) {
    ShadowSpec spec = default_shadow_specs()[0];
    spec.mode = 2;
    spec.copies = 4;
    spec.casters = {caster(128, {1.0f, 2.0f}, {{0, 2, 5}}), caster(64, {3.0f}), caster(32, {4.0f, 5.0f}, {{1, 2, 6}})};
    const auto request = shadow_request(spec, {});
    ASSERT_TRUE(request.has_value());
    ASSERT_EQ(request->casters.size(), 1u);
    const auto& merged = request->casters[0];
    EXPECT_EQ(merged.weight, 128);
    std::vector<float> order;
    for (const auto& p : merged.polygons) order.push_back(p.vertices[0].z);
    EXPECT_EQ(order, (std::vector<float>{4, 5, 3, 1, 2}));
    EXPECT_EQ(merged.rebuild_items, (std::vector<draw::RebuildItem>{{1, 2, 6}, {3, 5, 5}}));
    EXPECT_EQ(request->copies, (std::vector<draw::ShadowOffset>{{0.0f, 0.0f}}));
}

TEST(ShadowRequest, NothingWithoutCasters) {
    ShadowSpec spec = default_shadow_specs()[0];
    EXPECT_FALSE(shadow_request(spec, {}).has_value());
}

TEST(ShadowRequestDeathTest, MoreThanFourCopiesStops) {
    ShadowSpec spec = default_shadow_specs()[0];
    spec.copies = 5;
    spec.casters.push_back(caster(128, {1.0f}));
    EXPECT_DEATH(shadow_request(spec, {}), "unsupported Lathrim shadow copy count");
}

}  // namespace
}  // namespace ostwend::desktop
