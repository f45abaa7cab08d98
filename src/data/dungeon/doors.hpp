#pragma once

// The door table of a dungeon style: its door clip, the collision groups each door part moves, and the part
// that blocks the passage while the door is shut.

#include "data/core/asset_error.hpp"
#include "data/scene/animation_types.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostwend::data {

struct HitMesh;
struct SceneMetadata;
struct WbxIndex;

/// The style's collision groups, shared by the room set and every door made from it.
using DungeonCollisionMesh = std::vector<std::shared_ptr<const HitMesh>>;

struct DoorTable {
    AnimationClip door_clip;
    DungeonCollisionMesh collision_mesh;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> part_bindings;  // (track, collision group)
    std::uint32_t blocking_child = 0;                                    // track of "OBJ_w_9e20_"
};

inline constexpr const char* DUNGEON_DOOR_BLOCKING_CHILD = "OBJ_w_9e20_";

/// The door clip name of styles 0..11 ("ANM_sd1ae0_a" and the like), or none from 12 up.
const char* dungeon_door_clip_name(std::uint8_t style);

/// The clips by name, a later clip replacing an earlier one; "unnamed Lathrim room animation",
/// "incomplete Lathrim room hierarchy".
std::expected<std::unordered_map<std::string, std::size_t>, AssetError> index_room_clips(
    const WbxIndex& index, std::span<const AnimationClip> clips);

/// The style's door table; the collision mesh's errors, the clip index's, NotFound with the door clip name,
/// "missing Lathrim door blocking child".
std::expected<DoorTable, AssetError> build_door_table(std::uint8_t style, const WbxIndex& index,
                                                      const SceneMetadata& metadata,
                                                      std::span<const AnimationClip> clips);

}  // namespace ostwend::data
