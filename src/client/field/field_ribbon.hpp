#pragma once

// The local character's weapon ribbon in the field: bound when a load or a possession builds the avatar, fed
// each step from the character's motion, and drawn just before its body.

#include "client/effects/overlays/ribbon_binding.hpp"
#include "data/native/native_matrix.hpp"

#include <expected>
#include <string>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct FieldScene;

/// Takes a new binding, each hand keeping the trail of the old hand on its side. A binding that failed leaves
/// the ribbon as it was and logs its text (a ribbon never keeps a character out of the field).
void take_field_ribbon(PlayerRibbon& ribbon, std::expected<PlayerRibbon, std::string> fresh);

/// The ribbon's player record of the local character: its position and heading, its motion state as the motion
/// id and its clip time as the pose. The ribbon runs while the body is drawn with its motion's own clip; it
/// samples while the character is neither held (action or server hold) nor leaving the field; motion 24 is
/// always excluded.
RibbonPlayer local_ribbon_player(const FieldScene& scene);

/// One step of the local ribbon and its strips, on the field ring round the character on a surface field.
void draw_local_ribbon(FieldScene& scene, desktop::Layers& layers, const data::NativeMat4& world_to_screen);

}  // namespace ostwend::client
