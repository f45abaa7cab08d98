#pragma once

// The door actors of a dungeon room's root node: drawn from the shown door set, which is taken again from the
// server's door state whenever the two have drifted apart.
//
// The door words of the landed `DoorSet` by their meaning here: `state.countdown` is the pending change,
// `state.settled` the second word, `state.requested` the snapshot sequence (0 before any snapshot),
// `state.sounded` the opened word, `state.hold` the state byte and `state.style` the kind (dungeon type 0..11,
// which picks the door clip). A door actor's clip frame is `frame`, its reached frame `pending_frame` and its
// third frame word `applied_frame`.

#include <cstdint>

#include "world/model/model_types.hpp"

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

struct RoomNode;
struct RoomLighting;

/// Draws the shown doors (else the door state) of the node under each actor's placement. A kind above 11 or a
/// resource without the kind's door clip stops the program: the room's build has checked both.
void present_door_actors(const RoomNode& node, desktop::Layers& layers, std::int16_t depth, const Matrix4& view,
                         const RoomLighting* lighting, const ClumpShading& fog);

/// Whether the shown copy still counts as current against the door state.
bool shown_doors_current(const RoomNode& node);

/// Replaces the shown doors by a copy of the door state unless the shown copy is current.
void refresh_door_snapshot(RoomNode& node);

}  // namespace ostwend::world
