#pragma once

// The field's status HUD: the markers the field frame hands in every step, an "ENEMY" tag or a small gauge over
// each labelled enemy.

#include <cstddef>
#include <cstdint>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;

inline constexpr std::size_t FIELD_MARKERS_DRAWN = 12;

/// The tags' alpha at the frame counter: 80 to 160 and back over 30 frames.
std::uint32_t field_marker_tag_alpha(std::uint32_t frame_counter);

/// Draws the first twelve markers, the twelfth first: the tags' batch, then the plates' and gauges'. Nothing
/// without the skins or a marker.
void draw_field_status_hud(FieldUi& ui, desktop::Layers& layers);

}  // namespace ostwend::fieldui
