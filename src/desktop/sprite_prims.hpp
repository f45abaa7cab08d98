#pragma once

// Sprite primitives from GS-coordinate rectangles: GS pixel (1792, 1824) becomes frame pixel (0, 0).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "data/view/gs_draw_items.hpp"
#include "desktop/sprite_types.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::desktop {

/// A flat two-vertex sprite with the texture, scissor and blend; nearest, MODULATE, no depth.
draw::Prim sprite_prim_from_gs(const GsSprite& sprite, std::uint64_t scissor, const draw::TextureRef& texture,
                               const draw::Blend& blend);

/// One sprite primitive per text sprite over the run's glyph sheet (the draw list's texture `texture_id`).
void sprite_prims_from_rects(std::span<const GsSprite> sprites, std::uint64_t scissor, std::uint32_t texture_id,
                             const draw::Blend& blend, std::vector<draw::Cmd>& out);

/// The spans of a text run as plain sprites: ordinary alpha blending, no style table.
void plain_span_sprites(std::span<const GsSprite> sprites, std::uint64_t scissor, std::uint32_t texture_id,
                        std::vector<draw::Cmd>& out);

/// One sprite primitive per window packet, drained from `packets`, blended (Cs − Cd)·As + Cd.
void window_sprite_prims(std::vector<GsSpritePacket>& packets, const draw::TextureRef& texture, std::uint64_t scissor,
                         std::vector<draw::Cmd>& out);

/// A corner (u, v, x, y) in 12.4 fixed point.
using GlyphCorner = std::array<std::int16_t, 4>;
/// One vertex per corner (at most four are read) at the depth, with the colour word (R in the low byte).
void glyph_corner_vertices(std::span<const GlyphCorner> corners, std::uint32_t depth, std::uint32_t colour,
                           draw::VertexList& out);

/// Frame-pixel vertices of packed GS vertices, each at the depth with the colour word (R in the low byte).
void convert_gs_sprite_quads(std::span<const data::PackedQuadVertex> vertices, std::uint32_t depth,
                             std::uint32_t colour, draw::VertexList& out);

/// A four-vertex strip of the packed corners: alpha blended, depth tested but not written, clamped and
/// filtered, fragments of alpha 0 dropped.
draw::Prim gs_vertices_draw_item(const data::PackedQuad& corners, std::uint32_t depth, std::uint32_t colour,
                                 std::uint64_t scissor, const draw::TextureRef& texture);

}  // namespace ostwend::desktop
