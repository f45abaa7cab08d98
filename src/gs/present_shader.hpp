#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostwend::gs {

/// The pixel stages of the presentation shader: the picture or the overlay, for an sRGB or a plain surface.
enum class PresentStage : std::uint8_t { Srgb, Plain, OverlaySrgb, OverlayPlain };

/// One triangle over the viewport, uv (0, 0) at its top-left (GLSL 4.50).
std::string_view present_vertex_source();

/// The display shift, deflicker merge, enhanced effects and the stage's output (GLSL 4.50).
std::string present_fragment_source(PresentStage stage);

}  // namespace ostwend::gs
