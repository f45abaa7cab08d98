#pragma once

// The field scene's dungeon rooms: a room admitted through the field's dungeon context becomes the scene's area,
// and the server's room snapshots are applied to it.

#include "client/field/field_scene.hpp"

#include <expected>

namespace ostwend::world {
class SceneResourceCache;
}

namespace ostwend::client {

/// Admits the room through the scene's `dungeon_origin` and makes it the area (kind 1), dropping the old room
/// first; on failure the scene keeps its area. A scene without a dungeon context stops the program.
std::expected<void, data::AssetError> admit_field_room(FieldScene& scene, world::SceneResourceCache& cache,
                                                       const protocol::DungeonRoomAdmission& admission);

/// Applies a room snapshot to the scene's room; "room snapshot belongs to a different admission" when the scene
/// is not in a dungeon room.
std::expected<bool, data::AssetError> apply_field_room_snapshot(FieldScene& scene,
                                                                const protocol::DungeonRoomAdmission& admission);

}  // namespace ostwend::client
