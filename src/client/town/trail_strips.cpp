/*
 * Turns strips of two-edged points into untextured triangle lists for the layered draw. For each
 * joined pair of neighbouring points, the four edge positions go from fixed point to frame pixels
 * and become two triangles. A strip's triangles gather in one prim that starts from the shared
 * draw state, so the whole strip sorts under a single key.
 */
#include "client/town/trail_strips.hpp"

#include "desktop/layers.hpp"

#include <bit>

namespace ostwend::client {

namespace {

// The frame's top-left pixel in GS 12.4 fixed point.
constexpr std::int32_t TRAIL_GS_ORIGIN_X = 0x7000;
constexpr std::int32_t TRAIL_GS_ORIGIN_Y = 0x7200;

// One pixel is 16 units, so an x of 0x7018 lies 24 units past the origin and gives 1.5. Positions
// left of or above the origin come out negative. The casts keep the low 8 bits of a channel: 0x180
// becomes 0x80.
draw::Vertex trail_vertex(const std::array<std::int32_t, 2>& edge, std::uint32_t depth, const TrailPoint& colour) {
    return draw::Vertex{.x = static_cast<float>(edge[0] - TRAIL_GS_ORIGIN_X) / 16.0f,
                        .y = static_cast<float>(edge[1] - TRAIL_GS_ORIGIN_Y) / 16.0f,
                        .z = depth,
                        .rgba = {static_cast<std::uint8_t>(colour.red), static_cast<std::uint8_t>(colour.green),
                                 static_cast<std::uint8_t>(colour.blue), static_cast<std::uint8_t>(colour.alpha)}};
}

}  // namespace

draw::Prim trail_strip_prim() {
    // The strip's seven state words: the whole-frame scissor; depth (no write, GREATER); no fog; blend
    // (Cs - Cd) x As + Cd with FIX 0; scale class 0 with the alpha test that keeps alpha out (RGB_ONLY, NEVER);
    // Gouraud triangles.
    draw::GsState state;
    state.scissor = draw::FULL_FRAME_SCISSOR;
    state.depth = draw::Depth{.write = false, .test = 3};
    state.blend = draw::Blend::ALPHA;
    state.scale_class = draw::ScaleClass::Centre;
    state.alpha_test = draw::AlphaTest{.fail = 3, .method = 0, .reference = 0};
    return draw::Prim{.vertices = {}, .state = state, .gouraud = true, .kind = draw::PrimKind::Triangles};
}

void draw_trail_strips(const std::vector<TrailStrip>& strips, desktop::Layers& layers) {
    for (const TrailStrip& strip : strips) {
        if (strip.state == TRAIL_STRIP_EMPTY) continue;
        draw::Prim prim = trail_strip_prim();
        // Comparing i + 1 avoids size() - 1, which would wrap on an empty strip; zero or one point
        // gives no segment.
        for (std::size_t i = 0; i + 1 < strip.points.size(); ++i) {
            const TrailPoint& q = strip.points[i];
            const TrailPoint& next = strip.points[i + 1];
            // The flag sits on the later point and drops one segment only: with point 2 of 0 to 3
            // broken, 0-1 and 2-3 are still drawn.
            if (next.broken != 0) continue;
            const draw::Vertex qa = trail_vertex(q.edge_a, q.depth_a, q);
            const draw::Vertex qb = trail_vertex(q.edge_b, q.depth_b, q);
            const draw::Vertex na = trail_vertex(next.edge_a, next.depth_a, next);
            const draw::Vertex nb = trail_vertex(next.edge_b, next.depth_b, next);
            // Both triangles share the diagonal from qb to na, and each joined pair adds six
            // vertices.
            for (const draw::Vertex& v : {qa, qb, na, qb, na, nb}) prim.vertices.push_back(v);
        }
        if (prim.vertices.empty()) continue;
        // The key's bits are passed on, not its numeric value: 1.0f goes in as 0x3F800000.
        desktop::push_sorted_prim(layers, TRAIL_STRIP_LAYER, data::NativeFloat{std::bit_cast<std::uint32_t>(strip.sort_key)},
                                  draw::Cmd{std::move(prim)});
    }
}

}  // namespace ostwend::client
