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

#include <cmath>
#include <vector>

#include "gs_draw_fixture.hpp"

namespace ostwend::gs {
namespace {

using fixture::Rgba;

class PresentTest : public fixture::GsDrawTest {
protected:
    /// Fills the render image with rows of the colours, repeating.
    void fill_frame(std::uint32_t w, std::uint32_t h, const std::vector<Rgba>& rows) {
        renderer->resize_render_image(w, h);
        std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4);
        for (std::uint32_t y = 0; y < h; ++y) {
            const Rgba c = rows[y % rows.size()];
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::size_t at = (std::size_t{y} * w + x) * 4;
                pixels[at] = c.r, pixels[at + 1] = c.g, pixels[at + 2] = c.b, pixels[at + 3] = c.a;
            }
        }
        device().write_texture(*renderer->render_image().colour, {0, 0, w, h}, pixels);
    }

    std::vector<std::uint8_t> present(bool srgb, std::uint32_t w, std::uint32_t h, DisplayCircuits circuits = {},
                                      PresentSettings settings = {.filter = PresentationFilter::Nearest},
                                      const OverlayImage* overlay = nullptr) {
        if (!state || srgb != srgb_) {
            auto made = new_present_state(device(), srgb);
            EXPECT_TRUE(made.has_value());
            state = std::move(*made);
            srgb_ = srgb;
        }
        if (!surface || surface->width != w || surface->height != h) surface = new_render_image(device(), w, h);
        present_frame(*state, *renderer, *surface->colour, w, h, circuits, settings, overlay, nullptr);
        return capture_frame(*surface->colour, device());
    }

    Rgba at(const std::vector<std::uint8_t>& frame, std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (std::size_t{y} * surface->width + x) * 4;
        return {frame[i], frame[i + 1], frame[i + 2], frame[i + 3]};
    }

    std::optional<PresentState> state;
    std::optional<RenderImage> surface;
    bool srgb_ = false;
};

TEST_F(PresentTest, PlainSurfaceShowsTheFrameUnchanged) {
    renderer->settings.aspect_mode = 2;
    fill_frame(4, 4, {{10, 20, 30, 255}, {200, 100, 50, 255}});
    const auto frame = present(false, 4, 4);
    EXPECT_EQ(at(frame, 1, 0), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(at(frame, 3, 3), (Rgba{200, 100, 50, 255}));
}

TEST_F(PresentTest, SrgbStageDecodesForTheSurfaceEncoding) {
    renderer->settings.aspect_mode = 2;
    fill_frame(4, 4, {{128, 0, 255, 255}});
    const auto frame = present(true, 4, 4);
    const Rgba c = at(frame, 2, 2);
    EXPECT_NEAR(c.r, 55, 1);  // ((0.502 + 0.055) / 1.055)^2.4 = 0.216
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 255);
}

TEST_F(PresentTest, AspectBoxLeavesBlackBars) {
    renderer->settings.aspect_mode = 0;
    fill_frame(8, 8, {{255, 255, 255, 255}});
    const auto frame = present(false, 64, 32);  // the 4:3 box is 43 x 32 at x 11
    EXPECT_EQ(at(frame, 5, 16), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(at(frame, 60, 16), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(at(frame, 32, 16), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(at(frame, 32, 0), (Rgba{255, 255, 255, 255}));
}

TEST_F(PresentTest, DisplayOffsetAndDeflicker) {
    renderer->settings.aspect_mode = 2;
    fill_frame(512, 448, {{255, 255, 255, 255}, {0, 0, 0, 255}});
    auto frame = present(false, 512, 448, {.offset_x = 51.2f});
    EXPECT_EQ(at(frame, 20, 10), (Rgba{0, 0, 0, 255}));  // the picture moved right, black behind it
    EXPECT_EQ(at(frame, 100, 10), (Rgba{255, 255, 255, 255}));
    frame = present(false, 512, 448, {.deflicker = true});
    for (std::uint32_t y : {10u, 11u}) {
        SCOPED_TRACE(y);
        EXPECT_NEAR(at(frame, 100, y).r, 128, 2);  // each line half mixed with the one above
    }
    renderer->display_flag = 1;  // the draw list turned deflicker off
    frame = present(false, 512, 448, {.deflicker = true});
    EXPECT_EQ(at(frame, 100, 10).r, 255);
    EXPECT_EQ(at(frame, 100, 11).r, 0);
}

TEST_F(PresentTest, EnhancedEffectsKeepFlatAreasAndDarkenScanlines) {
    renderer->settings.aspect_mode = 2;
    fill_frame(512, 448, {{100, 100, 100, 255}});
    PresentSettings settings{.filter = PresentationFilter::Nearest};
    settings.effects = {.edge_aa = true, .bloom = 1.0f, .ambient_occlusion = 1.0f};
    auto frame = present(false, 512, 448, {}, settings);
    EXPECT_EQ(at(frame, 200, 200), (Rgba{100, 100, 100, 255}));  // flat, dark and without depth: unchanged
    settings.effects = {.tone_mapping = true, .exposure = 1.0f};
    frame = present(false, 512, 448, {}, settings);
    EXPECT_NEAR(at(frame, 200, 200).r, 116, 1);  // the filmic curve at exposure 1 lifts 100 to 116
    settings.effects = {.crt = true, .crt_thickness = 0.5f};
    frame = present(false, 512, 448, {}, settings);
    std::uint8_t darkest = 255, brightest = 0;
    for (std::uint32_t y = 0; y < 4; ++y) {
        darkest = std::min(darkest, at(frame, 10, y).r);
        brightest = std::max(brightest, at(frame, 10, y).r);
    }
    EXPECT_EQ(brightest, 100);
    EXPECT_NEAR(darkest, 60, 2);  // 40 percent darker on the scanline
}

TEST_F(PresentTest, UniformsAndOverlayAreWrittenOnlyOnChange) {
    renderer->settings.aspect_mode = 0;
    fill_frame(8, 8, {{0, 0, 255, 255}});
    std::vector<std::uint8_t> pixels(4 * 2 * 4, 0);
    for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 255, pixels[i + 3] = 255;  // opaque red
    OverlayImage overlay{pixels, 4, 2, 1};
    PresentSettings settings{.filter = PresentationFilter::Nearest};
    auto frame = present(false, 64, 32, {}, settings, &overlay);
    EXPECT_EQ(at(frame, 1, 1), (Rgba{255, 0, 0, 255}));  // over the bar
    EXPECT_EQ(at(frame, 5, 1), (Rgba{0, 0, 0, 255}));
    present(false, 64, 32, {}, settings, &overlay);
    EXPECT_EQ(state->overlay_uploads, 1u);
    EXPECT_EQ(state->shift_writes, 1u);
    EXPECT_EQ(state->effects_writes, 1u);
    settings.effects.bloom = 0.5f;
    overlay.generation = 2;
    present(false, 64, 32, {}, settings, &overlay);
    EXPECT_EQ(state->overlay_uploads, 2u);
    EXPECT_EQ(state->shift_writes, 1u);
    EXPECT_EQ(state->effects_writes, 2u);
    present(false, 64, 32, {}, settings, nullptr);
    EXPECT_EQ(state->overlay_texture, nullptr);
}

}  // namespace
}  // namespace ostwend::gs
