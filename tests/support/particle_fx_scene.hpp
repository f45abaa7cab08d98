#pragma once

// The field's effect scene as the particle state reads it: the "particle" container with the named EFF sprites
// and palettes, the ten static particle models with one node each, and the animated particle's clip "ANM_x305"
// over four plain models.

#include "data/scene/scene_resource.hpp"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace ostwend::support {

struct ParticleFxScene {
    std::set<std::string> sprites;   // EFF names
    std::set<std::string> palettes;  // CLT names, besides the models' own
    std::uint32_t clip_objects = 4;
    std::string left_out;           // a name of any kind the scene does not hold
    std::string unclumped_model;    // a model without its clump record
    std::string empty_model;        // a model whose clump has no nodes
    std::string shadow_node_model;  // a model whose node is a shadow (drawing no model)
};

std::shared_ptr<const data::SceneResource> particle_fx_scene(const ParticleFxScene& scene);

}  // namespace ostwend::support
