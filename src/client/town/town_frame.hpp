#pragma once

// One town step: the input gate, what the player stands next to, the presence pump, NPC turning, the field UI's
// events and request, transfer moments; then the drawing of the players, NPCs and remote players with their
// footsteps, the town scene and its emitters, the vendors, the minimap and the fade.

#include "client/sound/sound_request.hpp"
#include "data/native/native_matrix.hpp"
#include "draw/draw_list.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace ostwend::client {

struct RemotePlayer;
struct TownMode;

draw::DrawList update_town_frame(TownMode& town);

/// A departure cancels the player's action in progress: the motion leaves through the transfer state, its collider
/// taken out of the world. Nothing changes without an active action.
void cancel_town_action(TownMode& town);

/// Whether the storage keeper's window is open.
bool town_storage_view(const TownMode& town);

/// The camera looks out from the storage keeper ("DMY_merchant4" of the town's scene) once its window opens, and
/// follows the player again once it closes; `was_on` is the view the last step's camera saw. A scene without the
/// dummy keeps its camera.
void step_storage_camera(TownMode& town, bool was_on);

/// Whether an actor at squared distance q (within `distance`) refreshes its shown pose this step: under the far
/// throttle, every fourth step beyond three quarters of the distance, every other step beyond half of it.
bool far_actor_refreshes(const TownMode& town, float q, float distance);

/// A remote player at its transfer moment: appear age exactly 30, or leave age exactly 1.
struct FlaggedTownActor {
    std::uint32_t player = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
void collect_flagged_town_actors(const TownMode& town, std::vector<FlaggedTownActor>& out);

/// The next logical clip time: held at the last frame, a looping clip restarting at 0 once it is reached.
std::uint32_t step_clip_time(std::uint32_t time, std::uint32_t step, std::uint32_t frame_count, bool loops);

/// How much of a remote player shows: fading in after appearing, fading out after leaving.
float remote_player_alpha(const RemotePlayer& player);

}  // namespace ostwend::client
