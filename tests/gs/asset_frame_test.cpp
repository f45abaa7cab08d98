// A member of an archive made with the real gzip, drawn through the asset side into a headless frame.

#include "gs/asset_services.hpp"

#include "draw/draw_list.hpp"
#include "gs/png_writer.hpp"
#include "support/archive_fixture.hpp"
#include "support/gs_frame_fakes.hpp"
#include "support/log_capture.hpp"
#include "support/wbx_builder.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

using fixture::Rgba;

// Keeps one set of services and one frame state for the length of a test, so that caches and
// records of reported failures carry over from one frame to the next.
class AssetFrame : public fixture::GsDrawTest {
protected:
    // Must be declared before the services, whose initializer reads it; members are initialized in
    // order of declaration.
    std::shared_ptr<const data::Archive> archive =
        support::scanned_archive("gs-asset-frame", {{"xwindow", support::textured_square_scene({})}});
    AssetServices services{GsAssets{archive}};
    GsFrameState state;
};

// The square's 64 x 64 pixels from (100, 100), at w = 16.
draw::ModelDraw square_draw(std::string member) {
    auto model = support::pixel_model_draw(std::move(member), 4, 1);
    // Dividing by w = 16 leaves a scale of 1 and an offset of 1600 / 16 = 100, so x = 0 lands on
    // pixel 100 and x = 64 on 164.
    model.model_view = {16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 16, 0, 1600, 1600, 0, 16};
    return model;
}

TEST_F(AssetFrame, DrawsTheMembersModelTexturedAndLit) {
    auto model = square_draw("xwindow");
    // Only the first light is given values; its direction matches the square's normal, so it
    // counts in full.
    LightBlock lights;
    lights.directions[0] = {0.0f, 0.0f, 1.0f};
    lights.colours[0] = {1.0f, 0.75f, 0.25f};
    lights.ambient = {0.25f, 0.25f, 0.25f};
    model.lights = lights;
    draw::DrawList list;
    list.cmds.push_back(draw::Box<draw::ModelDraw>{model});
    render_gs_frame(*renderer, state, services, list);
    const auto frame = capture();

    // Lit by the normal (0, 0, 1): 128 x (0.25 + 0.5 x colour) is (96, 80, 48); the texture modulates it.
    const std::array<int, 3> lit{96, 80, 48};
    const Rgba dark{0x20, 0x40, 0x60, 0xFF}, light{0xC0, 0xA0, 0x80, 0xFF};
    const Rgba white{0xFF, 0xFF, 0xFF, 0xFF}, blue{0x00, 0x00, 0xFF, 0xFF};  // the English delta's pixels
    for (std::uint32_t ty = 0; ty < 4; ++ty) {
        for (std::uint32_t tx = 0; tx < 4; ++tx) {
            const std::uint32_t texel = 4 * ty + tx;
            // The fixture's 4 x 4 checkerboard, dark where column plus row is even; texels 5, 6
            // and 15 are then replaced as the delta does.
            Rgba t = (tx + ty) % 2 == 0 ? dark : light;
            if (texel == 5 || texel == 6) t = white;
            if (texel == 15) t = blue;
            // 128 stands for a factor of one, and adding 64 rounds to nearest: 255 * 48 / 128 is
            // 95.6 and becomes 96.
            const auto modulated = [&](std::uint8_t v, int c) { return static_cast<std::uint8_t>((v * c + 64) / 128); };
            const Rgba expected{modulated(t.r, lit[0]), modulated(t.g, lit[1]), modulated(t.b, lit[2]), 0xFF};
            // Each texel covers 16 x 16 pixels; adding 8 samples its middle, away from the borders
            // to its neighbours.
            EXPECT_EQ(pixel(frame, 100 + 16 * tx + 8, 100 + 16 * ty + 8), expected) << tx << ", " << ty;
        }
    }
    // The columns just outside the square, which covers x 100 to 163, must keep the background.
    EXPECT_EQ(pixel(frame, 99, 120), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 164, 120), (Rgba{0, 0, 0, 255}));

    expect_checked_png("gs-asset-frame-png", frame);
}

TEST_F(AssetFrame, MissingAssetsAreReportedOncePerKey) {
    // Two captures, because a member that fails to load and a texture that cannot be had are
    // reported under different log names.
    support::LogCapture assets_log{"ostwend_gs::assets"};
    support::LogCapture frame_log{"ostwend_gs"};
    draw::DrawList list;
    list.cmds.push_back(draw::Box<draw::ModelDraw>{square_draw("absent")});
    auto sprite = support::frame_sprite(0, 0, 8, 8, {128, 128, 128, 128});
    // The member loads but has no texture 3, so this is a refusal by the frame and not by the
    // loader.
    sprite.state.texture = draw::DiscTexture{.member = "xwindow", .texture = 3, .palette = 1};
    list.cmds.push_back(sprite);
    // A valid texture from the same member, which must add no line to either log.
    sprite.state.texture = draw::DiscTexture{.member = "xwindow", .texture = 0, .palette = 1};
    list.cmds.push_back(sprite);
    // The second frame repeats the same failures and must stay silent.
    for (int frame = 0; frame < 2; ++frame) render_gs_frame(*renderer, state, services, list);
    EXPECT_EQ(assets_log.lines(), std::vector<std::string>{"warning absent: not found: absent"});
    EXPECT_EQ(frame_log.lines(), std::vector<std::string>{"warning Lathrim texture unavailable file=xwindow texture=3 clut=1"});
}

}  // namespace
}  // namespace ostwend::gs
