/*
 * Checks ModelDraw's equality by changing one field of a copied base at a time, covering float
 * comparison, shared overrides and the optional fog.
 */
#include "draw/model_draw.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace ostwend::draw {
namespace {

TEST(ModelDraw, EqualityComparesEveryFieldByValue) {
    ModelDraw base;
    base.objects = {{.geometry_object = 1, .alpha_factor = 0.0f}};
    base.overrides = std::make_shared<VertexOverrides>(VertexOverrides{.colours = {{0, 1, {1, 2, 3}}}});

    ModelDraw negative_zero = base;
    // Zeros of either sign are equal, so a bytewise comparison would not do.
    negative_zero.objects[0].alpha_factor = -0.0f;
    EXPECT_EQ(base, negative_zero);

    ModelDraw same_overrides = base;
    // A separate allocation with equal contents: the overrides are compared through the pointer,
    // not by address.
    same_overrides.overrides = std::make_shared<VertexOverrides>(*base.overrides);
    EXPECT_EQ(base, same_overrides);

    ModelDraw nan = base;
    nan.model_matrix[0] = std::numeric_limits<float>::quiet_NaN();
    // Even an object compared with itself is unequal once it holds a NaN.
    EXPECT_NE(nan, nan);

    ModelDraw other_overrides = base;
    other_overrides.overrides = std::make_shared<VertexOverrides>(VertexOverrides{.colours = {{0, 1, {1, 2, 4}}}});
    EXPECT_NE(base, other_overrides);

    ModelDraw no_overrides = base;
    no_overrides.overrides = nullptr;
    EXPECT_NE(base, no_overrides);

    ModelDraw fogged = base;
    fogged.fog = FogBlock{};
    EXPECT_NE(base, fogged);
}

}  // namespace
}  // namespace ostwend::draw
