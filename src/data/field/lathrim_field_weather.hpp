#pragma once

// The weather of a normal field as the field's random stream unfolds it: rain streaks (showers between dry
// spells), the rain visit's lightning flashes and rumbles, and the random offsets of weather particles. The
// field effects draw what these rules leave in the records.

#include <array>
#include <cstdint>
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

struct WeatherParticle {
    std::uint8_t kind = 0;
    std::array<NativeFloat, 2> offsets{};
    friend constexpr bool operator==(const WeatherParticle&, const WeatherParticle&) = default;
};

/// New streaks waiting for their first shower (21 draws).
RainStreaks init_rain_streaks(LathrimRng& rng);

/// One step: the wait or the shower counts down, then the active drops are drawn and moved.
void step_rain_streaks(RainStreaks& streaks, LathrimRng& rng);

/// One step of an initialised rain visit under the camera heading (radians).
RainVisitStep step_rain_visit(RainVisit& visit, LathrimRng& rng, NativeFloat heading);

/// The particle's two offsets, one draw each, in steps of 0.1 around zero by its kind.
void random_weather_offsets(WeatherParticle& particle, LathrimRng& rng);

}  // namespace ostwend::data
