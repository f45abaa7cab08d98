#pragma once

// The three lights of a rig that reach one placement, in the placement's own space, in host single precision.

#include <cstdint>

#include "world/model/model_types.hpp"

namespace ostwend::world {

/// The rig's lights for the placement: higher priorities first, list order within one; slot 2 is filled first.
/// With `fixed_directional` set a directional light counts with intensity 0.3.
LightSet gather_scene_lights(const LightRig& rig, const Matrix4& placement, std::uint8_t fixed_directional);

}  // namespace ostwend::world
