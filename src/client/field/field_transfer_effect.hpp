#pragma once

// The field's area-transfer effect in the frame: the sparkles of the local character and of the other players in
// draw distance are drawn, then every sparkle, marker and timer is a frame older.

#include "world/model/model_types.hpp"

#include <span>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct FieldFrameView;
struct FieldScene;

/// Draws the sparkles whose owner is the local character or a remote player within the draw distance, lit by the
/// step's lights, then ages the effect. A quiet step lists no owners.
void draw_field_transfer_effect(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                                std::span<const world::LightEntry> lights);

}  // namespace ostwend::client
