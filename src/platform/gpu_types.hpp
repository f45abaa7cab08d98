#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostwend::platform {

class GpuTexture;
class GpuSampler;
class GpuBuffer;
class GpuProgram;

struct GpuError {
    enum class Kind : std::uint8_t { NoDevice, Shader, Resource, Timeout, Mapping };
    Kind kind = Kind::Resource;
    std::string message;

    std::string_view text() const { return message; }
    bool operator==(const GpuError&) const = default;
};

/// The back ends the settings can name; this build has only OpenGL.
enum class GpuBackend : std::uint8_t { Auto = 0, Dx12 = 1, Vulkan = 2 };

/// Rows of every texture and capture run top to bottom; texel (0, 0) is the upper-left corner. An sRGB texture
/// holds encoded bytes: sampling decodes, drawing and clearing encode, writes, copies and read-back take bytes as
/// they are. R16Float and R8Unorm are single-channel targets of intermediate images; a Depth32Float texture can
/// be sampled (texelFetch reads its depth in red).
enum class TextureFormat : std::uint8_t { Rgba8Unorm, Rgba8UnormSrgb, Depth32Float, R16Float, R8Unorm };

constexpr bool is_srgb(TextureFormat format) { return format == TextureFormat::Rgba8UnormSrgb; }

namespace texture_usage {
inline constexpr std::uint8_t SAMPLED = 1;
inline constexpr std::uint8_t RENDER_TARGET = 2;
inline constexpr std::uint8_t COPY_SOURCE = 4;
inline constexpr std::uint8_t COPY_DESTINATION = 8;
}  // namespace texture_usage

struct TextureDesc {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    TextureFormat format = TextureFormat::Rgba8Unorm;
    std::uint8_t usage = texture_usage::SAMPLED;
    bool operator==(const TextureDesc&) const = default;
};

enum class FilterMode : std::uint8_t { Nearest, Linear };
enum class AddressMode : std::uint8_t { Repeat, ClampToEdge };

struct SamplerDesc {
    FilterMode mag_filter = FilterMode::Nearest;
    FilterMode min_filter = FilterMode::Nearest;
    FilterMode mip_filter = FilterMode::Nearest;
    AddressMode address_u = AddressMode::ClampToEdge;
    AddressMode address_v = AddressMode::ClampToEdge;
    AddressMode address_w = AddressMode::ClampToEdge;
    float lod_min = 0.0f;
    float lod_max = 32.0f;
    bool operator==(const SamplerDesc&) const = default;
};

enum class BlendFactor : std::uint8_t {
    Zero, One, SourceAlpha, OneMinusSourceAlpha, DestinationAlpha, OneMinusDestinationAlpha, Constant,
    OneMinusConstant,
};
enum class BlendOp : std::uint8_t { Add, Subtract, ReverseSubtract };

struct BlendComponent {
    BlendFactor source = BlendFactor::One;
    BlendFactor destination = BlendFactor::Zero;
    BlendOp op = BlendOp::Add;
    bool operator==(const BlendComponent&) const = default;
};

struct BlendState {
    bool enabled = false;
    BlendComponent colour;
    BlendComponent alpha;
    bool operator==(const BlendState&) const = default;
};

enum class CompareFunction : std::uint8_t { Never, Always, Less, LessEqual, Equal, GreaterEqual, Greater, NotEqual };

struct DepthState {
    CompareFunction compare = CompareFunction::Always;
    bool write = false;
    bool operator==(const DepthState&) const = default;
};

namespace colour_mask {
inline constexpr std::uint8_t RED = 1;
inline constexpr std::uint8_t GREEN = 2;
inline constexpr std::uint8_t BLUE = 4;
inline constexpr std::uint8_t ALPHA = 8;
inline constexpr std::uint8_t ALL = 15;
}  // namespace colour_mask

enum class VertexFormat : std::uint8_t { Float32, Float32x2, Float32x3, Float32x4, Uint32 };

struct VertexAttribute {
    std::uint8_t location = 0;
    VertexFormat format = VertexFormat::Float32;
    std::uint32_t offset = 0;
    bool operator==(const VertexAttribute&) const = default;
};

inline constexpr std::size_t MAX_VERTEX_ATTRIBUTES = 8;

struct VertexLayout {
    std::uint32_t stride = 0;
    std::array<VertexAttribute, MAX_VERTEX_ATTRIBUTES> attributes{};
    std::uint8_t attribute_count = 0;
    bool operator==(const VertexLayout&) const = default;
};

enum class Topology : std::uint8_t { Triangles, Lines };

/// Shader sources in GLSL 4.50: the vertex stage and the pixel stage.
struct ProgramDesc {
    std::string_view vertex_source;
    std::string_view fragment_source;
    bool operator==(const ProgramDesc&) const = default;
};

/// A complete pipeline: program, vertex input, primitive, colour target format, blend and mask, depth.
struct PipelineDesc {
    const GpuProgram* program = nullptr;
    VertexLayout vertex_layout;
    Topology topology = Topology::Triangles;
    TextureFormat colour_format = TextureFormat::Rgba8Unorm;  // the format of the passes it draws in
    BlendState blend;
    std::uint8_t write_mask = colour_mask::ALL;
    DepthState depth;
    bool operator==(const PipelineDesc&) const = default;
};

namespace buffer_usage {
inline constexpr std::uint8_t VERTEX = 1;
inline constexpr std::uint8_t INDEX = 2;
inline constexpr std::uint8_t UNIFORM = 4;
inline constexpr std::uint8_t COPY_DESTINATION = 8;
}  // namespace buffer_usage

struct BufferDesc {
    std::uint64_t size = 0;
    std::uint8_t usage = buffer_usage::VERTEX;
    bool operator==(const BufferDesc&) const = default;
};

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Rect&) const = default;
};

/// A viewport in pixels. Its edges may fall between pixels (an aspect box in a window of any size); the
/// rasteriser then covers the pixels whose centres lie inside.
struct ViewportRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    static ViewportRect of(const Rect& r) {
        return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                static_cast<float>(r.height)};
    }
    bool operator==(const ViewportRect&) const = default;
};

enum class LoadOp : std::uint8_t { Load, Clear };

/// A render pass: the targets and what happens to their contents at the start.
struct PassDesc {
    const GpuTexture* colour = nullptr;
    const GpuTexture* depth = nullptr;
    LoadOp colour_load = LoadOp::Load;
    std::array<float, 4> clear_colour{0.0f, 0.0f, 0.0f, 0.0f};
    LoadOp depth_load = LoadOp::Load;
    float clear_depth = 0.0f;
    bool operator==(const PassDesc&) const = default;
};

/// One texture with the sampler it is read through, at texture unit = its index in the bindings.
struct TextureBinding {
    const GpuTexture* texture = nullptr;
    const GpuSampler* sampler = nullptr;
    bool operator==(const TextureBinding&) const = default;
};

inline constexpr std::size_t MAX_TEXTURE_BINDINGS = 4;

/// Everything a draw reads besides its pipeline; the device keeps no state between draws that a caller sees.
struct DrawBindings {
    const GpuBuffer* vertices = nullptr;
    std::uint64_t vertex_offset = 0;
    const GpuBuffer* indices = nullptr;  // 32-bit indices; null for a plain draw
    std::uint64_t index_offset = 0;
    std::array<TextureBinding, MAX_TEXTURE_BINDINGS> textures{};
    const GpuBuffer* uniforms = nullptr;  // bound at uniform block 0 when set
    ViewportRect viewport;
    Rect scissor;
    std::array<float, 4> blend_constant{0.0f, 0.0f, 0.0f, 0.0f};
    bool operator==(const DrawBindings&) const = default;
};

struct DrawRange {
    std::uint32_t first = 0;  // first vertex, or first index of an indexed draw
    std::uint32_t count = 0;
    std::int32_t base_vertex = 0;
    bool operator==(const DrawRange&) const = default;
};

struct GpuAdapterInfo {
    std::string name;     // the renderer's name, as the driver gives it
    std::string backend;  // "Gl"
    std::string driver;   // the version text
};

// Hashes, so that every descriptor can key a cache.
std::size_t hash_value(const TextureDesc& desc);
std::size_t hash_value(const SamplerDesc& desc);
std::size_t hash_value(const BlendState& state);
std::size_t hash_value(const DepthState& state);
std::size_t hash_value(const VertexLayout& layout);
std::size_t hash_value(const ProgramDesc& desc);
std::size_t hash_value(const PipelineDesc& desc);

struct GpuHash {
    template <class T>
    std::size_t operator()(const T& value) const {
        return hash_value(value);
    }
};

}  // namespace ostwend::platform
