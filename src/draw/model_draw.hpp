#pragma once

// The model variant of a draw-list command: what the renderer converts into GS vertices.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace ostwend::draw {

/// A texture named by its scene member, texture object and palette.
struct NamedTexture {
    std::vector<std::uint8_t> member;
    std::uint32_t texture = 0;
    std::uint32_t palette = 0;
    bool operator==(const NamedTexture&) const = default;
};
/// The second form of a named texture, the only one a model draw accepts as its own override.
struct NamedTextureOverride {
    std::vector<std::uint8_t> member;
    std::uint32_t texture = 0;
    std::uint32_t palette = 0;
    bool operator==(const NamedTextureOverride&) const = default;
};
struct FrameImageTexture {
    std::uint32_t image = 0;
    bool operator==(const FrameImageTexture&) const = default;
};
struct FrameRegionTexture {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool operator==(const FrameRegionTexture&) const = default;
};
struct PreviousFrameTexture {
    bool operator==(const PreviousFrameTexture&) const = default;
};
struct DownscaledFrameTexture {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool operator==(const DownscaledFrameTexture&) const = default;
};

using TextureRef = std::variant<std::monostate, NamedTexture, NamedTextureOverride, FrameImageTexture,
                                FrameRegionTexture, PreviousFrameTexture, DownscaledFrameTexture>;

/// Four columns c0..c3: a point (x, y, z) maps to c0 x + c1 y + c2 z + c3.
using Matrix4 = std::array<float, 16>;

struct DrawObject {
    std::uint32_t geometry_object = 0;  // index of the model's mesh
    float alpha_factor = 1.0f;
    std::uint8_t texture_offset_u = 0;  // 1/256 texture units
    std::uint8_t texture_offset_v = 0;
    std::uint8_t alpha_reference = 0;
    TextureRef texture;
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

/// Three light directions, three light colours and the ambient colour.
struct LightBlock {
    std::array<std::array<float, 3>, 3> directions{};
    std::array<std::array<float, 3>, 3> colours{};
    std::array<float, 3> ambient{};
    bool operator==(const LightBlock&) const = default;
};

struct PositionZOverride {
    std::uint32_t object = 0;
    std::uint32_t vertex = 0;
    std::int16_t z = 0;
    bool operator==(const PositionZOverride&) const = default;
};
struct ColourOverride {
    std::uint32_t object = 0;
    std::uint32_t vertex = 0;
    std::array<std::uint8_t, 3> rgb{};
    bool operator==(const ColourOverride&) const = default;
};
struct PackedUvOverride {
    std::uint32_t object = 0;
    std::uint32_t vertex = 0;
    std::uint32_t packed = 0;  // u in the low half, v in the high half, 8.8 fixed point
    bool operator==(const PackedUvOverride&) const = default;
};
struct FloatUvOverride {
    std::uint32_t object = 0;
    std::uint32_t vertex = 0;
    float u = 0.0f;
    float v = 0.0f;
    bool operator==(const FloatUvOverride&) const = default;
};

/// Per-vertex replacements of a model draw, shared by reference between frames.
struct VertexOverrides {
    TextureRef texture;          // the draw's own texture, when it names one
    bool frame_capture = false;  // the texture is a capture of the frame
    std::vector<PositionZOverride> position_z;
    std::vector<ColourOverride> colours;
    std::vector<PackedUvOverride> packed_uvs;
    std::vector<FloatUvOverride> float_uvs;
    bool operator==(const VertexOverrides&) const = default;
};

struct ModelDraw {
    std::vector<std::uint8_t> member;  // the scene member the model comes from
    std::uint32_t model = 0;
    std::vector<DrawObject> objects;
    std::vector<MorphWeight> morph_weights;
    Matrix4 model_matrix{};
    std::vector<Matrix4> bone_matrices;
    std::uint8_t texture_function = 0;  // 0..3, 4 = modulate with greyscale
    std::uint8_t tcc = 0;
    std::uint8_t alpha_method = 0;
    std::uint8_t alpha_fail = 255;  // 255 = no alpha test
    std::optional<FogBlock> fog;
    std::optional<std::uint32_t> fog_word;
    std::optional<LightBlock> lights;
    std::shared_ptr<const VertexOverrides> overrides;
    bool drop_near_triangles = false;  // drop triangles crossing the near plane instead of clipping them
    std::array<std::uint16_t, 4> clip_box{};

    /// Field by field; floats by value, the overrides by content.
    bool operator==(const ModelDraw& other) const;
};

}  // namespace ostwend::draw
