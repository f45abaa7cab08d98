/*
 * Draws a room's doors from a snapshot of their state and decides when that snapshot must be
 * renewed. Drawing prefers the snapshot and falls back to the live doors, so a change to the live
 * set stays unseen until a refresh copies it. The doors of a set share the one clip chosen by its
 * style, each posed at its own frame.
 */
#include "world/dungeon/room_door_actors.hpp"

#include <vector>

#include "data/core/invariant.hpp"
#include "data/dungeon/doors.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/dungeon/room_scene.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/pose.hpp"

namespace ostwend::world {

namespace {

constexpr std::uint32_t DOOR_KIND_LAST = 11;

}  // namespace

void present_door_actors(const RoomNode& node, desktop::Layers& layers, std::int16_t depth, const Matrix4& view,
                         const RoomLighting* lighting, const ClumpShading& fog) {
    const data::DoorSet* set = node.shown_doors ? &*node.shown_doors : node.doors ? &*node.doors : nullptr;
    if (set == nullptr) return;
    if (set->state.style > DOOR_KIND_LAST) data::invariant_failure("invalid Lathrim dungeon type");
    const data::SceneResource& scene = *node.resource;
    if (scene.clip_by_name.empty()) data::invariant_failure("validated native door animation");
    const auto clip = data::scene_animation_index(scene, data::dungeon_door_clip_name(static_cast<std::uint8_t>(set->state.style)));
    if (!clip || *clip >= scene.clips.size()) data::invariant_failure("validated native door animation");
    const data::AnimationClip& door_clip = scene.clips[*clip];

    // Named so that the reference below has an empty list to bind to for the whole loop. The swaps
    // come from the node's own lighting, not from the `lighting` argument, which is passed on
    // separately.
    const std::vector<draw::WordPair> no_swaps;
    const std::vector<draw::WordPair>& swaps = node.lighting ? node.lighting->palette_bindings : no_swaps;
    for (const data::RoomDoorActor& actor : set->doors) {
        const ClipCursor at{.clip = *clip, .frame = actor.frame, .sample_frame = actor.frame, .step = 256};
        present_room_clip(layers, depth, view,
                          {.scene = scene,
                           .clip = door_clip,
                           .cursor = at,
                           .reached = actor.pending_frame,
                           .root = host_matrix_of(actor.placement),
                           .object_targets = node.object_targets,
                           .swaps = swaps,
                           .lighting = lighting,
                           .fog = fog});
    }
}

// A snapshot stays current only while a request is set and matches, hold agrees and both
// countdowns are zero. A shown frame may be ahead of the live one but not behind: 12 against 10 is
// kept, 8 against 10 is not.
bool shown_doors_current(const RoomNode& node) {
    if (!node.doors || !node.shown_doors) return false;
    const data::DoorSet& state = *node.doors;
    const data::DoorSet& shown = *node.shown_doors;
    if (state.state.requested == 0 || state.state.requested != shown.state.requested) return false;
    if (state.state.hold != shown.state.hold) return false;
    if (state.state.countdown != 0 || shown.state.countdown != 0) return false;
    // Equal sizes must be settled first, because the loop indexes both lists by the live count.
    if (state.doors.size() != shown.doors.size()) return false;
    for (std::size_t i = 0; i < state.doors.size(); ++i)
        if (shown.doors[i].frame < state.doors[i].frame) return false;
    return true;
}

// While no request is set or a countdown runs, each call copies the whole set again. Without live
// doors an existing snapshot is left in place and goes on being drawn.
void refresh_door_snapshot(RoomNode& node) {
    if (!node.doors || shown_doors_current(node)) return;
    node.shown_doors = *node.doors;
}

}  // namespace ostwend::world
