#include "desktop/sprite_prims.hpp"

#include <algorithm>

namespace ostwend::desktop {
namespace {

constexpr float SPRITE_GS_ORIGIN_X = 28672.0f;
constexpr float SPRITE_GS_ORIGIN_Y = 29184.0f;

// Exact for every 12.4 value: at most 20 significant bits.
float sprite_gs_x(std::int32_t x) { return (static_cast<float>(x) - SPRITE_GS_ORIGIN_X) / 16.0f; }
float sprite_gs_y(std::int32_t y) { return (static_cast<float>(y) - SPRITE_GS_ORIGIN_Y) / 16.0f; }
float sprite_texel(std::int32_t t) { return static_cast<float>(t) / 16.0f; }

std::array<std::uint8_t, 4> sprite_colour_bytes(std::uint32_t c) {
    return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16),
            static_cast<std::uint8_t>(c >> 24)};
}

}  // namespace

draw::Prim sprite_prim_from_gs(const GsSprite& s, std::uint64_t scissor, const draw::TextureRef& texture,
                               const draw::Blend& blend) {
    const auto rgba = sprite_colour_bytes(s.colour);
    draw::Prim prim;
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
    for (const GsSprite& sprite : sprites) out.emplace_back(sprite_prim_from_gs(sprite, scissor, sheet, blend));
}

void plain_span_sprites(std::span<const GsSprite> sprites, std::uint64_t scissor, std::uint32_t texture_id,
                        std::vector<draw::Cmd>& out) {
    sprite_prims_from_rects(sprites, scissor, texture_id, draw::Blend::ALPHA, out);
}

void window_sprite_prims(std::vector<GsSpritePacket>& packets, const draw::TextureRef& texture, std::uint64_t scissor,
                         std::vector<draw::Cmd>& out) {
    for (const GsSpritePacket& p : packets) {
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
    packets.clear();
}

void glyph_corner_vertices(std::span<const GlyphCorner> corners, std::uint32_t depth, std::uint32_t colour,
                           draw::VertexList& out) {
    const auto rgba = sprite_colour_bytes(colour);
    // The words are the GS's 16-bit register fields: frame positions from GS X 2048 on pass 32767, so
    // they are read unsigned.
    const auto word = [](std::int16_t w) { return static_cast<std::int32_t>(static_cast<std::uint16_t>(w)); };
    for (const GlyphCorner& c : corners.first(std::min<std::size_t>(corners.size(), 4)))
        out.push_back({.x = sprite_gs_x(word(c[2])),
                       .y = sprite_gs_y(word(c[3])),
                       .z = depth,
                       .u = sprite_texel(word(c[0])),
                       .v = sprite_texel(word(c[1])),
                       .rgba = rgba});
}

}  // namespace ostwend::desktop
