/*
 * Adds up, in one pass, the overlap of a sphere with each collider that passes the filter,
 * directed from the collider's centre to the point. Opposite pushes can cancel, so found, not the
 * length of push, tells whether anything was touched.
 */
#include "data/field/collider_push.hpp"

#include "data/native/native_vec3.hpp"

namespace ostwend::data {

PushOut push_out_of_colliders(std::span<const ColliderSphere> colliders, const NativeVec3& point, NativeFloat radius,
                              std::uint32_t mask) {
    PushOut out;
    for (const ColliderSphere& other : colliders) {
        if (!other.active || (other.categories & mask) == 0) continue;
        const NativeVec3 d = native_sub_vec3(other.centre, point);
        const NativeFloat dist = native_sqrt(native_dot3(d, d));
        // Radii 3 and 2 at distance 4 overlap by 1; at distance 5 the overlap is 0, which still
        // sets found and the categories.
        const NativeFloat pen = native_minus(native_plus(other.radius, radius), dist);
        if (native_less(pen, NATIVE_ZERO)) continue;
        // A body exactly at the centre has no direction: it counts, but pushes by nothing.
        const NativeVec3 away = native_sub_vec3(point, other.centre);
        const NativeVec3 unit = native_vec3_scale(away, native_div(NATIVE_ONE, native_sqrt(native_dot3(away, away))));
        out.push = native_add_vec3(out.push, native_vec3_scale(unit, pen));
        out.categories |= other.categories;
        out.found = true;
    }
    if (!out.found) return PushOut{};
    return out;
}

}  // namespace ostwend::data
