#include "gs/shadow.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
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

constexpr float SHADOW_TEST_MID_Z = 2147483648.0f;  // 2^31, clip depth 0.5

// A caster of one front-facing rectangle over image pixels x0..x1, y0..y1 at depth z.
draw::ShadowCaster rect_caster(std::uint8_t weight, float x0, float y0, float x1, float y1,
                               float z = SHADOW_TEST_MID_Z) {
    draw::ShadowCaster caster;
    caster.weight = weight;
    caster.polygons.push_back({.vertices = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, .front = true});
    return caster;
}

// A request whose 512 x 448 image covers the whole frame, with one copy in place.
draw::ShadowRequest frame_request(std::vector<draw::ShadowCaster> casters, std::uint8_t alpha = 128) {
    return draw::ShadowRequest{.copies = {{0.0f, 0.0f}},
                               .casters = std::move(casters),
                               .rect = {0.0f, 0.0f, 512.0f, 448.0f},
                               .width = 512,
                               .height = 448,
                               .alpha = alpha};
}

// White darkened by weight / 128 x alpha / 128, as an 8-bit target rounds it.
std::uint8_t darkened(std::uint32_t weight, std::uint32_t alpha) {
    const double a = std::min(1.0, weight * alpha / 16384.0);
    return static_cast<std::uint8_t>(std::lround(255.0 * (1.0 - a)));
}

class ShadowPassTest : public GsDrawTest {
protected:
    // White everywhere, scene depth 0 (farthest).
    void white_scene() { clear({1.0f, 1.0f, 1.0f, 1.0f}, 0.0f); }

    void shadow(const draw::ShadowRequest& request, float horizontal = 1.0f) {
        render_shadow(renderer->shadow_pass(), device(), renderer->render_image(), 512, 448, 1, horizontal, request);
    }

    // Red of a pixel, within one 8-bit step of the expected value.
    void expect_red(const std::vector<std::uint8_t>& frame, std::uint32_t x, std::uint32_t y, std::uint8_t red) {
        EXPECT_NEAR(pixel(frame, x, y).r, red, 1) << "at " << x << ", " << y;
    }
};

TEST_F(ShadowPassTest, DarknessFollowsWeightAndAlpha) {
    const struct {
        std::uint8_t weight;
        std::uint8_t alpha;
    } cases[] = {{128, 128}, {128, 64}, {64, 128}, {32, 48}, {128, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "weight " << int{c.weight} << " alpha " << int{c.alpha});
        white_scene();
        shadow(frame_request({rect_caster(c.weight, 100, 100, 300, 300)}, c.alpha));
        const auto frame = capture();
        expect_red(frame, 200, 200, darkened(c.weight, c.alpha));
        EXPECT_EQ(pixel(frame, 200, 200).a, 255);  // alpha is left alone
        EXPECT_EQ(pixel(frame, 50, 50), (Rgba{255, 255, 255, 255}));
        EXPECT_EQ(pixel(frame, 350, 200), (Rgba{255, 255, 255, 255}));
    }
    // Full weight at full alpha is black exactly.
    white_scene();
    shadow(frame_request({rect_caster(128, 100, 100, 300, 300)}));
    EXPECT_EQ(pixel(capture(), 200, 200), (Rgba{0, 0, 0, 255}));
}

TEST_F(ShadowPassTest, TheFirstListedCasterDecidesWhereCastersOverlap) {
    white_scene();
    shadow(frame_request({rect_caster(64, 100, 100, 300, 300), rect_caster(128, 200, 100, 400, 300)}));
    const auto frame = capture();
    expect_red(frame, 150, 200, darkened(64, 128));
    expect_red(frame, 250, 200, darkened(64, 128));  // both cover it: the first-listed weight 64
    expect_red(frame, 350, 200, 0);
}

TEST_F(ShadowPassTest, FacesAtOrBehindTheSceneDepthDoNotCount) {
    // The scene: a surface at clip depth 0.5 over x 0..256.
    white_scene();
    const DrawStateKey writes_depth{.depth_write = 1};
    draw(writes_depth, GsQuadBuilder{512, 448}.colour(255, 255, 255, 128).depth(0.5f).rect(0, 0, 256, 448).vertices());
    // 2^31 ties with the surface; 2^31 + 512 is the next depth word a float holds above it.
    shadow(frame_request({rect_caster(128, 0, 0, 100, 448, SHADOW_TEST_MID_Z),
                          rect_caster(128, 100, 0, 200, 448, SHADOW_TEST_MID_Z + 512.0f),
                          rect_caster(128, 200, 0, 512, 448, SHADOW_TEST_MID_Z - 512.0f)}));
    const auto frame = capture();
    expect_red(frame, 50, 200, 255);   // equal depth
    expect_red(frame, 150, 200, 0);    // in front of the surface
    expect_red(frame, 230, 200, 255);  // behind it
    expect_red(frame, 300, 200, 0);    // behind the surface's depth, but over the empty background
}

TEST_F(ShadowPassTest, BackFacesCancelFrontFaces) {
    white_scene();
    draw::ShadowCaster caster = rect_caster(128, 100, 100, 300, 300);
    caster.polygons.push_back(
        {.vertices = {{200, 100, SHADOW_TEST_MID_Z}, {300, 100, SHADOW_TEST_MID_Z}, {300, 300, SHADOW_TEST_MID_Z},
                      {200, 300, SHADOW_TEST_MID_Z}},
         .front = false});
    shadow(frame_request({std::move(caster)}));
    const auto frame = capture();
    expect_red(frame, 150, 200, 0);
    expect_red(frame, 250, 200, 255);
}

TEST_F(ShadowPassTest, WidescreenSqueezesTheCaptureAndEveryCopy) {
    // The scene hides faces over frame x 0..160 behind a near surface.
    const auto scene = [&] {
        white_scene();
        const DrawStateKey writes_depth{.depth_write = 1};
        draw(writes_depth, GsQuadBuilder{512, 448}.colour(255, 255, 255, 128).depth(1.0f).rect(0, 0, 160, 448).vertices());
    };
    const auto whole = [] { return frame_request({rect_caster(128, 0, 0, 512, 448)}); };

    scene();
    shadow(whole(), 0.75f);
    auto frame = capture();
    // The image covers frame x 64..448; image x below 128 reads the surface at frame x below 160.
    expect_red(frame, 40, 200, 255);
    expect_red(frame, 150, 200, 255);
    expect_red(frame, 170, 200, 0);
    expect_red(frame, 440, 200, 0);
    expect_red(frame, 470, 200, 255);

    scene();
    shadow(whole(), 1.0f);
    frame = capture();
    expect_red(frame, 150, 200, 255);
    expect_red(frame, 170, 200, 0);
    expect_red(frame, 500, 200, 0);

    // A copy 40 pixels right lands 30 pixels right in widescreen.
    auto moved = whole();
    moved.copies = {{40.0f, 0.0f}};
    scene();
    shadow(moved, 0.75f);
    frame = capture();
    expect_red(frame, 180, 200, 255);  // image x 128 lands at 160 + 30
    expect_red(frame, 200, 200, 0);
    expect_red(frame, 470, 200, 0);
    expect_red(frame, 485, 200, 255);
}

TEST_F(ShadowPassTest, CopiesDarkenCumulatively) {
    white_scene();
    auto request = frame_request({rect_caster(128, 100, 100, 300, 300)}, 64);
    request.copies = {{0.0f, 0.0f}, {100.0f, 0.0f}};
    shadow(request);
    const auto frame = capture();
    expect_red(frame, 150, 200, 128);
    expect_red(frame, 250, 200, 64);  // both copies: a quarter left
    expect_red(frame, 350, 200, 128);
}

TEST_F(ShadowPassTest, EmptyRequestsDrawNothing) {
    const auto full = [] { return frame_request({rect_caster(128, 0, 0, 512, 448)}); };
    std::vector<draw::ShadowRequest> requests(6, full());
    requests[0].copies.clear();
    requests[1].casters.clear();
    requests[2].width = 0;
    requests[3].height = 0;
    requests[4].rect = {300.0f, 0.0f, 300.0f, 448.0f};
    requests[5].rect = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 512.0f, 448.0f};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        white_scene();
        shadow(requests[i]);
        EXPECT_EQ(pixel(capture(), 256, 224), (Rgba{255, 255, 255, 255}));
    }
    EXPECT_TRUE(renderer->shadow_pass().images.empty());
    // A copy without area is skipped.
    auto off = full();
    off.copies = {{0.0f, std::numeric_limits<float>::infinity()}};
    white_scene();
    shadow(off);
    EXPECT_EQ(pixel(capture(), 256, 224), (Rgba{255, 255, 255, 255}));
}

TEST_F(ShadowPassTest, ImagesAreSharedBySizeAndClearedByEveryRequest) {
    white_scene();
    shadow(frame_request({rect_caster(128, 0, 0, 512, 448)}));
    // Same size, a caster without drawable polygons: the opacity image is cleared, nothing darkens.
    draw::ShadowCaster slivers;
    slivers.polygons.push_back({.vertices = {{0, 0, SHADOW_TEST_MID_Z}, {512, 448, SHADOW_TEST_MID_Z}}, .front = true});
    white_scene();
    shadow(frame_request({slivers}));
    EXPECT_EQ(pixel(capture(), 256, 224), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(renderer->shadow_pass().images.size(), 1u);
    auto small = frame_request({rect_caster(128, 0, 0, 128, 128)});
    small.width = small.height = 128;
    shadow(small);
    EXPECT_EQ(renderer->shadow_pass().images.size(), 2u);
}

TEST_F(ShadowPassTest, UploadsOfAFrameTakeBuffersOfTheirOwn) {
    ShadowPass& pass = renderer->shadow_pass();
    start_shadow_frame(pass);
    const std::vector<std::uint8_t> small(10, 1), large(300, 2);
    const auto* a = &upload_shadow_buffer(pass.uniform_pool, device(), platform::buffer_usage::UNIFORM, small);
    const auto* b = &upload_shadow_buffer(pass.uniform_pool, device(), platform::buffer_usage::UNIFORM, small);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->desc().size, 256u);
    start_shadow_frame(pass);
    EXPECT_EQ(&upload_shadow_buffer(pass.uniform_pool, device(), platform::buffer_usage::UNIFORM, small), a);
    // Too small for the bytes: replaced by one of the rounded size.
    const auto& grown = upload_shadow_buffer(pass.uniform_pool, device(), platform::buffer_usage::UNIFORM, large);
    EXPECT_EQ(grown.desc().size, 512u);
    EXPECT_EQ(pass.uniform_pool.buffers.size(), 2u);
}

TEST_F(GsDrawTest, ShadowRunsDarkenWhatWasDrawnBeforeThem) {
    AssetServices services{GsAssets{}};
    GsFrameState state;
    draw::DrawList list;
    list.cmds.push_back(support::frame_sprite(0, 0, 512, 448, {255, 255, 255, 128}));
    list.cmds.push_back(draw::Box<draw::ShadowRequest>{frame_request({rect_caster(128, 0, 0, 512, 448)})});
    list.cmds.push_back(support::frame_sprite(0, 0, 256, 448, {255, 255, 255, 128}));
    render_gs_frame(*renderer, state, services, list);
    const auto frame = capture();
    EXPECT_EQ(pixel(frame, 100, 200), (Rgba{255, 255, 255, 255}));  // drawn after the shadow
    EXPECT_EQ(pixel(frame, 400, 200), (Rgba{0, 0, 0, 255}));
    // A second frame reuses the pooled buffers.
    const std::size_t buffers = renderer->shadow_pass().uniform_pool.buffers.size();
    render_gs_frame(*renderer, state, services, list);
    EXPECT_EQ(renderer->shadow_pass().uniform_pool.buffers.size(), buffers);
}

}  // namespace
}  // namespace ostwend::gs
