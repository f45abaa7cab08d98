/*
 * Builds a field's weather from its area record and turns the current state into draw commands.
 * Setup first places particles and mist from the particle seed, then restarts the generator from
 * the weather seed for the rain drops, so the order of draws decides the result. Sprites and the
 * mist texture are loaded only for the parts that the field type and weather code call for.
 * Drawing reads the finished state without changing it: particles are given as a pair of poses,
 * while drops, splashes and flash use a single pose, and the mist is pushed last.
 */
#include "client/effects/weather/field_weather.hpp"

#include "client/effects/assets/effect_asset_names.hpp"
#include "client/effects/weather/field_mist.hpp"
#include "data/core/asset_error.hpp"
#include "data/core/invariant.hpp"
#include "data/field/fog_ramp.hpp"
#include "data/native/native_operators.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/texture.hpp"
#include "desktop/layers.hpp"

#include <algorithm>

namespace ostwend::client {
namespace {

using data::NativeFloat;

constexpr NativeFloat WEATHER_HUNDRED{0x42C80000u};     // 100.0
constexpr NativeFloat WEATHER_SPLASH_LIFT{0x41200000u};  // 10.0
// Embers fade over lives 1 to 31; see weather_particle_pose.
constexpr std::int32_t WEATHER_EMBER_FADE_END = 31;
constexpr std::uint32_t WEATHER_RESTART_EXTRA = 4;
// Compared with the generator's state modulo 100, so 14 of the 100 remainders, 86 to 99, take the
// extra draws.
constexpr std::uint32_t WEATHER_RESTART_THRESHOLD = 86;
constexpr std::string_view WEATHER_RAIN_SPLASH = "EFF_sfp8rai6";
constexpr std::string_view WEATHER_MIST_NAME = "TEX_sfsmo1";
constexpr std::string_view WEATHER_EFFECT_MEMBER = "field_eff";

// The fields follow the GS TEX0 register, where bit 34 is TCC, the use of texture alpha. Each
// field is widened to 64 bits before the shift because the height exponent crosses bit 32: an
// exponent of 9 sets bits 30 and 33.
std::uint64_t weather_mist_word(const data::TextureRecord& texture) {
    return std::uint64_t{texture.format} << 20 | std::uint64_t{texture.width_log2} << 26 |
           std::uint64_t{texture.height_log2} << 30 | std::uint64_t{1} << 34;
}

// Resolves in three steps, each with its own message: the name to an object, the object to a
// bitmap record, and the record to a palette in the same set. A result therefore names a palette
// that the set really holds.
std::expected<WeatherMistTexture, std::string> weather_mist_texture(const data::WbxIndex& container) {
    const std::optional<std::uint32_t> object = find_object_name(container, WEATHER_MIST_NAME);
    if (!object) return std::unexpected(std::string(WEATHER_MIST_TEXTURE_MISSING));
    auto set = data::decode_texture_set(container);
    if (!set) return std::unexpected(set.error().text());
    const auto entry = std::ranges::find(set->textures, *object, &data::TextureRecord::object);
    if (entry == set->textures.end()) return std::unexpected(std::string(WEATHER_MIST_BITMAP_MISSING));
    if (!set->palettes.contains(entry->palette)) return std::unexpected(std::string(WEATHER_MIST_BITMAP_UNRESOLVED));
    return WeatherMistTexture{
        .member = container.name, .object = entry->object, .palette = entry->palette, .word = weather_mist_word(*entry)};
}

// An empty item means there is nothing to draw, and it is dropped here so that callers can pass
// the builder's result straight on.
void weather_push_item(desktop::Layers& layers, std::optional<SpellSpriteItem> item) {
    if (item) desktop::push_sorted_prim(layers, WEATHER_LAYER, item->sort_key, draw::Cmd{std::move(item->prim)});
}

// The index comes from particle, drop or flash state while the list comes from loading, so a
// mismatch between the two is reported here instead of reading past the end.
const SharedEffSprite& weather_sprite_at(const std::vector<SharedEffSprite>& sprites, std::size_t index) {
    if (index >= sprites.size()) data::invariant_failure("assertion failed: weather sprite index < sprite count");
    return sprites[index];
}

}  // namespace

// Only types 4 and 7 to 10 can have rain: codes 4 and 5 give rain, 6 and 7 thunder, and 8 or more
// falls back to dry. In the snow types 5 and 6 the code merely picks between kinds 4 and 5.
std::optional<std::uint8_t> field_weather_kind(std::uint8_t field_type, std::uint8_t weather) {
    switch (field_type) {
        case 0: case 1: case 2: case 3: case 11: return weather == 3 ? 1 : 0;
        case 4: case 7: case 8: case 9: case 10: {
            constexpr std::array<std::uint8_t, 8> by_code{0, 0, 0, 1, 2, 2, 3, 3};
            return weather < by_code.size() ? by_code[weather] : 0;
        }
        case 5: case 6: return weather < 4 ? 4 : 5;
        default: return std::nullopt;
    }
}

// Weather codes from 4 up double the snow from 100 to 200 particles and switch its variant. Embers
// ignore the code. The other types return a count and sprite number of 0, which makes setup skip
// both the particles and their sprites.
WeatherParticleSet weather_particle_set(std::uint8_t field_type, std::uint8_t weather) {
    const std::uint32_t snow = weather < 4 ? 100 : 200;
    const std::uint8_t variant = weather < 4 ? 0 : 1;
    switch (field_type) {
        case 0: return {.count = 16, .variant = WEATHER_EMBERS, .base = "EFF_sfa8fir", .sprites = 1};
        case 5: return {.count = snow, .variant = variant, .base = "EFF_sfg8sno", .sprites = 4};
        case 6: return {.count = snow, .variant = variant, .base = "EFF_sfh8sno", .sprites = 4};
        default: return {};
    }
}

// The sprite draw must come before the phase draw, as swapping them would give every drop other
// values from the same seed. With f = 7500 and h = 45 the drop gets sprite 3 and cycle 5. Sprites
// run from 0 to 3, matching the four rain sprites loaded in setup.
std::vector<data::WeatherDrop> seed_weather_drops(data::LathrimRng& rng, std::size_t n) {
    std::vector<data::WeatherDrop> drops(n);
    for (data::WeatherDrop& drop : drops) {
        const std::uint32_t f = data::lathrim_rng_next(rng);
        const std::uint32_t h = data::lathrim_rng_next(rng);
        drop.cycle = static_cast<std::uint16_t>(h % 20u);
        drop.sprite = static_cast<std::uint8_t>((f % 4000u) / 1000u);
    }
    return drops;
}

std::expected<FieldWeather, std::string> init_field_weather(const FieldWeatherSource& source) {
    const data::FieldAreaRecord& area = source.area;
    const std::optional<std::uint8_t> kind = field_weather_kind(area.field_type, area.weather);
    if (!kind) return std::unexpected(std::string(WEATHER_FIELD_TYPE_INVALID));

    FieldWeather weather;
    weather.kind = *kind;
    // Particles and then mist share this stream, and the order is fixed: each takes up where the
    // one before stopped.
    weather.rng = {.seed = area.particle_seed, .count = 0};
    const WeatherParticleSet set = weather_particle_set(area.field_type, area.weather);
    weather.particles.reserve(set.count);
    for (std::uint32_t i = 0; i < set.count; ++i)
        weather.particles.push_back(data::weather_kind_params(set.variant, weather.rng, source.ground));
    // Starting as a copy, the look-ahead equals the present, so particles stand still between the
    // two poses until the first step moves them on.
    weather.ahead = weather.particles;

    if (set.sprites > 0) {
        if (source.field == nullptr) data::invariant_failure("weather particle sprites without the field's container");
        auto sprites = weather_sprites(*source.field, set.base, 1, set.sprites);
        if (!sprites) return std::unexpected(std::move(sprites.error()));
        weather.particle_sprites = std::move(*sprites);
    }
    // The mist draws from the stream even though its texture is loaded much later, because the
    // count check below covers its draws too.
    weather.mist = data::init_field_mist(area.field_type, weather.rng);
    // The particles and the mist take exactly the draws generation skipped: the client's stream is the game's.
    if (weather.rng.count != area.native_draws) return std::unexpected(std::string(WEATHER_DRAW_BOUNDARY));

    // Replaces the particle stream altogether. From here on the draws belong to the weather seed,
    // with the count carried on from the area's own figure.
    weather.rng = {.seed = area.weather_seed, .count = area.weather_draws};
    data::lathrim_rng_next(weather.rng);
    // The extra draws happen before the drops are seeded, so they change every drop. A state
    // ending in 90 discards four more values, one ending in 85 none.
    if (weather.rng.seed % 100u >= WEATHER_RESTART_THRESHOLD)
        for (std::uint32_t i = 0; i < WEATHER_RESTART_EXTRA; ++i) data::lathrim_rng_next(weather.rng);

    // Loaded for every kind, so a failure here ends setup even for a dry field without mist.
    auto member = source.load_member(WEATHER_EFFECT_MEMBER);
    if (!member) return std::unexpected(member.error().text());
    // This refers into the container held by `member`, which has to stay alive until the last
    // sprite and texture below are read.
    const data::WbxIndex& effects = (*member)->index;

    // Thunder is rain with a flash on top, so it takes the same drops and splash and then adds its
    // four flash sprites.
    if (weather.kind == WEATHER_RAIN || weather.kind == WEATHER_THUNDER) {
        weather.drops = seed_weather_drops(weather.rng, WEATHER_DROPS);
        auto rain = rain_sprites(effects, weather.kind, 0, 4);
        if (!rain) return std::unexpected(std::move(rain.error()));
        weather.rain_sprites = std::move(*rain);
        auto splash = load_eff_resource(effects, WEATHER_RAIN_SPLASH);
        if (!splash) return std::unexpected(std::move(splash.error()));
        weather.splash_sprite = std::make_shared<const EffSprite>(std::move(*splash));
        if (weather.kind == WEATHER_THUNDER) {
            auto thunder = thunder_sprites(effects, 1, 4);
            if (!thunder) return std::unexpected(std::move(thunder.error()));
            weather.thunder_sprites = std::move(*thunder);
        }
    }
    // Mist and its texture are set together here, and drawing needs both.
    if (weather.mist) {
        auto texture = weather_mist_texture(effects);
        if (!texture) return std::unexpected(std::move(texture.error()));
        weather.mist_texture = std::move(*texture);
    }
    return weather;
}

SpriteFog sprite_fog_params(NativeFloat distance1, NativeFloat distance2, NativeFloat zero, NativeFloat distance3,
                            std::uint32_t colour) {
    const data::FogRamp ramp = data::fog_ramp(distance1, distance2, zero, distance3, colour);
    // The sprite fog holds its value below the far bound first, then above the near one: the ramp's start (the
    // clear end) bounds it from above and its end from below.
    return SpriteFog{.enabled = 1,
                     .params = {.near_value = ramp.end_value,
                                .far_value = ramp.start_value,
                                .base = ramp.intercept,
                                .slope = ramp.slope},
                     .colour = ramp.colour};
}

// Packs the colour with the first component in the lowest byte: 16, 32 and 48 give 0x302010. The
// mask keeps the low byte and does not clamp, so 300 becomes 44.
SpriteFog weather_drop_fog(const WeatherFog& fog) {
    std::uint32_t colour = 0;
    for (std::size_t i = 0; i < 3; ++i)
        colour |= (static_cast<std::uint32_t>(data::native_f32_to_i32(fog.colour[i])) & 0xFFu) << (8 * i);
    return sprite_fog_params(fog.distances[0], fog.distances[1], data::NATIVE_ZERO, fog.distances[2], colour);
}

// For embers a life of 20 gives an alpha of 0.2 and a life of 0 hides the particle, while above 31
// the alpha stays at one. Snow ignores life and keeps full size and alpha.
SpritePose weather_particle_pose(const data::WeatherParticle& p) {
    SpritePose pose{.position = {p.drawn[0], p.drawn[1], p.drawn[2]},
                    .alpha = data::NATIVE_ONE,
                    .scale = {data::NATIVE_ONE, data::NATIVE_ONE}};
    if (p.kind == WEATHER_EMBERS) {
        pose.scale = {data::NATIVE_HALF, data::NATIVE_HALF};
        const auto life = static_cast<std::int32_t>(p.life);
        if (life == 0) pose.alpha = data::NATIVE_ZERO;
        else if (life > 0 && life <= WEATHER_EMBER_FADE_END)
            pose.alpha = data::native_div(data::native_i32_to_f32(life), WEATHER_HUNDRED);
    }
    return pose;
}

void draw_field_weather(const FieldWeather& weather, desktop::Layers& layers, const data::CameraRotation& camera,
                        const data::NativeMat4& view, const WeatherFog& fog) {
    using namespace data::native_operators;
    // Particles and look-ahead are paired by index, so the shorter list sets the limit.
    const std::size_t shown = std::min(weather.particles.size(), weather.ahead.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const data::WeatherParticle& now = weather.particles[i];
        const data::WeatherParticle& next = weather.ahead[i];
        const SpritePose from = weather_particle_pose(now);
        // A particle that wrapped or respawned in the look-ahead is a different particle: it is not blended.
        const SpritePose to = next.wrap_count == now.wrap_count ? weather_particle_pose(next) : from;
        // The sprite is chosen from the present particle for both poses, so it cannot change in
        // the middle of a blend.
        submit_spell_sprite(weather_sprite_at(weather.particle_sprites, now.variant), layers, camera, view, from, to,
                            false);
    }

    if (!weather.drops.empty()) {
        // The fog is the same for all drops, so it is worked out once before the loop. Particles
        // and the flash are drawn without it.
        const SpriteFog drop_fog = weather_drop_fog(fog);
        const SpriteScale unit{data::NATIVE_ONE, data::NATIVE_ONE};
        for (const data::WeatherDrop& drop : weather.drops) {
            const data::NativeVec3 at{drop.position[0], drop.position[1], drop.position[2]};
            weather_push_item(layers, build_spell_sprite_item(*weather_sprite_at(weather.rain_sprites, drop.sprite),
                                                              camera, view, at, drop.previous_cycle, data::NATIVE_ONE,
                                                              unit, data::NATIVE_ZERO, &drop_fog));
            // The rain sprite above is drawn for every drop, whereas the splash is added only
            // while the drop is marked as shown.
            if (drop.shown == 0) continue;
            if (!weather.splash_sprite) data::invariant_failure("assertion failed: a splashing drop has its sprite");
            // The splash sits 10.0 higher than the drop's own position on the third axis and has
            // its own frame counter, apart from the rain's cycle.
            const data::NativeVec3 raised{at[0], at[1], at[2] + WEATHER_SPLASH_LIFT};
            weather_push_item(layers, build_spell_sprite_item(*weather.splash_sprite, camera, view, raised, drop.frame,
                                                              data::NATIVE_ONE, unit, data::NATIVE_ZERO, &drop_fog));
        }
    }

    if (weather.flash.visible) {
        const EffSprite& sprite = *weather_sprite_at(weather.thunder_sprites, weather.flash.sprite);
        submit_spell_sprite_plain(sprite, layers, camera, view, weather.flash.position, 0, data::NATIVE_ONE,
                                  {data::NATIVE_ONE, data::NATIVE_ONE}, data::NATIVE_ZERO);
    }

    // Goes in as one group in the same layer as the rest, without sort keys of its own.
    if (weather.mist && weather.mist_texture)
        desktop::push_layer_group(layers, WEATHER_LAYER, build_mist_items(*weather.mist, *weather.mist_texture));
}

}  // namespace ostwend::client
