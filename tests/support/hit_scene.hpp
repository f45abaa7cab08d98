#pragma once

// Scene containers carrying hit records, loaded the way scenes load them, for the collision tests and the
// collision benchmark. Header-only: only suites that link the data library include it.

#include "data/core/load_profile.hpp"
#include "data/scene/lathrim_hit.hpp"
#include "data/scene/scene_resource.hpp"

#include "support/wbx_builder.hpp"

#include <bit>
#include <cstdint>
#include <vector>

namespace ostwend::support {

/// One triangle of a hit group as host floats.
struct HitScenePoint {
    float x = 0, y = 0, z = 0;
};

inline std::array<std::uint32_t, 3> hit_scene_bits(HitScenePoint p) {
    return {std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y), std::bit_cast<std::uint32_t>(p.z)};
}

/// A group of triangles (three points each) under one attribute word.
inline HitGroup hit_scene_group(std::uint32_t attribute, const std::vector<std::array<HitScenePoint, 3>>& triangles) {
    HitGroup group{.attribute = attribute};
    for (const auto& t : triangles)
        for (const HitScenePoint& p : t) group.vertices.push_back(hit_scene_bits(p));
    return group;
}

/// A container with one hit record per entry (object i, word1 0x100 + i), in order.
inline std::vector<std::uint8_t> hit_scene(const std::vector<std::vector<HitGroup>>& meshes) {
    WbxBuilder b;
    b.object("ROOT");
    for (std::size_t i = 0; i < meshes.size(); ++i)
        b.record(data::WBX_KIND_HIT_MESH,
                 hit_mesh_payload(static_cast<std::uint32_t>(i), 0x100u + static_cast<std::uint32_t>(i), meshes[i]));
    return b.build();
}

/// The hit meshes of a container loaded with `build_scene_resource`, or the first error.
inline std::expected<std::vector<data::HitMesh>, data::AssetError> load_hit_scene(std::vector<std::uint8_t> bytes) {
    data::LoadProfile off("collision-test", "hits", false);
    const auto resource = data::build_scene_resource("hits", share(std::move(bytes)), off);
    if (!resource) return std::unexpected(resource.error());
    return data::parse_hit_mesh(resource->index);
}

}  // namespace ostwend::support
