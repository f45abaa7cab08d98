#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draw/draw_types.hpp"
#include "gs/frame_capture.hpp"
#include "gs/gs_renderer.hpp"
#include "gs/gs_types.hpp"
#include "gs/png_writer.hpp"
#include "gs/render_image.hpp"
#include "platform/gpu_device.hpp"
#include "support/headless_frame.hpp"
#include "support/iso_builder.hpp"
#include "support/test_paths.hpp"

namespace ostwend::gs::fixture {

/// Looking straight down on `span` units round (cx, cy) of the 512 x 448 frame; heights become GS depth, higher
/// nearer.
inline draw::Matrix4 top_down_view(float cx, float cy, float span) {
    const float s = 512.0f / span;
    draw::Matrix4 m{s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1000.0f, 0, 256.0f - cx * s, 224.0f - cy * s, 2147483648.0f, 1.0f};
    for (float& v : m) v *= 16.0f;
    return m;
}

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << '(' << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ", " << int{c.a} << ')';
}

/// A headless renderer on a debug context; every test fails on a GL error the driver reports.
class GsDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = new_headless_gs(GsAssets{}, headless_device_factory(true));
        ASSERT_TRUE(made.has_value()) << made.error();
        renderer = std::move(*made);
    }

    void TearDown() override {
        if (renderer == nullptr) return;
        const auto errors = renderer->device().take_errors();
        for (const auto& e : errors) ADD_FAILURE() << "GL error: " << e;
    }

    platform::GpuDevice& device() { return renderer->device(); }

    /// Starts a pass on the render image, clearing colour and depth.
    void clear(std::array<float, 4> colour = {0, 0, 0, 0}, float depth = 0.0f) {
        const auto& image = renderer->render_image();
        device().begin_pass({.colour = image.colour.get(),
                             .depth = image.depth.get(),
                             .colour_load = platform::LoadOp::Clear,
                             .clear_colour = colour,
                             .depth_load = platform::LoadOp::Clear,
                             .clear_depth = depth});
    }

    /// Draws the vertices through the key's cached pipeline on the whole render image.
    void draw(const DrawStateKey& key, const std::vector<GpuVertex>& vertices, const SampledImage* image = nullptr,
              std::size_t sampler = 0, float fix = 0.0f) {
        const auto bytes = std::as_bytes(std::span{vertices});
        upload_geometry_stream(renderer->vertex_stream(), device(),
                               {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        const auto& target = renderer->render_image();
        const SampledImage& bound = image != nullptr ? *image : renderer->default_image();
        platform::DrawBindings bindings;
        bindings.vertices = renderer->vertex_stream().buffer.get();
        bindings.textures[0] = bound.bindings[sampler];
        bindings.viewport = platform::ViewportRect::of({0, 0, target.width, target.height});
        bindings.scissor = {0, 0, target.width, target.height};
        bindings.blend_constant = {fix, fix, fix, fix};
        device().draw(renderer->ensure_pipeline(key), bindings, {0, static_cast<std::uint32_t>(vertices.size())});
    }

    SampledImage texture(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels) {
        return upload_rgba_image(device(), renderer->samplers(), width, height, pixels);
    }

    std::vector<std::uint8_t> capture() {
        return capture_frame(*renderer->render_image().colour, device());
    }

    Rgba pixel(const std::vector<std::uint8_t>& frame, std::uint32_t x, std::uint32_t y) {
        const std::size_t at = (std::size_t{y} * renderer->render_image().width + x) * 4;
        return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
    }

    /// Pixels of every other row and column of the 512 x 448 frame that differ from the one at (2, 2).
    std::size_t sparse_drawn_pixels(const std::vector<std::uint8_t>& frame) {
        const Rgba clear = pixel(frame, 2, 2);
        std::size_t drawn = 0;
        for (std::uint32_t y = 0; y < 448; y += 2)
            for (std::uint32_t x = 0; x < 512; x += 2) drawn += pixel(frame, x, y) != clear ? 1 : 0;
        return drawn;
    }

    /// Writes the 512 x 448 frame as a PNG into a fresh scratch folder and checks it with pngcheck; skips
    /// without pngcheck.
    void expect_checked_png(const std::string& dir, const std::vector<std::uint8_t>& frame) {
        if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
        support::expect_checked_png(support::scratch_dir(dir) / "frame.png", frame);
    }

    std::unique_ptr<GsRenderer> renderer;
};

}  // namespace ostwend::gs::fixture
