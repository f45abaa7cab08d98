#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gs/gs_types.hpp"

namespace ostwend::support {

/// A GS vertex list for draws in tests: rectangles given in target pixels, two triangles each.
class GsQuadBuilder {
public:
    GsQuadBuilder(std::uint32_t target_width, std::uint32_t target_height)
        : width_(static_cast<float>(target_width)), height_(static_cast<float>(target_height)) {}

    GsQuadBuilder& colour(float r, float g, float b, float a) {
        colour_ = {r, g, b, a};
        return *this;
    }
    GsQuadBuilder& params(std::uint32_t word) {
        params_ = word;
        return *this;
    }
    GsQuadBuilder& fog(std::uint32_t word, float per_vertex = 0.0f) {
        fog_ = word;
        fog_f_ = per_vertex;
        return *this;
    }
    /// Depth as a fraction of the GS's 32-bit Z range.
    GsQuadBuilder& depth(float z) {
        depth_ = z;
        return *this;
    }
    GsQuadBuilder& region(std::uint32_t word) {
        region_ = word;
        return *this;
    }
    /// The rectangle x0..x1, y0..y1 (pixels, top-left origin) with texture coordinates u0..u1, v0..v1.
    GsQuadBuilder& rect(float x0, float y0, float x1, float y1, float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f,
                        float v1 = 1.0f) {
        const auto corner = [&](float x, float y, float u, float v) {
            gs::GpuVertex vertex{};
            vertex.clip[0] = x / width_ * 2.0f - 1.0f;
            vertex.clip[1] = 1.0f - y / height_ * 2.0f;
            vertex.clip[2] = depth_;
            vertex.clip[3] = 1.0f;
            vertex.uv[0] = u;
            vertex.uv[1] = v;
            for (std::size_t i = 0; i < 4; ++i) vertex.colour[i] = colour_[i];
            vertex.params = params_;
            vertex.fog = fog_;
            vertex.fog_f = fog_f_;
            vertex.region = region_;
            return vertex;
        };
        const auto a = corner(x0, y0, u0, v0), b = corner(x1, y0, u1, v0), c = corner(x0, y1, u0, v1),
                   d = corner(x1, y1, u1, v1);
        vertices_.insert(vertices_.end(), {a, b, c, b, d, c});
        return *this;
    }
    const std::vector<gs::GpuVertex>& vertices() const { return vertices_; }

private:
    float width_;
    float height_;
    std::array<float, 4> colour_{128.0f, 128.0f, 128.0f, 128.0f};
    std::uint32_t params_ = 0;
    std::uint32_t fog_ = 0;
    float fog_f_ = 0.0f;
    float depth_ = 0.5f;
    std::uint32_t region_ = 0;
    std::vector<gs::GpuVertex> vertices_;
};

}  // namespace ostwend::support

#include "data/scene/wbx_types.hpp"
#include "gs/model_draw_record.hpp"

namespace ostwend::support {

inline constexpr draw::Matrix4 IDENTITY_MATRIX{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

/// A rigid mesh of one triangle strip over `count` vertices laid out along x (two rows), with colours and UVs.
inline data::ModelMesh rigid_strip_mesh(std::size_t count, std::int16_t z = 0) {
    data::ModelMesh mesh;
    for (std::size_t i = 0; i < count; ++i) {
        const auto column = static_cast<std::int16_t>(i / 2 * 64);
        const auto row = static_cast<std::int16_t>(i % 2 * 64);
        mesh.positions.push_back({column, row, z});
        mesh.normals.push_back({0, 0, 64});
        mesh.strip_flags.push_back(i < 2 ? 1 : 0);
        mesh.colours.push_back({static_cast<std::uint8_t>(i), 64, 128, 128});
        mesh.uvs.push_back({static_cast<std::uint16_t>(i * 16), 256});
    }
    for (std::uint32_t j = 2; j < count; ++j)
        mesh.triangles.push_back(j % 2 == 0 ? std::array<std::uint32_t, 3>{j - 1, j - 2, j}
                                            : std::array<std::uint32_t, 3>{j - 2, j - 1, j});
    return mesh;
}

/// A weighted mesh: every vertex shares two bones half and half.
inline data::ModelMesh weighted_strip_mesh(std::size_t count) {
    data::ModelMesh mesh;
    mesh.kind = data::MeshKind::Weighted;
    for (std::size_t i = 0; i < count; ++i) {
        const auto column = static_cast<std::int16_t>(i / 2 * 32);
        const auto row = static_cast<std::int16_t>(i % 2 * 32);
        mesh.influence_groups.push_back({{128, {column, row, 0}, 0, {0, 64, 0}}, {128, {column, row, 64}, 1, {64, 0, 0}}});
        mesh.uvs.push_back({0, static_cast<std::uint16_t>(i)});
    }
    for (std::uint32_t j = 2; j < count; ++j) mesh.triangles.push_back({j - 2, j - 1, j});
    return mesh;
}

/// A model of the meshes at vertex scale 1.0.
inline data::WbxModel model_of(std::vector<data::ModelMesh> meshes) {
    data::WbxModel model;
    model.vertex_scale = data::NativeFloat{0x3F800000u};
    model.meshes = std::move(meshes);
    return model;
}

/// A model draw of every mesh of the model, moved 100 units away (w = 100) by a screen-like matrix.
inline gs::ModelDrawRecord model_draw_of(std::uint32_t model, std::size_t objects) {
    gs::ModelDrawRecord d;
    d.model = model;
    for (std::uint32_t i = 0; i < objects; ++i) d.objects.push_back({.geometry_object = i, .alpha_factor = 1.0f});
    // x' = 100 x + 25600, y' = 100 y + 22400, z' = 65536 z + 1e6, w' = 100: points land on the frame.
    d.model_matrix = {100, 0, 0, 0, 0, 100, 0, 0, 0, 0, 65536, 0, 25600, 22400, 1000000, 100};
    d.bone_matrices = {IDENTITY_MATRIX, d.model_matrix};
    return d;
}

}  // namespace ostwend::support
