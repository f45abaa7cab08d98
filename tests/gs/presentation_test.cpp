#include "gs/presentation.hpp"

#include <bit>

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

TEST(PresentViewport, FitsTheBoxByAspect) {
    const struct {
        AspectMode aspect;
        std::uint32_t w, h;
        Viewport expected;
    } cases[] = {
        {AspectMode::Original, 1920, 1080, {240.0f, 0.0f, 1440.0f, 1080.0f}},
        {AspectMode::Widescreen, 1920, 1080, {0.0f, 0.0f, 1920.0f, 1080.0f}},
        {AspectMode::Widescreen, 1000, 1000, {0.0f, 218.75f, 1000.0f, 562.5f}},
        {AspectMode::Stretch, 1000, 300, {0.0f, 0.0f, 1000.0f, 300.0f}},
        {AspectMode::Original, 0, 0, {0.0f, 0.125f, 1.0f, 0.75f}},  // a minimised window
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.aspect) << ' ' << c.w << 'x' << c.h);
        const auto v = present_viewport(c.aspect, c.w, c.h);
        EXPECT_NEAR(v.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(v.width, c.expected.width, 1e-3f);
        EXPECT_NEAR(v.height, c.expected.height, 1e-3f);
    }
}

TEST(PresentUniforms, ShiftAndEffectValues) {
    auto shift = shift_uniform({.offset_x = 5.12f, .offset_y = 0.0f, .deflicker = true}, true);
    EXPECT_NEAR(shift[0], 0.01f, 1e-7f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(shift[2]), 0x3EFEFEFFu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(shift[3]), 0x3B124925u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(shift_uniform({.offset_x = 1.0f}, true)[0]), 0x3B000000u);
    EXPECT_EQ(shift_uniform({.deflicker = true}, false)[2], 0.0f);  // the draw list turned it off
    EXPECT_EQ(shift_uniform({.deflicker = false}, true)[2], 0.0f);

    EXPECT_EQ(effects_uniform({}), (std::array<float, 8>{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(effects_uniform({.edge_aa = true, .bloom = 0.3f, .tone_mapping = true, .exposure = 1.5f,
                               .ambient_occlusion = 0.4f, .crt = true, .crt_thickness = 0.2f}),
              (std::array<float, 8>{1.0f, 0.3f, 1.5f, 0.4f, 0.2f, 0, 0, 0}));
    EXPECT_EQ(effects_uniform({.exposure = 1.5f, .crt_thickness = 0.2f}), (std::array<float, 8>{}));
}

TEST(PresentUniforms, WrittenOnlyWhenChanged) {
    UniformShadow<8> effects;
    const auto plain = effects_uniform({});
    EXPECT_TRUE(effects.update(plain));  // nothing written yet
    EXPECT_FALSE(effects.update(plain));
    EXPECT_TRUE(effects.update(effects_uniform({.bloom = 0.5f})));
    EXPECT_FALSE(effects.update(effects_uniform({.bloom = 0.5f})));
}

}  // namespace
}  // namespace ostwend::gs
