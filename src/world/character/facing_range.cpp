/*
 * Tests a target in three steps, each reached only if the one before leaves the answer open:
 * height, ground distance, then angle. The offset is taken directly or around the field ring, as
 * the selector says.
 */
#include "world/character/facing_range.hpp"

#include "data/field/field_torus.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_float.hpp"

#include <algorithm>
#include <cmath>

namespace ostwend::world {

bool within_facing_range(std::uint32_t selector, const data::NativeVec4& own, float facing,
                         const data::NativeVec4& other) {
    data::NativeFloat dx;
    data::NativeFloat dy;
    if (selector == FACING_PLAIN_GROUND) {
        dx = data::native_minus(other[0], own[0]);
        dy = data::native_minus(other[1], own[1]);
    } else {
        const data::NativeVec4 d = data::wrap_field_delta(other, own);
        dx = d[0];
        dy = d[1];
    }
    const float dz = data::host_single(data::native_minus(other[2], own[2]));
    if (std::fabs(dz) > 150.0f) return false;
    const float x = data::host_single(dx);
    const float y = data::host_single(dy);
    const float dist = std::sqrt(x * x + y * y);
    if (dist <= 150.0f) return true;
    if (dist > 390.0f) return false;
    // This is the cosine of the angle off the facing: facing 0 with offset (0, -200) gives 1. The
    // clamp stops rounding past 1 from turning acos into NaN.
    const float k = std::clamp((std::sin(facing) * x - std::cos(facing) * y) / dist, -1.0f, 1.0f);
    return std::acos(k) <= 1.2f;
}

}  // namespace ostwend::world
