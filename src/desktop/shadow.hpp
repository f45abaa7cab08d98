#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "data/scene/shadow.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::desktop {

/// One shadow set of a step: its casters (heaviest first) and how its request is drawn.
struct ShadowSpec {
    std::vector<draw::ShadowCaster> casters;
    std::int16_t layer = 2;
    std::uint16_t width = 256;
    std::uint16_t height = 256;
    std::uint8_t mode = 1;  // 0 off, 1 casters apart, 2 merged, 3 merged without extrusion
    std::uint8_t alpha = 128;
    std::uint8_t copies = 1;  // 0 to 4
    std::uint8_t spread = 14;
    friend bool operator==(const ShadowSpec&, const ShadowSpec&) = default;
};

/// A model's shadow data: vertices in 1/4096 units, face normals, triangles with their face, edges with the
/// faces on either side (negative or out of range: none) and bounds; the scene loader's shadow volume.
using ShadowMesh = data::ShadowVolume;

/// What one shadow volume is built against.
struct ShadowParams {
    draw::Matrix4 model{};            // rows: the model's axes and its translation
    draw::Matrix4 view_projection{};  // rows
    std::array<float, 4> window{};    // x min, y min, x max, y max of the projected plane after the division by w
    std::array<float, 4> light{};     // world direction
    float scale = 1.0f;               // multiplies the mesh's units
    float near = 8.0f;                // raised to at least 8
    float second_view_value = 0.0f;
    float extrusion = 1000.0f;
    std::uint16_t image_width = 0;
    std::uint16_t image_height = 0;
    std::uint8_t mode = 0;
    friend bool operator==(const ShadowParams&, const ShadowParams&) = default;
};

/// The polygons of the mesh's shadow volume in shadow-image space: caps of every triangle (unlit ones
/// extruded along the light, none in mode 3) and side quads of the silhouette edges, split at the near plane;
/// empty when the bounds and their extrusion lie wholly beyond one window edge.
std::vector<draw::ShadowPolygon> build_shadow_volume(const ShadowMesh& mesh, const ShadowParams& params);

/// The same, appended to `out`.
void append_shadow_volume(const ShadowMesh& mesh, const ShadowParams& params, std::vector<draw::ShadowPolygon>& out);

/// Splits a polygon of 3 or 4 clip-space vertices (x, y, z, w) at w = near and appends the part in front and
/// the part behind (pushed to the far depth) as image-space polygons, each when it keeps 3 vertices.
void clip_shadow_polygon(std::span<const std::array<float, 4>> vertices, float near, float far_depth,
                         float offset_x, float offset_y, bool mirrored, std::vector<draw::ShadowPolygon>& out);

/// The two shadow sets a 3D step starts with, both on layer 2.
std::vector<ShadowSpec> default_shadow_specs();

/// The shadow command of a shadow set over the frame rectangle (x0, y0, x1, y1), taking its casters;
/// none when it has no casters. A copy count above 4 is a programming error and stops the program.
std::optional<draw::ShadowRequest> shadow_request(ShadowSpec& spec, const std::array<float, 4>& rect);

}  // namespace ostwend::desktop
