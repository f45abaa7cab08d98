#pragma once

// The area in the field frame: a generated surface field drawn round the local character, and the area's static
// collision instances that the effect and draw steps of the frame use, gathered again after the due frames.

#include "client/field/field_frame.hpp"

namespace ostwend::client {

/// Draws a generated surface field's scene (pond, clumps, tiles, covers, background) round the local character,
/// the field ring's reference, and advances its background; nothing for any other area.
void draw_surface_area(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view);

/// Refills `scene.collision_answers` for the area: on a surface field the contacts of the local character with
/// the field's collision objects and their shapes, in a dungeon room the room's mesh instances (its shut doors
/// among them), in a Doze Rivero section the section's holy-ground instances; empty for no area.
void refresh_field_collision_answers(FieldScene& scene);

}  // namespace ostwend::client
