#pragma once

// The field frame's minimap: the generated field's map with its live portals and the other players on a surface
// field, the dungeon floor's window in a dungeon room, nothing in a Doze Rivero section.

#include "client/field/field_frame_output.hpp"

#include "fieldui/hud/party_sync.hpp"
#include "world/minimap/minimap_field.hpp"
#include "world/minimap/minimap_types.hpp"

#include <span>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct FieldScene;

/// The step-local lists of the minimap, kept for their storage.
struct FieldMinimapScratch {
    std::vector<world::FieldMinimapActor> cells;
    std::vector<std::size_t> cell_portals;  // the portal of each cell
    std::vector<world::MinimapMarker> markers;  // the step's actor marks
};

/// The actor marks: every other player as a marker, by ascending player id, highlighted while it holds one of the
/// party slots.
void collect_minimap_markers(const FieldScene& scene, std::span<const fieldui::PartyMatch, 3> party,
                             std::vector<world::MinimapMarker>& out);

/// Draws the area's minimap with the scratch's actor marks. On a surface field each live portal (state below 5) is a cell whose word afterwards
/// takes the circle value the map gave it; in a dungeon room the window's raster error stops the program.
void draw_field_frame_minimap(FieldScene& scene, FieldMinimapKind kind, desktop::Layers& layers,
                              FieldMinimapScratch& scratch);

}  // namespace ostwend::client
