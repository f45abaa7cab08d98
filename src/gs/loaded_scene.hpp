#pragma once

// A scene member as the renderer draws it: its models by id, each with the material of every part, and the
// texture objects the member holds with their default palettes. Built by the asset loader, read-only after.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "gs/vertex_conversion.hpp"

namespace ostwend::gs {

/// The material of one part of a model.
struct SceneMaterial {
    std::uint32_t kind = 0;     // 1: textured, naming `texture`
    std::uint32_t texture = 0;  // texture object
    std::uint16_t wrap = 0;     // 1 = clamp
};

struct LoadedScene {
    LoadedModels models;
    std::unordered_map<std::uint32_t, std::vector<SceneMaterial>> materials;  // by model id, one per part
    std::unordered_map<std::uint32_t, std::uint32_t> texture_palettes;       // texture object -> default palette
};

}  // namespace ostwend::gs
