#pragma once

// The marker on the player's current target: four corner brackets that close in as its timer runs and a
// centre piece, coloured by what the target is.

#include "fieldui/cells/cell_batch.hpp"

#include <cstdint>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct TargetMarker;
struct WindowSkins;

/// The marker's look at one timer value (only its low five bits count).
struct MarkerFrame {
    std::int32_t alpha = 0;   // 0..128
    std::int32_t spread = 0;  // how far the corners stand out, 0..31
    bool operator==(const MarkerFrame&) const = default;
};
MarkerFrame target_marker_frame(std::uint8_t timer);

/// The marker's cells: four corners, then the centre; none for an invisible target.
std::vector<CellItem> target_marker_cells(const TargetMarker& target, bool wide);

/// Draws the marker of a visible target at `scale` about its centre, inside the 4:3 screen unless `wide`, and
/// flags what it drew as overlay; an invisible target draws nothing.
void draw_target_panel(const WindowSkins& skins, const TargetMarker& target, desktop::Layers& layers, float scale,
                       bool wide);

}  // namespace ostwend::fieldui
