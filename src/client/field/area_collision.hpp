#pragma once

namespace ostwend::world {
struct CollisionWorld;
}

namespace ostwend::client {

struct FieldScene;

/// The collision world of the area the scene stands in: a dungeon room's, the holy ground's or a built surface
/// field's; none before the area is built.
world::CollisionWorld* field_area_collision(FieldScene& scene);

/// The hit meshes of a dungeon room or the holy ground; a surface field's generated ground is not among them.
world::CollisionWorld* field_mesh_collision(FieldScene& scene);

}  // namespace ostwend::client
