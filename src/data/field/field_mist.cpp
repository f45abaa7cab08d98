/*
 * Copies the weather's starting words out of a finished placement and runs the mist by handing it
 * to the rain streak functions.
 */
#include "data/field/field_mist.hpp"

#include "data/field/field_placement.hpp"
#include "data/tables/lathrim_rng.hpp"

namespace ostwend::data {

// Take this after placement has finished: the seed and draw count are read from the generator that
// placement goes on advancing.
FieldAreaRecord field_area_record(const LathrimFieldPlacement& placement) {
    const LathrimFieldTerrain& terrain = placement.terrain;
    return {.field_type = terrain.params.field_type,
            .weather = terrain.params.weather,
            .particle_seed = terrain.params.seed,
            .weather_seed = terrain.rng.seed,
            .weather_draws = terrain.rng.count,
            .native_draws = terrain.init_draws};
}

std::optional<FieldMist> init_field_mist(std::uint8_t field_type, LathrimRng& rng) {
    if (!field_has_mist(field_type)) return std::nullopt;
    return init_rain_streaks(rng);
}

void step_field_mist(FieldMist& mist, LathrimRng& rng) { step_rain_streaks(mist, rng); }

}  // namespace ostwend::data
