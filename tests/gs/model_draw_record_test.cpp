#include "gs/model_draw_record.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

TEST(ModelDrawRecord, EqualityComparesEveryFieldByValue) {
    ModelDrawRecord base;
    base.objects = {{.geometry_object = 1, .alpha_factor = 0.0f}};
    base.overrides = std::make_shared<VertexOverrides>(VertexOverrides{.colours = {{0, 1, {1, 2, 3}}}});

    ModelDrawRecord negative_zero = base;
    negative_zero.objects[0].alpha_factor = -0.0f;
    EXPECT_EQ(base, negative_zero);

    ModelDrawRecord same_overrides = base;
    same_overrides.overrides = std::make_shared<VertexOverrides>(*base.overrides);
    EXPECT_EQ(base, same_overrides);

    ModelDrawRecord nan = base;
    nan.model_matrix[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(nan, nan);

    ModelDrawRecord other_overrides = base;
    other_overrides.overrides = std::make_shared<VertexOverrides>(VertexOverrides{.colours = {{0, 1, {1, 2, 4}}}});
    EXPECT_NE(base, other_overrides);

    ModelDrawRecord no_overrides = base;
    no_overrides.overrides = nullptr;
    EXPECT_NE(base, no_overrides);

    ModelDrawRecord fogged = base;
    fogged.fog = FogBlock{};
    EXPECT_NE(base, fogged);
}

}  // namespace
}  // namespace ostwend::gs
