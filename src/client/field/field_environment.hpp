#pragma once

// The area's own drawing in the frame: the surface field's scene through the frame's area pass, a dungeon room
// with its clips and shown doors stepped, or the Doze Rivero section.

#include "client/field/field_frame.hpp"
#include "world/dungeon/room_scene.hpp"

#include <span>

namespace ostwend::client {

inline constexpr std::int16_t ROOM_ENVIRONMENT_LAYER = -20;

/// One room step of the shown doors, driven by the requested state the server's snapshot gave them, with every
/// door present; their sound requests are dropped. A room without shown doors or without doors is left as it is.
void step_shown_doors(world::RoomNode& root);

/// Presents the scene's area; with `stepping` a room's clips, its shown doors and the section advance one step
/// first. A room without its prepared scene is a broken invariant ("prepared offline room environment").
void present_field_environment(FieldScene& scene, FieldFrameHooks& hooks, desktop::Layers& layers,
                               const FieldFrameView& view, std::span<const world::LightEntry> lights, bool stepping);

}  // namespace ostwend::client
