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

/// The camera's rotation rows, as the sprite and clump draws take them.
inline data::CameraRotation camera_rotation_of(const data::CameraMatrices& camera) {
    data::CameraRotation rotation{};
    for (std::size_t r = 0; r < 3; ++r) rotation[r] = {camera.rotation[r][0], camera.rotation[r][1], camera.rotation[r][2]};
    return rotation;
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

    std::shared_ptr<const data::Archive> archive_;
    std::unique_ptr<gs::GsRenderer> renderer_;
    gs::AssetServices services_;
    gs::GsFrameState state_;
};

}  // namespace ostwend::support
