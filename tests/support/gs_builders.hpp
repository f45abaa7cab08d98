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
            gs::GsVertex vertex;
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
    const std::vector<gs::GsVertex>& vertices() const { return vertices_; }

private:
    float width_;
    float height_;
    std::array<float, 4> colour_{128.0f, 128.0f, 128.0f, 128.0f};
    std::uint32_t params_ = 0;
    std::uint32_t fog_ = 0;
    float fog_f_ = 0.0f;
    float depth_ = 0.5f;
    std::uint32_t region_ = 0;
    std::vector<gs::GsVertex> vertices_;
};

}  // namespace ostwend::support
