/*
 * Checks how sprites, window packets, glyph corners and packed quads in GS coordinates turn into
 * draw primitives or bare vertices. Positions lose the frame origin (28672, 29184) and are divided
 * by 16, and texel coordinates are divided by 16 too, so the expected values can be worked out by
 * hand. Colour words are read from the low byte upwards as red, green, blue and alpha. Each test
 * builds its own input, and the list converters append to a list that the caller owns.
 */
#include "desktop/sprite_prims.hpp"

#include <gtest/gtest.h>

namespace ostwend::desktop {
namespace {

TEST(SpritePrims, GsCornersBecomeFramePixels) {
    const struct {
        std::int32_t x, y;
        float fx, fy;
    } cases[] = {
        {28672, 29184, 0.0f, 0.0f},      // the frame's top-left pixel
        {32768, 32768, 256.0f, 224.0f},  // its centre
        {28680, 29176, 0.5f, -0.5f},     // sixteenths
        {36864, 36352, 512.0f, 448.0f},  // the far corner
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // The second corner lies 32 and 48 sixteenths further on, so it must land 2 pixels right
        // and 3 down of the first in each case. The texel words 8, 24, 40 and 72 become 0.5, 1.5,
        // 2.5 and 4.5.
        const GsSprite sprite{.x0 = c.x,
                              .y0 = c.y,
                              .x1 = c.x + 32,
                              .y1 = c.y + 48,
                              .u0 = 8,
                              .v0 = 24,
                              .u1 = 40,
                              .v1 = 72,
                              .colour = 0x80402010u,
                              .shadow = 1};
        const draw::Prim prim = sprite_prim_from_gs(sprite, 0x1234, draw::GeneratedTexture{3}, draw::Blend::NONE);
        ASSERT_EQ(prim.vertices.size(), 2u);
        EXPECT_EQ(prim.vertices[0],
                  (draw::Vertex{.x = c.fx, .y = c.fy, .z = 0, .u = 0.5f, .v = 1.5f, .rgba = {0x10, 0x20, 0x40, 0x80}}));
        EXPECT_EQ(prim.vertices[1],
                  (draw::Vertex{
                      .x = c.fx + 2, .y = c.fy + 3, .z = 0, .u = 2.5f, .v = 4.5f, .rgba = {0x10, 0x20, 0x40, 0x80}}));
    }
}

TEST(SpritePrims, TextAndWindowSpritesCarryTheirState) {
    const GsSprite sprite{.x0 = 28672, .y0 = 29184, .x1 = 28688, .y1 = 29200, .colour = 0xFF000080u};
    std::vector<draw::Cmd> cmds;
    const draw::Blend run_blend{0, 1, 2, 1, 0x40};
    // Two equal sprites must give two commands, so duplicates are neither merged nor dropped. The
    // bare number 7 has to come back as GeneratedTexture{7} in the state.
    sprite_prims_from_rects(std::vector<GsSprite>{sprite, sprite}, 0xABCD, 7, run_blend, cmds);
    ASSERT_EQ(cmds.size(), 2u);
    // Only texture, scissor and blend are set here, so the comparison below also requires the
    // remaining state fields to keep their defaults.
    draw::GsState text;
    text.texture = draw::GeneratedTexture{7};
    text.scissor = 0xABCD;
    text.blend = run_blend;
    const auto& first = std::get<draw::Prim>(cmds[0]);
    EXPECT_EQ(first.state, text);
    EXPECT_FALSE(first.gouraud);
    EXPECT_EQ(first.kind, draw::PrimKind::Sprites);
    EXPECT_EQ(first.state.function, draw::TextureFunction::Modulate);
    EXPECT_FALSE(first.state.bilinear);
    EXPECT_TRUE(first.state.tcc);

    // Window packets: the low bytes of the colour words, drained, blended (Cs − Cd)·As + Cd.
    std::vector<GsSpritePacket> packets{{.texture_word = 9,
                                         .r = 0x1FF,
                                         .g = 0x280,
                                         .b = 0x03,
                                         .a = 0x180,
                                         .u0 = 16,
                                         .v0 = 32,
                                         .x0 = 32768,
                                         .y0 = 32768,
                                         .u1 = 48,
                                         .v1 = 64,
                                         .x1 = 32800,
                                         .y1 = 32800}};
    const draw::TextureRef skin = draw::DiscTexture{.member = "xwindow", .texture = 2, .palette = 1};
    // The converted packet goes after the two text sprites already in cmds, hence index 2 below.
    // The call empties packets, so passing the same vector again would not draw them twice.
    window_sprite_prims(packets, skin, 0x55, cmds);
    EXPECT_TRUE(packets.empty());
    ASSERT_EQ(cmds.size(), 3u);
    const auto& window = std::get<draw::Prim>(cmds[2]);
    EXPECT_EQ(window.state.texture, skin);
    EXPECT_EQ(window.state.blend, (draw::Blend{0, 1, 0, 1, 0}));
    EXPECT_EQ(window.state.scissor, 0x55u);
    EXPECT_EQ(window.vertices[0], (draw::Vertex{.x = 256, .y = 224, .u = 1, .v = 2, .rgba = {0xFF, 0x80, 0x03, 0x80}}));
    EXPECT_EQ(window.vertices[1].x, 258.0f);
}

// The negative words must be taken as unsigned 16-bit fields before the origin is subtracted:
// -29184 becomes 36352, and (36352 - 29184) / 16 = 448. Sign extension would put that corner far
// above the frame.
TEST(SpritePrims, GlyphCornersAreReadAsTheGsRegisterFields) {
    // 36864 (frame x 512) does not fit a signed 16-bit word; it arrives as −28672.
    const std::vector<GlyphCorner> corners{
        {0, 0, static_cast<std::int16_t>(28672), static_cast<std::int16_t>(29184)},
        {160, 0, static_cast<std::int16_t>(-28672), static_cast<std::int16_t>(29184)},
        {160, 80, static_cast<std::int16_t>(-28672), static_cast<std::int16_t>(-29184)},
        {0, 80, 28672, static_cast<std::int16_t>(-29184)},
        {1, 1, 1, 1},  // a fifth corner is not read
    };
    draw::VertexList out;
    glyph_corner_vertices(corners, 77, 0x11223344u, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], (draw::Vertex{.x = 0, .y = 0, .z = 77, .u = 0, .v = 0, .rgba = {0x44, 0x33, 0x22, 0x11}}));
    EXPECT_EQ(out[2], (draw::Vertex{.x = 512, .y = 448, .z = 77, .u = 10, .v = 5, .rgba = {0x44, 0x33, 0x22, 0x11}}));
}

// Puts u in bits 0 to 15, v in 16 to 31, x in 32 to 47 and y in 48 to 63. Each field is widened to
// 64 bits first, because a shift by 32 or more on a promoted int is undefined.
constexpr data::PackedQuadVertex packed(std::uint16_t u, std::uint16_t v, std::uint16_t x, std::uint16_t y) {
    return std::uint64_t{u} | std::uint64_t{v} << 16 | std::uint64_t{x} << 32 | std::uint64_t{y} << 48;
}

TEST(SpritePrims, PackedVerticesConvertFromIntegerOffsets) {
    const struct {
        data::PackedQuadVertex in;
        float x, y, u, v;
    } cases[] = {
        {packed(0, 0, 0x7000, 0x7200), 0.0f, 0.0f, 0.0f, 0.0f},
        // Half a pixel up and left of the origin; 12.4 offsets are integers, not the scissor's 28672.5.
        {packed(0x2000, 0x1C00, 0x6FF8, 0x71F8), -0.5f, -0.5f, 512.0f, 448.0f},
        {packed(0x0010, 0x0008, 0x9000, 0x8E00), 512.0f, 448.0f, 1.0f, 0.5f},
        // Fields are zero-extended: 0xFFFF is far right, not −1.
        {packed(0xFFFF, 0, 0xFFFF, 0), 2303.9375f, -1824.0f, 4095.9375f, 0.0f},
        {packed(0, 0, 0, 0), -1792.0f, -1824.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        draw::VertexList out;
        const data::PackedQuadVertex one[] = {c.in};
        // The depth stays an integer all the way, as a float cannot hold 0x7FFFFFFF exactly. One
        // packed vertex gives one output vertex, so the input need not be a whole quad.
        convert_gs_sprite_quads(one, 0x7FFFFFFFu, 0x80FF4020u, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], (draw::Vertex{.x = c.x, .y = c.y, .z = 0x7FFFFFFFu, .u = c.u, .v = c.v,
                                        .rgba = {0x20, 0x40, 0xFF, 0x80}}))
            << std::hex << c.in;
    }
}

TEST(SpritePrims, GsVerticesDrawItemIsADepthTestedStrip) {
    // The corners run top-left, top-right, bottom-left, bottom-right, the zigzag a triangle strip
    // needs to cover the rectangle. The right edge 0x8FF8 is 36856, and (36856 - 28672) / 16 =
    // 511.5, half a pixel short of the frame's width.
    const data::PackedQuad quad{packed(0, 0, 0x6FF8, 0x71F8), packed(0x2000, 0, 0x8FF8, 0x71F8),
                                packed(0, 0x1C00, 0x6FF8, 0x8DF8), packed(0x2000, 0x1C00, 0x8FF8, 0x8DF8)};
    const draw::Prim prim = gs_vertices_draw_item(quad, 0x7FFFFFFFu, 0x80808080u, 0x0123000000450000ull,
                                                  draw::FrameTexture{});
    ASSERT_EQ(prim.vertices.size(), 4u);
    EXPECT_EQ(prim.vertices[1].x, 511.5f);
    EXPECT_EQ(prim.vertices[2].y, 447.5f);
    EXPECT_EQ(prim.vertices[3].u, 512.0f);
    EXPECT_EQ(prim.vertices[3].z, 0x7FFFFFFFu);
    EXPECT_EQ(prim.kind, draw::PrimKind::TriangleStrip);
    // Depth writes are off while a test stays in place; the next check tells this apart from
    // having no depth state at all.
    EXPECT_EQ(prim.state.depth, (draw::Depth{.write = false, .test = 2}));
    EXPECT_NE(prim.state.depth, draw::Depth::NONE);
    EXPECT_EQ(prim.state.blend, draw::Blend::ALPHA);
    EXPECT_EQ(prim.state.scissor, 0x0123000000450000ull);
    EXPECT_EQ(prim.state.texture, draw::TextureRef{draw::FrameTexture{}});
    EXPECT_EQ(prim.state.fog, draw::Fog{});
}

}  // namespace
}  // namespace ostwend::desktop
