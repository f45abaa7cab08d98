#pragma once

// The field scene's trail strips (ribbons of two-edged points) as untextured triangle lists in the layered draw.

#include "draw/draw_types.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

/// A point of a strip: both edges in GS 12.4 fixed point (the frame's top-left at (0x7000, 0x7200)) with their
/// depth words, the point's colour (low 8 bits of each channel) and whether a segment joins it to the one before.
struct TrailPoint {
    std::array<std::int32_t, 2> edge_a{};
    std::uint32_t depth_a = 0;
    std::array<std::int32_t, 2> edge_b{};
    std::uint32_t depth_b = 0;
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 0;
    std::uint8_t broken = 0;  // set: no segment from the previous point
};

inline constexpr std::int64_t TRAIL_STRIP_EMPTY = -1;

struct TrailStrip {
    std::int64_t state = TRAIL_STRIP_EMPTY;
    std::vector<TrailPoint> points;  // in drawing order
    float sort_key = 0.0f;           // in layer 6
};

inline constexpr std::int16_t TRAIL_STRIP_LAYER = 6;

/// The draw state every strip is drawn with: the whole frame, depth tested GREATER without writes, ordinary
/// alpha blending, colour written without alpha, Gouraud triangles.
draw::Prim trail_strip_prim();

/// One triangle list per non-empty strip, two triangles per joined pair of points; strips that join no pair push
/// nothing.
void draw_trail_strips(const std::vector<TrailStrip>& strips, desktop::Layers& layers);

}  // namespace ostwend::client
