#pragma once

// The town's per-frame update as far as it is built: the camera's view, the town scene and the local player
// drawn into the step's layers. Player input, crowds, remote players, the minimap, the field UI and the fades
// are not drawn yet; the first frame logs that once.

#include "draw/draw_list.hpp"

namespace ostwend::client {

struct TownMode;

draw::DrawList update_town_frame(TownMode& town);

}  // namespace ostwend::client
