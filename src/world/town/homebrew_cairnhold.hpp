#pragma once

// The homebrew Cairnhold map: its follow camera kept above the hilly ground.

#include "data/native/native_matrix.hpp"

namespace ostwend::world {

struct CollisionWorld;
struct FollowCamera;

/// Raises the orbiting camera's eye over the ground between it and its target, pulls it in front of what blocks
/// the view and out of the surfaces around it, then refreshes the view; nothing unless the camera follows in
/// orbit. Native arithmetic throughout.
void clear_camera_over_terrain(FollowCamera& camera, CollisionWorld& world, const data::NativeVec4& player);

}  // namespace ostwend::world
