#pragma once

// Small door sets: a two-object door clip and doors placed along a line, for the door actor and door snapshot
// tests.

#include "data/dungeon/door_actor.hpp"

#include <cstdint>
#include <memory>

namespace ostwend::support {

/// A door clip of two objects: the frame (track 0) and its blocking child (track 1) at (0, 0, 20) under it; the
/// child's scalar channel is 0.5.
std::shared_ptr<data::DoorTable> door_set_table(std::uint32_t frame_count = 4, bool loops = false);
/// The identity with translation (x, 2x, 0).
data::NativeMat4 door_set_placement(float x);
/// doors doors of the table at x = 100, 200, ...; a set that fails to build fails the test.
data::DoorSet door_set_of(std::size_t doors, std::uint32_t open = 0, std::uint8_t style = 0,
                          std::shared_ptr<data::DoorTable> table = door_set_table());

}  // namespace ostwend::support
