#pragma once

// The field frame's minimap: the generated field's map with its live portals and the other players on a surface
// field, the dungeon floor's window in a dungeon room, nothing in a Doze Rivero section.

#include "client/field/field_frame_output.hpp"

#include "fieldui/hud/party_sync.hpp"
#include "world/minimap/minimap_dungeon.hpp"
#include "world/minimap/minimap_field.hpp"
#include "world/minimap/minimap_types.hpp"

#include <span>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct FieldScene;
struct PortalState;

/// The step-local lists of the minimap, kept for their storage.
struct FieldMinimapScratch {
    std::vector<world::FieldMinimapActor> cells;
    std::vector<std::size_t> cell_portals;  // the portal of each cell
    std::vector<world::MinimapMarker> markers;  // the step's actor marks
    std::vector<world::DungeonMapObject> portal_marks;
};

inline constexpr std::uint32_t PORTAL_MARK_CODE = 0x10F0000u;

/// The dungeon window's portal marks: every live (state below 5) dungeon portal as a floor dot at its position,
/// its last word the mark code plus the portal's floor and room bytes (kind 15, flag 1).
void collect_portal_marks(const PortalState* portals, std::vector<world::DungeonMapObject>& out);

/// The actor marks: every other player as a marker, by ascending player id, highlighted while it holds one of the
/// party slots.
void collect_minimap_markers(const FieldScene& scene, std::span<const fieldui::PartyMatch, 3> party,
                             std::vector<world::MinimapMarker>& out);

/// Draws the area's minimap with the scratch's actor marks. On a surface field each live portal (state below 5) is
/// a cell whose word afterwards takes the circle value the map gave it; in a dungeon room the window shows the
/// portal marks, and its raster error stops the program.
void draw_field_frame_minimap(FieldScene& scene, FieldMinimapKind kind, desktop::Layers& layers,
                              FieldMinimapScratch& scratch);

}  // namespace ostwend::client
