/*
 * Tests how a field's weather is chosen, built, stepped and drawn. A field type and weather code
 * pick a kind; `init_field_weather` turns an area record and its resources into a `FieldWeather`
 * or an error string, `step_field_weather` advances it by one step, and `draw_field_weather` puts
 * the result into a desktop layer. Building and stepping share one random stream, so several tests
 * run a second generator beside it and compare state and draw count as well as values: a draw
 * added, lost or moved then fails. The helpers supply uniform ground, named sprites and the mist
 * sheet.
 */
#include "client/effects/weather/field_weather.hpp"

#include "client/effects/weather/field_mist.hpp"
#include "client/effects/weather/weather_step.hpp"
#include "data/core/asset_error.hpp"
#include "data/field/fog_ramp.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "support/effect_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace ostwend::client {
namespace {

using support::f;

// Every field type's weather kind by its weather codes 0..9.
TEST(FieldWeatherKind, FollowsTheFieldTypeAndWeatherCode) {
    // The index into `kinds` is the weather code, so a row covers codes 0 to 9 of one field type.
    struct Row {
        std::uint8_t field_type;
        std::array<std::uint8_t, 10> kinds;
    };
    // Types 4 and 7 to 10 give 2 for codes 4 and 5 and 3 for codes 6 and 7, while types 5 and 6
    // switch from 4 to 5 at code 4. Type 11 has the pattern of types 0 to 3 again: code 5 is 0
    // there but 2 for type 10.
    const Row rows[] = {
        {0, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},  {1, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {2, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},  {3, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {4, {0, 0, 0, 1, 2, 2, 3, 3, 0, 0}},  {5, {4, 4, 4, 4, 5, 5, 5, 5, 5, 5}},
        {6, {4, 4, 4, 4, 5, 5, 5, 5, 5, 5}},  {7, {0, 0, 0, 1, 2, 2, 3, 3, 0, 0}},
        {8, {0, 0, 0, 1, 2, 2, 3, 3, 0, 0}},  {9, {0, 0, 0, 1, 2, 2, 3, 3, 0, 0}},
        {10, {0, 0, 0, 1, 2, 2, 3, 3, 0, 0}}, {11, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows)
        for (std::uint8_t code = 0; code < row.kinds.size(); ++code)
            EXPECT_EQ(field_weather_kind(row.field_type, code), row.kinds[code])
                << "field type " << int{row.field_type} << " code " << int{code};
    // A type past 11 must give a result that tests false. It is tried just past the table and at
    // the byte's maximum, the latter with code 3, which has a nonzero kind for each type in the
    // table.
    EXPECT_FALSE(field_weather_kind(12, 0));
    EXPECT_FALSE(field_weather_kind(255, 3));
}

TEST(FieldWeatherKind, ParticleSetsBelongToTheEmberAndSnowFields) {
    struct Case {
        std::uint8_t field_type, weather;
        WeatherParticleSet set;
    };
    // A set holds the particle count, the particle kind, the stem of the sprite names and how many
    // numbered sprites follow it: `EFF_sfg8sno` with 4 means `EFF_sfg8sno1` to `EFF_sfg8sno4`.
    // Snow doubles from 100 to 200 between codes 3 and 4, the same boundary at which the weather
    // kind changes. Fields without particles give a default set.
    const Case cases[] = {
        {0, 3, {16, 2, "EFF_sfa8fir", 1}},  {5, 3, {100, 0, "EFF_sfg8sno", 4}}, {5, 4, {200, 1, "EFF_sfg8sno", 4}},
        {6, 0, {100, 0, "EFF_sfh8sno", 4}}, {6, 9, {200, 1, "EFF_sfh8sno", 4}}, {9, 6, {}},
        {3, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(weather_particle_set(c.field_type, c.weather), c.set) << int{c.field_type} << " " << int{c.weather};
}

TEST(FieldWeatherDrops, SpriteFromTheFirstDrawAndPhaseFromTheSecond) {
    // The nonzero count shows that seeding adds to the draws already taken instead of restarting
    // the count.
    data::LathrimRng rng{.seed = 0x1234567u, .count = 10};
    // This copy replays the draws by hand, so it must be taken before seeding moves `rng` on.
    data::LathrimRng expect = rng;
    const std::vector<data::WeatherDrop> drops = seed_weather_drops(rng, 3);
    ASSERT_EQ(drops.size(), 3u);
    for (const data::WeatherDrop& drop : drops) {
        // A drop takes two draws in a fixed order: the first gives a sprite from 0 to 3, the
        // second a phase from 0 to 19.
        const std::uint32_t first = data::lathrim_rng_next(expect);
        const std::uint32_t second = data::lathrim_rng_next(expect);
        EXPECT_EQ(drop.sprite, (first % 4000u) / 1000u);
        EXPECT_EQ(drop.cycle, second % 20u);
        // Rebuilding the drop from these two fields alone shows that its other fields still hold
        // their defaults.
        EXPECT_EQ(drop, (data::WeatherDrop{.cycle = drop.cycle, .sprite = drop.sprite}));
    }
    EXPECT_EQ(rng, expect);
    // Three drops at two draws each bring the count from 10 to 16.
    EXPECT_EQ(rng.count, 16u);

    // From seed 0 the draws are 1021 and 112310 (1021 × 109 + 1021): sprite 1, phase 10.
    data::LathrimRng zero{};
    // Put through the formulas above, 1021 % 4000 / 1000 is 1 and 112310 % 20 is 10.
    const data::WeatherDrop d = seed_weather_drops(zero, 1).front();
    EXPECT_EQ(d.sprite, 1);
    EXPECT_EQ(d.cycle, 10);
}

support::EffSceneSprite weather_test_sprite(std::string name) {
    return support::EffSceneSprite{.name = std::move(name)};
}

// "field_eff" with the named sprites and the mist sheet "TEX_sfsmo1".
std::shared_ptr<const data::SceneResource> weather_test_effects(const std::vector<std::string>& names,
                                                                const std::string& sheet = "TEX_sfsmo1",
                                                                std::uint32_t sheet_palette =
                                                                    support::EFFECT_SCENE_PALETTE) {
    // The sheet's name and palette are parameters so that the failure cases can break one step of
    // the mist lookup while the sprites stay valid.
    support::EffScene scene{.name = "field_eff", .sprites = {}, .sheet_palette = sheet_palette, .sheet_name = sheet};
    for (const std::string& name : names) scene.sprites.push_back(weather_test_sprite(name));
    data::SceneResource resource;
    // Filling the index is enough for the build, which finds the sprites and the mist sheet
    // through it.
    resource.index = support::effect_scene_index(scene);
    return std::make_shared<const data::SceneResource>(std::move(resource));
}

std::vector<std::string> weather_test_rain_names() {
    // With `EFF_sfp8rai1` absent, a thunder field builds from these names but plain rain fails,
    // and the thunder test below depends on that difference.
    return {"EFF_sfp8rai6", "EFF_sfp8rai7", "EFF_sfp8rai8", "EFF_sfp8rai9", "EFF_sfp8rai10",
            "EFF_sfp8thu1", "EFF_sfp8thu2", "EFF_sfp8thu3", "EFF_sfp8thu4"};
}

// Owns the data behind a `FieldWeatherSource`. The source made from it points at `field` and its
// loader captures `this`, so this object must outlive the source, and a copy of it needs a source
// of its own.
struct WeatherTestSource {
    data::WbxIndex field;
    std::shared_ptr<const data::SceneResource> effects;
    // The 6400 map values are equal and the 1600 hole bytes are zero, so the ground is the same at
    // each position.
    std::vector<data::NativeFloat> map = std::vector<data::NativeFloat>(6400, f(10.0f));
    std::vector<std::uint8_t> holes = std::vector<std::uint8_t>(1600, 0);

    FieldWeatherSource source(const data::FieldAreaRecord& area) const {
        return {.area = area,
                .field = &field,
                .ground = {.map = map, .holes = holes, .centre = {f(1000.0f), f(1000.0f), f(0.0f), f(1.0f)}},
                .load_member = [this](std::string_view name)
                    -> std::expected<std::shared_ptr<const data::SceneResource>, data::AssetError> {
                    // A null `effects` plays a container that can't be loaded. The requested name
                    // goes into the error, which is how a test sees that `field_eff` was asked
                    // for. Otherwise the same resource comes back whatever the name.
                    if (!effects) return std::unexpected(data::AssetError::not_found(std::string(name)));
                    return effects;
                }};
    }
};

WeatherTestSource weather_test_source(const std::vector<std::string>& field_sprites = {}) {
    support::EffScene field{.name = "xfield", .sprites = {}};
    for (const std::string& name : field_sprites) field.sprites.push_back(weather_test_sprite(name));
    // When no names are given, one unrelated sprite keeps the field container's sprite list from
    // being empty.
    if (field.sprites.empty()) field.sprites.push_back(weather_test_sprite("EFF_none"));
    return {.field = support::effect_scene_index(field), .effects = weather_test_effects(weather_test_rain_names())};
}

TEST(FieldWeatherInit, SnowFieldOfCodeFourHasTwoHundredLargerFlakesAndAMist) {
    const WeatherTestSource s =
        weather_test_source({"EFF_sfg8sno1", "EFF_sfg8sno2", "EFF_sfg8sno3", "EFF_sfg8sno4"});
    // `native_draws` must match the draws that the particles and the mist take: 200 flakes at 8
    // draws make 1600 and the mist adds 21, giving 1621.
    const data::FieldAreaRecord area{.field_type = 5, .weather = 4, .particle_seed = 77, .weather_seed = 5,
                                     .weather_draws = 3000, .native_draws = 1621};
    auto weather = init_field_weather(s.source(area));
    ASSERT_TRUE(weather) << weather.error();
    EXPECT_EQ(weather->kind, 5);
    ASSERT_EQ(weather->particles.size(), 200u);
    // Until the first step the look-ahead is a copy of the starting particles, not a prediction.
    EXPECT_EQ(weather->ahead, weather->particles);
    for (const data::WeatherParticle& p : weather->particles) EXPECT_EQ(p.kind, 1);
    EXPECT_EQ(weather->particle_sprites.size(), 4u);
    EXPECT_TRUE(weather->mist);
    ASSERT_TRUE(weather->mist_texture);
    EXPECT_EQ(weather->mist_texture->member, "field_eff");
    EXPECT_EQ(weather->mist_texture->object, support::EFFECT_SCENE_SHEET);
    EXPECT_EQ(weather->mist_texture->palette, support::EFFECT_SCENE_PALETTE);
    // The word carries four packed fields, at bits 20, 26, 30 and 34. Drawing takes the sheet's
    // height from the field at bit 30 as a power of two, so 4 means 16.
    EXPECT_EQ(weather->mist_texture->word, 0x13ull << 20 | 4ull << 26 | 4ull << 30 | 1ull << 34);
    EXPECT_TRUE(weather->drops.empty());
    EXPECT_TRUE(weather->rain_sprites.empty());
    // The build leaves the thunder unarmed. The first step that has drops arms it, and the draw
    // this costs belongs to that step.
    EXPECT_EQ(weather->thunder.rumble_countdown, WEATHER_RUMBLE_START);
    EXPECT_EQ(weather->thunder.initialised, 0);
    EXPECT_FALSE(weather->flash.visible);
}

TEST(FieldWeatherInit, ThunderFieldHasDropsRainSpritesSevenToTenAndThunder) {
    const WeatherTestSource s = weather_test_source();
    // This field has neither particles nor mist, so its record counts no native draws.
    const data::FieldAreaRecord area{.field_type = 9, .weather = 6, .particle_seed = 1, .weather_seed = 0,
                                     .weather_draws = 40, .native_draws = 0};
    auto weather = init_field_weather(s.source(area));
    ASSERT_TRUE(weather) << weather.error();
    EXPECT_EQ(weather->kind, 3);
    EXPECT_TRUE(weather->particles.empty());
    EXPECT_EQ(weather->drops.size(), WEATHER_DROPS);
    EXPECT_EQ(weather->rain_sprites.size(), 4u);  // the container has no "EFF_sfp8rai1"
    EXPECT_EQ(weather->thunder_sprites.size(), 4u);
    EXPECT_TRUE(weather->splash_sprite);
    EXPECT_FALSE(weather->mist);
    // The restart step from seed 0 draws 1021 (below 86 mod 100), then the drops take 100 draws.
    data::LathrimRng expect{.seed = 0, .count = 40};
    data::lathrim_rng_next(expect);
    const std::vector<data::WeatherDrop> drops = seed_weather_drops(expect, WEATHER_DROPS);
    EXPECT_EQ(weather->drops, drops);
    EXPECT_EQ(weather->rng, expect);
    // 40 draws from before, 1 restart draw and 2 for each of 50 drops make 141.
    EXPECT_EQ(weather->rng.count, 141u);

    // Rain without thunder asks for "EFF_sfp8rai1", which this container lacks.
    auto rain = init_field_weather(s.source({.field_type = 9, .weather = 4}));
    ASSERT_FALSE(rain);
    EXPECT_EQ(rain.error(), "missing Lathrim EFF_sfp8rai1");
}

// The seed whose next draw is `value`.
std::uint32_t weather_seed_for(std::uint32_t value) {
    // Undoes one step of the generator, next = seed × 109 + 1021 modulo 2^32. Since 109 × 109
    // leaves 1 modulo 8, 109 is its own inverse in the lowest 3 bits, and a pass of the loop
    // doubles the number of correct bits: 6, 12, 24, 48. The 32 bits are complete after four
    // passes, and the fifth changes nothing.
    std::uint32_t inverse = 109;
    for (int i = 0; i < 5; ++i) inverse *= 2 - 109 * inverse;
    // For values below 1021 the subtraction wraps, which is correct modulo 2^32. A value of 1021
    // gives seed 0.
    return (value - 1021u) * inverse;
}

TEST(FieldWeatherInit, AFirstWeatherDrawOfEightySixOrMoreTakesFourMore) {
    const WeatherTestSource s = weather_test_source();
    // The remainders by 100 are 85, 86 and 99: just below the limit, on it, and the highest
    // possible.
    for (const std::uint32_t first : {185u, 186u, 1099u}) {
        // Type 1 with code 0 has kind 0 and no drops to seed, so the count shows the restart draws
        // by themselves.
        const data::FieldAreaRecord area{.field_type = 1, .weather = 0, .weather_seed = weather_seed_for(first),
                                         .weather_draws = 9};
        auto weather = init_field_weather(s.source(area));
        ASSERT_TRUE(weather) << weather.error();
        data::LathrimRng expect{.seed = area.weather_seed, .count = 9};
        data::lathrim_rng_next(expect);
        // The generator's state equals its latest draw, which is why the seed can be compared with
        // the chosen value.
        ASSERT_EQ(expect.seed, first);
        if (first % 100 >= 86)
            for (int i = 0; i < 4; ++i) data::lathrim_rng_next(expect);
        EXPECT_EQ(weather->rng, expect) << first;
        // From 9, one draw gives 10, and the four extra ones give 14.
        EXPECT_EQ(weather->rng.count, first % 100 >= 86 ? 14u : 10u) << first;
    }
}

TEST(FieldWeatherInit, FailuresEndTheBuildWithTheirMessage) {
    // The field container has the ember sprite but no snow sprites, so the snow case fails at its
    // sprite lookup.
    const WeatherTestSource s = weather_test_source({"EFF_sfa8fir1"});
    struct Case {
        const char* what;
        data::FieldAreaRecord area;
        std::shared_ptr<const data::SceneResource> effects;
        std::string error;
    };
    const auto rain = weather_test_rain_names();
    // Cases meant to fail after the draw check carry the right count, or that check would end the
    // build first: 112 for the embers, 21 for a mist alone, and 721 for 100 flakes at 7 draws plus
    // the mist. 111 is one short. The ember field has neither rain nor mist, yet it still fails
    // without `field_eff`.
    const Case cases[] = {
        {"field type 12", {.field_type = 12}, s.effects, "invalid Lathrim field type"},
        {"draw count", {.field_type = 0, .native_draws = 111}, s.effects, "native weather initializer draw boundary"},
        {"no mist draws counted", {.field_type = 2, .native_draws = 0}, s.effects,
         "native weather initializer draw boundary"},
        {"snow sprites", {.field_type = 6, .native_draws = 721}, s.effects, "missing Lathrim EFF_sfh8sno1"},
        {"no field_eff", {.field_type = 0, .native_draws = 112}, nullptr, "not found: field_eff"},
        {"no mist name", {.field_type = 2, .native_draws = 21}, weather_test_effects(rain, "TEX_other"),
         "missing Lathrim mist texture"},
        {"mist name without a bitmap", {.field_type = 3, .native_draws = 21},
         [] {
             // Here the mist name is listed as a palette instead of a sheet, so the name is found
             // but leads to no bitmap.
             support::EffScene scene{.name = "field_eff", .palettes = {"TEX_sfsmo1"}};
             data::SceneResource r;
             r.index = support::effect_scene_index(scene);
             return std::make_shared<const data::SceneResource>(std::move(r));
         }(),
         "missing Lathrim mist bitmap"},
        {"mist bitmap without its palette", {.field_type = 2, .native_draws = 21},
         weather_test_effects(rain, "TEX_sfsmo1", 40), "unresolved Lathrim mist bitmap"},
        {"thunder sprites", {.field_type = 4, .weather = 6},
         weather_test_effects({"EFF_sfp8rai6", "EFF_sfp8rai7", "EFF_sfp8rai8", "EFF_sfp8rai9", "EFF_sfp8rai10"}),
         "missing Lathrim EFF_sfp8thu1"},
    };
    for (const Case& c : cases) {
        // The loader reads `effects` through the object that made it, so the resource is swapped
        // in a copy before `source` is called on that copy.
        WeatherTestSource source = s;
        source.effects = c.effects;
        auto weather = init_field_weather(source.source(c.area));
        ASSERT_FALSE(weather) << c.what;
        EXPECT_EQ(weather.error(), c.error) << c.what;
    }
}

// An ember field (16 particles, no drops, no mist) as built from seed 5.
FieldWeather weather_test_embers(const WeatherTestSource& s) {
    // 16 embers at 7 draws make 112. If the build fails, the test is marked as failed and an empty
    // weather is returned, so the error result isn't dereferenced.
    auto weather = init_field_weather(s.source({.field_type = 0, .particle_seed = 5, .native_draws = 112}));
    if (!weather) ADD_FAILURE() << weather.error();
    return weather ? std::move(*weather) : FieldWeather{};
}

TEST(FieldWeatherStep, TheLookAheadIsTheNextStepAndLeavesTheRealStreamAlone) {
    const WeatherTestSource s = weather_test_source({"EFF_sfa8fir1"});
    FieldWeather weather = weather_test_embers(s);
    // This copy is stepped by hand with its own generator and without a look-ahead, which makes it
    // the reference for the real stream.
    FieldWeather plain = weather;
    const data::WeatherContext view = s.source({}).ground;
    for (int step = 0; step < 40; ++step) {
        // Saved before the step, because the step replaces it with the prediction for the one
        // after.
        const std::vector<data::WeatherParticle> ahead = weather.ahead;
        EXPECT_EQ(step_field_weather(weather, view, view.centre, f(0.0f)), WeatherStepResult{});
        // The particles share one generator, so they must be stepped in list order to receive the
        // same draws.
        for (data::WeatherParticle& p : plain.particles) data::step_weather_particle(p, plain.rng, view);
        ASSERT_EQ(weather.particles, plain.particles) << step;
        // Draws that the look-ahead took from the real stream would show up here as a difference.
        ASSERT_EQ(weather.rng, plain.rng) << step;
        // Step 0 is left out because the look-ahead is then still the build's copy of the starting
        // particles.
        if (step > 0) ASSERT_EQ(weather.particles, ahead) << step;
    }
    EXPECT_EQ(weather.thunder.initialised, 0);
}

// Makes a weather without going through the build. Seeding four drops leaves the generator's count
// at 8, the base for the counts checked below.
FieldWeather weather_test_rain(std::uint8_t kind) {
    FieldWeather weather;
    weather.kind = kind;
    weather.rng = {.seed = 99};
    weather.drops = seed_weather_drops(weather.rng, 4);
    return weather;
}

TEST(FieldWeatherStep, DropsArmTheThunderWhichOnlyKindThreeSteps) {
    const WeatherTestSource s = weather_test_source();
    const data::WeatherContext view = s.source({}).ground;

    FieldWeather dry = weather_test_rain(WEATHER_THUNDER);
    // Without drops the thunder is neither armed nor stepped, even for its own kind, and the count
    // stays at the 8 draws of the seeding.
    dry.drops.clear();
    EXPECT_EQ(step_field_weather(dry, view, view.centre, f(0.0f)), WeatherStepResult{});
    EXPECT_EQ(dry.thunder.initialised, 0);
    EXPECT_EQ(dry.rng.count, 8u);

    for (const std::uint8_t kind : {WEATHER_RAIN, WEATHER_THUNDER}) {
        FieldWeather weather = weather_test_rain(kind);
        data::LathrimRng expect = weather.rng;
        // Arming takes the step's first draw, ahead of the drops, so `d` predicts the flash
        // countdown.
        const std::uint32_t d = data::lathrim_rng_next(expect);
        // Arming leaves this countdown alone, so a value set beforehand still takes effect in the
        // same call.
        weather.thunder.rumble_countdown = 1;  // the thunder's timer ends on the first step
        const WeatherStepResult result = step_field_weather(weather, view, view.centre, f(0.0f));
        EXPECT_EQ(weather.thunder.initialised, 1);
        if (kind == WEATHER_RAIN) {
            EXPECT_EQ(result, WeatherStepResult{});
            // Rain arms the countdown at a value from 60 to 119 but doesn't run it down.
            EXPECT_EQ(weather.thunder.flash_countdown, d % 60 + 60);
            EXPECT_EQ(weather.rng.count, expect.count + 8);  // the drops' two draws each
        } else {
            EXPECT_EQ(result, (WeatherStepResult{.flash = true, .sound = false}));
            // One less than for rain, because the thunder is stepped in the same call that arms
            // it. If `d % 60` were 10, rain would hold 70 and thunder 69.
            EXPECT_EQ(weather.thunder.flash_countdown, d % 60 + 59);
            EXPECT_EQ(weather.thunder.rumble_pending, 1);
            // A delay of 1 lets the pending rumble sound on the next step, and a countdown of 100
            // keeps another flash from starting in it.
            weather.thunder.rumble_delay = 1;
            weather.thunder.rumble_countdown = 100;
            EXPECT_EQ(step_field_weather(weather, view, view.centre, f(0.0f)),
                      (WeatherStepResult{.flash = false, .sound = true}));
        }
    }
}

TEST(FieldWeatherStep, AVisibleFlashStandsAtTheViewPointPlusItsOffset) {
    const WeatherTestSource s = weather_test_source();
    data::WeatherContext view = s.source({}).ground;
    view.centre = {f(20000.0f), f(300.0f), f(0.0f), f(1.0f)};
    FieldWeather weather = weather_test_rain(WEATHER_THUNDER);
    // Marking the thunder as armed protects the countdown set below; an unarmed one would get a
    // newly drawn value on this step.
    weather.thunder.initialised = 1;
    weather.thunder.flash_countdown = 100;
    weather.thunder.flash_frames = 2;
    weather.thunder.flash_variant = 3;
    weather.thunder.flash_point = {f(-1.5f), f(-12000.0f), f(900.0f), f(1.0f)};
    step_field_weather(weather, view, view.centre, f(0.0f));
    EXPECT_TRUE(weather.flash.visible);
    EXPECT_EQ(weather.flash.sprite, 3);
    // The flash point is relative to the view centre: 20000 - 1.5 is 19998.5 and 300 - 12000 is
    // -11700.
    EXPECT_EQ(weather.flash.position, (data::NativeVec3{f(19998.5f), f(-11700.0f), f(900.0f)}));
    EXPECT_EQ(weather.flash_offset, (std::array{f(19998.5f), f(-11700.0f)}));
    // The stored point must stay relative. If the sum were written back, the centre would be added
    // again on the next step.
    EXPECT_EQ(weather.thunder.flash_point[0], f(-1.5f));
    // The flash started with two frames, so it must be gone by the end of the third step.
    step_field_weather(weather, view, view.centre, f(0.0f));
    step_field_weather(weather, view, view.centre, f(0.0f));
    EXPECT_FALSE(weather.flash.visible);
}

TEST(FieldWeatherDraw, EmbersFadeWithTheirLastThirtyOneSteps) {
    // Divides in the native float type, so the exact comparison below doesn't depend on the host's
    // rounding.
    const auto hundredths = [](std::int32_t n) { return data::native_div(data::native_i32_to_f32(n), f(100.0f)); };
    struct Case {
        std::uint32_t life;
        data::NativeFloat alpha;
    };
    // The alpha is life / 100 up to 31 and then jumps: 31 gives 0.31 and 32 gives 1.
    for (const Case c : {Case{0, f(0.0f)}, Case{1, hundredths(1)}, Case{31, hundredths(31)}, Case{32, f(1.0f)},
                         Case{70, f(1.0f)}}) {
        const SpritePose pose = weather_particle_pose({.drawn = {f(1.0f), f(2.0f), f(3.0f), f(1.0f)},
                                                       .life = c.life, .kind = WEATHER_EMBERS});
        EXPECT_EQ(pose.alpha, c.alpha) << c.life;
        EXPECT_EQ(pose.scale, (SpriteScale{f(0.5f), f(0.5f)}));
        EXPECT_EQ(pose.position, (data::NativeVec3{f(1.0f), f(2.0f), f(3.0f)}));
    }
    // Snow ignores the remaining life. At 0 an ember is invisible, but a flake stays opaque, and
    // it is drawn at full scale instead of half.
    const SpritePose snow = weather_particle_pose({.life = 0, .kind = 1, .variant = 3});
    EXPECT_EQ(snow.alpha, f(1.0f));
    EXPECT_EQ(snow.scale, (SpriteScale{f(1.0f), f(1.0f)}));
}

TEST(FieldWeatherDraw, DropFogTruncatesTheColourAndRampsFromTheFirstDistance) {
    // The components try a fraction, a value too large for a byte and a negative value.
    const WeatherFog fog{.colour = {f(96.9f), f(300.0f), f(-2.0f)}, .distances = {f(2000.0f), f(9000.0f), f(40.0f)}};
    const SpriteFog got = weather_drop_fog(fog);
    const data::FogRamp ramp = data::fog_ramp(f(2000.0f), f(9000.0f), f(0.0f), f(40.0f), 0);
    EXPECT_EQ(got.enabled, 1u);
    // Truncated and cut to the low byte, the components are 96, 300 - 256 = 44 and 0xFE for -2.
    // Packed with red lowest they make 0xFE2C60.
    EXPECT_EQ(got.colour, 96u | (300u & 0xFFu) << 8 | 0xFEu << 16);
    // The names cross over: the far value comes from the ramp's start and the near value from its
    // end.
    EXPECT_EQ(got.params.far_value, ramp.start_value);
    EXPECT_EQ(got.params.near_value, ramp.end_value);
    EXPECT_EQ(got.params.base, ramp.intercept);
    EXPECT_EQ(got.params.slope, ramp.slope);
    // 1.0e10 doesn't fit a 32-bit integer. The expected byte is the lowest of 0x7FFFFFFF, so the
    // conversion must saturate; wrapping would give 0.
    EXPECT_EQ(weather_drop_fog({.colour = {f(1.0e10f), f(0.0f), f(0.0f)}}).colour, 0xFFu);
}

// A drawn weather of two embers, two drops (one splashing), a flash and a mist sheet, over the test view.
struct WeatherDrawRig {
    WeatherTestSource source = weather_test_source({"EFF_sfa8fir1"});
    FieldWeather weather;
    desktop::Layers layers;

    WeatherDrawRig() {
        // The thunder build supplies the rain, splash and flash sprites. Particles, drops, flash
        // and mist are then replaced by known ones.
        auto built = init_field_weather(source.source({.field_type = 9, .weather = 6}));
        if (!built) {
            ADD_FAILURE() << built.error();
            return;
        }
        weather = std::move(*built);
        const auto field = support::effect_scene_index({.name = "xfield", .sprites = {weather_test_sprite("EFF_sfa8fir1")}});
        // A thunder field is built without particles, so the ember's sprite has to be loaded
        // separately.
        weather.particle_sprites = {std::make_shared<const EffSprite>(*load_eff_resource(field, "EFF_sfa8fir1"))};
        // A life of 50 is above the fading range, so these embers have full alpha.
        const data::WeatherParticle ember{.drawn = {f(0.0f), f(0.0f), f(0.0f), f(1.0f)}, .wrap_count = 1,
                                          .life = 50, .kind = WEATHER_EMBERS};
        data::WeatherParticle moved = ember;
        moved.drawn[0] = f(8.0f);
        data::WeatherParticle respawned = moved;
        // A different wrap count means the particle restarted elsewhere, so drawing must hold it
        // still instead of sliding it across to the new place.
        respawned.wrap_count = 2;
        weather.particles = {ember, ember};
        weather.ahead = {moved, respawned, moved};  // the third has no current particle
        weather.drops.resize(2);
        weather.drops[0].sprite = 3;
        // A nonzero `shown` adds a splash to the drop itself, so the two drops give three entries.
        weather.drops[1] = {.shown = 1, .frame = 2, .position = {f(4.0f), f(0.0f), f(0.0f), f(1.0f)}};
        weather.flash = {.visible = true, .sprite = 1, .position = {f(-4.0f), f(0.0f), f(0.0f)}};
        weather.mist = data::FieldMist{};
        // The second sheet lies wholly to the right of the screen and must be dropped.
        weather.mist->drawn = {{0, 0}, {600, 0}};
        weather.mist->intensity_float = f(1.0f);
        weather.mist_texture = WeatherMistTexture{.member = "field_eff", .object = 0, .palette = 1, .word = 4ull << 30};
    }
};

TEST(FieldWeatherDraw, DrawsParticlesDropsSplashFlashAndMistIntoLayerTwenty) {
    WeatherDrawRig rig;
    const WeatherFog fog{.colour = {f(96.0f), f(128.0f), f(160.0f)}, .distances = {f(2.0f), f(9.0f), f(40.0f)}};
    draw_field_weather(rig.weather, rig.layers, support::effect_scene_camera(), support::effect_scene_view(), fog);
    desktop::Layer* layer = rig.layers.layers.find(WEATHER_LAYER);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(rig.layers.layers.size(), 1u);
    // Two particles, two rain drops, one splash, the flash; the mist is one group of its on-screen sheet.
    ASSERT_EQ(layer->sorted.size(), 6u);
    ASSERT_EQ(layer->groups.group_count(), 1u);
    ASSERT_EQ(layer->groups.group(0).size(), 1u);

    // The particles blend toward the look-ahead only where the identity matches.
    ASSERT_TRUE(layer->sorted[0].entry.callback && layer->sorted[1].entry.callback);
    // Runs an entry's callback at t = 1 on a copy of its primitive and returns how far the first
    // corner moved in x. The stored entry stays as it was.
    auto at_one = [&](std::size_t i) {
        draw::Prim prim = std::get<draw::Prim>(layer->sorted[i].entry.cmd);
        (*layer->sorted[i].entry.callback)(1.0f, prim);
        return prim.vertices[0].x - std::get<draw::Prim>(layer->sorted[i].entry.cmd).vertices[0].x;
    };
    // The first ember moves from 0 to 8, and this camera shows a unit as a pixel. The second has a
    // changed wrap count and stays put.
    EXPECT_FLOAT_EQ(at_one(0), 8.0f);
    EXPECT_FLOAT_EQ(at_one(1), 0.0f);

    // The drops and the splash carry the fog, with the colour's bytes red lowest; the flash does not.
    for (std::size_t i = 2; i < 5; ++i) {
        const draw::Prim& prim = std::get<draw::Prim>(layer->sorted[i].entry.cmd);
        EXPECT_FALSE(layer->sorted[i].entry.callback);
        EXPECT_EQ(prim.state.fog.mode, 1);
        EXPECT_EQ((std::array{prim.state.fog.r, prim.state.fog.g, prim.state.fog.b}),
                  (std::array<std::uint8_t, 3>{96, 128, 160}));
    }
    EXPECT_EQ(std::get<draw::Prim>(layer->sorted[5].entry.cmd).state.fog.mode, 0);

    const draw::Prim& mist = std::get<draw::Prim>(layer->groups.group(0)[0].cmd);
    EXPECT_EQ(mist.kind, draw::PrimKind::Sprites);
    ASSERT_EQ(mist.vertices.size(), 2u);
    // Full intensity gives an alpha of 96; the 0.5 in the next test gives 48.
    EXPECT_EQ(mist.vertices[0].rgba[3], 96);
    EXPECT_EQ(mist.state.texture, (std::optional<draw::TextureRef>{draw::DiscTexture{.member = "field_eff", .texture = 0, .palette = 1}}));
}

TEST(FieldWeatherDraw, MistSheetsAreScreenSpritesAtTheirIntensity) {
    data::FieldMist mist;
    // A sheet is 512 wide, so the one at -100 still reaches 412 while the one at -600 ends at -88.
    // A y of 500 scales to about 583 pixels, past the bottom.
    mist.drawn = {{0, 0}, {-100, 50}, {-600, 0}, {0, 500}};
    mist.intensity_float = f(0.5f);
    const WeatherMistTexture texture{.member = "field_eff", .object = 7, .palette = 8, .word = 5ull << 30};
    const std::vector<draw::Cmd> items = build_mist_items(mist, texture);
    ASSERT_EQ(items.size(), 2u);  // the last two lie wholly off the screen
    const draw::Prim& first = std::get<draw::Prim>(items[0]);
    // (16 x + 28672.5, 18.666666 y + 29184.5) truncated to GS units: the sheet's corner is the screen's.
    EXPECT_FLOAT_EQ(first.vertices[0].x, 0.0f);
    EXPECT_FLOAT_EQ(first.vertices[0].y, 0.0f);
    EXPECT_FLOAT_EQ(first.vertices[1].x, 512.0f);
    // The height is scaled by 18.666666 / 16. 512 × 18.666666 + 29184.5 is about 38741.8,
    // truncated to 38741; less the origin of 29184, that leaves 9557 sixteenths of a pixel.
    EXPECT_FLOAT_EQ(first.vertices[1].y, 9557.0f / 16.0f);
    // The 5 at bit 30 of the word makes the sheet 32 texels high. This corner samples a sixteenth
    // short of that: 511 / 16 = 31.9375.
    EXPECT_FLOAT_EQ(first.vertices[0].v, static_cast<float>((16 << 5) - 1) / 16.0f);
    EXPECT_FLOAT_EQ(first.vertices[1].u, 128.0f);
    EXPECT_EQ(first.vertices[0].rgba[3], 48);
    EXPECT_EQ(first.state.blend, draw::Blend::ALPHA);
    const draw::Prim& second = std::get<draw::Prim>(items[1]);
    EXPECT_FLOAT_EQ(second.vertices[0].x, -100.0f);

    // Zero intensity still produces the sheets, with an alpha of 0. It takes an empty list to
    // produce no items.
    mist.intensity_float = f(0.0f);
    EXPECT_EQ(std::get<draw::Prim>(build_mist_items(mist, texture)[0]).vertices[0].rgba[3], 0);
    mist.drawn.clear();
    EXPECT_TRUE(build_mist_items(mist, texture).empty());
}

}  // namespace
}  // namespace ostwend::client
