#pragma once

// The door state a dungeon room admission carries, as the room's door snapshot.

#include "data/dungeon/door_actor.hpp"
#include "protocol/admission/location.hpp"

namespace ostwend::protocol {

/// Per door its two optional translations (zeros when absent), three frame words and state byte; then the four
/// door words as countdown, settled, requested and sounded, the state byte as the hold word and the door kind as
/// the style.
data::DoorSnapshot room_door_snapshot(const DungeonRoomAdmission& admission);

}  // namespace ostwend::protocol
