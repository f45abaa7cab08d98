#include "gs/convert.hpp"

#include "draw/draw_types.hpp"

#include <algorithm>

namespace ostwend::gs {

namespace {

// The per-primitive words every vertex of it carries.
struct PrimWords {
    std::uint32_t params = 0;
    std::uint32_t fog = 0;
    std::uint32_t region = 0;
    std::array<float, 3> pattern_blend{};
};

PrimWords prim_words(const draw::GsState& s, const PrimTexture& texture, std::array<float, 2> d,
                     std::uint32_t params_word) {
    PrimWords w;
    w.params = params_word;
    if (s.texture) {
        const auto* blend = std::get_if<draw::DiscBlendTexture>(&*s.texture);
        const auto* scaled = std::get_if<draw::FrameScaledTexture>(&*s.texture);
        if (scaled != nullptr && texture.has_size) {
            w.params |= params::DOWNSCALED_FRAME;
            w.region = std::uint32_t{scaled->width} | std::uint32_t{scaled->height} << 16;
        } else {
            if (blend != nullptr) w.pattern_blend = {blend->offset[0] / d[0], blend->offset[1] / d[1], blend->weight};
            if (s.wrap.mode == draw::WrapMode::RegionRepeat) {
                w.params |= params::REGION_REPEAT;
                w.region = std::uint32_t{s.wrap.mask} | std::uint32_t{s.wrap.or_value} << 16;
            }
        }
    }
    w.params |= std::uint32_t{s.fog.mode} << 18;
    if ((s.fog.mode & 1) != 0)
        w.fog = std::uint32_t{s.fog.r} | std::uint32_t{s.fog.g} << 8 | std::uint32_t{s.fog.b} << 16 |
                std::uint32_t{s.fog.factor} << 24;
    return w;
}

}  // namespace

void convert_prim_vertices(const draw::Prim& prim, const PrimTexture& texture, const FrameExtent& extent,
                           std::uint32_t params_word, std::vector<GpuVertex>& out) {
    const std::array<float, 2> d = texture.has_size ? std::array{static_cast<float>(texture.width),
                                                                 static_cast<float>(texture.height)}
                                                    : std::array{1.0f, 1.0f};
    const PrimWords words = prim_words(prim.state, texture, d, params_word);
    const float half = 0.5f / extent.scale;
    const float half_width = extent.width / 2.0f, half_height = extent.height / 2.0f;
    constexpr float UV_BIAS = 1.0f / 512.0f;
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
    switch (prim.kind) {
        case draw::PrimKind::Lines:
            for (std::size_t i = 0; i + 1 < n; i += 2) group({i, i + 1});
            break;
        case draw::PrimKind::Sprites:
            for (std::size_t i = 0; i + 1 < n; i += 2) {
                const draw::Vertex &a = vs[i], &b = vs[i + 1];
                emit(a.x, a.y, b.z, a.u, a.v, b.rgba);
                emit(b.x, a.y, b.z, b.u, a.v, b.rgba);
                emit(a.x, b.y, b.z, a.u, b.v, b.rgba);
                emit(b.x, a.y, b.z, b.u, a.v, b.rgba);
                emit(b.x, b.y, b.z, b.u, b.v, b.rgba);
                emit(a.x, b.y, b.z, a.u, b.v, b.rgba);
            }
            break;
        case draw::PrimKind::Triangles:
            for (std::size_t i = 0; i + 2 < n; i += 3) group({i, i + 1, i + 2});
            break;
        case draw::PrimKind::TriangleStrip:
            for (std::size_t k = 0; k + 2 < n; ++k) group({k, k + 1, k + 2});
            break;
        default:
            for (std::size_t k = 0; k + 2 < n; ++k) group({0, k + 1, k + 2});
            break;
    }
}

std::uint64_t converted_geometry_cost(const ConvertedModel& model) {
    std::uint64_t cost = 48 * std::uint64_t{model.objects.size()};
    for (const ConvertedMesh& mesh : model.objects) cost += 68 * std::uint64_t{mesh.vertices.size()} + 4 * std::uint64_t{mesh.indices.size()};
    return cost;
}

bool visible_vertex(const std::array<float, 4>& p, const FrameExtent& extent, bool cull) {
    const float w = p[3];
    if (cull ? !(w > 0.0f) : !(w > 8.0f && w < 1048576.0f)) return false;
    const float x = p[0] / w + 2048.0f - extent.width / 2.0f;
    const float y = p[1] / w + 2048.0f - extent.height / 2.0f;
    return x >= 0.0f && x < 4096.0f && y >= 0.0f && y < 4096.0f;
}

std::vector<std::uint8_t> flag_visible_vertices(std::span<const std::array<float, 4>> positions,
                                                const FrameExtent& extent, bool cull) {
    std::vector<std::uint8_t> flags(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) flags[i] = visible_vertex(positions[i], extent, cull) ? 1 : 0;
    return flags;
}

}  // namespace ostwend::gs
