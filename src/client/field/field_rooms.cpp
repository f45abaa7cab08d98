/*
 * Swaps the scene's dungeon room and feeds later snapshots to it. Admission builds the new room
 * completely before the scene is touched, so an error leaves the old area in place.
 */
#include "client/field/field_rooms.hpp"

#include "data/core/invariant.hpp"

namespace ostwend::client {

std::expected<void, data::AssetError> admit_field_room(FieldScene& scene, world::SceneResourceCache& cache,
                                                       const protocol::DungeonRoomAdmission& admission) {
    if (!scene.dungeon_origin) data::invariant_failure("room admission without a dungeon context");
    auto room = admit_dungeon_room(*scene.dungeon_origin, cache, admission);
    if (!room) return std::unexpected(room.error());
    // The old room is destroyed before storage for the new one is allocated, so pointers into it
    // end here.
    scene.room.reset();
    scene.room = std::make_unique<ActiveRoom>(std::move(*room));
    scene.area_kind = 1;
    return {};
}

std::expected<bool, data::AssetError> apply_field_room_snapshot(FieldScene& scene,
                                                                const protocol::DungeonRoomAdmission& admission) {
    // This test also guards the dereference of the room below.
    if (scene.area_kind != 1 || !scene.room)
        return std::unexpected(data::AssetError::format("room snapshot belongs to a different admission"));
    return admit_dungeon_room_snapshot(*scene.room, admission);
}

}  // namespace ostwend::client
