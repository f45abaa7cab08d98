/*
 * Turns the door part of a dungeon room admission into a door snapshot. Each admission door
 * becomes one entry in the same order, so an entry keeps its door's index, and a room without
 * doors gives an empty list but still carries the room-wide words. Values are copied without any
 * range check.
 */
#include "protocol/admission/door_snapshot.hpp"

#include <bit>
#include <optional>
#include <tuple>
#include <utility>

namespace ostwend::protocol {

namespace {

// The present word and the translation of an optional one; an absent one is zeros.
std::pair<std::uint32_t, data::NativeVec4> door_snapshot_translation(const std::optional<std::array<float, 4>>& t) {
    data::NativeVec4 out{};
    if (!t) return {0, out};
    // Copies the bit pattern, not the number, so -0.0 and a NaN arrive unchanged; 1.0f becomes
    // 0x3F800000.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = data::NativeFloat{std::bit_cast<std::uint32_t>((*t)[i])};
    return {1, out};
}

}  // namespace

data::DoorSnapshot room_door_snapshot(const DungeonRoomAdmission& admission) {
    data::DoorSnapshot snapshot;
    snapshot.entries.reserve(admission.doors.size());
    for (const RoomDoor& door : admission.doors) {
        data::DoorSnapshotEntry entry;
        std::tie(entry.pending_present, entry.pending_translation) = door_snapshot_translation(door.first);
        std::tie(entry.applied_present, entry.applied_translation) = door_snapshot_translation(door.second);
        entry.frame = door.words[0];
        entry.pending_frame = door.words[1];
        entry.applied_frame = door.words[2];
        // Any set state becomes exactly 1.
        entry.settled = door.door_flag ? 1 : 0;
        snapshot.entries.push_back(entry);
    }
    snapshot.countdown = admission.room_params[0];
    snapshot.settled = admission.room_params[1];
    snapshot.requested = admission.room_params[2];
    snapshot.sounded = admission.room_params[3];
    snapshot.hold = admission.room_flag ? 1 : 0;
    snapshot.style = admission.room_kind;
    return snapshot;
}

}  // namespace ostwend::protocol
