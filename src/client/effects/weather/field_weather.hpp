#pragma once

// The weather of a generated field: drifting embers or snow, rain drops with their splashes, the rain's
// thunder flash and the ground mist, all drawn from the field's own 32-bit stream so that they fall as the
// console's do. Built with the field, stepped by `step_field_weather` and drawn into layer 20.

#include "client/effects/combat/spell_sprite.hpp"
#include "data/field/field_mist.hpp"
#include "data/field/lathrim_field_weather.hpp"
#include "data/tables/lathrim_rng.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::data {
struct SceneResource;
struct WbxIndex;
struct AssetError;
}  // namespace ostwend::data

namespace ostwend::client {

inline constexpr std::int16_t WEATHER_LAYER = 20;
inline constexpr std::size_t WEATHER_DROPS = 50;
inline constexpr std::uint32_t WEATHER_RUMBLE_START = 750;
inline constexpr std::uint8_t WEATHER_RAIN = 2;
inline constexpr std::uint8_t WEATHER_THUNDER = 3;
inline constexpr std::uint8_t WEATHER_EMBERS = 2;  // the particle variant whose alpha rises and falls with its life

inline constexpr std::string_view WEATHER_FIELD_TYPE_INVALID = "invalid Lathrim field type";
inline constexpr std::string_view WEATHER_DRAW_BOUNDARY = "native weather initializer draw boundary";
inline constexpr std::string_view WEATHER_MIST_TEXTURE_MISSING = "missing Lathrim mist texture";
inline constexpr std::string_view WEATHER_MIST_BITMAP_MISSING = "missing Lathrim mist bitmap";
inline constexpr std::string_view WEATHER_MIST_BITMAP_UNRESOLVED = "unresolved Lathrim mist bitmap";

/// The weather kind of a field type (0..11) and weather code: 0 and 1 dry, 2 rain, 3 rain with thunder, 4 and 5
/// the snow fields; none for a field type of 12 or more.
std::optional<std::uint8_t> field_weather_kind(std::uint8_t field_type, std::uint8_t weather);

/// The drifting particles of a field type: how many, their variant (the particle kind of the weather step) and
/// their sprites, base + 1 .. base + `sprites`.
struct WeatherParticleSet {
    std::uint32_t count = 0;
    std::uint8_t variant = 0;
    std::string_view base;
    std::uint32_t sprites = 0;
    friend constexpr bool operator==(const WeatherParticleSet&, const WeatherParticleSet&) = default;
};
WeatherParticleSet weather_particle_set(std::uint8_t field_type, std::uint8_t weather);

/// The mist's texture in "field_eff" and its texture word (PSM at bit 20, width and height exponents at bits
/// 26 and 30, bit 34 set).
struct WeatherMistTexture {
    std::string member;
    std::uint32_t object = 0;
    std::uint32_t palette = 0;
    std::uint64_t word = 0;
    friend bool operator==(const WeatherMistTexture&, const WeatherMistTexture&) = default;
};

/// What the thunder flash shows: its sprite and where it stands in the world.
struct WeatherFlashSprite {
    bool visible = false;
    std::uint8_t sprite = 0;
    data::NativeVec3 position{};
    friend constexpr bool operator==(const WeatherFlashSprite&, const WeatherFlashSprite&) = default;
};

struct FieldWeather {
    std::vector<data::WeatherParticle> particles;
    std::vector<data::WeatherParticle> ahead;  // the particles one step further, drawn at fraction 1
    std::vector<SharedEffSprite> particle_sprites;
    std::vector<data::WeatherDrop> drops;  // 50 for kinds 2 and 3
    std::vector<SharedEffSprite> rain_sprites;
    std::vector<SharedEffSprite> thunder_sprites;
    SharedEffSprite splash_sprite;  // with drops only
    std::optional<data::FieldMist> mist;
    std::optional<WeatherMistTexture> mist_texture;
    data::RainVisit thunder{.rumble_countdown = WEATHER_RUMBLE_START};
    std::array<data::NativeFloat, 2> flash_offset{};
    WeatherFlashSprite flash;
    data::LathrimRng rng;
    std::uint8_t kind = 0;
};

/// Loads a container by member name ("field_eff").
using WeatherMemberLoader =
    std::function<std::expected<std::shared_ptr<const data::SceneResource>, data::AssetError>(std::string_view)>;

/// What the weather is built from: the area's words, the field's own container, the ground and the point the
/// first particles are placed round.
struct FieldWeatherSource {
    data::FieldAreaRecord area;
    const data::WbxIndex* field = nullptr;
    data::WeatherContext ground;
    WeatherMemberLoader load_member;
};

/// The field's weather, or the first failure's message: a sprite's, "invalid Lathrim field type", "native
/// weather initializer draw boundary" when the particles and the mist did not take the area's draw count,
/// "format: …" or "not found: …" of "field_eff", or one of the three mist texture messages.
std::expected<FieldWeather, std::string> init_field_weather(const FieldWeatherSource& source);

/// n drops, each from two draws: its sprite index from the first ((f mod 4000) / 1000), its phase from the
/// second (h mod 20).
std::vector<data::WeatherDrop> seed_weather_drops(data::LathrimRng& rng, std::size_t n);

/// The field's fog as the weather reads it: its colour floats and its three distances.
struct WeatherFog {
    std::array<data::NativeFloat, 3> colour{};
    std::array<data::NativeFloat, 3> distances{};
};

/// The sprite fog of the drops: the fog ramp from distance 1 to distance 2 with start percentage `zero` and end
/// percentage distance 3, clamped between its two end values.
SpriteFog sprite_fog_params(data::NativeFloat distance1, data::NativeFloat distance2, data::NativeFloat zero,
                            data::NativeFloat distance3, std::uint32_t colour);

/// The drops' fog from the field's fog record: each colour float's low byte as an integer, red lowest.
SpriteFog weather_drop_fog(const WeatherFog& fog);

/// A particle's drawn pose: the embers' half size and life-long fade, full size and alpha for the others.
SpritePose weather_particle_pose(const data::WeatherParticle& particle);

/// Draws the particles (blending toward the look-ahead ones), the drops and splashes, the flash and the mist.
void draw_field_weather(const FieldWeather& weather, desktop::Layers& layers, const data::CameraRotation& camera,
                        const data::NativeMat4& view, const WeatherFog& fog);

}  // namespace ostwend::client
