#pragma once

// The field's own drive of the local character: free walking through player motion with the follow camera, the
// camera of an action clip (mode toggle, shake, heading or orbit steering, the view on the field ring), the pond's
// focus view, the transfer sparkles' removal and the combat state handed to the field UI.

#include "client/field/local_character.hpp"
#include "world/character/player_camera.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace ostwend::client {

/// The pad of a step as player motion and the camera read it from the 40-byte input record.
world::PadSample field_pad_sample(const std::array<std::uint8_t, 40>& input);

/// The driver the field frame runs the local character with.
std::unique_ptr<LocalMotionDriver> field_motion_driver();

}  // namespace ostwend::client
