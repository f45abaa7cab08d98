#pragma once

// Minimap requests as draw items: each request is a one-cell string walked by the desktop cell walk, flat
// requests as sprites, rotated ones as turned four-corner strips.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "draw/draw_types.hpp"
#include "world/minimap/minimap_types.hpp"

namespace ostwend::world {

/// The draw items of the requests in order, at most two (a cell and its shadow) a request. A texture height
/// that is not a power of two, or a request the walk rejects, is a broken invariant that stops the program.
std::vector<draw::Cmd> build_minimap_cells(std::span<const MinimapRequest> requests, const MinimapLayerBinding& binding);
/// The same primitives into `prims`, emptied first (its storage kept).
void build_minimap_cells_into(std::span<const MinimapRequest> requests, const MinimapLayerBinding& binding,
                              std::vector<draw::Prim>& prims);

/// What the last build of one request layer made: its binding, its requests and each request's primitives.
struct MinimapKeptCells {
    MinimapLayerBinding binding;
    std::vector<MinimapRequest> requests;
    std::vector<std::uint32_t> ends;  // end of each request's primitives in `prims`
    std::vector<draw::Prim> prims;
    std::vector<draw::Prim> scratch_prims;  // of the build under way
    std::vector<std::uint32_t> scratch;
};

/// The primitives build_minimap_cells_into makes of the requests, into `kept.prims`: under the same binding, a
/// request whose words equal those of the request at its place last time keeps that request's primitives
/// rather than being walked again, and one without a drop shadow that differs only in its fade or colour keeps
/// them with its own vertex colour.
void build_minimap_cells_kept(std::span<const MinimapRequest> requests, const MinimapLayerBinding& binding,
                              MinimapKeptCells& kept);

/// What a map's last emission made of its bound request layers, in order.
struct MinimapCellCache {
    std::vector<MinimapKeptCells> layers;
};

/// The triangle's corners from the vertex table, each coordinate times the scale (host single precision);
/// an index past the table is a broken invariant.
std::array<std::array<float, 3>, 3> scaled_triangle(const std::array<std::uint32_t, 3>& indices,
                                                    std::span<const std::array<std::int16_t, 3>> vertices,
                                                    float scale);

/// The 300-unit grid cell of a ground position: (int(x / 300), int(y / 300)) in native arithmetic.
std::pair<std::int32_t, std::int32_t> player_cell_300(NativeFloat x, NativeFloat y);

}  // namespace ostwend::world
