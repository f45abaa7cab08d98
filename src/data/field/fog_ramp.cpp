/*
 * Turns two distances and two fog percentages into a line, value = intercept + slope × distance,
 * where 0 percent maps to 255 and 100 percent to 0.
 */
#include "data/field/fog_ramp.hpp"

#include "data/native/native_operators.hpp"

namespace ostwend::data {

FogRamp fog_ramp(NativeFloat start_distance, NativeFloat end_distance, NativeFloat start_percent,
                 NativeFloat end_percent, std::uint32_t colour) {
    using namespace native_operators;
    constexpr NativeFloat hundred{0x42C80000u};
    FogRamp ramp;
    ramp.end_value = (hundred - end_percent) * FOG_PERCENT_SCALE;
    ramp.start_value = (hundred - start_percent) * FOG_PERCENT_SCALE;
    const NativeFloat rise = ramp.end_value - ramp.start_value;
    const NativeFloat run = end_distance - start_distance;
    ramp.slope = rise / run;
    // Distances 1000 and 5000 with 0 and 100 percent give slope −0.06375 and intercept 318.75.
    ramp.intercept = ramp.start_value - (start_distance * rise) / run;
    ramp.colour = colour & 0xFFFFFFu;
    return ramp;
}

}  // namespace ostwend::data
