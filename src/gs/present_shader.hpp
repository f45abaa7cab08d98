#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostwend::gs {

/// The pixel stages of the presentation shader: the picture or the overlay, for an sRGB or a plain surface. The
/// unenhanced picture stages give the picture stages' bytes while every effect is off without the effects' work,
/// which a software rasteriser would do in full although no pixel takes it.
enum class PresentStage : std::uint8_t { Srgb, Plain, OverlaySrgb, OverlayPlain, UnenhancedSrgb, UnenhancedPlain };

/// One triangle over the viewport, uv (0, 0) at its top-left (GLSL 4.50).
std::string_view present_vertex_source();

/// The display shift, deflicker merge, enhanced effects and the stage's output (GLSL 4.50).
std::string present_fragment_source(PresentStage stage);

}  // namespace ostwend::gs
