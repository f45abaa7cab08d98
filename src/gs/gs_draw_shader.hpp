#pragma once

#include "platform/gpu_types.hpp"

namespace ostwend::gs {

/// The GS draw shader that every GS draw runs (GLSL 4.50): texture functions, fog, alpha test, depth in Z units.
platform::ProgramDesc gs_draw_program();

/// The vertex input of the GS draw shader: one buffer of GpuVertex.
platform::VertexLayout gs_vertex_layout();

}  // namespace ostwend::gs
