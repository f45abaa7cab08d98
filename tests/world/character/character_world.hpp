#pragma once

// The collision world of the character tests: a floor of 8192 units a side at height 0 and, optionally, a wall
// across y = wall_y from x = -1024 to 1024, facing -y (or +y), that the camera segments and spheres also see.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/hit_scene.hpp"
#include "world/collision/box_tree.hpp"
#include "world/collision/collision_world.hpp"

namespace ostwend::world::fixture {

/// One collision shape per mesh of a container holding the meshes' hit records.
inline std::vector<CollisionShape> hit_scene_shapes(const std::vector<std::vector<support::HitGroup>>& meshes) {
    auto parsed = support::load_hit_scene(support::hit_scene(meshes));
    EXPECT_TRUE(parsed.has_value());
    std::vector<CollisionShape> shapes;
    for (std::size_t i = 0; parsed && i < parsed->size(); ++i)
        shapes.push_back(new_collision_mesh(static_cast<std::uint32_t>(i), std::move((*parsed)[i])));
    return shapes;
}

inline CollisionWorld character_world(std::optional<float> wall_y, bool wall_faces_positive_y = false,
                                      std::uint32_t floor_attribute = 1) {
    std::vector<std::vector<support::HitGroup>> meshes{{support::hit_scene_group(
        floor_attribute, {{{{-4096, -4096, 0}, {4096, -4096, 0}, {-4096, 4096, 0}}},
            {{{4096, -4096, 0}, {4096, 4096, 0}, {-4096, 4096, 0}}}})}};
    if (wall_y) {
        const float y = *wall_y;
        if (wall_faces_positive_y)
            meshes.push_back({support::hit_scene_group(
                5, {{{{-1024, y, -100}, {1024, y, 3000}, {1024, y, -100}}}, {{{-1024, y, -100}, {-1024, y, 3000}, {1024, y, 3000}}}})});
        else
            meshes.push_back({support::hit_scene_group(
                5, {{{{-1024, y, -100}, {1024, y, -100}, {1024, y, 3000}}}, {{{-1024, y, -100}, {1024, y, 3000}, {-1024, y, 3000}}}})});
    }
    return build_collision_world(hit_scene_shapes(meshes), CollisionSettings{});
}

}  // namespace ostwend::world::fixture
