/*
 * Turns GS rectangles and corners in 12.4 fixed point into draw primitives in float frame pixels
 * and texels. Two routes share the position, texel and colour helpers: sprite_prim_from_gs builds
 * a two-vertex sprite and the rectangle and window functions loop over it, while
 * convert_gs_sprite_quads unpacks 64-bit vertex words for glyph_corner_vertices and
 * gs_vertices_draw_item. Results are returned or appended to the caller's list in input order. No
 * state is kept between calls, but window_sprite_prims empties its input.
 */
#include "desktop/sprite_prims.hpp"

#include <algorithm>

namespace ostwend::desktop {
namespace {

// The 12.4 integer origin of frame pixel (0, 0); the scissor's float offsets (28672.5, 29184.5) are another thing.
constexpr std::int32_t SPRITE_GS_ORIGIN_X = 0x7000;
constexpr std::int32_t SPRITE_GS_ORIGIN_Y = 0x7200;
// One 12.4 unit is 1/16; as a power of two it scales the float without adding rounding of its own.
constexpr float SPRITE_SIXTEENTH = 0.0625f;

// The one host-float step from 12.4 units: the offset is taken in integers first, in 64 bits for a corner at
// the ends of the 32-bit range.
float sprite_gs_x(std::int32_t x) { return static_cast<float>(std::int64_t{x} - SPRITE_GS_ORIGIN_X) * SPRITE_SIXTEENTH; }
// For example, y = 0x7208 lies 8 units past the origin and gives 0.5.
float sprite_gs_y(std::int32_t y) { return static_cast<float>(std::int64_t{y} - SPRITE_GS_ORIGIN_Y) * SPRITE_SIXTEENTH; }
// Texel coordinates have no origin to subtract: 24 gives 1.5.
float sprite_texel(std::int32_t t) { return static_cast<float>(t) * SPRITE_SIXTEENTH; }

// Splits the word from the low byte up: 0x80402010 gives R 0x10, G 0x20, B 0x40, A 0x80.
std::array<std::uint8_t, 4> sprite_colour_bytes(std::uint32_t c) {
    return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16),
            static_cast<std::uint8_t>(c >> 24)};
}

}  // namespace

draw::Prim sprite_prim_from_gs(const GsSprite& s, std::uint64_t scissor, const draw::TextureRef& texture,
                               const draw::Blend& blend) {
    const auto rgba = sprite_colour_bytes(s.colour);
    draw::Prim prim;
    // The two corners keep the order given and are not sorted, so a sprite with u0 greater than u1
    // stays mirrored.
    prim.vertices = {
        draw::Vertex{.x = sprite_gs_x(s.x0),
                     .y = sprite_gs_y(s.y0),
                     .z = 0,
                     .u = sprite_texel(s.u0),
                     .v = sprite_texel(s.v0),
                     .rgba = rgba},
        draw::Vertex{.x = sprite_gs_x(s.x1),
                     .y = sprite_gs_y(s.y1),
                     .z = 0,
                     .u = sprite_texel(s.u1),
                     .v = sprite_texel(s.v1),
                     .rgba = rgba},
    };
    prim.state.texture = texture;
    prim.state.wrap = draw::Wrap{};
    prim.state.tcc = true;
    prim.state.bilinear = false;
    prim.state.function = draw::TextureFunction::Modulate;
    prim.state.scissor = scissor;
    prim.state.depth = draw::Depth::NONE;
    prim.state.blend = blend;
    prim.state.scale_class = draw::ScaleClass::Centre;
    prim.state.alpha_test = draw::AlphaTest::NONE;
    prim.gouraud = false;
    prim.kind = draw::PrimKind::Sprites;
    return prim;
}

void sprite_prims_from_rects(std::span<const GsSprite> sprites, std::uint64_t scissor, std::uint32_t texture_id,
                             const draw::Blend& blend, std::vector<draw::Cmd>& out) {
    const draw::TextureRef sheet = draw::GeneratedTexture{texture_id};
    // Appends without clearing, so commands already in the list stay ahead of these sprites.
    for (const GsSprite& sprite : sprites) out.emplace_back(sprite_prim_from_gs(sprite, scissor, sheet, blend));
}

void plain_span_sprites(std::span<const GsSprite> sprites, std::uint64_t scissor, std::uint32_t texture_id,
                        std::vector<draw::Cmd>& out) {
    sprite_prims_from_rects(sprites, scissor, texture_id, draw::Blend::ALPHA, out);
}

void window_sprite_prims(std::vector<GsSpritePacket>& packets, const draw::TextureRef& texture, std::uint64_t scissor,
                         std::vector<draw::Cmd>& out) {
    for (const GsSpritePacket& p : packets) {
        // Packs the four separate channels into the one colour word sprite_prim_from_gs expects.
        // The masks keep a channel above 255 from spilling into its neighbour: a red of 0x180
        // becomes 0x80 and leaves green alone.
        const GsSprite sprite{
            .x0 = p.x0,
            .y0 = p.y0,
            .x1 = p.x1,
            .y1 = p.y1,
            .u0 = p.u0,
            .v0 = p.v0,
            .u1 = p.u1,
            .v1 = p.v1,
            .colour = (p.r & 0xFFu) | ((p.g & 0xFFu) << 8) | ((p.b & 0xFFu) << 16) | ((p.a & 0xFFu) << 24)};
        out.emplace_back(sprite_prim_from_gs(sprite, scissor, texture, draw::Blend::ALPHA));
    }
    // Emptied only after the loop, so a second call with the same vector does not emit these
    // packets again.
    packets.clear();
}

void glyph_corner_vertices(std::span<const GlyphCorner> corners, std::uint32_t depth, std::uint32_t colour,
                           draw::VertexList& out) {
    // The words are the GS's 16-bit register fields: frame positions from GS X 2048 on pass 32767, so
    // they are read unsigned.
    const auto word = [](std::int16_t w) { return std::uint64_t{static_cast<std::uint16_t>(w)}; };
    std::array<data::PackedQuadVertex, 4> packed{};
    // Fewer than four corners give fewer vertices and none gives none; the unused zero words are
    // never passed on.
    const std::size_t n = std::min<std::size_t>(corners.size(), packed.size());
    for (std::size_t k = 0; k < n; ++k) {
        const GlyphCorner& c = corners[k];
        // Packs u, v, x, y from the low bits up, 16 bits each. Without the unsigned step a
        // negative word would sign-extend and overwrite the fields above it. A stored x of -32768
        // is 0x8000, which is GS X 2048 and frame pixel 256.
        packed[k] = word(c[0]) | word(c[1]) << 16 | word(c[2]) << 32 | word(c[3]) << 48;
    }
    convert_gs_sprite_quads(std::span{packed}.first(n), depth, colour, out);
}

void convert_gs_sprite_quads(std::span<const data::PackedQuadVertex> vertices, std::uint32_t depth,
                             std::uint32_t colour, draw::VertexList& out) {
    const auto rgba = sprite_colour_bytes(colour);
    for (const data::PackedQuadVertex v : vertices)
        out.push_back({.x = sprite_gs_x(data::packed_x(v)),
                       .y = sprite_gs_y(data::packed_y(v)),
                       .z = depth,
                       .u = sprite_texel(data::packed_u(v)),
                       .v = sprite_texel(data::packed_v(v)),
                       .rgba = rgba});
}

draw::Prim gs_vertices_draw_item(const data::PackedQuad& corners, std::uint32_t depth, std::uint32_t colour,
                                 std::uint64_t scissor, const draw::TextureRef& texture) {
    draw::Prim prim;
    // The corner order is kept, and a strip joins vertices 0, 1, 2 and then 1, 2, 3, so the
    // corners must come in zigzag order, not around the outline.
    convert_gs_sprite_quads(corners, depth, colour, prim.vertices);
    prim.state.texture = texture;
    prim.state.wrap = draw::Wrap{.mode = draw::WrapMode::Clamp};
    prim.state.tcc = true;
    prim.state.bilinear = true;
    prim.state.function = draw::TextureFunction::Modulate;
    prim.state.scissor = scissor;
    prim.state.depth = draw::Depth{.write = false, .test = 2};
    prim.state.fog = draw::Fog{};
    prim.state.blend = draw::Blend::ALPHA;
    prim.state.scale_class = draw::ScaleClass::Centre;
    prim.state.alpha_test = draw::AlphaTest{.fail = 1, .method = 0, .reference = 0};
    prim.gouraud = false;
    prim.kind = draw::PrimKind::TriangleStrip;
    return prim;
}

}  // namespace ostwend::desktop
