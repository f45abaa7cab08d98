#pragma once

// Shadow volumes: the closed triangle mesh of a shadow model with its face normals and silhouette edges.

#include "data/scene/wbx_types.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ostwend::data {

inline constexpr std::size_t SHADOW_MAX_NORMALS = 494;

struct ShadowTriangle {
    std::array<std::uint32_t, 3> corners{};
    std::int16_t normal = 0;  // index into ShadowVolume::normals
    friend bool operator==(const ShadowTriangle&, const ShadowTriangle&) = default;
};

struct ShadowEdge {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::int32_t face = 0;   // normal index of the face owning the edge in this direction
    std::int32_t other = 0;  // the neighbour's normal index, or ~face while the edge has no neighbour
    friend bool operator==(const ShadowEdge&, const ShadowEdge&) = default;
};

struct ShadowVolume {
    std::vector<std::array<std::int16_t, 3>> positions;
    std::vector<std::array<std::int32_t, 3>> normals;  // integer cross products, not normalised
    std::vector<ShadowTriangle> triangles;
    std::vector<ShadowEdge> edges;
    std::array<std::int16_t, 6> bounds{};  // smallest x, y, z, then largest x, y, z
    friend bool operator==(const ShadowVolume&, const ShadowVolume&) = default;
};

/// The volume of a shadow mesh, or none when the mesh is not usable as a closed shadow body.
std::optional<ShadowVolume> build_shadow_volume(const ModelMesh& mesh);

}  // namespace ostwend::data
