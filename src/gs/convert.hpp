#pragma once

// The draw list's primitives as GPU vertices, and which clip-space positions the GS would draw.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gs/gs_types.hpp"
#include "gs/vertex_conversion.hpp"

namespace ostwend::draw {
struct Prim;
}

namespace ostwend::gs {

/// The texture a primitive's draw resolved: its size in texels when it has one.
struct PrimTexture {
    bool has_size = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/// The primitive's vertices, three per triangle and two per line, in draw order, with the params word completed
/// by the fog, region-repeat and reduced-copy bits. Appends to `out`.
void convert_prim_vertices(const draw::Prim& prim, const PrimTexture& texture, const FrameExtent& extent,
                           std::uint32_t params_word, std::vector<GpuVertex>& out);
/// The same vertices made and appended one at a time: the plain form the one above gives the same words as.
void convert_prim_vertices_stepwise(const draw::Prim& prim, const PrimTexture& texture, const FrameExtent& extent,
                                    std::uint32_t params_word, std::vector<GpuVertex>& out);

/// One flag per position (x, y, z, w): w in range (culling: w > 0, else 8 < w < 2^20) and the point inside the
/// GS drawing area of 4096 x 4096 whose centre is the frame's centre.
std::vector<std::uint8_t> flag_visible_vertices(std::span<const std::array<float, 4>> positions,
                                                const FrameExtent& extent, bool cull);

/// A frame accepts converted model geometry in draw order up to this many bytes; a draw past what remains is
/// dropped for that frame.
inline constexpr std::uint64_t FRAME_GEOMETRY_BUDGET = 16ull << 20;

/// What a converted draw costs of the budget: 48 bytes a mesh, 68 a vertex and 4 an index.
std::uint64_t converted_geometry_cost(const ConvertedModel& model);

/// One position's flag of flag_visible_vertices.
bool visible_vertex(const std::array<float, 4>& position, const FrameExtent& extent, bool cull);

}  // namespace ostwend::gs
