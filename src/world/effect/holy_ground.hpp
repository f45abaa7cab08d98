#pragma once

// The placements of the Doze Rivero's hit meshes as the collision world takes them.

#include <cstdint>
#include <vector>

#include "world/collision/collision_types.hpp"

namespace ostwend::data {
struct HolyGroundLayout;
}

namespace ostwend::world {

/// One instance at the identity per hit mesh of section `index`'s floor, in order; none for an index above 1.
/// The instances borrow the layout's meshes.
std::vector<ShapeInstance> holy_ground_instances(const data::HolyGroundLayout& layout, std::uint8_t index);

}  // namespace ostwend::world
