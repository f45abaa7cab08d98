#include "gs/gs_draw_shader.hpp"

#include <gtest/gtest.h>

#include "gs_draw_fixture.hpp"
#include "support/gs_builders.hpp"

namespace ostwend::gs {
namespace {

using testing::GsDrawTest;
using testing::Rgba;

TEST_F(GsDrawTest, UntexturedDrawWritesVertexColour) {
    renderer->resize_render_image(8, 8);
    clear();
    draw({}, support::GsQuadBuilder{8, 8}.colour(255, 0, 0, 64).rect(0, 0, 4, 8).vertices());
    const auto frame = capture();
    EXPECT_EQ(pixel(frame, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 5, 0), (Rgba{0, 0, 0, 255}));
}

}  // namespace
}  // namespace ostwend::gs
