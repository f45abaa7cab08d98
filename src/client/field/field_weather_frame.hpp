#pragma once

// The surface weather in the field frame: one weather step per due frame round the local character, and its
// draw with the frame's camera and the field's fog.

#include "client/field/field_frame.hpp"

namespace ostwend::client {

/// Steps a generated field's weather; no flash and no sound where the field has none.
WeatherFlash step_scene_weather(FieldScene& scene);

/// Draws a generated field's weather into layer 20.
void draw_scene_weather(const FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view);

}  // namespace ostwend::client
