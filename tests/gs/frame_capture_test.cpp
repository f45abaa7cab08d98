/*
 * Captures of the headless renderer's image are checked for size, row order, packing and alpha,
 * and one is encoded as a PNG and read by an outside program. The drawing tests size the render
 * image, clear it to start a pass, draw one quad and read the pixels back. Two further tests cover
 * start-up without a GPU: the reason has to reach the caller as the error text of the returned
 * value.
 */
#include "gs/frame_capture.hpp"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "gs/png_writer.hpp"
#include "gs_draw_fixture.hpp"
#include "support/gs_builders.hpp"
#include "support/iso_builder.hpp"
#include "support/test_paths.hpp"

namespace ostwend::gs {
namespace {

using fixture::GsDrawTest;
using fixture::Rgba;
using support::GsQuadBuilder;

// If the 96 padding bytes of a staged row stayed in the output, every later row would slip by 24
// pixels: the bytes read as (995, 1) would then come from column 971, which is blue.
TEST_F(GsDrawTest, CaptureOfAWideImageComesBackTightlyPacked) {
    // 4,000 row bytes are staged in rows of 4,096; the output keeps 4,000 per row.
    renderer->resize_render_image(1000, 3);
    clear({0.0f, 0.0f, 1.0f, 0.0f});
    draw({}, GsQuadBuilder{1000, 3}.colour(255, 0, 0, 128).rect(990, 1, 1000, 2).vertices());
    const auto frame = capture();
    ASSERT_EQ(frame.size(), 1000u * 3 * 4);
    EXPECT_EQ(pixel(frame, 995, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(frame, 995, 1), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 999, 1), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 0, 2), (Rgba{0, 0, 255, 255}));
}

TEST_F(GsDrawTest, CaptureRowsRunTopDownWithOpaqueAlpha) {
    const auto& image = renderer->render_image();
    ASSERT_EQ(image.width, 512u);
    ASSERT_EQ(image.height, 448u);
    clear({10.0f / 255, 20.0f / 255, 30.0f / 255, 0.0f});
    // One row of green at the top tells the row order apart, as a flipped capture would show it at
    // row 447. Both the clear and the quad have alpha 0, so the 255 expected below comes from the
    // capture.
    draw({}, GsQuadBuilder{512, 448}.colour(0, 255, 0, 0).rect(0, 0, 512, 1).vertices());
    const auto frame = capture();
    ASSERT_EQ(frame.size(), 917'504u);
    EXPECT_EQ(pixel(frame, 100, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(frame, 100, 447), (Rgba{10, 20, 30, 255}));
}

TEST_F(GsDrawTest, RenderScaleTwoCapturesAtTwiceTheSize) {
    renderer->settings.render_scale = 2;
    // The image is resized by hand after the setting changes, so the sizes below depend on both
    // lines.
    renderer->resize_render_image(512 * renderer->settings.render_scale, 448 * renderer->settings.render_scale);
    clear();
    // The frame's left half in GS pixels covers the left 512 render pixels.
    auto quad = GsQuadBuilder{512, 448}.colour(255, 255, 255, 128).rect(0, 0, 256, 448);
    draw({}, quad.vertices());
    const auto frame = capture();
    ASSERT_EQ(frame.size(), 1024u * 896 * 4);
    // GS column 256 falls on render column 512, so 511 is the last white column and 512 the first
    // black one.
    EXPECT_EQ(pixel(frame, 511, 895), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixel(frame, 512, 0), (Rgba{0, 0, 0, 255}));
}

TEST_F(GsDrawTest, CaptureWrittenAsPngPassesPngcheck) {
    if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    renderer->resize_render_image(64, 48);
    clear({0.2f, 0.4f, 0.6f, 1.0f});
    draw({}, GsQuadBuilder{64, 48}.colour(255, 128, 0, 128).rect(8, 8, 40, 30).vertices());
    const auto png = write_png_rgba(64, 48, capture());
    const auto path = support::scratch_dir("gs_png") / "frame.png";
    support::write_file(path.string(), png);
    const auto result = support::run_capture("pngcheck -v " + path.string() + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("64 x 48 image, 32-bit RGB+alpha"), std::string::npos) << result.output;
}

TEST(HeadlessGs, ReportsTheGpuLayersTextWithoutAGpu) {
    const GpuDeviceFactory no_gpu = [] {
        return std::expected<std::unique_ptr<platform::GpuDevice>, platform::GpuError>{
            std::unexpect, platform::GpuError{platform::GpuError::Kind::NoDevice, "no EGL surfaceless platform"}};
    };
    const auto renderer = new_headless_gs(GsAssets{}, no_gpu);
    // This has to stop the test on success, because error() may not be called on a result that
    // holds a value.
    ASSERT_FALSE(renderer.has_value());
    EXPECT_EQ(renderer.error(), "no EGL surfaceless platform");
}

TEST(HeadlessGs, WithoutAnEglDriverSaysSoAndStops) {
    // The threadsafe style runs the test binary again for the child, so no EGL state of this
    // process is carried into it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process whose EGL finds no driver at all: what the headless run reports before it exits 1.
    const auto run = [] {
        // The variable has to be set before the renderer is made, since the EGL loader reads it
        // when it looks for drivers. It changes the child's environment alone.
        setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
        const auto renderer = new_headless_gs(GsAssets{});
        // The death test matches its pattern against stderr, so the message has to go there.
        std::fprintf(stderr, "no GPU: %s\n", renderer ? "none" : renderer.error().c_str());
        std::exit(renderer ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "no GPU: no EGL surfaceless platform");
}

}  // namespace
}  // namespace ostwend::gs
