// End to end: a thunder field's weather (rain drops with a splash, the flash, the mist) with two drifting flakes,
// stepped once and rendered headless at t = 0 and halfway to the next step.

#include "client/effects/weather/field_weather.hpp"
#include "client/effects/weather/weather_step.hpp"

#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/archive_fixture.hpp"
#include "support/effect_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

// One scene feeds both the archive that the renderer reads and the index that the weather is built
// from, so the texture references made by the build resolve when they are drawn.
support::EffScene weather_frame_effects() {
    support::EffScene scene{.name = "field_eff", .sprites = {}, .sheet_name = "TEX_sfsmo1"};
    for (const char* name : {"EFF_sfp8rai6", "EFF_sfp8rai7", "EFF_sfp8rai8", "EFF_sfp8rai9", "EFF_sfp8rai10",
                             "EFF_sfp8thu1", "EFF_sfp8thu2", "EFF_sfp8thu3", "EFF_sfp8thu4", "EFF_sfg8sno1"})
        scene.sprites.push_back({.name = name, .blend = 1});
    return scene;
}

class WeatherFrame : public gs::fixture::GsDrawTest {
protected:
    // Must stay declared before `services`, whose initialiser uses it, because members are
    // initialised in declaration order.
    std::shared_ptr<const data::Archive> archive =
        support::scanned_archive("weather-frame", {{"field_eff", support::effect_scene(weather_frame_effects())}});
    gs::AssetServices services{gs::GsAssets{archive}};
    // Kept across the renders of a test, so state left over from one frame that altered the next
    // could break the repeat comparison.
    gs::GsFrameState frame_state;
    std::vector<data::NativeFloat> map = std::vector<data::NativeFloat>(6400, f(0.0f));
    std::vector<std::uint8_t> holes = std::vector<std::uint8_t>(1600, 0);

    FieldWeather build() {
        data::SceneResource effects;
        effects.index = support::effect_scene_index(weather_frame_effects());
        auto shared = std::make_shared<const data::SceneResource>(std::move(effects));
        // Field type 9 with code 6 is a thunder field. From seed 3 the first draw is 3 × 109 +
        // 1021 = 1348, whose remainder 48 is below 86, so no extra restart draws follow. The
        // resource that `field` points into is held by `shared`, which must live until the build
        // is done.
        const FieldWeatherSource source{
            .area = {.field_type = 9, .weather = 6, .weather_seed = 3, .weather_draws = 100},
            .field = &shared->index,
            .ground = {.map = map, .holes = holes, .centre = {f(0.0f), f(0.0f), f(0.0f), f(1.0f)}},
            .load_member = [shared](std::string_view)
                -> std::expected<std::shared_ptr<const data::SceneResource>, data::AssetError> { return shared; }};
        auto weather = init_field_weather(source);
        EXPECT_TRUE(weather) << (weather ? std::string{} : weather.error());
        if (!weather) return {};
        // The mist and two flakes join the rain, so that something blends between the steps.
        weather->mist = data::FieldMist{};
        weather->mist->drawn = {{-200, 40}};
        weather->mist->intensity_float = f(1.0f);
        weather->mist_texture = WeatherMistTexture{
            .member = "field_eff", .object = support::EFFECT_SCENE_SHEET, .palette = support::EFFECT_SCENE_PALETTE,
            .word = 4ull << 26 | 4ull << 30 | 1ull << 34};
        // The thunder build loads no particle sprites, so the flakes borrow a rain sprite.
        weather->particle_sprites = {weather->rain_sprites.front()};
        return std::move(*weather);
    }

    std::vector<std::uint8_t> render(float t) {
        // Built anew for each frame, so the step starts from the same state and equal values of
        // `t` must give equal pixels.
        FieldWeather weather = build();
        // The empty result tells the caller that the build failed; the test asserts on it before
        // comparing frames.
        if (weather.drops.empty()) return {};
        const data::WeatherContext view{.map = map, .holes = holes, .centre = {f(0.0f), f(0.0f), f(0.0f), f(1.0f)}};
        // Makes the flash start on this very step, which the check after it requires.
        weather.thunder.rumble_countdown = 1;
        const WeatherStepResult step = step_field_weather(weather, view, view.centre, f(0.0f));
        EXPECT_TRUE(step.flash);
        // On screen: the drops in a row, the second splashing, the flash up left, two flakes drifting right.
        for (std::size_t i = 0; i < weather.drops.size(); ++i)
            weather.drops[i].position = {f(-200.0f + 8.0f * static_cast<float>(i)), f(-120.0f), f(0.0f), f(1.0f)};
        weather.drops[1].shown = 1;
        weather.drops[1].frame = 1;
        // Replaces the flash that the step placed with one at a fixed spot on the screen.
        weather.flash = {.visible = true, .sprite = 2, .position = {f(-150.0f), f(80.0f), f(0.0f)}};
        const data::WeatherParticle flake{.drawn = {f(100.0f), f(50.0f), f(0.0f), f(1.0f)}, .kind = 0};
        data::WeatherParticle drifted = flake;
        drifted.drawn[0] = f(140.0f);
        weather.particles = {flake, flake};
        weather.ahead = {drifted, drifted};
        // The second flake also moves in y, from 50 to 10. Halfway, both flakes are at x = 120,
        // the first at y = 50 and the second at y = 30.
        weather.ahead[1].drawn[1] = f(10.0f);

        desktop::Layers layers;
        const WeatherFog fog{.colour = {f(96.0f), f(128.0f), f(160.0f)}, .distances = {f(2.0f), f(9.0f), f(40.0f)}};
        draw_field_weather(weather, layers, support::effect_scene_camera(), support::effect_scene_view(), fog);
        // The layers are moved in and spent here. The blending callbacks take effect at `t`, so
        // this is where the flakes get their drawn positions.
        const draw::DrawList list = draw::interpolate_draw_list(desktop::finish_layers(std::move(layers)), t);
        gs::render_gs_frame(*renderer, frame_state, services, list);
        return capture();
    }
};

TEST_F(WeatherFrame, ThunderRainWithMistDrawsTheSameFramesTwice) {
    const auto start = render(0.0f);
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(render(0.0f), start);
    const auto half = render(0.5f);
    ASSERT_FALSE(half.empty());
    EXPECT_EQ(render(0.5f), half);
    // Guards against a `t` without effect: as the flakes move between steps, the halfway frame
    // must differ from the start.
    EXPECT_NE(half, start);
    expect_checked_png("weather-frame-start", start);
    expect_checked_png("weather-frame-half", half);
}

}  // namespace
}  // namespace ostwend::client
