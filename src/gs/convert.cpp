/*
 * Turns draw-list primitives into GPU vertices appended to the caller's list, and holds the size
 * estimate and visibility test for models. What is equal for a whole primitive is worked out once,
 * then each vertex adds its position, texture coordinates and colour. Strips and fans come out as
 * separate triangles and sprites as two triangles, so the output needs no index list. There are
 * two converters, one writing straight into the list and one building each vertex first; they
 * share formulas and vertex order, so a change to one belongs in the other too.
 */
#include "gs/convert.hpp"

#include "draw/draw_types.hpp"

#include <algorithm>

namespace ostwend::gs {

namespace {

// The per-primitive words every vertex of it carries.
struct PrimWords {
    // The caller's word with the flags for this primitive's texture, wrap and fog ORed in.
    std::uint32_t params = 0;
    std::uint32_t fog = 0;
    // Two 16-bit values whose meaning follows the flag set in params: the width and height of a
    // scaled frame, or the mask and OR value of a region repeat. Zero when neither applies.
    std::uint32_t region = 0;
    std::array<float, 3> pattern_blend{};
};

// Inlined: returned through memory, its narrow stores would be read back as wider loads.
[[gnu::always_inline]] inline PrimWords prim_words(const draw::GsState& s, const PrimTexture& texture, std::array<float, 2> d,
                     std::uint32_t params_word) {
    PrimWords w;
    w.params = params_word;
    if (s.texture) {
        // At most one of these two is non-null, since the texture holds one alternative at a time;
        // for other kinds both are null.
        const auto* blend = std::get_if<draw::DiscBlendTexture>(&*s.texture);
        const auto* scaled = std::get_if<draw::FrameScaledTexture>(&*s.texture);
        // A scaled frame without a known size falls through to the wrap handling below. The two
        // cases exclude each other because both need the region word.
        if (scaled != nullptr && texture.has_size) {
            w.params |= params::DOWNSCALED_FRAME;
            // Width in the low half, height in the high half: 512 x 448 gives 0x01C00200.
            w.region = std::uint32_t{scaled->width} | std::uint32_t{scaled->height} << 16;
        } else {
            // The offset is divided by the same size as the texture coordinates, so that the two
            // can be added; the weight is passed on as it is.
            if (blend != nullptr) w.pattern_blend = {blend->offset[0] / d[0], blend->offset[1] / d[1], blend->weight};
            if (s.wrap.mode == draw::WrapMode::RegionRepeat) {
                w.params |= params::REGION_REPEAT;
                w.region = std::uint32_t{s.wrap.mask} | std::uint32_t{s.wrap.or_value} << 16;
            }
        }
    }
    // The mode is ORed in from bit 18 upwards, so the caller's word must leave those bits clear.
    w.params |= std::uint32_t{s.fog.mode} << 18;
    // Only modes with the lowest bit set carry a colour and factor, packed with red lowest and the
    // factor on top; otherwise the fog word stays 0.
    if ((s.fog.mode & 1) != 0)
        w.fog = std::uint32_t{s.fog.r} | std::uint32_t{s.fog.g} << 8 | std::uint32_t{s.fog.b} << 16 |
                std::uint32_t{s.fog.factor} << 24;
    return w;
}

}  // namespace

namespace {

// The words one primitive's vertices are made from, worked out once a primitive.
struct PrimFrame {
    // The divisors for u and v: the texture size, or 1 and 1 when it is not known.
    std::array<float, 2> d;
    PrimWords words;
    // Half a pixel of the scaled target, in frame units: 0.5 at scale 1, 0.25 at scale 2.
    float half;
    float half_width;
    float half_height;
};

// Added to u and v before the division, so the shift is the same part of a texel at any texture
// size.
constexpr float UV_BIAS = 1.0f / 512.0f;

// Maps 0 to the frame width onto -1 to 1, with half a target pixel added. At width 640 and scale
// 1, x = 319.5 gives 320 / 320 - 1 = 0.
float clip_x(const PrimFrame& f, float x) { return (x + f.half) / f.half_width - 1.0f; }
// Turned over against clip_x, because y grows downwards in the frame and upwards in clip space.
float clip_y(const PrimFrame& f, float y) { return 1.0f - (y + f.half) / f.half_height; }
// Scales the full 32-bit range to 0..1, so 0x80000000 gives 0.5. The division is done in double,
// as a float cannot hold all 32-bit values exactly.
float clip_z(std::uint32_t z) { return static_cast<float>(std::min(1.0, static_cast<double>(z) / 4294967296.0)); }

// Each slot is stored where the vertex lives: a vertex built on the stack and copied out is read back as wide
// loads over narrow stores, which the store buffer cannot forward.
void put_vertex(GpuVertex& g, const PrimFrame& f, float x, float y, float z, float u, float v,
                const std::array<float, 4>& colour) {
    g.clip[0] = x;
    g.clip[1] = y;
    g.clip[2] = z;
    // The position is final, so w is 1 and the perspective division leaves it unchanged.
    g.clip[3] = 1.0f;
    g.uv[0] = u;
    g.uv[1] = v;
    for (std::size_t k = 0; k < 4; ++k) g.colour[k] = colour[k];
    g.params = f.words.params;
    g.fog = f.words.fog;
    g.fog_f = 0.0f;
    g.region = f.words.region;
    for (std::size_t k = 0; k < 3; ++k) g.pattern_blend[k] = f.words.pattern_blend[k];
}

// The channels keep their 0..255 range; nothing is scaled to 0..1 here.
std::array<float, 4> colour_floats(const std::array<std::uint8_t, 4>& rgba) {
    return {static_cast<float>(rgba[0]), static_cast<float>(rgba[1]), static_cast<float>(rgba[2]),
            static_cast<float>(rgba[3])};
}

void put_draw_vertex(GpuVertex& g, const PrimFrame& f, const draw::Vertex& v, const std::array<float, 4>& colour) {
    put_vertex(g, f, clip_x(f, v.x), clip_y(f, v.y), clip_z(v.z), (v.u + UV_BIAS) / f.d[0], (v.v + UV_BIAS) / f.d[1],
               colour);
}

// Calls `group` with the indices of each line or triangle of a primitive of `n` vertices that is not sprites.
template <class Group>
void for_each_vertex_group(draw::PrimKind kind, std::size_t n, Group&& group) {
    // Vertices that do not complete a line or triangle are dropped. The bounds add to the index
    // instead of subtracting from n, which would wrap around for an empty primitive.
    switch (kind) {
        case draw::PrimKind::Lines:
            for (std::size_t i = 0; i + 1 < n; i += 2) group({i, i + 1});
            break;
        case draw::PrimKind::Triangles:
            for (std::size_t i = 0; i + 2 < n; i += 3) group({i, i + 1, i + 2});
            break;
        case draw::PrimKind::TriangleStrip:
            // Five vertices give 0 1 2, 1 2 3 and 2 3 4. The order is not swapped for odd
            // triangles, so their winding alternates.
            for (std::size_t k = 0; k + 2 < n; ++k) group({k, k + 1, k + 2});
            break;
        default:
            // A fan around vertex 0: five vertices give 0 1 2, 0 2 3 and 0 3 4.
            for (std::size_t k = 0; k + 2 < n; ++k) group({0, k + 1, k + 2});
            break;
    }
}

// How many GPU vertices a primitive of `n` vertices gives.
std::size_t converted_count(draw::PrimKind kind, std::size_t n) {
    // Must agree with what the group loops and the sprite loop emit, since the room is reserved
    // from it. Five vertices give 4 for lines, 12 for sprites, 3 for triangles and 9 for a strip
    // or fan.
    switch (kind) {
        case draw::PrimKind::Lines: return n / 2 * 2;
        case draw::PrimKind::Sprites: return n / 2 * 6;
        case draw::PrimKind::Triangles: return n / 3 * 3;
        // The test comes first because n - 2 would wrap around for fewer than two vertices.
        default: return n < 3 ? 0 : (n - 2) * 3;
    }
}

}  // namespace

// Appends to `out` and leaves what is there alone. The reserve at least doubles the capacity when
// it has to grow, so many small primitives added in turn do not each move the whole list. The
// extent's width, height and scale are divisors and must not be zero.
void convert_prim_vertices(const draw::Prim& prim, const PrimTexture& texture, const FrameExtent& extent,
                           std::uint32_t params_word, std::vector<GpuVertex>& out) {
    PrimFrame f;
    f.d = texture.has_size ? std::array{static_cast<float>(texture.width), static_cast<float>(texture.height)}
                           : std::array{1.0f, 1.0f};
    f.words = prim_words(prim.state, texture, f.d, params_word);
    f.half = 0.5f / extent.scale;
    f.half_width = extent.width / 2.0f;
    f.half_height = extent.height / 2.0f;
    const auto& vs = prim.vertices;
    const std::size_t n = vs.size();
    // Room first, growing as push_back would: every vertex below is then made in its own slot.
    if (const std::size_t needed = out.size() + converted_count(prim.kind, n); needed > out.capacity())
        out.reserve(std::max(needed, 2 * out.capacity()));
    // Flat shading takes the colour of the group's last vertex, as the GS does.
    const auto group = [&](std::initializer_list<std::size_t> indices) {
        // The last index names the colour's source: triangle 1 2 3 of a strip takes vertex 3.
        // Gouraud primitives use each vertex's own colour instead.
        const std::array<float, 4> flat = colour_floats(vs[*(indices.end() - 1)].rgba);
        for (const std::size_t i : indices) put_draw_vertex(out.emplace_back(), f, vs[i], prim.gouraud ? colour_floats(vs[i].rgba) : flat);
    };
    if (prim.kind != draw::PrimKind::Sprites) {
        for_each_vertex_group(prim.kind, n, group);
        return;
    }
    // Two corners give every slot of the rectangle's six vertices.
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const draw::Vertex &a = vs[i], &b = vs[i + 1];
        const float ax = clip_x(f, a.x), bx = clip_x(f, b.x), ay = clip_y(f, a.y), by = clip_y(f, b.y);
        const float au = (a.u + UV_BIAS) / f.d[0], bu = (b.u + UV_BIAS) / f.d[0];
        const float av = (a.v + UV_BIAS) / f.d[1], bv = (b.v + UV_BIAS) / f.d[1];
        // Depth and colour come from the second corner alone; those of the first are ignored.
        const float z = clip_z(b.z);
        const std::array<float, 4> colour = colour_floats(b.rgba);
        // Corners (0, 0) and (16, 8) give the triangles (0, 0) (16, 0) (0, 8) and (16, 0) (16, 8)
        // (0, 8), which share the diagonal.
        put_vertex(out.emplace_back(), f, ax, ay, z, au, av, colour);
        put_vertex(out.emplace_back(), f, bx, ay, z, bu, av, colour);
        put_vertex(out.emplace_back(), f, ax, by, z, au, bv, colour);
        put_vertex(out.emplace_back(), f, bx, ay, z, bu, av, colour);
        put_vertex(out.emplace_back(), f, bx, by, z, bu, bv, colour);
        put_vertex(out.emplace_back(), f, ax, by, z, au, bv, colour);
    }
}

// The same conversion with each vertex built in a local and pushed. It repeats the arithmetic
// instead of calling the clip helpers, and reserves no room first.
void convert_prim_vertices_stepwise(const draw::Prim& prim, const PrimTexture& texture, const FrameExtent& extent,
                                    std::uint32_t params_word, std::vector<GpuVertex>& out) {
    const std::array<float, 2> d = texture.has_size ? std::array{static_cast<float>(texture.width),
                                                                 static_cast<float>(texture.height)}
                                                    : std::array{1.0f, 1.0f};
    const PrimWords words = prim_words(prim.state, texture, d, params_word);
    const float half = 0.5f / extent.scale;
    const float half_width = extent.width / 2.0f, half_height = extent.height / 2.0f;
    const auto emit = [&](float x, float y, std::uint32_t z, float u, float v, const std::array<std::uint8_t, 4>& rgba) {
        GpuVertex g;
        g.clip[0] = (x + half) / half_width - 1.0f;
        g.clip[1] = 1.0f - (y + half) / half_height;
        g.clip[2] = static_cast<float>(std::min(1.0, static_cast<double>(z) / 4294967296.0));
        g.clip[3] = 1.0f;
        g.uv[0] = (u + UV_BIAS) / d[0];
        g.uv[1] = (v + UV_BIAS) / d[1];
        for (std::size_t k = 0; k < 4; ++k) g.colour[k] = static_cast<float>(rgba[k]);
        g.params = words.params;
        g.fog = words.fog;
        g.fog_f = 0.0f;
        g.region = words.region;
        for (std::size_t k = 0; k < 3; ++k) g.pattern_blend[k] = words.pattern_blend[k];
        out.push_back(g);
    };
    const auto& vs = prim.vertices;
    const std::size_t n = vs.size();
    // Flat shading takes the colour of the group's last vertex, as the GS does.
    const auto group = [&](std::initializer_list<std::size_t> indices) {
        const std::size_t last = *(indices.end() - 1);
        for (const std::size_t i : indices) {
            const draw::Vertex& v = vs[i];
            emit(v.x, v.y, v.z, v.u, v.v, prim.gouraud ? v.rgba : vs[last].rgba);
        }
    };
    if (prim.kind != draw::PrimKind::Sprites) {
        for_each_vertex_group(prim.kind, n, group);
        return;
    }
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const draw::Vertex &a = vs[i], &b = vs[i + 1];
        // The corners follow the order used in convert_prim_vertices, again with depth and colour
        // from the second one.
        emit(a.x, a.y, b.z, a.u, a.v, b.rgba);
        emit(b.x, a.y, b.z, b.u, a.v, b.rgba);
        emit(a.x, b.y, b.z, a.u, b.v, b.rgba);
        emit(b.x, a.y, b.z, b.u, a.v, b.rgba);
        emit(b.x, b.y, b.z, b.u, b.v, b.rgba);
        emit(a.x, b.y, b.z, a.u, b.v, b.rgba);
    }
}

// A weighted sum of meshes, vertices and indices. One mesh of 100 vertices and 300 indices costs
// 48 + 6800 + 1200 = 8048. The counts are widened to 64 bits before they are multiplied.
std::uint64_t converted_geometry_cost(const ConvertedModel& model) {
    std::uint64_t cost = 48 * std::uint64_t{model.objects.size()};
    for (const ConvertedMesh& mesh : model.objects) cost += 68 * std::uint64_t{mesh.vertices.size()} + 4 * std::uint64_t{mesh.indices.size()};
    return cost;
}

// Takes a position before its perspective division and tells whether it lands in the 4096 x 4096
// drawing area that has the frame at its centre.
bool visible_vertex(const std::array<float, 4>& p, const FrameExtent& extent, bool cull) {
    const float w = p[3];
    // With cull any positive w will do, otherwise it must lie strictly between the two limits.
    // Written as a negated test so that a NaN is refused too; w is also known to be non-zero
    // before the divisions below.
    if (cull ? !(w > 0.0f) : !(w > 8.0f && w < 1048576.0f)) return false;
    // Moves the frame's centre to 2048 less half the frame. At width 640 the shift is 1728, so
    // p[0] / w passes from -1728 up to but not including 2368.
    const float x = p[0] / w + 2048.0f - extent.width / 2.0f;
    const float y = p[1] / w + 2048.0f - extent.height / 2.0f;
    return x >= 0.0f && x < 4096.0f && y >= 0.0f && y < 4096.0f;
}

std::vector<std::uint8_t> flag_visible_vertices(std::span<const std::array<float, 4>> positions,
                                                const FrameExtent& extent, bool cull) {
    // One byte for each position, in the same order, 1 for visible; no positions give an empty
    // list.
    std::vector<std::uint8_t> flags(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) flags[i] = visible_vertex(positions[i], extent, cull) ? 1 : 0;
    return flags;
}

}  // namespace ostwend::gs
