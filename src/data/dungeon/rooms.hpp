#pragma once

// The room sets of the dungeon styles (one scene container each: its rooms as clips, their marker counts, the
// door table) and the boss arena, the single fixed room of dungeon index 2.

#include "data/core/asset_error.hpp"
#include "data/dungeon/doors.hpp"
#include "data/dungeon/lathrim_dungeon.hpp"
#include "data/scene/scene_metadata.hpp"
#include "data/scene/wbx_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostwend::data {

class Archive;
struct DungeonRoomCatalog;

using RoomMarkerCounts = std::array<std::uint64_t, DUNGEON_MARKER_CATEGORIES>;

struct DungeonRoomSet {
    WbxIndex index;  // holds the member's bytes
    SceneMetadata metadata;
    std::vector<AnimationClip> clips;
    std::unordered_map<std::string, std::size_t> clips_by_name;
    DoorTable doors;  // its collision mesh is the style's
};

struct DungeonRoomResources {
    /// By style name, then room name.
    std::map<std::string, std::map<std::string, RoomMarkerCounts, std::less<>>, std::less<>> marker_counts;
    std::map<std::pair<std::uint8_t, std::string>, std::shared_ptr<const DungeonRoomSet>> room_sets;
};

/// The object name patterns of the marker categories; a trailing "*" matches every name it begins.
inline constexpr std::array<std::string_view, DUNGEON_MARKER_CATEGORIES> DUNGEON_MARKER_PATTERNS = {
    "OBJ_0ppi*", "OBJ_0ppm*", "OBJ_0ppg", "OBJ_o_fountain_l0_", "OBJ_0ps0*", "OBJ_0ps1*", "OBJ_0ps2*", "OBJ_0ps3*",
};

bool dungeon_marker_matches(std::string_view pattern, std::string_view name);

/// The counts stored for (style name, room name), or none.
const RoomMarkerCounts* find_room_marker_counts(const DungeonRoomResources& resources, std::string_view style_name,
                                                std::string_view room_name);

/// Loads the style's container once per resources: "invalid Lathrim dungeon resource selection", the archive's
/// and scene readers' errors, "unnamed Lathrim room animation" and the door table's errors.
std::expected<void, AssetError> load_dungeon_room_set(DungeonRoomResources& resources, const Archive& archive,
                                                      std::uint8_t style, bool alternate);

/// The room set of the style's container bytes, stored unless (style, style name) is present; the loader's
/// steps after the archive read.
std::expected<void, AssetError> add_dungeon_room_set(DungeonRoomResources& resources, std::uint8_t style,
                                                     bool alternate, SharedBytes member);

/// The boss-arena dungeon (no draw): "invalid Lathrim boss arena variant", "invalid Lathrim dungeon resource
/// selection", "missing Lathrim two-door room", "missing selected Lathrim boss arena", the missing resource.
std::expected<GeneratedDungeon, AssetError> select_boss_arena(const DungeonRoomCatalog& catalog, std::uint8_t style,
                                                              bool alternate, std::uint8_t origin_tier,
                                                              const DungeonRoomResources& resources,
                                                              std::uint8_t variant);

}  // namespace ostwend::data
