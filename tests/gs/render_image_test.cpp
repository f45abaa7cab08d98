/*
 * Checks how images are created on a real device: a render image must pair colour and depth of one
 * size, an upload must share one texture among its sampler bindings, and bad sizes or byte counts
 * must end the process.
 */
#include "gs/render_image.hpp"

#include <gtest/gtest.h>

#include "gs_draw_fixture.hpp"

namespace ostwend::gs {
namespace {

using fixture::GsDrawTest;

// Scale three turns 512 x 448 into 1536 x 1344. The colour descriptor is compared whole, so an
// added or dropped usage flag fails here too.
TEST_F(GsDrawTest, RenderImageAtScaleThreeHasMatchingDepth) {
    const auto image = new_render_image(device(), 512 * 3, 448 * 3);
    EXPECT_EQ(image.colour->desc(), (platform::TextureDesc{1536, 1344, platform::TextureFormat::Rgba8Unorm,
                                                           platform::texture_usage::COPY_SOURCE |
                                                               platform::texture_usage::COPY_DESTINATION |
                                                               platform::texture_usage::SAMPLED |
                                                               platform::texture_usage::RENDER_TARGET}));
    EXPECT_EQ(image.depth->desc().width, 1536u);
    EXPECT_EQ(image.depth->desc().height, 1344u);
    EXPECT_EQ(image.depth->desc().format, platform::TextureFormat::Depth32Float);
}

TEST_F(GsDrawTest, UploadOfOneTexelBindsItOncePerSampler) {
    const auto image = texture(1, 1, {1, 2, 3, 4});
    for (const auto& binding : image.bindings) EXPECT_EQ(binding.texture, image.texture.get());
    // Binding 3 filters linearly and clamps, binding 0 picks the nearest texel and repeats;
    // reordering the bindings breaks this.
    EXPECT_EQ(image.bindings[3].sampler->desc().mag_filter, platform::FilterMode::Linear);
    EXPECT_EQ(image.bindings[3].sampler->desc().address_u, platform::AddressMode::ClampToEdge);
    EXPECT_EQ(image.bindings[0].sampler->desc().mag_filter, platform::FilterMode::Nearest);
    EXPECT_EQ(image.bindings[0].sampler->desc().address_v, platform::AddressMode::Repeat);
}

TEST_F(GsDrawTest, BrokenUploadsAndEmptyImagesAreFatal) {
    // The threadsafe style re-runs the test binary for each death check, so the fixture is set up
    // again in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::uint8_t> short_by_one(2 * 2 * 4 - 1);
    EXPECT_DEATH(upload_rgba_image(device(), renderer->samplers(), 2, 2, short_by_one), "Lathrim RGBA upload length");
    // Zero by zero needs zero bytes, so the length is right and the size itself must be refused.
    EXPECT_DEATH(upload_rgba_image(device(), renderer->samplers(), 0, 0, {}), "empty render image");
    EXPECT_DEATH(new_render_image(device(), 0, 448), "empty render image");
}

}  // namespace
}  // namespace ostwend::gs
