/*
 * Picks up to three lights for an object from a rig and turns them into directions in the object's
 * own axes with scaled colours. gather_scene_lights walks the lights from the highest priority
 * down and asks light_reaches whether each one touches the object's position and how strongly. It
 * stops at the third accepted light, so rig order decides between lights of equal priority.
 */
#include "world/model/scene_lights.hpp"

#include <cmath>
#include <limits>

namespace ostwend::world {
namespace {

using LightVec = std::array<float, 3>;

constexpr float LIGHT_FLOOR = 0.0078125f;        // 1/128: fainter lights are dropped
constexpr float LIGHT_FIXED_INTENSITY = 0.3f;

float light_dot(const LightVec& a, const LightVec& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

LightVec light_sub(const LightVec& a, const LightVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// v scaled by 1 / |v|; the zero vector when that reciprocal is not a finite positive number.
LightVec light_normalise(const LightVec& v) {
    const float inverse = 1.0f / std::sqrt(light_dot(v, v));
    // The zero vector gives an infinite reciprocal and an overflowing length gives 0. The negated
    // test also catches NaN, for which every comparison is false.
    if (!(inverse > 0.0f) || inverse == std::numeric_limits<float>::infinity()) return {0.0f, 0.0f, 0.0f};
    return {v[0] * inverse, v[1] * inverse, v[2] * inverse};
}

// The light's direction at p and its intensity there, or none when it does not reach.
bool light_reaches(const LightEntry& light, const LightVec& p, std::uint8_t fixed_directional, LightVec& direction,
                   float& intensity) {
    // The fixed intensity replaces only that of kind 1 lights; other kinds keep their own.
    float i = fixed_directional != 0 && light.kind == 1 ? LIGHT_FIXED_INTENSITY : light.intensity;
    if (i <= LIGHT_FLOOR) return false;
    switch (light.kind) {
    // Reaches a cylinder that starts at the light and runs along its direction: t is the distance
    // along the axis, d the distance from it. A range of 0 means no end and no fade along the
    // axis.
    case 2: {
        const LightVec axis = light_normalise(light.direction);
        const LightVec v = light_sub(p, light.position);
        const float t = light_dot(v, axis);
        if (t < 0.0f || (light.range != 0.0f && t > light.range)) return false;
        const LightVec off{v[0] - t * axis[0], v[1] - t * axis[1], v[2] - t * axis[2]};
        const float d2 = light_dot(off, off);
        if (d2 > light.radial_range * light.radial_range) return false;
        // Both fades are linear and multiply. With intensity 1, range 10 and range_start 6, t = 8
        // leaves 0.5; with radial_range 4 and radial_start 2, d = 3 then leaves 0.25. The divisor
        // here is positive, since t lies above range_start and not above range.
        if (light.range != 0.0f && t > light.range_start)
            i = i * (light.range - t) / (light.range - light.range_start);
        const float d = std::sqrt(d2);
        if (d > light.radial_start)
            i = (light.radial_range - d) * i / (light.radial_range - light.radial_start);
        if (i <= LIGHT_FLOOR) return false;
        direction = light.direction;
        break;
    }
    // Shines outwards from its position, so the direction is the one from the light to the point.
    // A range of 0 reaches everywhere at full intensity.
    case 4: {
        const LightVec v = light_sub(p, light.position);
        const float d2 = light_dot(v, v);
        if (light.range != 0.0f) {
            if (d2 > light.range * light.range) return false;
            const float d = std::sqrt(d2);
            if (d > light.range_start) {
                i = i * (light.range - d) / (light.range - light.range_start);
                if (i <= LIGHT_FLOOR) return false;
            }
        }
        direction = light_normalise(v);
        break;
    }
    // Other kinds have no position or range and reach every point with their stored direction.
    default:
        direction = light.direction;
        break;
    }
    intensity = i;
    return true;
}

}  // namespace

LightSet gather_scene_lights(const LightRig& rig, const Matrix4& placement, std::uint8_t fixed_directional) {
    LightSet set{};
    set.ambient = rig.ambient;
    if (rig.lights.empty()) return set;
    // Row 3 of the placement is the object's position, the single point at which all lights are
    // measured.
    const LightVec p{placement[12], placement[13], placement[14]};
    int group = std::numeric_limits<int>::min();
    for (const LightEntry& light : rig.lights) group = std::max<int>(group, light.priority);
    std::uint32_t accepted = 0;
    while (true) {
        for (const LightEntry& light : rig.lights) {
            if (light.priority != group) continue;
            LightVec direction{};
            float intensity = 0.0f;
            if (!light_reaches(light, p, fixed_directional, direction, intensity)) continue;
            const LightVec unit = light_normalise(direction);
            // Negated to point from the object towards the light.
            const LightVec n{-unit[0], -unit[1], -unit[2]};
            // Dotting with the placement's first three rows expresses the direction in the
            // object's axes; normalising again removes the length a scaled placement adds.
            const LightVec m = light_normalise({light_dot({placement[0], placement[1], placement[2]}, n),
                                                light_dot({placement[4], placement[5], placement[6]}, n),
                                                light_dot({placement[8], placement[9], placement[10]}, n)});
            // Slots fill from the back: the first accepted light takes 2, then 1, then 0. Unused
            // slots keep their initial values.
            const std::size_t slot = 2 - accepted;
            set.directions[slot] = m;
            const float scale = 2.0f * intensity;
            set.colours[slot] = {scale * light.colour[0], scale * light.colour[1], scale * light.colour[2]};
            if (++accepted == 3) return set;
        }
        // Finds the highest priority below the current one. Priorities 5, 3, 3, 1 are visited as
        // 5, 3, 1, and the loop ends when none is lower.
        int next = std::numeric_limits<int>::min();
        bool found = false;
        for (const LightEntry& light : rig.lights)
            if (light.priority < group && (!found || light.priority > next)) {
                next = light.priority;
                found = true;
            }
        if (!found) return set;
        group = next;
    }
}

}  // namespace ostwend::world
