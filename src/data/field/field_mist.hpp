#pragma once

// The ground mist of the misty field types and the area words the field's weather starts from: the mist is
// the field's streak sheets (`RainStreaks`), started and stepped on the weather's own stream.

#include "data/field/lathrim_field_weather.hpp"

#include <cstdint>
#include <optional>

namespace ostwend::data {

struct LathrimFieldPlacement;
struct LathrimRng;

using FieldMist = RainStreaks;

/// What the weather reads of a generated field's area: its type and weather code, the stream the particles and
/// the mist are drawn from (the field seed, which generation skips `native_draws` draws of), and the stream as
/// generation left it, which the drops and the thunder go on with.
struct FieldAreaRecord {
    std::uint8_t field_type = 0;
    std::uint8_t weather = 0;
    std::uint32_t particle_seed = 0;
    std::uint32_t weather_seed = 0;
    std::uint32_t weather_draws = 0;
    std::uint32_t native_draws = 0;
    friend constexpr bool operator==(const FieldAreaRecord&, const FieldAreaRecord&) = default;
};

/// The area words of a generated placement.
FieldAreaRecord field_area_record(const LathrimFieldPlacement& placement);

/// Whether field type `field_type` has a mist (types 2, 3, 5 and 6).
constexpr bool field_has_mist(std::uint8_t field_type) {
    return field_type == 2 || field_type == 3 || field_type == 5 || field_type == 6;
}

/// The mist of a misty field type (21 draws), else none and no draw.
std::optional<FieldMist> init_field_mist(std::uint8_t field_type, LathrimRng& rng);

/// One step of the mist's waits and sheets.
void step_field_mist(FieldMist& mist, LathrimRng& rng);

}  // namespace ostwend::data
