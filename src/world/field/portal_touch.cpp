/*
 * Turns the character's distance from a portal circle into a one-time step-on event, by comparing
 * this check's standing state with the held state the last check left.
 */
#include "world/field/portal_touch.hpp"

#include "data/field/field_torus.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_float.hpp"
#include "world/field/field_helpers.hpp"

namespace ostwend::world {

bool check_portal(const PortalCircle& portal, PortalTouch& touched, const data::NativeVec4& relative,
                  const data::NativeVec4& focus, bool not_surface) {
    data::NativeFloat dx;
    data::NativeFloat dy;
    if (not_surface) {
        dx = data::native_minus(relative[0], focus[0]);
        dy = data::native_minus(relative[1], focus[1]);
    } else {
        const data::NativeVec4 d = data::wrap_field_delta(relative, focus);
        dx = d[0];
        dy = d[1];
    }
    const data::NativeFloat squared = data::native_plus(data::native_mul(dx, dx), data::native_mul(dy, dy));
    // Both sides are squared, so no root is needed, and a distance of exactly 165 still stands. A
    // closed circle counts as not standing and so releases `held`.
    const bool standing = portal.open && data::host_single(squared) <= PORTAL_STAND_RADIUS * PORTAL_STAND_RADIUS;
    const bool stepped_on = standing && !touched.held;
    touched.held = standing;
    return stepped_on;
}

}  // namespace ostwend::world
