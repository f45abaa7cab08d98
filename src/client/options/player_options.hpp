#pragma once

// The options overlay host's pure parts: the UI scale and the style, written every frame.

#include <cstdint>

namespace ostwend::client {

/// max(0.25, min(clamp(height / 720, 0.85, 1.5), (width - 24) / 620, (height - 24) / 440)).
float options_ui_scale(std::uint32_t width, std::uint32_t height);

/// The overlay's style values and colours at scale `s`, into the current Dear ImGui context.
void apply_options_style(float s);

}  // namespace ostwend::client
