#pragma once

#include <string_view>

#include "platform/gpu_types.hpp"

namespace ostwend::gs {

/// The GLSL rule by which a depth on 0..1 becomes the GS's 32-bit Z word: the draw shader writes scene depth
/// through it and every stage that compares against scene depth quantises its own depth the same way.
inline constexpr std::string_view GS_DEPTH_WORD_GLSL =
    "float gs_depth_word(float z) { return floor(z * 4294967296.0) / 4294967296.0; }\n";

/// The GS draw shader that every GS draw runs (GLSL 4.50): texture functions, fog, alpha test, depth in Z units.
platform::ProgramDesc gs_draw_program();

/// The vertex input of the GS draw shader: one buffer of GpuVertex.
platform::VertexLayout gs_vertex_layout();

}  // namespace ostwend::gs
