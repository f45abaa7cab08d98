#pragma once

// Small delayed spells whose steps the tests work out by hand, one of each variant, and the quads they use.

#include "data/effect/cinematic/delayed_owners.hpp"

#include <cstdint>

namespace ostwend::support {

/// (x, y, z, w) of host floats.
data::NativeVec4 delayed_quad(float x, float y, float z, float w = 1.0f);

/// The anchor of the small spells: plain coordinates, moved to (500, 0, 0).
data::DelayedAnchor delayed_anchor();

/// Six bolts falling 2000.0 onto (100 + 10 i, 50, 0) round the target (100, 0, 0).
data::DelayedThunder small_delayed_thunder(std::uint8_t tier);

/// Tier 3: the core at (100, 0, 0) grows from 1.0 to its limit 2.0 in two steps; the fade is at 1.0.
data::DelayedWood small_delayed_wood(std::uint8_t tier);

/// Three homing orbs (tier 3) or four circling ones (tier 4) from (0, 0, 0) to (900, 0, 0); dt 0.25.
data::DelayedDarkInput small_delayed_dark(std::uint8_t tier);

/// Two shots from (0, 0, 0) at (0, 300, 0) and (0, 30, 0), speeds 50 and 5, delays 0 and 2.
data::DelayedShots small_delayed_shots(std::uint8_t tier);

/// Drops 0..5 hitting on steps 1..6, each at rest one step after its hit.
data::DelayedWater small_delayed_water();

/// Points with countdowns 2, 1 and 0.
data::DelayedPoints small_delayed_points();

/// A delayed owner of variant 3 or 4 as the cinematic constructors build it: the tier's track round the anchor's
/// moved position, the trigger 10.0 above it.
data::DelayedOwner constructed_delayed_owner(std::uint8_t variant, data::DelayedState state,
                                             const data::DelayedAnchor& anchor, std::uint8_t tier = 3);

}  // namespace ostwend::support
