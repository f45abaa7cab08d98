#pragma once

// Planning into minimap layers and drawing them: the two request pushes, the other players' markers in front
// of a request layer, layers into `Layers` groups, and the scaling of a finished minimap about (512, 0).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "draw/draw_types.hpp"
#include "world/minimap/minimap_cells.hpp"
#include "world/minimap/minimap_types.hpp"

namespace ostwend::desktop {
struct FontBundle;
struct LayerMark;
struct Layers;
}  // namespace ostwend::desktop

namespace ostwend::world {

/// An empty plan of the layer id and limits whose current request draws unfaded, opaque, one cell a row.
MinimapPlan new_minimap_plan(std::uint8_t layer, std::size_t flat_limit, std::size_t rotated_limit);

/// Appends the current request to the rotated list as a turned strip: its cell height becomes the drawn
/// height, its origin whole texels. Cells 254 and 255 and a full list push nothing.
void push_minimap_request(MinimapPlan& plan, std::uint8_t cell);

/// Appends the current request unchanged to the flat list; the same refusals.
void push_flat_minimap_request(MinimapPlan& plan, std::uint8_t cell);

/// The two pushes of the current request at another pen, the current request left as it is (a run of pushes
/// that only moves the pen reads the current request without waiting on the stores of its pen).
void push_minimap_request_at(MinimapPlan& plan, std::uint8_t cell, const std::array<NativeFloat, 2>& pen);
void push_flat_minimap_request_at(MinimapPlan& plan, std::uint8_t cell, const std::array<NativeFloat, 2>& pen);

/// Moves a blink phase on by a tenth of a half turn (back by a whole turn past π) and gives the blink alpha:
/// min(int(cos × 64) + 80, 128).
std::uint8_t advance_minimap_blink(NativeFloat& phase);

/// A plan's lists as request layers: the rotated list first (when the plan has a rotated limit), then the flat
/// list, both under the plan's layer id; the lists are left empty, their storage kept.
void collect_minimap_plan(MinimapPlan& plan, std::vector<MinimapLayer>& out);

/// Appends a 256 × 256 picture of 8-bit palette indices to the builder's run-time textures (a kept texture
/// whose tell is the whole picture); its id.
std::uint32_t register_minimap_picture(desktop::Layers& out, const std::vector<std::uint8_t>& pixels,
                                       const std::vector<std::uint32_t>& palette);

/// Puts the markers in front of the first rotated request layer with the id; without one they are dropped.
void merge_marker_requests(std::vector<MinimapLayer>& layers, std::uint8_t layer_id,
                           std::vector<MinimapRequest>&& markers);

using MinimapBindingFn = std::function<std::optional<MinimapLayerBinding>(std::uint8_t layer_id)>;
using MinimapLabelFn = std::function<std::optional<MinimapLabelPlacement>(std::uint8_t anchor)>;

/// Every layer in order: request layers as one group of their binding's key (skipped without a binding),
/// labels as text at their placement (skipped without a font or a placement). With a cache, the n-th bound
/// request layer is built through the cache's n-th kept layer (build_minimap_cells_kept).
void emit_minimap_layers(std::span<const MinimapLayer> layers, const MinimapBindingFn& binding,
                         const MinimapLabelFn& label, const desktop::FontBundle* font, desktop::Layers& out,
                         MinimapCellCache* cache = nullptr);

/// Scales a primitive about the pivot by s; other commands are left alone.
void scale_minimap_prim(draw::Cmd& cmd, float s, std::array<float, 2> pivot);

/// scale_minimap_prim about (512, 0) on every entry of the groups added since the mark.
void scale_minimap_since(desktop::Layers& layers, const desktop::LayerMark& mark, float scale);

}  // namespace ostwend::world
