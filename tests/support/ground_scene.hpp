#pragma once

// Collision worlds of square floors and flat generated-field terrains, for the suites that ask the ground
// under a point. Header-only: only suites that link the world library include it.

#include "data/field/field_placement.hpp"
#include "world/collision/box_tree.hpp"
#include "world/collision/collision_world.hpp"

#include "support/hit_scene.hpp"

#include <bit>
#include <cstdint>
#include <vector>

namespace ostwend::support {

/// A square floor (two triangles facing up) from (x0, y0) to (x1, y1) at height z under one attribute.
inline HitGroup ground_floor(float x0, float y0, float x1, float y1, float z, std::uint32_t attribute) {
    return hit_scene_group(attribute, {{{{x0, y0, z}, {x1, y0, z}, {x0, y1, z}}},
                                       {{{x1, y0, z}, {x1, y1, z}, {x0, y1, z}}}});
}

/// A world with one shape per mesh, in order, each at the origin.
inline world::CollisionWorld ground_world(const std::vector<std::vector<HitGroup>>& meshes) {
    auto parsed = load_hit_scene(hit_scene(meshes));
    std::vector<world::CollisionShape> shapes;
    if (parsed)
        for (std::size_t i = 0; i < parsed->size(); ++i)
            shapes.push_back(world::new_collision_mesh(static_cast<std::uint32_t>(i), std::move((*parsed)[i])));
    return world::build_collision_world(std::move(shapes), world::CollisionSettings{});
}

/// A generated field's terrain with every height sample at `height`, no holes, of the field type.
inline data::LathrimFieldPlacement flat_terrain(float height, std::uint8_t field_type = 0) {
    data::LathrimFieldPlacement placement;
    placement.terrain.params.field_type = field_type;
    placement.terrain.map.fill(data::NativeFloat{std::bit_cast<std::uint32_t>(height)});
    return placement;
}

}  // namespace ostwend::support
