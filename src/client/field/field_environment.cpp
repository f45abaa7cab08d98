/*
 * Presents the scene's surroundings by area kind: a dungeon room, the holy-ground section, or the
 * hooks' area pass for the remaining kinds. A room is stepped before it is presented, so what
 * enters the layers is the state just reached; without stepping, its clips and doors are not
 * advanced.
 */
#include "client/field/field_environment.hpp"

#include "client/effects/combat/field_props.hpp"
#include "client/field/field_scene.hpp"
#include "data/core/invariant.hpp"
#include "data/dungeon/door_actor.hpp"
#include "world/dungeon/room_scene.hpp"
#include "world/field/holy_ground.hpp"

#include <array>
#include <string>

namespace ostwend::client {

void step_shown_doors(world::RoomNode& root) {
    if (!root.shown_doors || root.shown_doors->doors.empty()) return;
    data::DoorSet& shown = *root.shown_doors;
    const std::uint32_t mask = room_door_mask(static_cast<std::uint32_t>(shown.doors.size()));
    std::array<std::uint8_t, 4> present{};
    // The mask goes out low byte first: 0x0000010F becomes {0x0F, 0x01, 0, 0}. Style and requested
    // state are narrowed to bytes for the same call.
    for (std::size_t i = 0; i < present.size(); ++i) present[i] = static_cast<std::uint8_t>(mask >> (8 * i));
    data::step_room_doors(shown, static_cast<std::uint8_t>(shown.state.style),
                          static_cast<std::uint8_t>(shown.state.requested), true, present);
    shown.sounds.clear();  // the room plays no door sounds
}

void present_field_environment(FieldScene& scene, FieldFrameHooks& hooks, desktop::Layers& layers,
                               const FieldFrameView& view, std::span<const world::LightEntry> lights, bool stepping) {
    switch (scene.area_kind) {
        case AREA_DUNGEON_ROOM:
            if (!scene.room) data::invariant_failure(std::string(ROOM_ENVIRONMENT_PREPARED).c_str());
            if (stepping) {
                world::advance_room_clips(scene.room->scene);
                step_shown_doors(scene.room->scene);
            }
            world::present_room_node(scene.room->scene, layers, ROOM_ENVIRONMENT_LAYER, view.view, nullptr,
                                     world::ClumpShading{});
            break;
        case AREA_DOZE_RIVERO:
            // A missing section is skipped and the area stays empty, whereas a missing room ends
            // in the invariant failure above.
            if (scene.holy_ground) world::present_holy_ground(*scene.holy_ground, layers, view.view, stepping);
            break;
        default: hooks.draw_world_pass(scene, FieldDrawPass::Area, layers, view, lights); break;
    }
}

}  // namespace ostwend::client
