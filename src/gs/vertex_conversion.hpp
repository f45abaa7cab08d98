#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/scene/morph_targets.hpp"
#include "data/scene/wbx_types.hpp"
#include "gs/model_draw_record.hpp"
#include "gs/gs_types.hpp"

namespace ostwend::gs {

/// The frame the vertices land in: width and height in GS pixels (each at least 1) and the render scale.
struct FrameExtent {
    float width = 512.0f;
    float height = 448.0f;
    float scale = 1.0f;
    bool operator==(const FrameExtent&) const = default;
};

/// Memory of converted vertex lists: the worker pool's scalable allocator, which keeps freed blocks for the
/// next frame instead of handing them back to the system (fresh pages cost more than the conversion).
void* conversion_allocate(std::size_t bytes);
void conversion_free(void* block) noexcept;

template <class T>
struct ConversionAllocator {
    using value_type = T;
    ConversionAllocator() = default;
    template <class U>
    ConversionAllocator(const ConversionAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(conversion_allocate(n * sizeof(T))); }
    void deallocate(T* block, std::size_t) noexcept { conversion_free(block); }
    /// Sizing a list leaves trivial elements unset: every step writes its slots.
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const ConversionAllocator<U>&) const {
        return true;
    }
};

template <class T>
using ConversionList = std::vector<T, ConversionAllocator<T>>;

struct ConvertedMesh {
    ConversionList<GpuVertex> vertices;
    ConversionList<std::uint32_t> indices;  // three per triangle, into this object's vertices
    bool operator==(const ConvertedMesh&) const = default;
};

struct ConvertedModel {
    std::vector<ConvertedMesh> objects;  // one per draw object, in draw-object order
    FrameExtent target;
    ModelDrawRecord draw;  // the draw the result was made from
};

/// The models of loaded scenes by model id; read-only while a frame converts.
using LoadedModels = std::unordered_map<std::uint32_t, data::WbxModel>;

/// What texture resolution gave for an object or a draw: nothing named, a texture, or a failed resolution.
enum class TextureResolution : std::uint8_t { None, Resolved, Failed };

struct ConversionRequest {
    std::optional<ConvertedModel> converted;  // set when the frame already holds the result
    ModelDrawRecord draw;
    std::vector<std::uint32_t> params;  // one GS params word per draw object
    const LoadedModels* models = nullptr;
};

/// Frames with this many draws to convert spread them over the worker pool.
inline constexpr std::size_t POOL_DRAW_THRESHOLD = 16;
/// Objects with this many vertices split their vertex steps over the worker pool.
inline constexpr std::size_t POOL_VERTEX_THRESHOLD = 1024;
/// Triangles reaching in front of this w are clipped at it (or dropped, when the draw asks).
inline constexpr float NEAR_W = 8.0f;

/// Rows r0, r1, r2 of a 3 x 3 normal matrix.
using NormalMatrix = std::array<float, 9>;

struct AssembledVertex {
    std::array<float, 4> position{};
    std::array<float, 4> colour{};
    std::array<float, 2> uv{};
};

/// One params word per object texture entry: texture function, TCC, alpha test, fog and capture bits.
std::vector<std::uint32_t> object_params_words(std::span<const DrawObject> objects,
                                               std::span<const TextureResolution> object_textures,
                                               TextureResolution draw_texture, const ModelDrawRecord& model_draw,
                                               float widescreen_factor);

/// The fog colour word: the explicit fog word rotated right by 8, else 255 << 24 | B << 16 | G << 8 | R of the
/// fog block, else 0.
std::uint32_t fog_colour_word(const ModelDrawRecord& model_draw);

/// (target model, weight) of each pair whose model is loaded, in list order.
std::vector<data::MorphPair> resolve_morph_weights(std::span<const MorphWeight> weights,
                                                   const LoadedModels& models);

/// The draw's objects as GS vertices and triangle indices; a model that is not loaded gives empty objects.
ConvertedModel convert_model_draw(ConversionRequest request, const FrameExtent& target);

/// The same conversion through the steps below, one whole list at a time: the plain form the frame's fused
/// vertex loop gives the same words as.
ConvertedModel convert_model_draw_by_steps(ConversionRequest request, const FrameExtent& target);

/// The fused loop four lanes at a time whatever the host: the form hosts without AVX2 take, where
/// convert_model_draw takes two vertices a register.
ConvertedModel convert_model_draw_four_lanes(ConversionRequest request, const FrameExtent& target);

/// Every request converted, in request order; from POOL_DRAW_THRESHOLD requests on, on the worker pool.
std::vector<ConvertedModel> convert_model_draws(std::vector<ConversionRequest> requests, const FrameExtent& target);
/// As above, on the pool when `to_convert`, the frame's count of draws needing conversion, reaches the threshold.
std::vector<ConvertedModel> convert_model_draws(std::vector<ConversionRequest> requests, const FrameExtent& target,
                                                std::size_t to_convert);

// The per-vertex steps: each converts vertices [begin, end) of one object into the same slots of its outputs.
// The transforms write positions (x, y, 16 z, w) and normals as two lists.

void transform_rigid_vertices(std::span<const std::array<std::int16_t, 3>> positions,
                              std::span<const std::array<std::int8_t, 3>> normals, float vertex_scale,
                              const draw::Matrix4& matrix, const NormalMatrix* normal_matrix, std::size_t begin,
                              std::size_t end, std::span<std::array<float, 4>> positions_out,
                              std::span<std::array<float, 3>> normals_out);

/// An influence naming a bone past `bones` (or past `bone_normals`) uses the object matrix (or its normal matrix).
void skin_weighted_vertices(std::span<const std::vector<data::WeightedInfluence>> groups, float vertex_scale,
                            std::span<const draw::Matrix4> bones, std::span<const NormalMatrix> bone_normals,
                            bool with_normal_matrices, const draw::Matrix4& object,
                            const NormalMatrix& object_normal, std::size_t begin, std::size_t end,
                            std::span<std::array<float, 4>> positions_out, std::span<std::array<float, 3>> normals_out);

/// Row k of bone i's normal matrix is the x, y, z of T b_k.
std::vector<NormalMatrix> bone_normal_matrices(std::span<const draw::Matrix4> bones,
                                               const draw::Matrix4& normal_transform);

void light_vertices(std::span<const std::array<float, 3>> normals, const LightBlock* lights,
                    std::span<const std::array<std::uint8_t, 4>> colours, float alpha_factor, std::size_t begin,
                    std::size_t end, std::span<std::array<float, 4>> out);

void assemble_model_vertices(std::span<const std::array<float, 4>> positions,
                             std::span<const std::array<float, 4>> colours,
                             std::span<const std::array<float, 2>> float_uvs,
                             std::span<const std::array<std::uint16_t, 2>> packed_uvs, std::array<float, 2> offset,
                             std::size_t begin, std::size_t end, std::span<AssembledVertex> out);

void emit_gs_vertices(std::span<const AssembledVertex> vertices, const FrameExtent& target, std::uint32_t params,
                      std::uint32_t fog_word, const FogBlock* fog, std::size_t begin, std::size_t end,
                      std::span<GpuVertex> out);

}  // namespace ostwend::gs
