#pragma once

#include "data/scene/scene_resource.hpp"

namespace ostwend::support {

// A "particle" member whose warp model "CMP_x032" has one plain node.
inline data::SceneResource warp_particle_scene() {
    data::SceneResource scene;
    scene.member_name = "particle";
    scene.index.objects = {{.name = "CMP_x032"}, {.name = "OBJ_x032"}};
    scene.metadata.models[1] = 501;
    scene.model_links[501].materials.resize(1);
    scene.metadata.clumps.emplace_back(0, std::vector<std::uint32_t>{1});
    return scene;
}

}  // namespace ostwend::support
