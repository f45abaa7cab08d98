#pragma once

// Whether the character has just stepped onto a portal's open circle. A circle counts once a visit: it stays
// held while the character stands on it, and a new circle starts held, so that a character arriving on a circle
// is not sent straight back through it.

#include "data/native/native_matrix.hpp"

namespace ostwend::world {

struct PortalCircle;

/// The ground distance from a circle's centre within which the character stands on it (the towns' gate reach).
inline constexpr float PORTAL_STAND_RADIUS = 165.0f;

struct PortalTouch {
    bool held = true;  // the character stood on the open circle at the last check, or has not been seen off it
    friend constexpr bool operator==(const PortalTouch&, const PortalTouch&) = default;
};

/// True on the check at which the character at `focus` comes to stand on the open circle at `relative`: within
/// `PORTAL_STAND_RADIUS` on the ground (the field ring's shortest way unless `not_surface`) of a circle whose
/// open animation set is bound. `touched` is left holding whether it stands there.
bool check_portal(const PortalCircle& portal, PortalTouch& touched, const data::NativeVec4& relative,
                  const data::NativeVec4& focus, bool not_surface);

}  // namespace ostwend::world
