#pragma once

// Headless frames for the capture tests: writing a frame as a PNG that pngcheck reads back, and a test fixture
// that renders draw lists over an archive's assets on an EGL surfaceless context.

#include "data/archive/archive.hpp"
#include "data/view/field_camera.hpp"
#include "data/view/sprite_billboard.hpp"
#include "draw/draw_list.hpp"
#include "gs/asset_services.hpp"
#include "gs/frame_capture.hpp"
#include "gs/gs_frame.hpp"
#include "gs/gs_renderer.hpp"
#include "gs/png_writer.hpp"
#include "support/iso_builder.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::support {

/// Writes an RGBA frame of `width` x `height` as a PNG at `path` and checks it with pngcheck. The caller skips
/// when pngcheck is not installed.
inline void expect_checked_png(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgba,
                               std::uint32_t width = 512, std::uint32_t height = 448) {
    write_file(path.string(), gs::write_png_rgba(width, height, rgba));
    const auto checked = run_capture("pngcheck -v " + path.string() + " 2>&1");
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find(fmt::format("{} x {} image, 32-bit RGB+alpha", width, height)), std::string::npos)
        << checked.output;
}

/// How many pixels of an RGBA frame are not black.
inline std::size_t lit_pixels(const std::vector<std::uint8_t>& rgba) {
    std::size_t lit = 0;
    for (std::size_t i = 0; i + 2 < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0 ? 1 : 0;
    return lit;
}

/// The rotation the sprite and clump draws take to face the camera.
inline data::CameraRotation camera_rotation_of(const data::CameraMatrices& camera) {
    return data::sprite_facing_rotation(camera.world_to_camera);
}

/// A headless renderer on a debug context, skipped where no EGL surfaceless context can be made; every test
/// fails on a GL error the driver reports.
class HeadlessFrameTest : public ::testing::Test {
protected:
    explicit HeadlessFrameTest(std::shared_ptr<const data::Archive> archive = nullptr)
        : archive_{std::move(archive)}, services_{gs::GsAssets{archive_}} {}

    void SetUp() override {
        auto made = gs::new_headless_gs(gs::GsAssets{}, gs::headless_device_factory(true));
        if (!made) GTEST_SKIP() << "no EGL surfaceless context: " << made.error();
        renderer_ = std::move(*made);
    }

    void TearDown() override {
        if (renderer_ == nullptr) return;
        for (const auto& e : renderer_->device().take_errors()) ADD_FAILURE() << "GL error: " << e;
    }

    /// Renders the list through the real frame and reads the 512 x 448 picture back.
    std::vector<std::uint8_t> render(const draw::DrawList& list) {
        gs::render_gs_frame(*renderer_, state_, services_, list);
        return gs::capture_frame(*renderer_->render_image().colour, renderer_->device());
    }

    /// Draws `frame` twice: both pictures 512 x 448 and equal, more than `lit` pixels of them not black
    /// (`covered` says what covers them), and the picture written as a checked PNG into a scratch folder `name`.
    template <class Frame>
    void expect_steady_frame(Frame&& frame, std::size_t lit, const char* covered, const std::string& name) {
        const std::vector<std::uint8_t> first = frame();
        const std::vector<std::uint8_t> second = frame();
        ASSERT_EQ(first.size(), 512u * 448 * 4);
        EXPECT_EQ(first, second);
        EXPECT_GT(lit_pixels(first), lit) << covered;
        if (!have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
        expect_checked_png(scratch_dir(name) / "frame.png", first);
    }

    std::shared_ptr<const data::Archive> archive_;
    std::unique_ptr<gs::GsRenderer> renderer_;
    gs::AssetServices services_;
    gs::GsFrameState state_;
};

}  // namespace ostwend::support
