#pragma once

// A model draw as the vertex conversion reads it: geometry objects of one loaded model, with matrices,
// morph weights, lights, fog and per-vertex overrides.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "draw/draw_types.hpp"

namespace ostwend::gs {

struct DrawObject {
    std::uint32_t geometry_object = 0;  // index of the model's mesh
    float alpha_factor = 1.0f;
    std::uint8_t texture_offset_u = 0;  // 1/256 texture units
    std::uint8_t texture_offset_v = 0;
    std::uint8_t alpha_reference = 0;
    bool operator==(const DrawObject&) const = default;
};

struct MorphWeight {
    std::uint32_t model = 0;
    float weight = 0.0f;
    bool operator==(const MorphWeight&) const = default;
};

/// Per-vertex fog: the coefficient is clamp(scale w + offset, min, max); min <= max.
struct FogBlock {
    float scale = 0.0f;
    float offset = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    std::array<std::uint8_t, 3> colour{};
    bool operator==(const FogBlock&) const = default;
};

using draw::ColourOverride;
using draw::FloatUvOverride;
using draw::LightBlock;
using draw::PackedUvOverride;
using draw::PositionZOverride;
using draw::VertexOverrides;

/// Matrices are draw::Matrix4: entries 4k..4k+3 act on coordinate k, so a point (x, y, z) maps to
/// m[0..3] x + m[4..7] y + m[8..11] z + m[12..15].
struct ModelDrawRecord {
    std::string member;  // the scene member the model comes from
    std::uint32_t model = 0;
    std::vector<DrawObject> objects;
    std::vector<MorphWeight> morph_weights;
    draw::Matrix4 model_matrix{};
    std::vector<draw::Matrix4> bone_matrices;
    std::uint8_t texture_function = 0;  // 0..3, 4 = modulate with greyscale
    std::uint8_t tcc = 0;
    std::uint8_t alpha_method = 0;
    std::uint8_t alpha_fail = 255;  // 255 = no alpha test
    std::optional<FogBlock> fog;
    std::optional<std::uint32_t> fog_word;
    std::optional<LightBlock> lights;
    std::shared_ptr<const VertexOverrides> overrides;
    bool cull = false;  // drop triangles not wholly visible instead of clipping them
    float far_limit = 1000.0f;  // a clipped triangle whose last corner lies this far or farther is dropped
    std::array<std::uint16_t, 4> clip_box{};

    /// Field by field; floats by value, the overrides by content.
    bool operator==(const ModelDrawRecord& other) const;
};

/// The draw list's model command as the conversion reads it.
ModelDrawRecord model_draw_record(const draw::ModelDraw& draw);

}  // namespace ostwend::gs
