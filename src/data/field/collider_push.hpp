#pragma once

// How far a moving body must be pushed out of the collider spheres around it.

#include <cstdint>
#include <span>

#include "data/native/native_matrix.hpp"

namespace ostwend::data {

/// One collider near the moving body, as the collision world hands it over.
struct ColliderSphere {
    std::uint32_t categories = 0;  // the collider's kind bits
    NativeVec3 centre{};
    NativeFloat radius;
    bool active = false;
    friend constexpr bool operator==(const ColliderSphere&, const ColliderSphere&) = default;
};

struct PushOut {
    bool found = false;
    NativeVec3 push{};             // meaningful only when found
    std::uint32_t categories = 0;  // the kinds of every collider touched
    friend constexpr bool operator==(const PushOut&, const PushOut&) = default;
};

/// The summed push away from every active collider whose kind meets the mask and that the sphere at point
/// touches (touching counts); the centre is not moved between colliders.
PushOut push_out_of_colliders(std::span<const ColliderSphere> colliders, const NativeVec3& point, NativeFloat radius,
                              std::uint32_t mask);

}  // namespace ostwend::data
