#pragma once

// The weather of a normal field as the field's random stream unfolds it: rain streaks (showers between dry
// spells), the rain visit's lightning flashes and rumbles, the weather particles that drift round the viewer
// on the field torus and the ground drops. The field effects draw what these rules leave in the records.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "data/native/native_matrix.hpp"

namespace ostwend::data {

struct LathrimRng;

struct RainDrop {
    std::int32_t v = 0;      // starts in -511..0
    std::int32_t h = 0;      // 0..383
    std::int32_t v_speed = 0;  // 20..39
    std::int32_t h_drift = 0;  // -10..9
    friend constexpr bool operator==(const RainDrop&, const RainDrop&) = default;
};

inline constexpr std::size_t RAIN_DROPS = 5;

struct RainStreaks {
    std::vector<std::array<std::int32_t, 2>> drawn;  // (v, h) of the active drops before this step's move
    std::array<RainDrop, RAIN_DROPS> drops{};
    std::uint32_t active = 0;
    std::uint32_t wait = 0;    // steps until the next shower
    std::uint32_t shower = 0;  // steps left in the shower
    std::int32_t intensity = 0;
    NativeFloat intensity_float;
    friend bool operator==(const RainStreaks&, const RainStreaks&) = default;
};

struct RainVisit {
    std::uint8_t initialised = 0;
    std::uint32_t flash_countdown = 0;
    std::uint32_t rumble_countdown = 0;
    std::uint32_t rumble_delay = 0;
    std::uint32_t flash_frames = 0;
    NativeVec4 flash_point{};
    std::uint8_t rumble_pending = 0;
    std::uint8_t flashing = 0;
    std::uint8_t flash_variant = 0;  // 0..3
    friend constexpr bool operator==(const RainVisit&, const RainVisit&) = default;
};

struct RainVisitStep {
    bool rumble_countdown_expired = false;
    bool rumble_due = false;
    friend constexpr bool operator==(const RainVisitStep&, const RainVisitStep&) = default;
};

/// One falling (kinds 0 and 1) or rising (kind 2) weather particle, kept in a box round the viewer.
struct WeatherParticle {
    NativeVec4 position{};  // z is the height
    std::array<NativeFloat, 2> drift{};  // x and y per step
    NativeFloat vertical_speed;
    NativeFloat constant{0x3F800000u};
    NativeVec4 drawn{};  // the position wrapped round the centre
    std::uint64_t wrap_count = 0;
    std::uint64_t wrap_count_copy = 0;
    std::uint32_t life = 0;  // kind 2
    std::int32_t turn = 0;   // kind 2
    std::uint8_t kind = 0;
    std::uint8_t variant = 0;  // 0..3, kinds 0 and 1
    friend constexpr bool operator==(const WeatherParticle&, const WeatherParticle&) = default;
};

/// A ground drop that splashes for 15 of every 20 steps at a new random point near the viewer.
struct WeatherDrop {
    std::uint16_t shown = 0;
    std::uint16_t frame = 0;
    NativeVec4 position{};  // x, y, ground height, w
    std::uint16_t cycle = 0;
    std::uint16_t frame_counter = 0;
    std::uint16_t previous_cycle = 0;
    std::uint8_t animating = 0;
    std::uint8_t sprite = 0;  // 0..3, kept from its seeding
    friend constexpr bool operator==(const WeatherDrop&, const WeatherDrop&) = default;
};

/// The field the weather falls on (its height map and hole flags) and the viewer's position.
struct WeatherContext {
    std::span<const NativeFloat> map;
    std::span<const std::uint8_t> holes;
    NativeVec4 centre{};
};

/// New streaks waiting for their first shower (21 draws).
RainStreaks init_rain_streaks(LathrimRng& rng);

/// One step: the wait or the shower counts down, then the active drops are drawn and moved.
void step_rain_streaks(RainStreaks& streaks, LathrimRng& rng);

/// One step of an initialised rain visit under the camera heading (radians).
RainVisitStep step_rain_visit(RainVisit& visit, LathrimRng& rng, NativeFloat heading);

/// The particle's two drifts, one draw each, in steps of 0.1 around zero by its kind.
void random_weather_offsets(WeatherParticle& particle, LathrimRng& rng);

/// A new particle of kind 0, 1 or 2 (a larger kind is an invariant), placed round the centre.
WeatherParticle weather_kind_params(std::uint8_t kind, LathrimRng& rng, const WeatherContext& context);

/// Places the particle anew within 1300 of the centre: 800 above the ground when falling, on it when rising.
void spawn_weather_particle(WeatherParticle& particle, LathrimRng& rng, const WeatherContext& context);

/// One step: drift and fall or rise, fold into the 2600 box round the centre, respawn when spent.
void step_weather_particle(WeatherParticle& particle, LathrimRng& rng, const WeatherContext& context);

/// One step of a drop: a new point within 1500 of the reference on the ground, and its 20-step cycle.
void step_weather_drop(WeatherDrop& drop, LathrimRng& rng, const WeatherContext& context, NativeFloat reference_x,
                       NativeFloat reference_y);

}  // namespace ostwend::data
