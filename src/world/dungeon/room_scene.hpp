#pragma once

// A dungeon room as a small tree of scene nodes: the room's own animated clump at the root, its wall pieces as
// children. The root also carries the fountain water of the two fountain rooms, the jungle backdrop, the
// room's lighting and its two door sets (the server's state and the copy that is shown and animated).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/dungeon/door_actor.hpp"
#include "data/native/native_matrix.hpp"
#include "world/dungeon/jungle_background.hpp"
#include "world/field/field_helpers.hpp"
#include "world/field/pond_water.hpp"
#include "world/model/model_types.hpp"
#include "world/model/scene_cache.hpp"

namespace ostwend::data {
struct AnimationClip;
struct DungeonRoomResources;
struct SceneResource;
struct FloorRoom;
}  // namespace ostwend::data
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

/// A room clip's time: poses at `frame`, keyed object states at `reached`, the same record as the water's.
using RoomCursor = PondCursor;

/// What the dungeon's presentation gives a room: the resource it was made for, the texture swaps and fog, and
/// the jungle backdrop when it has one.
struct RoomPresentation {
    std::string resource_name;
    RoomSettings settings;
    std::optional<JungleBackgroundSpec> background;
};

struct RoomNode {
    Matrix4 placement = IDENTITY_MATRIX;
    std::optional<PondWater> water;  // the fountain basin of "sd4" and "sd9" only
    data::NativeVec4 position{};     // as the node was built
    std::unordered_map<std::uint32_t, std::uint32_t> object_targets;
    std::optional<JungleBackground> background;
    std::optional<RoomLighting> lighting;  // none: drawn with the parent's
    RoomCursor cursor;
    SharedScene resource;
    std::optional<data::DoorSet> doors;        // the server's door state; root only
    std::optional<data::DoorSet> shown_doors;  // the drawn and animated copy; root only
    std::string resource_name;                 // the room resource's member name
    std::string clump_name;                    // the node's clip inside it
    std::vector<RoomNode> children;            // the wall pieces
};

/// A node of the clip `clump_name` at `position`, turned by the angles about z, y and x in that order. The
/// cache's error, Format "missing Lathrim {resource}:{clump}", the object-pair reader's and the water's errors.
std::expected<RoomNode, data::AssetError> build_room_node(SceneResourceCache& cache, std::string_view resource_name,
                                                          std::string_view clump_name, const data::NativeVec4& position,
                                                          const data::NativeVec3& angles);

/// The room's tree with its doors, walls, lighting and backdrop; `doors_open` builds the doors at their last
/// frame. Format "Lathrim room/presentation resource mismatch" before any geometry, or the first builder's
/// error unchanged; nothing of a failed build is kept.
std::expected<RoomNode, data::AssetError> build_room_scene(SceneResourceCache& cache,
                                                           const data::DungeonRoomResources& resources,
                                                           std::uint8_t style, const data::FloorRoom& room,
                                                           std::uint8_t size_class, const RoomPresentation& presentation,
                                                           bool doors_open);

/// One step of the node's clip, its water and every descendant.
void advance_room_clips(RoomNode& node);

/// Makes the node's backdrop run on the given cell; without a backdrop the cell is dropped.
void share_background_counter(RoomNode& node, PhaseCell cell);

/// A depth-fog setting as a clump draw takes it, the colour as R, G, B.
ClumpShading depth_fog_shading(float slope, float offset, float min, float max, std::array<std::uint8_t, 3> colour);

/// The fog setting of a room's lighting as a clump draw takes it.
ClumpShading room_fog_shading(const RoomLighting& lighting);

/// One posed clip of a room to draw: its scene, clip and time, the matrix it is posed under and the lighting.
struct RoomClipDraw {
    const data::SceneResource& scene;
    const data::AnimationClip& clip;
    ClipCursor cursor;            // poses and texture scrolls
    std::uint32_t reached = 0;    // keyed object states at reached / 256
    Matrix4 root = IDENTITY_MATRIX;
    const std::unordered_map<std::uint32_t, std::uint32_t>& object_targets;
    std::span<const draw::WordPair> swaps;
    const RoomLighting* lighting = nullptr;  // lit models gather their lights from its rig
    ClumpShading fog;
};

/// Pushes every posed object of the clip that has a drawable model, with the room's fixed draw arguments.
void present_room_clip(desktop::Layers& layers, std::int16_t depth, const Matrix4& view, const RoomClipDraw& draw);

/// Draws the backdrop, water, objects, children and doors in that order at `depth`; a node without lighting of
/// its own draws with the parent's lighting (or none) and fog and no texture swaps.
void present_room_node(const RoomNode& node, desktop::Layers& layers, std::int16_t depth, const Matrix4& view,
                       const RoomLighting* parent_lighting, const ClumpShading& parent_fog);

}  // namespace ostwend::world
