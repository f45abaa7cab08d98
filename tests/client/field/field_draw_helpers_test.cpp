/*
 * Checks the helpers that turn image packets into sprites and draw the glow on the ground. A
 * packet is decoded by hand-computed values, first as colour and corners and then as a finished
 * draw item. The glow is drawn into layers, flushed to a draw list and read back as primitives, so
 * its vertex counts, alphas and depth can be compared. A simple view matrix keeps the projection
 * easy to work out, including where points fall behind the camera.
 */
#include "client/field/field_draw_helpers.hpp"

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace ostwend::client {
namespace {

ImagePacket field_draw_packet() {
    ImagePacket p;
    p.entries[1] = {0x1FF, 0x80, 0x40, 0x180};            // low bytes only
    p.entries[2] = {0x4010, 0x0020, 0, 0};                 // u 1.0 (bits above 13 dropped), v 2.0
    // Positions are offset and counted in sixteenths, and the bits above the low 16 are dropped:
    // 0x7000 and 0x7200 both come out as 0.
    p.entries[3] = {0xFFFF7000u, 0x7200, 77, 0};           // the screen offset: (0, 0)
    p.entries[4] = {0x3FFF, 0x8000, 0, 0};                 // v: 0x8000 & 0x3FFF = 0
    // x is (0x8000 - 0x7000) / 16 = 256, and y is (0x7100 - 0x7200) / 16 = -16, so a corner may
    // lie off the top of the screen.
    p.entries[5] = {0x8000, 0x7100, 5, 0};                 // (256, -16)
    return p;
}

TEST(FieldDrawHelpers, ImagePacketCornersBecomeOneSprite) {
    const ImagePacket packet = field_draw_packet();
    EXPECT_EQ(image_packet_colour(packet), 0x80408000u | 0xFFu);
    // The indices name texture and position entries in turn, for one corner and then the other.
    // The 9 is handed through as the vertex colour and does not come from the packet. The largest
    // u is 0x3FFF / 16 = 1023.9375.
    const auto [a, b] = image_packet_segment(2, 3, 4, 5, packet, 9);
    EXPECT_EQ(a, (ImageVertex{.x = 0.0f, .y = 0.0f, .z = 77, .u = 1.0f, .v = 2.0f, .colour = 9}));
    EXPECT_EQ(b, (ImageVertex{.x = 256.0f, .y = -16.0f, .z = 5, .u = 1023.9375f, .v = 0.0f, .colour = 9}));

    const draw::Prim item = image_packet_draw_item(packet, draw::FrameTexture{});
    ASSERT_EQ(item.vertices.size(), 2u);
    // Red is the lowest byte of the packed colour, so 0x804080FF unpacks to FF, 80, 40, 80.
    EXPECT_EQ(item.vertices[0].rgba, (std::array<std::uint8_t, 4>{0xFF, 0x80, 0x40, 0x80}));
    EXPECT_EQ(item.vertices[1].x, 256.0f);
    EXPECT_EQ(item.kind, draw::PrimKind::Sprites);
    EXPECT_EQ(item.state.scissor, draw::FULL_FRAME_SCISSOR);
    EXPECT_TRUE(item.state.texture.has_value());
}

// Commands of other kinds are skipped, and the primitives are copied out because the list ends
// with this function.
std::vector<draw::Prim> field_draw_prims(desktop::Layers& layers) {
    draw::DrawList list;
    desktop::finish_layers_into(layers, list);
    std::vector<draw::Prim> out;
    for (const draw::Cmd& cmd : list.cmds)
        if (const auto* prim = std::get_if<draw::Prim>(&cmd)) out.push_back(*prim);
    return out;
}

// A plain view: x and y pass through, w = 10 + y / 1000 so that points far enough down lie behind the camera.
draw::Matrix4 field_draw_view(float w_base) {
    // The point multiplies from the left, so the last row holds the offsets: depth becomes z +
    // 100, and w_base is the w of a point at y = 0.
    return {1, 0, 0, 0, 0, 1, 0, 0.001f, 0, 0, 1, 0, 0, 0, 100, w_base};
}

TEST(FieldDrawHelpers, GroundGlowRingsAlphaAndCulling) {
    // Alpha is scaled first and limited to 255 afterwards: at strength 10 the outer ring's 9
    // becomes 90, while the other two would pass 255 and are held there. NaN of either sign must
    // give 0, since converting NaN to an integer is undefined.
    const struct {
        const char* name;
        float strength;
        float w_base;
        std::size_t triangles;
        std::array<std::uint8_t, 3> ring_alphas;  // inner alpha of each ring
    } cases[] = {
        {"plain", 1.0f, 10.0f, 3 * 24 * 2, {32, 26, 9}},
        {"no strength still draws", 0.0f, 10.0f, 3 * 24 * 2, {0, 0, 0}},
        {"saturated", 10.0f, 10.0f, 3 * 24 * 2, {255, 255, 90}},
        {"a NaN strength", std::numeric_limits<float>::quiet_NaN(), 10.0f, 3 * 24 * 2, {0, 0, 0}},
        {"a negative NaN strength", -std::numeric_limits<float>::quiet_NaN(), 10.0f, 3 * 24 * 2, {0, 0, 0}},
        {"an infinite strength", std::numeric_limits<float>::infinity(), 10.0f, 3 * 24 * 2, {255, 255, 255}},
        {"a negative strength", -std::numeric_limits<float>::infinity(), 10.0f, 3 * 24 * 2, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop::Layers layers;
        draw_ground_glow(layers, field_draw_view(c.w_base), {0.0f, 0.0f, 0.0f}, c.strength);
        const auto prims = field_draw_prims(layers);
        ASSERT_EQ(prims.size(), 1u);
        const draw::Prim& p = prims[0];
        ASSERT_EQ(p.vertices.size(), c.triangles * 3);
        EXPECT_EQ(p.kind, draw::PrimKind::Triangles);
        EXPECT_FALSE(p.state.texture.has_value());
        // Each ring has 24 segments of two triangles, or 144 vertices, so the rings begin at
        // vertices 0, 144 and 288.
        for (std::size_t ring = 0; ring < 3; ++ring)
            EXPECT_EQ(p.vertices[ring * 24 * 6].rgba[3], c.ring_alphas[ring]) << ring;
        EXPECT_EQ(p.vertices[0].rgba[0], 255);
        EXPECT_EQ(p.vertices[0].rgba[1], 190);
        // This is 163.2, cut to 163.
        EXPECT_EQ(p.vertices[0].rgba[2], 70);
        // Depth: (z + 2 + 100) / w x 16 for the centre-ring vertex at w = 10.
        EXPECT_EQ(p.vertices[0].z, static_cast<std::uint32_t>(102.0f / 10.0f * 16.0f));
    }

    desktop::Layers behind;
    // A centre w of 8 counts as behind, so w must be greater than 8 for the glow to appear.
    draw_ground_glow(behind, field_draw_view(8.0f), {0.0f, 0.0f, 0.0f}, 1.0f);  // centre w exactly 8
    EXPECT_TRUE(field_draw_prims(behind).empty());

    // With w = 8.1 + y / 1000, every corner below y = -100 lies behind: those segments are left out.
    desktop::Layers gaps;
    draw_ground_glow(gaps, field_draw_view(8.1f), {0.0f, 0.0f, 0.0f}, 1.0f);
    const auto prims = field_draw_prims(gaps);
    ASSERT_EQ(prims.size(), 1u);
    // The full glow has 432 vertices. A count between 0 and that shows segments are dropped one at
    // a time, not the whole glow.
    EXPECT_LT(prims[0].vertices.size(), 3u * 24 * 6);
    EXPECT_GT(prims[0].vertices.size(), 0u);
    // At the limit y = -100 and w = 8, which projects to -100 / 8 = -12.5, so each vertex kept
    // must lie above that value.
    for (std::size_t i = 0; i < prims[0].vertices.size(); ++i) EXPECT_GT(prims[0].vertices[i].y * 1.0f, -12.5f) << i;
}

}  // namespace
}  // namespace ostwend::client
