/*
 * Reads pixels back to check that a HUD drawn at a multiple of the scene's size lands on the scene
 * correctly. The fixture's tests follow one path: write the scene into the render image, build a
 * HudResolve for both sizes, snapshot the scene with prepare_hud_background, optionally draw into
 * the state's after target, then resolve onto the render image and capture it. The snapshot has to
 * follow the scene upload, since it is taken from the render image. The last test reaches the same
 * feature through render_gs_frame, where the state is found on the renderer and its size follows
 * hud_render_scale.
 */
#include "gs/hud_resolve.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "draw/draw_list.hpp"
#include "draw/draw_types.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"
#include "gs_draw_fixture.hpp"
#include "support/gs_builders.hpp"
#include "support/gs_frame_fakes.hpp"

namespace ostwend::gs {
namespace {

using fixture::GsDrawTest;
using fixture::Rgba;
using support::GsQuadBuilder;

// The seed is constant, so each call with the same size returns the same bytes and a failure can
// be reproduced.
std::vector<std::uint8_t> hud_noise(std::uint32_t w, std::uint32_t h) {
    // Widening w first makes the whole product std::size_t arithmetic instead of 32-bit.
    std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4);
    std::uint32_t state = 99;
    for (auto& b : pixels) {
        state = state * 1103515245u + 12345u;
        // The cast keeps bits 23 to 30. In a generator modulo 2^32 the lowest bits repeat after
        // very short periods, so taking the byte from there would give a visible pattern instead
        // of noise.
        b = static_cast<std::uint8_t>(state >> 23);
    }
    return pixels;
}

class HudResolveTest : public GsDrawTest {
protected:
    static constexpr std::uint32_t W = 64, H = 48;

    void SetUp() override {
        GsDrawTest::SetUp();
        // The base fixture creates the renderer, so its SetUp has to run first. The resize gives
        // the render image the W x H extent that fill_scene writes.
        renderer->resize_render_image(W, H);
    }

    void fill_scene(const std::vector<std::uint8_t>& pixels) {
        device().write_texture(*renderer->render_image().colour, {0, 0, W, H}, pixels);
    }

    // The HUD size is the scene size times hud_scale on both axes: scale 2 gives a 128 x 96 HUD
    // over the 64 x 48 scene.
    HudResolve resolve_state(std::uint32_t hud_scale) {
        auto made = new_hud_resolve(device(), W, H, W * hud_scale, H * hud_scale);
        EXPECT_TRUE(made.has_value()) << made.error().text();
        return std::move(*made);
    }

    // Draws an opaque quad over HUD pixels x0..x1, y0..y1 into the "after" target.
    void draw_into_after(HudResolve& state, float x0, float y0, float x1, float y1, std::array<float, 4> rgba) {
        const auto& after = state.after;
        // Only the depth load is set to clear. The colour has to survive the start of the pass,
        // because the tests expect the prepared background around the quad.
        device().begin_pass({.colour = after.colour.get(), .depth = after.depth.get(),
                             .depth_load = platform::LoadOp::Clear});
        const auto vertices = GsQuadBuilder{after.width, after.height}
                                  .colour(rgba[0], rgba[1], rgba[2], rgba[3])
                                  .rect(x0, y0, x1, y1)
                                  .vertices();
        const auto bytes = std::as_bytes(std::span{vertices});
        upload_geometry_stream(renderer->vertex_stream(), device(),
                               {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        platform::DrawBindings bindings;
        bindings.vertices = renderer->vertex_stream().buffer.get();
        bindings.textures[0] = renderer->default_image().bindings[0];
        bindings.viewport = platform::ViewportRect::of({0, 0, after.width, after.height});
        bindings.scissor = {0, 0, after.width, after.height};
        // The range covers every vertex the builder produced, starting at the first one in the
        // stream.
        device().draw(renderer->ensure_pipeline({}), bindings, {0, static_cast<std::uint32_t>(vertices.size())});
    }

    void resolve(HudResolve& state) {
        draw_hud_transfer(device(), *renderer->render_image().colour, *state.resolve_pipeline, state.resolve_inputs);
    }
};

// Nothing is drawn between preparing and resolving, so the result must match byte for byte. The
// centre of scene pixel x lies at HUD coordinate (x + 0.5) * scale: for x = 0 that is 1 at scale
// 2, a border between texels, but 1.5 at scale 3, the middle of a texel. The scales therefore
// cover both sampling positions.
TEST_F(HudResolveTest, AnEmptyHudRunLeavesEveryPixelAsItWas) {
    const auto scene = hud_noise(W, H);
    for (const std::uint32_t hud_scale : {2u, 3u, 4u}) {
        SCOPED_TRACE(hud_scale);
        fill_scene(scene);
        HudResolve state = resolve_state(hud_scale);
        prepare_hud_background(state, device(), renderer->render_image());
        resolve(state);
        // The capture forces alpha to 255, so compare the colour channels.
        const auto frame = capture();
        std::size_t differing = 0;
        for (std::size_t i = 0; i < scene.size(); ++i)
            if (i % 4 != 3 && frame[i] != scene[i]) ++differing;
        EXPECT_EQ(differing, 0u);
    }
}

TEST_F(HudResolveTest, AnOpaqueHudPixelResolvesToItsColour) {
    fill_scene(std::vector<std::uint8_t>(std::size_t{W} * H * 4, 40));
    HudResolve state = resolve_state(2);
    prepare_hud_background(state, device(), renderer->render_image());
    // HUD pixels 20..60 are scene pixels 10..30.
    draw_into_after(state, 20, 20, 60, 60, {255, 0, 0, 128});
    resolve(state);
    const auto frame = capture();
    // Pixels (20, 20) and (11, 11) lie inside the resolved square, the second close to its corner.
    // Pixels (40, 40) and (5, 20) lie outside it and must keep the scene's grey.
    EXPECT_EQ(pixel(frame, 20, 20), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 11, 11), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 40, 40), (Rgba{40, 40, 40, 255}));
    EXPECT_EQ(pixel(frame, 5, 20), (Rgba{40, 40, 40, 255}));
}

TEST_F(HudResolveTest, BilinearSmoothingEntersWithinOneStep) {
    // At HUD scale 2 a scene pixel samples between two HUD texels: where only one was drawn, they blend.
    fill_scene(std::vector<std::uint8_t>(std::size_t{W} * H * 4, 0));
    HudResolve state = resolve_state(2);
    prepare_hud_background(state, device(), renderer->render_image());
    // The quad starts at the odd HUD column 31, halfway through scene pixel 15. That pixel
    // averages black texel 30 and white texel 31 to about 127.5, hence the tolerance of 1. Pixel
    // 16 covers texels 32 and 33, both white, and pixel 14 covers 28 and 29, both black.
    draw_into_after(state, 31, 0, 128, 96, {255, 255, 255, 128});
    resolve(state);
    const auto frame = capture();
    EXPECT_NEAR(pixel(frame, 15, 20).r, 128, 1);  // HUD texels 30 and 31
    EXPECT_EQ(pixel(frame, 16, 20).r, 255);
    EXPECT_EQ(pixel(frame, 14, 20).r, 0);
}

TEST_F(HudResolveTest, ScenesOfAnotherSizeCopyTheCommonExtent) {
    // A state made for a larger scene than the target it snapshots: the copy covers the target only.
    auto made = new_hud_resolve(device(), W * 2, H * 2, W * 4, H * 4);
    ASSERT_TRUE(made.has_value());
    fill_scene(hud_noise(W, H));
    prepare_hud_background(*made, device(), renderer->render_image());
    // The opposite mismatch: a state for a 32 x 24 scene snapshots the 64 x 48 target. No pixels
    // are compared in this test; it exercises creation and the copy in both directions.
    auto smaller = new_hud_resolve(device(), W / 2, H / 2, W, H);
    ASSERT_TRUE(smaller.has_value());
    prepare_hud_background(*smaller, device(), renderer->render_image());
}

TEST_F(GsDrawTest, HudRunsResolveThroughTheFrame) {
    AssetServices services{GsAssets{}};
    GsFrameState state;
    renderer->settings.hud_render_scale = 2;
    draw::DrawList list;
    auto scene = support::frame_sprite(0, 0, 512, 448, {0, 0, 255, 128});
    scene.state.depth = {true, 1};  // keeps the scene out of the trailing 2D run
    list.cmds.push_back(scene);
    list.cmds.push_back(support::frame_sprite(100, 100, 200, 200, {255, 0, 0, 128}));
    // Flags the command at index 1, the red sprite, while the full-size blue scene sprite at index
    // 0 stays unflagged.
    list.flagged = {1};
    render_gs_frame(*renderer, state, services, list);
    auto frame = capture();
    EXPECT_EQ(pixel(frame, 150, 150), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 50, 50), (Rgba{0, 0, 255, 255}));
    // The two commands must end up in separate segments, with the HUD sprite split from the scene
    // before it.
    EXPECT_EQ(state.last_segments,
              (std::vector<FrameSegment>{{FrameSegment::Draws, 0, 0, 1}, {FrameSegment::Draws, 1, 1, 2}}));
    ASSERT_NE(renderer->hud_resolve(), nullptr);
    // The scene is 512 wide, so scale 2 gives 1024. The assertion above stops the test before a
    // null state would be dereferenced.
    EXPECT_EQ(renderer->hud_resolve()->hud_width, 1024u);

    // Only the HUD scale changes: a new state of the new HUD size for the same scene.
    renderer->settings.hud_render_scale = 3;
    render_gs_frame(*renderer, state, services, list);
    // At scale 3 the HUD becomes 512 * 3 = 1536 by 448 * 3 = 1344, while scene_width stays 512. A
    // state kept from the first frame would still report 1024.
    EXPECT_EQ(renderer->hud_resolve()->hud_width, 1536u);
    EXPECT_EQ(renderer->hud_resolve()->hud_height, 1344u);
    EXPECT_EQ(renderer->hud_resolve()->scene_width, 512u);
    frame = capture();
    EXPECT_EQ(pixel(frame, 150, 150), (Rgba{255, 0, 0, 255}));
}

}  // namespace
}  // namespace ostwend::gs
