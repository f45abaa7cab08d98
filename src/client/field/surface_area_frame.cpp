/*
 * Draws the generated field of a surface area and regathers the collision shapes or instances of
 * the current area. Both functions reach the surface field through one checked cast. The refill
 * empties the answers before looking at the area, so an area that is absent or has nothing loaded
 * leaves them empty and not stale.
 */
#include "client/field/surface_area_frame.hpp"

#include "client/field/field_scene.hpp"
#include "client/field/normal_field_disc.hpp"
#include "data/core/invariant.hpp"
#include "world/effect/holy_ground.hpp"
#include "world/field/lathrim_field.hpp"

#include <variant>

namespace ostwend::client {
namespace {

// The cast gives null for an empty surface_area as well as for another environment type, so
// callers need one test.
DiscFieldEnvironment* surface_area_environment(const FieldScene& scene) {
    if (scene.area_kind != AREA_SURFACE) return nullptr;
    return dynamic_cast<DiscFieldEnvironment*>(scene.surface_area.get());
}

}  // namespace

void draw_surface_area(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view) {
    DiscFieldEnvironment* environment = surface_area_environment(scene);
    if (environment == nullptr) return;
    world::present_field(environment->scene, layers, view.view, scene.motion.position, true);
}

void refresh_field_collision_answers(FieldScene& scene) {
    FieldCollisionAnswers& answers = scene.collision_answers;
    answers.shapes.clear();
    answers.instances.clear();
    switch (scene.area_kind) {
        case AREA_SURFACE:
            if (DiscFieldEnvironment* environment = surface_area_environment(scene)) {
                const data::NativeVec4& at = scene.motion.position;
                // Contacts are taken at the character's ground position first; the shapes are then
                // read with the same collision_active.
                data::collect_field_contacts(environment->collision, environment->collision_active, at[0], at[1]);
                data::collect_field_collision_shapes(environment->collision_active, environment->collision,
                                                     answers.shapes);
            }
            break;
        case AREA_DUNGEON_ROOM:
            if (scene.room) {
                auto meshes = room_mesh_instances(*scene.room);
                // The move below needs meshes to hold a value, so it relies on this call not
                // returning.
                if (!meshes) data::invariant_failure(meshes.error().text().c_str());
                answers.shapes = std::move(*meshes);
            }
            break;
        case AREA_DOZE_RIVERO:
            if (const auto* section = std::get_if<protocol::HolyGround>(&scene.location.scene);
                section != nullptr && scene.holy_ground) {
                answers.instances = world::holy_ground_instances(scene.holy_ground->geometry, section->section);
            }
            break;
        default: break;
    }
}

}  // namespace ostwend::client
