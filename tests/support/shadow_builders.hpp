#pragma once

// Shadow meshes for the desktop shadow tests and benchmarks. Header-only: the support library links no data.

#include <array>
#include <cstdint>
#include <vector>

#include "data/scene/shadow.hpp"
#include "data/scene/wbx_types.hpp"

namespace ostwend::support {

/// The closed shadow volume of an axis-aligned box (x0..x1, y0..y1, z0..z1 in mesh units) with outward faces:
/// 12 triangles, 6 normals (-x, +x, -y, +y, -z, +z) and 18 edges.
inline data::ShadowVolume shadow_box(std::int16_t x0, std::int16_t y0, std::int16_t z0, std::int16_t x1,
                                     std::int16_t y1, std::int16_t z1) {
    data::ModelMesh mesh;
    mesh.kind = data::MeshKind::Shadow;
    // Corner i takes x1 when bit 0 is set, y1 for bit 1, z1 for bit 2.
    for (int i = 0; i < 8; ++i)
        mesh.positions.push_back({(i & 1) ? x1 : x0, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0});
    mesh.triangles = {{0, 4, 2}, {2, 4, 6},   // -x
                      {1, 3, 5}, {3, 7, 5},   // +x
                      {0, 1, 4}, {1, 5, 4},   // -y
                      {2, 6, 3}, {3, 6, 7},   // +y
                      {0, 2, 1}, {1, 2, 3},   // -z
                      {4, 5, 6}, {5, 7, 6}};  // +z
    auto volume = data::build_shadow_volume(mesh);
    return volume ? *volume : data::ShadowVolume{};
}

/// A closed shadow mesh of about `triangles` triangles: a strip of boxes along x, 12 triangles each.
inline data::ShadowVolume shadow_box_row(std::uint32_t triangles) {
    data::ShadowVolume row;
    const std::uint32_t boxes = (triangles + 11) / 12;
    for (std::uint32_t b = 0; b < boxes; ++b) {
        const auto x = static_cast<std::int16_t>(b * 40);
        data::ShadowVolume box = shadow_box(x, -100, -100, static_cast<std::int16_t>(x + 30), 100, 100);
        const auto base_vertex = static_cast<std::uint32_t>(row.positions.size());
        const auto base_face = static_cast<std::int32_t>(row.normals.size());
        row.positions.insert(row.positions.end(), box.positions.begin(), box.positions.end());
        row.normals.insert(row.normals.end(), box.normals.begin(), box.normals.end());
        for (auto t : box.triangles) {
            for (auto& c : t.corners) c += base_vertex;
            t.normal = static_cast<std::int16_t>(t.normal + base_face);
            row.triangles.push_back(t);
        }
        for (auto e : box.edges) {
            e.from += base_vertex;
            e.to += base_vertex;
            e.face += base_face;
            e.other = e.other < 0 ? ~(~e.other + base_face) : e.other + base_face;
            row.edges.push_back(e);
        }
    }
    row.bounds = {0, -100, -100, static_cast<std::int16_t>(boxes * 40 - 10), 100, 100};
    return row;
}

}  // namespace ostwend::support
