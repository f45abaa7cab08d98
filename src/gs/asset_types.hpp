#pragma once

// What the renderer's asset side hands the frame: decoded scene members and RGBA8 pictures.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "data/scene/scene_metadata.hpp"
#include "data/scene/texture.hpp"
#include "data/scene/wbx_types.hpp"
#include "gs/vertex_conversion.hpp"

namespace ostwend::gs {

/// The material of one mesh of a model, as the model pass binds it.
struct SceneMaterial {
    std::uint32_t kind = 0;     // 1: textured, naming `texture`
    std::uint32_t texture = 0;  // texture object
    std::uint16_t wrap = 0;     // 1 = clamp
};

/// One archive member decoded as a scene container; shared and immutable once built.
struct LoadedScene {
    data::WbxIndex index;
    data::SceneMetadata metadata;
    LoadedModels records;  // by object id; of two records of one id the later is kept
    data::TextureSet textures;
    // Derived once from the above for the model pass.
    std::unordered_map<std::uint32_t, std::vector<SceneMaterial>> materials;  // by model id, one per mesh
    std::unordered_map<std::uint32_t, std::uint32_t> texture_palettes;       // texture object -> default palette
};

/// An RGBA8 picture, rows top to bottom.
struct DecodedTexture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

}  // namespace ostwend::gs
