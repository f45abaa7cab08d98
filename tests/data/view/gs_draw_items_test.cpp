/*
 * Checks the arithmetic that turns desktop rectangles, pictures and interface strips into values
 * for the GS, the PlayStation 2's rasterizer. Rectangles become screen edges, which the quad tests
 * scale about their centre and pack as 12.4 positions and 10.4 texel coordinates. The packet test
 * follows a batch header that is updated in place while register writes are emitted. The strip
 * tests go the other way, unpacking fixed-point vertices into floats relative to the screen's top
 * left corner at (1792, 1824).
 */
#include "data/view/gs_draw_items.hpp"

#include <gtest/gtest.h>

#include "data/native/native_matrix.hpp"
#include "support/native_words.hpp"

namespace ostwend::data {
namespace {

using support::w;

// Edges are moved by (1792, 1824), and heights are stretched by 448/384 on the way. A height of
// 100 gives 1824 + 116.67 = 1940.67, which becomes 1941. A left edge of -2000 lands at -208 and is
// held at 0.
TEST(GsRectToScreen, GivesWholeGsPixelBounds) {
    const struct {
        const char* name;
        NativeFloat x, y, w, h;
        ScreenRect expected;
    } cases[] = {
        {"whole desktop", w(0), w(0), w(0x44000000u), w(0x43C00000u),
         {w(0x44E00000u), w(0x44E40000u), w(0x45100000u), w(0x450E0000u)}},  // 1792, 1824, 2304, 2272
        {"left of -1792.5 gives 0", w(0xC4FA0000u) /* -2000 */, w(0), w(0x42C80000u), w(0x42C80000u),
         {w(0), w(0x44E40000u), w(0), w(0x44F2A000u)}},  // top 1824, bottom 1941
        {"huge edges saturate at 2^63", w(0x7F000000u), w(0), w(0), w(0),
         {w(0x5F000000u), w(0x44E40000u), w(0x5F000000u), w(0x44E40000u)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gs_rect_to_screen(c.x, c.y, c.w, c.h), c.expected);
    }
}

const ScreenRect GS_ITEMS_WHOLE_SCREEN{w(0x44E00000u), w(0x44E40000u), w(0x45100000u), w(0x450E0000u)};
// The inclusive edges sit in 16-bit steps from the low end: x0, x1, y0, y1.
constexpr std::uint64_t GS_ITEMS_FULL_SCISSOR = 0x01BF000001FF0000ull;  // x 0..511, y 0..447

// The corners as (U, V, X, Y).
std::array<std::array<std::uint16_t, 4>, 4> gs_items_fields(const PackedQuad& q) {
    std::array<std::array<std::uint16_t, 4>, 4> out{};
    for (std::size_t k = 0; k < 4; ++k) out[k] = {packed_u(q[k]), packed_v(q[k]), packed_x(q[k]), packed_y(q[k])};
    return out;
}

// Positions are sixteenths of a pixel less 8: the left edge is 1792 * 16 - 8 = 0x6FF8. At half
// size the 512-wide screen spans 1920 to 2176 round the centre 2048, giving 0x77F8 and 0x87F8. The
// scissor's far edges are inclusive, so x 10..19 samples from 10 * 16 = 160 to 20 * 16 = 320. A
// far edge of 1024 texels is 0x4000, which the 14-bit field cuts to 0.
TEST(RotatedQuadCorners, ScalesAboutTheCentreAndSamplesTheScissor) {
    const struct {
        const char* name;
        NativeFloat scale;
        std::uint64_t scissor;
        std::array<std::array<std::uint16_t, 4>, 4> expected;
    } cases[] = {
        {"the whole screen, half a pixel up and left", w(0x3F800000u), GS_ITEMS_FULL_SCISSOR,
         {{{0, 0, 0x6FF8, 0x71F8}, {0x2000, 0, 0x8FF8, 0x71F8}, {0, 0x1C00, 0x6FF8, 0x8DF8},
           {0x2000, 0x1C00, 0x8FF8, 0x8DF8}}}},
        {"half size", w(0x3F000000u), 0x000E0005'0013000Aull,  // x 10..19, y 5..14
         {{{160, 80, 0x77F8, 0x78F8}, {320, 80, 0x87F8, 0x78F8}, {160, 240, 0x77F8, 0x86F8},
           {320, 240, 0x87F8, 0x86F8}}}},
        {"texel edges are masked to 10.4", w(0x3F800000u), 0x00000000'03FF0000ull,  // x 0..1023
         {{{0, 0, 0x6FF8, 0x71F8}, {0, 0, 0x8FF8, 0x71F8}, {0, 16, 0x6FF8, 0x8DF8}, {0, 16, 0x8FF8, 0x8DF8}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gs_items_fields(rotated_quad_corners(c.scale, NativeFloat{0}, GS_ITEMS_WHOLE_SCREEN, c.scissor)),
                  c.expected);
    }
}

// A textured picture spans 1 << code texels, so codes 6 and 5 give 64 * 16 = 1024 and 32 * 16 =
// 512. An untextured one samples the scissored area instead. Depth is z over w in sixteenths: 2 /
// 1 * 16 = 32.
TEST(TexturedRotatedQuad, WholeTexturesAndDepth) {
    DesktopView view{.matrix = native_identity_matrix(), .screen = GS_ITEMS_WHOLE_SCREEN, .scissor = GS_ITEMS_FULL_SCISSOR};
    const struct {
        const char* name;
        std::uint8_t textured, u_code, v_code;
        std::uint32_t z, w;
        std::uint16_t u1, v1;
        std::int32_t depth;
    } cases[] = {
        {"the scissored screen", 0, 6, 5, 0x40000000u, 0x3F800000u, 0x2000, 0x1C00, 32},    // z 2
        {"the whole texture", 1, 6, 5, 0x40000000u, 0x3F800000u, 1024, 512, 32},
        {"a 1024-texel edge masks to 0", 1, 10, 0, 0x40000000u, 0x3F800000u, 0, 16, 32},
        {"w of exponent 0 saturates", 1, 6, 5, 0x40000000u, 0x00000001u, 1024, 512, INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With an otherwise identity matrix this entry alone sets the w that z is divided by. Each
        // case overwrites it, so the shared view carries nothing over.
        view.matrix[3][3] = NativeFloat{c.w};
        const FieldImage picture{.z = NativeFloat{c.z}, .scale = w(0x3F800000u), .textured = c.textured,
                                 .u_code = c.u_code, .v_code = c.v_code};
        const RotatedQuad quad = textured_rotated_quad(picture, view);
        const auto fields = gs_items_fields(quad.corners);
        // Corner 0 is the top left and corner 3 the bottom right, so these two give the full texel
        // span.
        EXPECT_EQ((std::array{fields[0][0], fields[0][1], fields[3][0], fields[3][1]}),
                  (std::array<std::uint16_t, 4>{0, 0, c.u1, c.v1}));
        EXPECT_EQ(fields[3][2], 0x8FF8);
        EXPECT_EQ(quad.depth, c.depth);
    }
}

// A packet appears only for an open batch whose header has not been sent. The count returns to 0
// even when the header was already sent, but a batch that is not open keeps its count of 5. The
// tag tells a batch with sprites (1) from an empty one (0).
TEST(TextureStatePacket, ClosesAnOpenBatch) {
    const struct {
        const char* name;
        SpriteBatchHeader header;
        std::optional<std::uint8_t> tag;
        SpriteBatchHeader after;
    } cases[] = {
        {"no open batch", {5, 0, 1}, std::nullopt, {5, 0, 1}},
        {"a header already sent", {5, 1, 0}, std::nullopt, {0, 1, 0}},
        {"three sprites", {3, 1, 1}, 1, {0, 1, 0}},
        {"no sprites", {0, 1, 1}, 0, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteBatchHeader header = c.header;
        // The three arguments are distinct so that the checks below can tell which register each
        // one reaches.
        const auto packet = emit_texture_state_packet(header, 0x1111, 0x22FF, 0x3333);
        ASSERT_EQ(packet.has_value(), c.tag.has_value());
        EXPECT_EQ((std::array{header.pending_count, std::int32_t{header.pending}, std::int32_t{header.changed}}),
                  (std::array{c.after.pending_count, std::int32_t{c.after.pending}, std::int32_t{c.after.changed}}));
        if (!packet) continue;
        EXPECT_EQ(packet->tag, *c.tag);
        const auto n = static_cast<std::uint64_t>(c.header.pending_count);
        // The transfer length counts six quadwords per sprite plus the tag itself: three sprites
        // give 19, and an empty batch gives 1.
        EXPECT_EQ(packet->draw_header[0], (GsQuadword{0, 0x11000000u | ((0x50000000u | (6 * n + 1)) << 32)}));
        // NLOOP n, EOP, PRE, PRIM 0x156, NREG 6: TEX0_1, RGBAQ, UV, XYZ2, UV, XYZ2.
        EXPECT_EQ(packet->draw_header[1], (GsQuadword{n | 0x8000u | (1ull << 46) | (0x156ull << 47) | (6ull << 60), 0x535316u}));
        // Seven address-and-data writes follow this tag, filling state[2] to state[8].
        EXPECT_EQ(packet->state[1], (GsQuadword{7 | 0x8000u | (1ull << 60), 0xE}));
        EXPECT_EQ(packet->state[3], (GsQuadword{0x3333 | (1ull << 32), 0x4E}));  // ZBUF_1, writes masked
        EXPECT_EQ(packet->state[5], (GsQuadword{0x1111, 0x06}));              // TEX0_1
        // Bits 2 to 4 of the caller's value are cleared and the others kept: 0x22FF becomes
        // 0x22E3.
        EXPECT_EQ(packet->state[6], (GsQuadword{0x22E3, 0x14}));              // TEX1_1 without mip levels
        EXPECT_EQ(packet->state[8], (GsQuadword{0x44, 0x42}));                // ALPHA_1
    }
}

TEST(UiStripVertices, SharedAndPerVertexColours) {
    UiStrip shared;
    // Only the low byte of each component is used, so 0x180 counts as 0x80. Red ends up in the
    // lowest byte of the packed colour.
    shared.quadwords[2] = {0x180, 0x40, 0x20, 0x80};
    // With one shared colour in quadword 2, each vertex takes two quadwords, texel then position,
    // and the fifth vertex ends at quadword 12.
    for (std::size_t k = 0; k < 5; ++k) {
        shared.quadwords[2 * k + 3] = {static_cast<std::uint32_t>(16 * k), 32, 0, 0};
        shared.quadwords[2 * k + 4] = {28672 + 16 * static_cast<std::uint32_t>(k), 29184 - 8, 0, 0};
    }
    UiStrip per_vertex{.colour_per_vertex = true};
    // With a colour of its own, each vertex takes three quadwords, and the fourth ends at 13, the
    // last of the packet.
    for (std::size_t k = 0; k < 4; ++k) {
        per_vertex.quadwords[3 * k + 2] = {static_cast<std::uint32_t>(k), 2, 3, 4};
        per_vertex.quadwords[3 * k + 3] = {8, 0, 0, 0};
        per_vertex.quadwords[3 * k + 4] = {32768, 32768 + static_cast<std::uint32_t>(k), 0, 0};
    }
    // Both calls append to the same vector, so the first strip's vertices must still be there
    // after the second. The numbers passed are the first vertex and the count.
    std::vector<StripVertex> out;
    ui_strip_vertices(shared, 3, 2, out);
    ui_strip_vertices(per_vertex, 2, 2, out);
    EXPECT_EQ(out, (std::vector<StripVertex>{
                       {.x = 3, .y = -0.5f, .z = 0, .u = 3, .v = 2, .rgba = 0x80204080u},
                       {.x = 4, .y = -0.5f, .z = 0, .u = 4, .v = 2, .rgba = 0x80204080u},
                       {.x = 256, .y = 224.125f, .z = 0, .u = 0.5f, .v = 0, .rgba = 0x04030202u},
                       {.x = 256, .y = 224.1875f, .z = 0, .u = 0.5f, .v = 0, .rgba = 0x04030203u},
                   }));
}

// Vertex 3 still fits in quadwords 11 to 13, but vertex 4 would begin at 14, so asking for two
// vertices from 3 must abort rather than read on.
TEST(UiStripVerticesDeathTest, AVertexPastThePacketStops) {
    const UiStrip per_vertex{.colour_per_vertex = true};
    std::vector<StripVertex> out;
    EXPECT_DEATH(ui_strip_vertices(per_vertex, 3, 2, out), "UI strip vertex outside its 14-quadword packet");
}

}  // namespace
}  // namespace ostwend::data
