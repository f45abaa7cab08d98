#pragma once

// A statue's model drawn where its row stands, turned by the row's angles, at its clip.

#include "client/effects/statues/idol.hpp"
#include "data/effect/coordinate_space.hpp"
#include "world/model/model_types.hpp"

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

/// The statue's shared model on layer 10, presented for re-posing; nothing unless in view. On the field ring
/// it stands at its nearest image from the space's origin.
void draw_statue_model(Idol& idol, desktop::Layers& layers, const world::Matrix4& view,
                       const data::CoordinateSpace& space, const world::LightRig& rig);

}  // namespace ostwend::client
