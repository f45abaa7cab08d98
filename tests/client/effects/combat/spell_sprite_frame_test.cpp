// End to end: a sprite of each of the eight blend modes over a grey backdrop, submitted with its display
// callback and rendered headless at t = 0 and halfway to the next step.

#include "client/effects/combat/spell_sprite.hpp"

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/archive_fixture.hpp"
#include "support/effect_scene.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace ostwend::client {
namespace {

using data::native_word;

// A middle grey, 96 of 255, leaves room for a sprite to make it both brighter and darker.
constexpr std::uint8_t SPRITE_FRAME_BACKDROP = 0x60;

// The archive and the index are both made from this description, so they have to be built from the
// same call to agree. The scene's default sprites are cleared first, leaving one sprite per blend
// mode.
support::EffScene sprite_frame_scene() {
    support::EffScene scene;
    scene.sprites.clear();
    for (std::uint16_t mode = 0; mode < 8; ++mode)
        scene.sprites.push_back({.name = fmt::format("EFF_mode{}", mode), .blend = mode});
    return scene;
}

// Spreads the sprites evenly about the middle, from -210 for mode 0 to 210 for mode 7.
float sprite_frame_x(std::uint16_t mode) { return -210.0f + 60.0f * mode; }

class SpellSpriteFrame : public gs::fixture::GsDrawTest {
protected:
    // Members are initialised in the order they are declared, so the archive has to stand before
    // the services that are built from it.
    std::shared_ptr<const data::Archive> archive =
        support::scanned_archive("spell-sprite-frame", {{"particle", support::effect_scene(sprite_frame_scene())}});
    gs::AssetServices services{gs::GsAssets{archive}};
    // Kept between the renders of a test, unlike the layers and the draw list, which are built
    // anew each time.
    gs::GsFrameState frame_state;

    std::vector<std::uint8_t> render(float t) {
        const data::WbxIndex index = support::effect_scene_index(sprite_frame_scene());
        const data::CameraRotation camera = support::effect_scene_camera();
        desktop::Layers layers;
        draw::Prim backdrop;
        const std::uint8_t g = SPRITE_FRAME_BACKDROP;
        backdrop.vertices.push_back({.x = 0, .y = 0, .rgba = {g, g, g, 0x80}});
        backdrop.vertices.push_back({.x = 512, .y = 448, .rgba = {g, g, g, 0x80}});
        desktop::push_layer_group(layers, 10, draw::Cmd{std::move(backdrop)});
        for (std::uint16_t mode = 0; mode < 8; ++mode) {
            auto sprite = load_eff_resource(index, fmt::format("EFF_mode{}", mode));
            // A fatal gtest assertion needs a function returning void, so a failed load is
            // recorded here and an empty frame returned. The test stops on that empty frame.
            EXPECT_TRUE(sprite.has_value()) << (sprite ? std::string{} : sprite.error());
            if (!sprite) return {};
            const auto shared = std::make_shared<const EffSprite>(std::move(*sprite));
            const float x = sprite_frame_x(mode);
            const SpritePose from{.position = {native_word(x), native_word(0.0f), native_word(0.0f)},
                                  .alpha = native_word(1.0f), .scale = {native_word(1.0f), native_word(1.0f)}};
            // The two poses differ in height, frame and angle, so the picture at t = 0.5 cannot
            // match the one at t = 0 if interpolation works.
            SpritePose to = from;
            to.position[1] = native_word(16.0f);
            to.frame = 1;
            to.angle = 0x2000;
            submit_spell_sprite(shared, layers, camera, support::effect_scene_view(), from, to, true);
        }
        const draw::DrawList list = draw::interpolate_draw_list(desktop::finish_layers(std::move(layers)), t);
        gs::render_gs_frame(*renderer, frame_state, services, list);
        return capture();
    }

    // The frame pixel inside the sprite of the mode, in its drawn top-left quadrant at t = 0.
    gs::fixture::Rgba sprite_pixel(const std::vector<std::uint8_t>& frame, std::uint16_t mode) {
        // The middle of the 512 wide frame is 256, so mode 0 is read at x = 256 - 210 - 8 = 38 and
        // mode 7 at 458.
        return pixel(frame, static_cast<std::uint32_t>(256.0f + sprite_frame_x(mode) - 8.0f), 224 + 8);
    }
};

TEST_F(SpellSpriteFrame, EightBlendModesDrawTheSameFramesTwice) {
    const auto start = render(0.0f);
    ASSERT_FALSE(start.empty());
    // The second render runs with the frame state the first one left, so equality also shows that
    // nothing carried over changes the picture.
    EXPECT_EQ(render(0.0f), start);
    const auto half = render(0.5f);
    ASSERT_FALSE(half.empty());
    EXPECT_EQ(render(0.5f), half);
    EXPECT_NE(half, start);

    const std::uint8_t g = SPRITE_FRAME_BACKDROP;
    // A corner no sprite reaches. Its alpha is compared with itself, so only the three colours
    // count.
    EXPECT_EQ(pixel(start, 4, 4), (gs::fixture::Rgba{g, g, g, pixel(start, 4, 4).a}));
    for (std::uint16_t mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        const gs::fixture::Rgba c = sprite_pixel(start, mode);
        const int sum = c.r + c.g + c.b;
        const int backdrop = 3 * g;
        // The sums are compared with 3 * 96 = 288. Modes 0 and 5 reach the default case, where the
        // colour may go either way but has to differ.
        switch (mode) {
            case 1: case 3: case 4: case 6: EXPECT_GT(sum, backdrop); break;  // added
            case 2: case 7: EXPECT_LT(sum, backdrop); break;                  // subtracted
            default: EXPECT_NE(sum, backdrop); break;                         // replaced
        }
    }
    expect_checked_png("spell-sprite-frame-start", start);
    expect_checked_png("spell-sprite-frame-half", half);
}

}  // namespace
}  // namespace ostwend::client
