/*
 * Moves the field's weather forward by one step, then works out where its particles will stand one
 * step later. Drops, thunder, particles and mist draw from the one stream in weather.rng, in that
 * order, so adding, removing or moving a draw changes what comes after it. The flash to show is
 * filled from the thunder state once that has been stepped. A second pass repeats drops, thunder
 * and particles on copies and leaves its outcome in weather.ahead.
 */
#include "client/effects/weather/weather_step.hpp"

#include "data/core/invariant.hpp"
#include "data/native/native_operators.hpp"

namespace ostwend::client {
namespace {

// Draws once, and only while the state is not yet initialised: a draw of 125 gives 125 % 60 + 60 =
// 65, so the countdown starts between 60 and 119.
void weather_arm_thunder(data::RainVisit& thunder, data::LathrimRng& rng) {
    if (thunder.initialised != 0) return;
    const std::uint32_t d = data::lathrim_rng_next(rng);
    thunder.initialised = 1;
    thunder.flash_countdown = d % 60u + 60u;
}

data::RainVisitStep weather_thunder_step(data::RainVisit& thunder, data::LathrimRng& rng, data::NativeFloat heading) {
    if (thunder.initialised == 0) data::invariant_failure("rain visit initialized");
    return data::step_rain_visit(thunder, rng, heading);
}

}  // namespace

WeatherStepResult step_field_weather(FieldWeather& weather, const data::WeatherContext& view,
                                     const data::NativeVec4& drop_centre, data::NativeFloat heading) {
    using namespace data::native_operators;
    WeatherStepResult result;
    const bool thunder = weather.kind == WEATHER_THUNDER;
    if (!weather.drops.empty()) {
        // Arming happens for any kind that has drops, so a weather without thunder spends this
        // draw too.
        weather_arm_thunder(weather.thunder, weather.rng);
        for (data::WeatherDrop& drop : weather.drops)
            data::step_weather_drop(drop, weather.rng, view, drop_centre[0], drop_centre[1]);
        if (thunder) {
            const data::RainVisitStep step = weather_thunder_step(weather.thunder, weather.rng, heading);
            result = {.flash = step.rumble_countdown_expired, .sound = step.rumble_due};
        }
    }
    for (data::WeatherParticle& particle : weather.particles) data::step_weather_particle(particle, weather.rng, view);
    if (weather.mist) data::step_field_mist(*weather.mist, weather.rng);

    data::RainVisit& t = weather.thunder;
    if (t.flashing != 0) {
        // The offset is renewed only during a flash; afterwards it keeps the last position.
        weather.flash_offset = {t.flash_point[0] + view.centre[0], t.flash_point[1] + view.centre[1]};
        // Adding and then subtracting the centre can round, and the rounded point is what the
        // thunder state keeps.
        t.flash_point[0] = weather.flash_offset[0] - view.centre[0];
        t.flash_point[1] = weather.flash_offset[1] - view.centre[1];
    }
    weather.flash = {.visible = t.flashing != 0,
                     .sprite = t.flash_variant,
                     .position = {weather.flash_offset[0], weather.flash_offset[1], t.flash_point[2]}};

    // The look-ahead: copies of the stream and the thunder, and scratch drops that make the same draws.
    data::LathrimRng rng = weather.rng;
    data::RainVisit ahead_thunder = weather.thunder;
    if (!weather.drops.empty()) {
        weather_arm_thunder(ahead_thunder, rng);
        for (const data::WeatherDrop& drop : weather.drops) {
            // Just these three fields carry over; the scratch drop is thrown away once it has made
            // its draws.
            data::WeatherDrop scratch{.cycle = drop.cycle,
                                      .frame_counter = drop.frame_counter,
                                      .animating = drop.animating};
            data::step_weather_drop(scratch, rng, view, drop_centre[0], drop_centre[1]);
        }
        if (thunder) weather_thunder_step(ahead_thunder, rng, heading);
    }
    weather.ahead.assign(weather.particles.begin(), weather.particles.end());
    for (data::WeatherParticle& particle : weather.ahead) data::step_weather_particle(particle, rng, view);
    return result;
}

}  // namespace ostwend::client
