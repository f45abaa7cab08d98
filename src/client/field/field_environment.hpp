#pragma once

// The area's own drawing in the frame: the surface field's scene through the frame's area pass, a dungeon room
// with its clips stepped, or the Doze Rivero section.

#include "client/field/field_frame.hpp"

#include <span>

namespace ostwend::client {

inline constexpr std::int16_t ROOM_ENVIRONMENT_LAYER = -20;

/// Presents the scene's area; with `stepping` a room's clips and the section advance one step first. A room
/// without its prepared scene is a broken invariant ("prepared offline room environment").
void present_field_environment(FieldScene& scene, FieldFrameHooks& hooks, desktop::Layers& layers,
                               const FieldFrameView& view, std::span<const world::LightEntry> lights, bool stepping);

}  // namespace ostwend::client
