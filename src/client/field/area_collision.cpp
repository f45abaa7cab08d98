/*
 * Finds the collision world that belongs to the scene's current area kind, trying the mesh-based
 * areas before the surface field, and returns null when the matching area object is absent.
 */
#include "client/field/area_collision.hpp"

#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/normal_field_disc.hpp"

namespace ostwend::client {

world::CollisionWorld* field_mesh_collision(FieldScene& scene) {
    if (scene.area_kind == AREA_DUNGEON_ROOM && scene.room) return &scene.room->collision;
    if (scene.area_kind == AREA_DOZE_RIVERO && scene.holy_ground) return &scene.holy_ground->collision;
    return nullptr;
}

world::CollisionWorld* field_area_collision(FieldScene& scene) {
    if (world::CollisionWorld* meshes = field_mesh_collision(scene)) return meshes;
    if (scene.area_kind == AREA_SURFACE) {
        // A null surface_area, or one of another type, makes the cast give null and falls through
        // to the final return.
        if (auto* surface = dynamic_cast<DiscFieldEnvironment*>(scene.surface_area.get())) return &surface->scene.collision;
    }
    return nullptr;
}

}  // namespace ostwend::client
