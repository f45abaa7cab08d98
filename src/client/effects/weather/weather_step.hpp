#pragma once

// One step of the field's weather: the drops with the rain's thunder, the particles, the mist and the flash,
// then the look-ahead particles, stepped on copies so that the real stream is the same with or without them.

#include "client/effects/weather/field_weather.hpp"

namespace ostwend::client {

/// The step's thunder: a flash began (its timer ran out) and the rumble is due.
struct WeatherStepResult {
    bool flash = false;
    bool sound = false;
    friend constexpr bool operator==(const WeatherStepResult&, const WeatherStepResult&) = default;
};

/// Advances the weather one step round the view (the ground and the view point as its centre); the drops land
/// round `drop_centre`, and `heading` (radians) turns the thunder's flash. False and false unless kind 3.
WeatherStepResult step_field_weather(FieldWeather& weather, const data::WeatherContext& view,
                                     const data::NativeVec4& drop_centre, data::NativeFloat heading);

}  // namespace ostwend::client
