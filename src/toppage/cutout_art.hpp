#pragma once

// The two images of the town cutout embedded in the program as zlib streams (drawn by
// tools/draw_town_cutout_art.py).

#include <cstdint>
#include <span>

namespace ostwend::toppage {

/// 512 x 300 coverage bytes of the torn hole.
std::span<const std::uint8_t> town_hole_mask_stream();
/// 512 x 300 RGBA pixels (straight alpha) of the burnt rim along the hole.
std::span<const std::uint8_t> town_burnt_rim_stream();

}  // namespace ostwend::toppage
