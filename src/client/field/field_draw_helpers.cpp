/*
 * Builds screen primitives for the field: a textured sprite from an image packet and a soft round
 * glow on the ground. The sprite is returned to the caller, while the glow is projected here
 * vertex by vertex and pushed into the sorted layers. Both start from the same 2D state, with
 * alpha blending and no depth setting, so the glow's place among other items comes from its layer
 * and sort value.
 */
#include "client/field/field_draw_helpers.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "data/native/native_float.hpp"
#include "data/native/saturating_cast.hpp"
#include "desktop/layers.hpp"

namespace ostwend::client {

namespace {

struct GlowRing {
    float inner_radius;
    float inner_alpha;
    float outer_radius;
    float outer_alpha;
};

// Each ring begins with the radius and alpha at which the previous one ends, so no seam shows, and
// the last fades to 0 at radius 180. Change neighbouring entries together.
constexpr std::array<GlowRing, 3> GLOW_RINGS{{{0.0f, 32.0f, 50.0f, 26.0f},
                                              {50.0f, 26.0f, 110.0f, 9.0f},
                                              {110.0f, 9.0f, 180.0f, 0.0f}}};
constexpr std::array<std::uint8_t, 3> GLOW_COLOUR{255, 190, 70};
constexpr int GLOW_SEGMENTS = 24;
constexpr float GLOW_TURN = 6.2831855f;
constexpr float GLOW_LIFT = 2.0f;
constexpr float GLOW_NEAR_W = 8.0f;
constexpr std::int16_t GLOW_LAYER = 12;

// The point is treated as a row vector with w = 1, so the translation sits in elements 12 to 15 of
// the matrix.
std::array<float, 4> glow_transform(const draw::Matrix4& m, float x, float y, float z) {
    std::array<float, 4> out{};
    for (std::size_t c = 0; c < 4; ++c) out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    return out;
}

// The bounds keep the cast defined. The negated test also sends NaN to 0, and 4294967040 is the
// largest float below 2^32, so anything above it becomes the maximum.
std::uint32_t glow_depth(float z) {
    if (!(z > 0.0f)) return 0;
    if (z > 4294967040.0f) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(z);
}

std::optional<draw::Vertex> glow_vertex(const draw::Matrix4& m, float x, float y, float z, std::uint8_t alpha) {
    const std::array<float, 4> p = glow_transform(m, x, y, z);
    // Rejecting small, negative and NaN w before the division keeps points behind or very near the
    // camera from being projected to wild positions.
    if (!(p[3] > GLOW_NEAR_W)) return std::nullopt;
    // Depth is scaled by 16 before it is cut to an integer, which keeps four fractional bits: 2.5
    // becomes 40.
    return draw::Vertex{.x = p[0] / p[3],
                        .y = p[1] / p[3],
                        .z = glow_depth(p[2] / p[3] * 16.0f),
                        .rgba = {GLOW_COLOUR[0], GLOW_COLOUR[1], GLOW_COLOUR[2], alpha}};
}

// Strength scales the ring's base alpha: 26 at strength 0.5 gives 13.
std::uint8_t glow_alpha(float alpha, float strength) { return data::saturating_cast<std::uint8_t>(alpha * strength); }

draw::GsState plain_2d_state() {
    draw::GsState state;
    state.tcc = true;
    state.scissor = draw::FULL_FRAME_SCISSOR;
    state.depth = draw::Depth::NONE;
    state.blend = draw::Blend::ALPHA;
    state.scale_class = draw::ScaleClass::Centre;
    return state;
}

}  // namespace

draw::Prim image_packet_draw_item(const ImagePacket& packet, draw::TextureRef texture) {
    const std::uint32_t colour = image_packet_colour(packet);
    const auto [first, second] = image_packet_segment(2, 3, 4, 5, packet, colour);
    // The packed colour is taken apart from the low byte up: 0x80402010 gives red 0x10, green
    // 0x20, blue 0x40 and alpha 0x80.
    const auto vertex = [](const ImageVertex& v) {
        return draw::Vertex{.x = v.x,
                            .y = v.y,
                            .z = v.z,
                            .u = v.u,
                            .v = v.v,
                            .rgba = {static_cast<std::uint8_t>(v.colour), static_cast<std::uint8_t>(v.colour >> 8),
                                     static_cast<std::uint8_t>(v.colour >> 16), static_cast<std::uint8_t>(v.colour >> 24)}};
    };
    draw::Prim prim;
    // A sprite is described by two opposite corners, so two vertices are enough.
    prim.vertices = {vertex(first), vertex(second)};
    prim.state = plain_2d_state();
    prim.state.texture = std::move(texture);
    prim.kind = draw::PrimKind::Sprites;
    return prim;
}

void draw_ground_glow(desktop::Layers& layers, const draw::Matrix4& transform, const std::array<float, 3>& point,
                      float strength) {
    const float x = point[0], y = point[1], z = point[2] + GLOW_LIFT;
    const std::array<float, 4> centre = glow_transform(transform, x, y, z);
    // When the centre itself is too near, the whole glow is dropped. This also keeps the division
    // for the sort value below valid.
    if (!(centre[3] > GLOW_NEAR_W)) return;

    // The state is built in place: assigning it over a default one trips g++ 12's uninitialised-variant check.
    draw::Prim prim{
        .vertices = {}, .state = plain_2d_state(), .gouraud = true, .kind = draw::PrimKind::Triangles};
    for (const GlowRing& ring : GLOW_RINGS) {
        const std::uint8_t inner_alpha = glow_alpha(ring.inner_alpha, strength);
        const std::uint8_t outer_alpha = glow_alpha(ring.outer_alpha, strength);
        for (int i = 0; i < GLOW_SEGMENTS; ++i) {
            // Segment 6 starts at 6/24 of a turn, a quarter circle. The last segment ends at a
            // full turn and so closes the ring.
            const float a = static_cast<float>(i) / static_cast<float>(GLOW_SEGMENTS) * GLOW_TURN;
            const float b = static_cast<float>(i + 1) / static_cast<float>(GLOW_SEGMENTS) * GLOW_TURN;
            const auto at = [&](float r, float t, std::uint8_t alpha) {
                return glow_vertex(transform, x + r * std::cos(t), y + r * std::sin(t), z, alpha);
            };
            const auto p1 = at(ring.inner_radius, a, inner_alpha);
            const auto p2 = at(ring.outer_radius, a, outer_alpha);
            const auto p3 = at(ring.outer_radius, b, outer_alpha);
            const auto p4 = at(ring.inner_radius, b, inner_alpha);
            // One rejected corner drops the whole segment; segments are not clipped, so a glow
            // close to the camera can lose part of its disc.
            if (!p1 || !p2 || !p3 || !p4) continue;
            // The four corners form two triangles that share the edge p1 to p3. In the innermost
            // ring p1 and p4 coincide, so the second triangle has no area. A complete glow has 3 x
            // 24 x 6 = 432 vertices.
            for (const draw::Vertex& v : {*p1, *p2, *p3, *p1, *p3, *p4}) prim.vertices.push_back(v);
        }
    }
    // The whole glow is sorted by the depth of its centre, handed over as the float's raw bits, so
    // its segments cannot interleave with other items in the layer.
    const float sort = centre[2] / centre[3];
    desktop::push_sorted_prim(layers, GLOW_LAYER, data::NativeFloat{std::bit_cast<std::uint32_t>(sort)}, std::move(prim));
}

}  // namespace ostwend::client
