/*
 * Checks presentation at two levels: the viewport and uniform calculations alone, then whole
 * frames drawn to an offscreen surface and read back. The pixel tests share a fixture that keeps
 * its present state and surface between calls, so a test can look at counters and cached resources
 * after several presents. A test fills the render image and chooses settings on the renderer
 * first, then calls present and reads the returned bytes. Plain and sRGB surfaces go through the
 * same path and are expected to agree.
 */
#include "gs/presentation.hpp"

#include <bit>

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

TEST(PresentViewport, FitsTheBoxByAspect) {
    // The box is the largest of its shape that fits, centred, with fractions kept. Original at
    // 1920 x 1080 is 1080 * 4 / 3 = 1440 wide, leaving 240 on each side. Widescreen at 1000 x 1000
    // is 562.5 high, leaving 218.75 above. A 0 x 0 window gives the box of a 1 x 1 window, so the
    // size never becomes zero.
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
    // The offset is expressed as a fraction of the 512-pixel frame width: 5.12 / 512 = 0.01.
    EXPECT_NEAR(shift[0], 0.01f, 1e-7f);
    // Compared as bit patterns, because the exact float matters here and not a nearby value. The
    // first pattern is the float for 127 / 255, the mixing weight, and the second is the one for 1
    // / 448, the height of one frame line.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(shift[2]), 0x3EFEFEFFu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(shift[3]), 0x3B124925u);
    // An offset of one pixel must be exactly 1 / 512.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(shift_uniform({.offset_x = 1.0f}, true)[0]), 0x3B000000u);
    EXPECT_EQ(shift_uniform({.deflicker = true}, false)[2], 0.0f);  // the draw list turned it off
    EXPECT_EQ(shift_uniform({.deflicker = false}, true)[2], 0.0f);

    EXPECT_EQ(effects_uniform({}), (std::array<float, 8>{0, 0, 0, 0, 0, 0, 0, 0}));
    // The slots hold edge smoothing as 0 or 1, bloom, exposure, ambient occlusion and scanline
    // thickness, and the last three stay zero.
    EXPECT_EQ(effects_uniform({.edge_aa = true, .bloom = 0.3f, .tone_mapping = true, .exposure = 1.5f,
                               .ambient_occlusion = 0.4f, .crt = true, .crt_thickness = 0.2f}),
              (std::array<float, 8>{1.0f, 0.3f, 1.5f, 0.4f, 0.2f, 0, 0, 0}));
    // Exposure and thickness count only with their switches on; without them the slots are zero,
    // the same as with no effects.
    EXPECT_EQ(effects_uniform({.exposure = 1.5f, .crt_thickness = 0.2f}), (std::array<float, 8>{}));
}

// The shadow remembers the last values and reports whether a write is needed. The first set is all
// zeros and must still be reported, so an untouched shadow may not pass for one that already holds
// zeros.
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
#include <limits>
#include <random>
#include <vector>

#include "gs_draw_fixture.hpp"

namespace ostwend::gs {
namespace {

using fixture::Rgba;
using platform::TextureFormat;

constexpr TextureFormat PLAIN = TextureFormat::Rgba8Unorm;
constexpr TextureFormat SRGB = TextureFormat::Rgba8UnormSrgb;

// Presents into a texture in place of a window and returns its bytes. The state is rebuilt when
// the format changes and the surface when its description changes; otherwise both are reused,
// which the tests with counters depend on.
class PresentTest : public fixture::GsDrawTest {
protected:
    /// Fills the render image with rows of the colours, repeating.
    void fill_frame(std::uint32_t w, std::uint32_t h, const std::vector<Rgba>& rows) {
        renderer->resize_render_image(w, h);
        std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4);
        for (std::uint32_t y = 0; y < h; ++y) {
            // Row y takes colour y modulo the list's length, so the list must not be empty. With
            // one colour the picture is flat; with two, the lines alternate.
            const Rgba c = rows[y % rows.size()];
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::size_t at = (std::size_t{y} * w + x) * 4;
                pixels[at] = c.r, pixels[at + 1] = c.g, pixels[at + 2] = c.b, pixels[at + 3] = c.a;
            }
        }
        device().write_texture(*renderer->render_image().colour, {0, 0, w, h}, pixels);
    }

    /// Presents into an offscreen surface of the format and size and reads back the surface's bytes.
    std::vector<std::uint8_t> present(TextureFormat format, std::uint32_t w, std::uint32_t h,
                                      DisplayCircuits circuits = {},
                                      PresentSettings settings = {.filter = PresentationFilter::Nearest},
                                      const OverlayImage* overlay = nullptr) {
        // Building a new state also resets its counters, so it happens only for the first call or
        // a new format.
        if (!state || format != state_format) {
            auto made = new_present_state(device(), format);
            EXPECT_TRUE(made.has_value()) << made.error().text();
            state = std::move(*made);
            state_format = format;
        }
        if (!surface || surface->desc() != surface_desc(format, w, h)) {
            auto made = device().create_texture(surface_desc(format, w, h), "surface");
            EXPECT_TRUE(made.has_value()) << made.error().text();
            surface = std::move(*made);
        }
        present_frame(*state, *renderer, *surface, w, h, circuits, settings, overlay, nullptr);
        return capture_frame(*surface, device());
    }

    // The surface has to be drawn into and then copied from for the readback, hence the two usage
    // flags. The same description also serves as the key that decides whether the existing surface
    // still fits.
    static platform::TextureDesc surface_desc(TextureFormat format, std::uint32_t w, std::uint32_t h) {
        return {w, h, format, platform::texture_usage::RENDER_TARGET | platform::texture_usage::COPY_SOURCE};
    }

    Rgba at(const std::vector<std::uint8_t>& frame, std::uint32_t x, std::uint32_t y) const {
        // The row length comes from the current surface, so a frame is indexed correctly only
        // while the surface has the width the frame was captured at.
        const std::size_t i = (std::size_t{y} * surface->desc().width + x) * 4;
        return {frame[i], frame[i + 1], frame[i + 2], frame[i + 3]};
    }

    std::optional<PresentState> state;
    TextureFormat state_format = PLAIN;
    std::unique_ptr<platform::GpuTexture> surface;
};

// The tolerance applies to the colour channels only; alpha must match exactly.
void expect_near(Rgba actual, Rgba expected, int tolerance) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << actual;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << actual;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << actual;
    EXPECT_EQ(actual.a, expected.a) << actual;
}

// An sRGB surface encodes what it is drawn, so its stages decode first: the surface bytes are the frame's and
// the overlay's on both kinds, within the encoding's rounding.
TEST_F(PresentTest, BothKindsOfSurfaceShowTheFrameAndOverlayBytes) {
    // Mode 2 fills the whole surface. The surface is 8 x 4 like the render image, so each surface
    // pixel shows exactly one render pixel.
    renderer->settings.aspect_mode = 2;
    const Rgba grey{128, 128, 128, 255}, mixed{10, 200, 55, 255}, blue{0, 0, 255, 255};
    const Rgba half{128, 64, 200, 255};
    fill_frame(8, 4, {grey, mixed, blue, grey});
    std::vector<std::uint8_t> pixels(4 * 2 * 4, 0);  // left half opaque, right half transparent
    for (std::size_t y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < 2; ++x) {
            const std::size_t i = (y * 4 + x) * 4;
            pixels[i] = half.r, pixels[i + 1] = half.g, pixels[i + 2] = half.b, pixels[i + 3] = half.a;
        }
    // The overlay is four pixels wide and two high with generation 1. It is drawn unscaled from
    // the top left corner, so it covers columns 0 to 3 of rows 0 and 1.
    const OverlayImage overlay{pixels, 4, 2, 1};
    const struct { const char* name; TextureFormat format; int tolerance; } cases[] = {
        {"plain", PLAIN, 0},
        {"srgb", SRGB, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = present(c.format, 8, 4);
        expect_near(at(frame, 1, 0), grey, c.tolerance);  // 0.5 reaches the surface as 0.5
        expect_near(at(frame, 6, 1), mixed, c.tolerance);
        expect_near(at(frame, 3, 2), blue, c.tolerance);
        frame = present(c.format, 8, 4, {}, {.filter = PresentationFilter::Nearest}, &overlay);
        expect_near(at(frame, 0, 0), half, c.tolerance);
        expect_near(at(frame, 1, 1), half, c.tolerance);
        expect_near(at(frame, 2, 0), grey, c.tolerance);  // a transparent texel keeps the picture
        expect_near(at(frame, 3, 1), mixed, c.tolerance);
        expect_near(at(frame, 5, 1), mixed, c.tolerance);  // right of the overlay
        expect_near(at(frame, 0, 2), blue, c.tolerance);   // below it
    }
}

TEST_F(PresentTest, BothKindsOfSurfaceGetTheSameViewports) {
    fill_frame(8, 8, {{255, 255, 255, 255}});
    std::vector<std::uint8_t> pixels(3 * 5 * 4, 255);  // opaque white
    const OverlayImage overlay{pixels, 3, 5, 1};
    // Original in 64 x 32 leaves bars left of about 10.7 and right of about 53.3. Widescreen in 32
    // x 32 is 18 high and leaves rows 0 to 6 and 25 to 31 black. The bottom right pixel is
    // therefore a bar in both cases, and (2, 4), the overlay's last pixel, lies over one.
    const struct { const char* name; AspectMode aspect; std::uint32_t w, h; } cases[] = {
        {"bars left and right", AspectMode::Original, 64, 32},
        {"bars above and below", AspectMode::Widescreen, 32, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->settings.aspect_mode = static_cast<std::uint8_t>(c.aspect);
        const auto plain = present(PLAIN, c.w, c.h, {}, {.filter = PresentationFilter::Nearest}, &overlay);
        const auto srgb = present(SRGB, c.w, c.h, {}, {.filter = PresentationFilter::Nearest}, &overlay);
        EXPECT_EQ(at(plain, c.w - 1, c.h - 1), (Rgba{0, 0, 0, 255}));  // a bar
        EXPECT_EQ(at(plain, c.w / 2, c.h / 2), (Rgba{255, 255, 255, 255}));
        EXPECT_EQ(at(plain, 2, 4), (Rgba{255, 255, 255, 255}));  // the overlay over the bar
        // The whole buffers can be compared without a tolerance because only black and white
        // occur, and both survive the sRGB encoding unchanged.
        EXPECT_TRUE(plain == srgb);
    }
}

TEST_F(PresentTest, AspectBoxLeavesBlackBars) {
    renderer->settings.aspect_mode = 0;
    fill_frame(8, 8, {{255, 255, 255, 255}});
    const auto frame = present(PLAIN, 64, 32);  // the 4:3 box is 43 x 32 at x 11
    // One sample in each side bar, then the centre, then the top row, which must be white because
    // this window leaves no bars above or below.
    EXPECT_EQ(at(frame, 5, 16), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(at(frame, 60, 16), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(at(frame, 32, 16), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(at(frame, 32, 0), (Rgba{255, 255, 255, 255}));
}

// A 1000 x 1000 window's widescreen box spans rows 218.75 to 781.25: rows are covered by their centres,
// so the last row, 781, stays black, where a box rounded to whole pixels would have covered it.
TEST_F(PresentTest, AspectBoxKeepsItsFractionalEdges) {
    renderer->settings.aspect_mode = 1;
    fill_frame(8, 8, {{255, 255, 255, 255}});
    const auto frame = present(PLAIN, 1000, 1000);
    const Rgba black{0, 0, 0, 255}, white{255, 255, 255, 255};
    // Row 218 has its centre at 218.5, above the edge at 218.75, while 219.5 is inside. At the
    // bottom 780.5 is inside and 781.5 is past 781.25.
    EXPECT_EQ(at(frame, 500, 218), black);
    EXPECT_EQ(at(frame, 500, 219), white);
    EXPECT_EQ(at(frame, 500, 780), white);
    EXPECT_EQ(at(frame, 500, 781), black);
}

TEST_F(PresentTest, DisplayOffsetAndDeflicker) {
    renderer->settings.aspect_mode = 2;
    fill_frame(512, 448, {{255, 255, 255, 255}, {0, 0, 0, 255}});
    // 51.2 is a tenth of the 512-pixel width, so the picture starts about 51 pixels in: column 20
    // is uncovered and column 100 is covered. Row 10 is a white line, so black at column 20 can
    // only come from the shift.
    auto frame = present(PLAIN, 512, 448, {.offset_x = 51.2f});
    EXPECT_EQ(at(frame, 20, 10), (Rgba{0, 0, 0, 255}));  // the picture moved right, black behind it
    EXPECT_EQ(at(frame, 100, 10), (Rgba{255, 255, 255, 255}));
    frame = present(PLAIN, 512, 448, {.deflicker = true});
    // The lines alternate between 255 and 0, so a half mix gives about 128 on an even and an odd
    // row alike.
    for (std::uint32_t y : {10u, 11u}) {
        SCOPED_TRACE(y);
        EXPECT_NEAR(at(frame, 100, y).r, 128, 2);  // each line half mixed with the one above
    }
    // The setting still asks for deflicker, but the flag has to win, so rows 10 and 11 return to
    // full white and full black.
    renderer->display_flag = 1;  // the draw list turned deflicker off
    frame = present(PLAIN, 512, 448, {.deflicker = true});
    EXPECT_EQ(at(frame, 100, 10).r, 255);
    EXPECT_EQ(at(frame, 100, 11).r, 0);
}

TEST_F(PresentTest, EnhancedEffectsKeepFlatAreasAndDarkenScanlines) {
    renderer->settings.aspect_mode = 2;
    fill_frame(512, 448, {{100, 100, 100, 255}});
    PresentSettings settings{.filter = PresentationFilter::Nearest};
    // Edge smoothing finds no edges in a flat picture, so these effects can be switched on at full
    // strength and still have to leave 100 as it is.
    settings.effects = {.edge_aa = true, .bloom = 1.0f, .ambient_occlusion = 1.0f};
    auto frame = present(PLAIN, 512, 448, {}, settings);
    EXPECT_EQ(at(frame, 200, 200), (Rgba{100, 100, 100, 255}));  // flat, dark and without depth: unchanged
    // Assigning the whole struct drops the effects set before, so each step tests its own effect
    // alone.
    settings.effects = {.tone_mapping = true, .exposure = 1.0f};
    frame = present(PLAIN, 512, 448, {}, settings);
    EXPECT_NEAR(at(frame, 200, 200).r, 116, 1);  // the filmic curve at exposure 1 lifts 100 to 116
    settings.effects = {.crt = true, .crt_thickness = 0.5f};
    frame = present(PLAIN, 512, 448, {}, settings);
    // Takes the extremes over four neighbouring rows, so the test does not depend on which of them
    // the scanline falls on. The brightest must keep the full 100, which shows that the darkening
    // is confined to the lines.
    std::uint8_t darkest = 255, brightest = 0;
    for (std::uint32_t y = 0; y < 4; ++y) {
        darkest = std::min(darkest, at(frame, 10, y).r);
        brightest = std::max(brightest, at(frame, 10, y).r);
    }
    EXPECT_EQ(brightest, 100);
    EXPECT_NEAR(darkest, 60, 2);  // 40 percent darker on the scanline
}

// While every effect is off the unenhanced stage draws the picture, and gives the effects' stage's bytes: over
// seeded pictures whose channels lean on the edges (0, 1, 10 and 11 about the sRGB curve's knee, 254, 255) on both
// kinds of surface, both filters, every aspect mode, display shifts either way, deflicker (and the frame turning
// it off), at the render's own size, whole and fractional scales and smaller; and with each effect's value where
// its own test in the shader finds it off. Any effect on, however little (or not a number), draws through the
// effects' stage.
TEST_F(PresentTest, WhileEveryEffectIsOffTheUnenhancedStageGivesTheEffectsStagesBytes) {
    // Each row is one complete setup. The sizes include an exact doubling, 512 x 448 to 1024 x
    // 896, and ratios such as 64 to 513, where sampling positions drift across the texels. The
    // fifth row asks for deflicker while its display flag turns it off.
    const struct {
        std::uint32_t render_w, render_h, w, h;
        TextureFormat format;
        PresentationFilter filter;
        std::uint8_t aspect;
        DisplayCircuits circuits;
        std::uint8_t display_flag;
    } pictures[] = {
        {512, 448, 1024, 896, PLAIN, PresentationFilter::Nearest, 2, {}, 0},
        {512, 448, 640, 480, SRGB, PresentationFilter::Nearest, 2, {.offset_x = 3.2f, .offset_y = 2.0f}, 0},
        {512, 448, 640, 480, SRGB, PresentationFilter::Linear, 0, {.deflicker = true}, 0},
        {512, 448, 640, 480, PLAIN, PresentationFilter::Linear, 1, {.offset_x = -7.5f, .deflicker = true}, 0},
        {512, 448, 512, 448, PLAIN, PresentationFilter::Nearest, 2, {.offset_y = -3.0f, .deflicker = true}, 1},
        {37, 23, 301, 199, SRGB, PresentationFilter::Linear, 2, {.offset_x = 0.4f, .deflicker = true}, 0},
        {37, 23, 16, 12, PLAIN, PresentationFilter::Linear, 0, {}, 0},
        {64, 48, 513, 449, SRGB, PresentationFilter::Nearest, 1, {.offset_y = 0.5f}, 0},
    };
    constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
    // The last column says whether the settings amount to no effect at all. Zero, negative zero
    // and negative strengths count as off, and so do values whose switch is off. The smallest
    // denormal counts as on. NaN does too, although every ordered comparison with it is false, so
    // a choice made by testing bloom > 0 would get that row wrong.
    const struct {
        const char* name;
        PresentationEffects effects;
        bool unenhanced;
    } effects[] = {
        {"none", {}, true},
        {"bloom -0", {.bloom = -0.0f}, true},
        {"bloom below 0", {.bloom = -0.5f}, true},
        {"ambient occlusion below 0", {.ambient_occlusion = -1.0f}, true},
        {"tone mapping at exposure 0", {.tone_mapping = true, .exposure = 0.0f}, true},
        {"exposure without tone mapping", {.exposure = 1.5f}, true},
        {"scanlines 0 thick", {.crt = true, .crt_thickness = 0.0f}, true},
        {"thickness without scanlines", {.crt_thickness = 0.3f}, true},
        {"edge anti-aliasing", {.edge_aa = true}, false},
        {"a little bloom", {.bloom = std::numeric_limits<float>::denorm_min()}, false},
        {"bloom not a number", {.bloom = NOT_A_NUMBER}, false},
        {"tone mapping", {.tone_mapping = true, .exposure = 0.5f}, false},
        {"a little ambient occlusion", {.ambient_occlusion = 0.01f}, false},
        {"scanlines", {.crt = true, .crt_thickness = 0.1f}, false},
    };
    constexpr std::uint8_t EDGES[] = {0, 1, 10, 11, 254, 255};
    // The seed is constant and the generator's sequence is set by the standard, so the same
    // pictures come up on each run. One generator serves all the pictures, so adding or reordering
    // rows changes the later ones.
    std::mt19937 random(5107);
    for (std::size_t p = 0; p < std::size(pictures); ++p) {
        const auto& c = pictures[p];
        SCOPED_TRACE(::testing::Message() << "picture " << p);
        renderer->resize_render_image(c.render_w, c.render_h);
        std::vector<std::uint8_t> pixels(std::size_t{c.render_w} * c.render_h * 4);
        for (std::uint8_t& channel : pixels)
            channel = random() % 2 == 0 ? EDGES[random() % std::size(EDGES)] : static_cast<std::uint8_t>(random());
        device().write_texture(*renderer->render_image().colour, {0, 0, c.render_w, c.render_h}, pixels);
        renderer->settings.aspect_mode = c.aspect;
        renderer->display_flag = c.display_flag;
        // The loop writes to the state directly, so it has to exist by then. Having the right
        // format already also keeps the presents below from replacing it and losing its draw
        // counter.
        present(c.format, c.w, c.h, c.circuits);  // makes the state and the surface
        for (const auto& e : effects) {
            SCOPED_TRACE(e.name);
            const PresentSettings settings{.filter = c.filter, .effects = e.effects};
            // The reference picture comes first: with the shortcut disabled, the effects' stage
            // draws even when nothing is on, and the counter must not move.
            state->unenhanced_while_effects_off = false;
            const std::uint64_t before = state->unenhanced_draws;
            const auto effects_stage = present(c.format, c.w, c.h, c.circuits, settings);
            EXPECT_EQ(state->unenhanced_draws, before);
            // The choice is now allowed, and the counter must go up by exactly one when every
            // effect is off and stay put otherwise.
            state->unenhanced_while_effects_off = true;
            const auto chosen = present(c.format, c.w, c.h, c.circuits, settings);
            EXPECT_EQ(state->unenhanced_draws, before + (e.unenhanced ? 1 : 0));
            // The bytes are compared only where the two presents used different stages; with an
            // effect on, both went through the same one.
            if (e.unenhanced) EXPECT_TRUE(chosen == effects_stage);
        }
    }
}

TEST_F(PresentTest, UniformsAndOverlayAreWrittenOnlyOnChange) {
    renderer->settings.aspect_mode = 0;
    fill_frame(8, 8, {{0, 0, 255, 255}});
    std::vector<std::uint8_t> pixels(4 * 2 * 4, 0);
    for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 255, pixels[i + 3] = 255;  // opaque red
    OverlayImage overlay{pixels, 4, 2, 1};
    PresentSettings settings{.filter = PresentationFilter::Nearest};
    // The picture box starts near x = 10.7 in this window, so the four-pixel overlay lies entirely
    // over the left bar and (5, 1) shows the bare bar beside it.
    auto frame = present(PLAIN, 64, 32, {}, settings, &overlay);
    EXPECT_EQ(at(frame, 1, 1), (Rgba{255, 0, 0, 255}));  // over the bar
    EXPECT_EQ(at(frame, 5, 1), (Rgba{0, 0, 0, 255}));
    // An identical second present must write nothing, so each counter stays at the 1 left by the
    // first.
    present(PLAIN, 64, 32, {}, settings, &overlay);
    EXPECT_EQ(state->overlay_uploads, 1u);
    EXPECT_EQ(state->shift_writes, 1u);
    EXPECT_EQ(state->effects_writes, 1u);
    // Bloom and the overlay generation change together, while the display shift does not, so two
    // counters rise and the third stays. The overlay's pixels are the same as before: the
    // generation number alone triggers the upload.
    settings.effects.bloom = 0.5f;
    overlay.generation = 2;
    present(PLAIN, 64, 32, {}, settings, &overlay);
    EXPECT_EQ(state->overlay_uploads, 2u);
    EXPECT_EQ(state->shift_writes, 1u);
    EXPECT_EQ(state->effects_writes, 2u);
    // Presenting without an overlay must also release the texture kept for it.
    present(PLAIN, 64, 32, {}, settings, nullptr);
    EXPECT_EQ(state->overlay_texture, nullptr);
}

}  // namespace
}  // namespace ostwend::gs
