#include "client/field/field_environment.hpp"

#include "client/field/field_scene.hpp"
#include "data/core/invariant.hpp"
#include "world/dungeon/room_scene.hpp"
#include "world/field/holy_ground.hpp"

#include <string>

namespace ostwend::client {

void present_field_environment(FieldScene& scene, FieldFrameHooks& hooks, desktop::Layers& layers,
                               const FieldFrameView& view, std::span<const world::LightEntry> lights, bool stepping) {
    switch (scene.area_kind) {
        case AREA_DUNGEON_ROOM:
            if (!scene.room) data::invariant_failure(std::string(ROOM_ENVIRONMENT_PREPARED).c_str());
            if (stepping) world::advance_room_clips(scene.room->scene);
            world::present_room_node(scene.room->scene, layers, ROOM_ENVIRONMENT_LAYER, view.view, nullptr,
                                     world::ClumpShading{});
            break;
        case AREA_DOZE_RIVERO:
            if (scene.holy_ground) world::present_holy_ground(*scene.holy_ground, layers, view.view, stepping);
            break;
        default: hooks.draw_world_pass(scene, FieldDrawPass::Area, layers, view, lights); break;
    }
}

}  // namespace ostwend::client
