#pragma once

// The doors of a dungeon room: built from the room's clip and the style's door table, stepped every room step
// (open, close, the blocking part sinking, the door sounds), posed for drawing, and copied to and from the
// snapshot the server and the client exchange.

#include "data/core/asset_error.hpp"
#include "data/dungeon/doors.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ostwend::data {

struct DungeonRoomResources;
struct FloorRoom;

inline constexpr std::size_t DUNGEON_DOOR_CAPACITY = 4;

struct DoorCollisionPart {
    std::pair<std::uint32_t, std::uint32_t> binding;  // (door clip track, collision group)
    NativeMat4 matrix{};
    friend constexpr bool operator==(const DoorCollisionPart&, const DoorCollisionPart&) = default;
};

/// One door of a room (the field steps' `DoorActor` is a different record).
struct RoomDoorActor {
    std::vector<DoorCollisionPart> parts;
    std::shared_ptr<const DoorTable> table;
    NativeMat4 placement{};
    std::optional<NativeMat4> pending_override;  // the blocking child's local matrix while it sinks
    std::optional<NativeMat4> applied_override;
    std::uint32_t frame = 0;  // 24.8 frames
    std::uint32_t pending_frame = 0;
    std::uint32_t applied_frame = 0;
    std::uint8_t settled = 0;
};

struct DoorState {
    std::uint32_t countdown = 0;
    std::uint32_t settled = 0;
    std::uint32_t requested = 0;
    std::uint32_t sounded = 0;
    std::uint32_t hold = 0;  // bit 0: doors held
    std::uint32_t style = 0;
    friend constexpr bool operator==(const DoorState&, const DoorState&) = default;
};

struct DoorSoundRequest {
    NativeVec4 position{};
    std::uint32_t sound = 0;
    friend constexpr bool operator==(const DoorSoundRequest&, const DoorSoundRequest&) = default;
};

struct DoorSet {
    std::vector<RoomDoorActor> doors;
    std::vector<DoorSoundRequest> sounds;  // taken by the caller after each step
    DoorState state;
};

struct DoorSnapshotEntry {
    std::uint32_t pending_present = 0;
    NativeVec4 pending_translation{};
    std::uint32_t applied_present = 0;
    NativeVec4 applied_translation{};
    std::uint32_t frame = 0;
    std::uint32_t pending_frame = 0;
    std::uint32_t applied_frame = 0;
    std::uint8_t settled = 0;
    friend constexpr bool operator==(const DoorSnapshotEntry&, const DoorSnapshotEntry&) = default;
};

struct DoorSnapshot {
    std::vector<DoorSnapshotEntry> entries;
    std::uint32_t countdown = 0;
    std::uint32_t settled = 0;
    std::uint32_t requested = 0;
    std::uint32_t sounded = 0;
    std::uint32_t hold = 0;
    std::uint8_t style = 0;
    friend bool operator==(const DoorSnapshot&, const DoorSnapshot&) = default;
};

struct PosedDoorObject {
    NativeMat4 matrix{};
    std::int32_t object = 0;
    NativeFloat scalar;
    friend constexpr bool operator==(const PosedDoorObject&, const PosedDoorObject&) = default;
};

/// The door sound of a style (45 to 51).
std::uint32_t door_sound_id(std::uint8_t style);

/// The room's doors from its "OBJ_0pae0_" objects; the resource and clip errors, and new_door_set's.
std::expected<DoorSet, AssetError> build_room_doors(const DungeonRoomResources& resources, std::uint8_t style,
                                                    const FloorRoom& room, std::uint32_t open);

/// "Lathrim door actor capacity exceeded" past four doors; a part binding or blocking child outside the door
/// clip's objects, or a broken door hierarchy, fails naming the door clip.
std::expected<DoorSet, AssetError> new_door_set(std::uint8_t style, std::span<const NativeMat4> placements,
                                                std::shared_ptr<const DoorTable> table, std::uint32_t open);

/// A door at frame 0 advanced `steps` times; its table must have passed new_door_set's checks.
RoomDoorActor new_door_actor(const NativeMat4& placement, std::shared_ptr<const DoorTable> table,
                             std::uint32_t steps);

/// One cursor step of door i; gives the settled flag.
bool advance_door_frame(DoorSet& set, std::size_t door);
void refresh_door_pose(RoomDoorActor& actor);
void apply_pending_door_pose(DoorSet& set, std::size_t door);
void sink_door_blocking_child(DoorSet& set, std::size_t door, NativeFloat depth);
void push_door_sound(DoorSet& set, std::size_t door, std::uint32_t sound);
void reset_room_doors(DoorSet& set);

/// One room step on the set's state; `present` byte i nonzero when door i exists.
void step_room_doors(DoorSet& set, std::uint8_t style, std::uint8_t requested, bool enabled,
                     const std::array<std::uint8_t, 4>& present);

/// Posed at the pending frame, sampled at the frame held to the clip's end.
std::vector<PosedDoorObject> pose_door_for_drawing(const RoomDoorActor& actor);

DoorSnapshot build_door_snapshot(const DoorSet& set);

/// "Lathrim door snapshot does not match generated room", "invalid Lathrim door snapshot pose"; a refused
/// snapshot leaves the set unchanged.
std::expected<void, AssetError> apply_door_snapshot(DoorSet& set, const DoorSnapshot& snapshot);

}  // namespace ostwend::data
