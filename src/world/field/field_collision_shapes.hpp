#pragma once

// The field collision objects as shapes of the collision world: one shape with its box trees per hit mesh,
// built once, copied and moved to the active objects' positions every step.

#include <span>
#include <vector>

#include "world/collision/collision_types.hpp"

namespace ostwend::data {
struct FieldCollisionSet;
struct FieldCollisionActive;
}  // namespace ostwend::data

namespace ostwend::world {

/// One shape per hit mesh of the set, shape ids in mesh order.
std::vector<CollisionShape> field_mesh_shapes(const data::FieldCollisionSet& set);

/// For each active object in order, a copy of the shape of each of its groups placed at its active position,
/// into `out` (emptied first).
void active_field_shapes(const data::FieldCollisionActive& active, const data::FieldCollisionSet& set,
                         std::span<const CollisionShape> mesh_shapes, std::vector<CollisionShape>& out);

}  // namespace ostwend::world
