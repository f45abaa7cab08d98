#include "gs/vertex_conversion.hpp"

#include "data/native/host_single.hpp"
#include "gs/convert.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/scalable_allocator.h>
#include <tbb/task_arena.h>

namespace ostwend::gs {
namespace {

using Vec4 = std::array<float, 4>;
using Vec3 = std::array<float, 3>;

constexpr NormalMatrix NORMAL_IDENTITY{1, 0, 0, 0, 1, 0, 0, 0, 1};

// c0 x + c1 y + c2 z + c3 w, with the columns of m.
Vec4 apply(const draw::Matrix4& m, float x, float y, float z, float w = 1.0f) {
    Vec4 q{};
    for (std::size_t r = 0; r < 4; ++r) q[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] * w;
    return q;
}

Vec3 apply_normal(const NormalMatrix& m, const Vec3& n) {
    Vec3 out{};
    for (std::size_t c = 0; c < 3; ++c) out[c] = n[0] * m[c] + n[1] * m[3 + c] + n[2] * m[6 + c];
    return out;
}

// The vector at unit length, or zero when its length cannot be inverted.
Vec3 unit_or_zero(const Vec3& n) {
    const float reciprocal = 1.0f / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!std::isnormal(reciprocal) || reciprocal <= 0.0f) return {0.0f, 0.0f, 0.0f};
    return {n[0] * reciprocal, n[1] * reciprocal, n[2] * reciprocal};
}

Vec3 byte_normal(const std::array<std::int8_t, 3>& n) {
    return {static_cast<float>(n[0]) / 64.0f, static_cast<float>(n[1]) / 64.0f, static_cast<float>(n[2]) / 64.0f};
}


// The inverse of a 4 x 4 matrix (zero when singular): the normal transform that brings bone space back into
// the model's space, where the draw's lights are given.
draw::Matrix4 inverse(const draw::Matrix4& m) {
    // Cofactor expansion on the column-major array.
    draw::Matrix4 inv{};
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f || !std::isfinite(det)) return draw::Matrix4{};
    for (auto& v : inv) v /= det;
    return inv;
}

// Runs a vertex step over [0, n): on this thread below the pool threshold, else in ranges on the pool. The
// ranges run isolated, so that a waiting worker never picks up another draw that would reuse its scratch.
template <class Step>
void run_vertex_step(std::size_t n, const Step& step) {
    if (n < POOL_VERTEX_THRESHOLD) {
        step(std::size_t{0}, n);
        return;
    }
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, POOL_VERTEX_THRESHOLD),
                          [&](const tbb::blocked_range<std::size_t>& r) { step(r.begin(), r.end()); });
    });
}

// Intermediate vertex lists, kept by a thread from object to object so that they are allocated once.
// They live in the pool's allocator too: a frame's scratch then reuses the pages of the last frame's.
struct Scratch {
    ConversionList<Vec4> positions;
    ConversionList<Vec3> normals;
    ConversionList<Vec4> colours;
    ConversionList<AssembledVertex> assembled;
    std::vector<NormalMatrix> bone_normals;
    std::vector<std::uint8_t> visible;

    void size_for(std::size_t n) {
        if (positions.size() < n) {
            positions.resize(n);
            normals.resize(n);
            colours.resize(n);
            assembled.resize(n);
        }
    }
};

AssembledVertex lerp(const AssembledVertex& a, const AssembledVertex& b, float t) {
    AssembledVertex v;
    for (std::size_t i = 0; i < 4; ++i) v.position[i] = a.position[i] + (b.position[i] - a.position[i]) * t;
    for (std::size_t i = 0; i < 4; ++i) v.colour[i] = a.colour[i] + (b.colour[i] - a.colour[i]) * t;
    for (std::size_t i = 0; i < 2; ++i) v.uv[i] = a.uv[i] + (b.uv[i] - a.uv[i]) * t;
    return v;
}

struct ObjectInputs {
    const data::ModelMesh* mesh = nullptr;
    float vertex_scale = 1.0f;
    std::span<const std::array<std::int16_t, 3>> positions;
    std::span<const std::array<std::uint8_t, 4>> colours;
    std::span<const std::array<float, 2>> float_uvs;
    const ModelDrawRecord* draw = nullptr;
    const DrawObject* object = nullptr;
    std::uint32_t params = 0;
    std::uint32_t fog_word = 0;
    const FogBlock* fog = nullptr;
};

// The per-mesh conversion: vertex step, lighting, assembly, GS vertices, then the triangle list with
// near-plane clipping.
ConvertedMesh convert_model_mesh(const ObjectInputs& in, const FrameExtent& target, Scratch& scratch) {
    const auto& mesh = *in.mesh;
    const auto& model_draw = *in.draw;
    if (mesh.kind == data::MeshKind::Shadow || mesh.triangles.empty()) return {};
    const bool weighted = mesh.kind == data::MeshKind::Weighted;
    const std::size_t n = weighted ? mesh.influence_groups.size() : in.positions.size();
    const LightBlock* lights = model_draw.lights ? &*model_draw.lights : nullptr;

    auto& bone_normals = scratch.bone_normals;
    bone_normals.clear();
    // A bone index past the draw's bones places by the object matrix, whose own normal matrix is
    // object x inverse (the identity up to rounding).
    NormalMatrix own_normal = NORMAL_IDENTITY;
    if (lights != nullptr && mesh.kind != data::MeshKind::Rigid) {
        const draw::Matrix4 inverted = inverse(model_draw.model_matrix);
        bone_normals = bone_normal_matrices(model_draw.bone_matrices, inverted);
        own_normal = bone_normal_matrices(std::span{&model_draw.model_matrix, 1}, inverted)[0];
    }

    scratch.size_for(n);
    const std::span positions{scratch.positions.data(), n};
    const std::span normals{scratch.normals.data(), n};
    const std::span colours{scratch.colours.data(), n};
    const std::span assembled{scratch.assembled.data(), n};
    if (weighted) {
        run_vertex_step(n, [&](std::size_t b, std::size_t e) {
            skin_weighted_vertices(mesh.influence_groups, in.vertex_scale, model_draw.bone_matrices, bone_normals,
                                   lights != nullptr, model_draw.model_matrix, own_normal, b, e, positions, normals);
        });
    } else {
        const draw::Matrix4* matrix = &model_draw.model_matrix;
        const NormalMatrix* normal_matrix = nullptr;
        if (mesh.kind == data::MeshKind::Bound) {
            const std::size_t bone = mesh.bound_node.value_or(0);
            if (bone < model_draw.bone_matrices.size()) matrix = &model_draw.bone_matrices[bone];
            if (lights != nullptr) normal_matrix = bone < bone_normals.size() ? &bone_normals[bone] : &own_normal;
        }
        run_vertex_step(n, [&](std::size_t b, std::size_t e) {
            transform_rigid_vertices(in.positions, mesh.normals, in.vertex_scale, *matrix, normal_matrix, b, e,
                                     positions, normals);
        });
    }

    const std::array<float, 2> offset{static_cast<float>(in.object->texture_offset_u) / 256.0f,
                                      static_cast<float>(in.object->texture_offset_v) / 256.0f};
    ConvertedMesh out;
    out.vertices.resize(n);
    run_vertex_step(n, [&](std::size_t b, std::size_t e) {
        light_vertices(normals, lights, in.colours, in.object->alpha_factor, b, e, colours);
        assemble_model_vertices(positions, colours, in.float_uvs, mesh.uvs, offset, b, e, assembled);
        emit_gs_vertices(assembled, target, in.params, in.fog_word, in.fog, b, e, out.vertices);
    });

    auto& visible = scratch.visible;
    visible.resize(n);
    for (std::size_t i = 0; i < n; ++i) visible[i] = visible_vertex(positions[i], target, model_draw.cull) ? 1 : 0;
    out.indices.reserve(mesh.triangles.size() * 3);
    for (const auto& triangle : mesh.triangles) {
        if (triangle[0] >= n || triangle[1] >= n || triangle[2] >= n) continue;
        if (visible[triangle[0]] != 0 && visible[triangle[1]] != 0 && visible[triangle[2]] != 0) {
            out.indices.insert(out.indices.end(), triangle.begin(), triangle.end());
            continue;
        }
        if (model_draw.cull) continue;
        // The far test reads the corner of the largest index, not the farthest one.
        const std::uint32_t last = std::max({triangle[0], triangle[1], triangle[2]});
        if (assembled[last].position[3] >= model_draw.far_limit) continue;
        const bool inside[3] = {assembled[triangle[0]].position[3] >= NEAR_W,
                                assembled[triangle[1]].position[3] >= NEAR_W,
                                assembled[triangle[2]].position[3] >= NEAR_W};
        if (!inside[0] && !inside[1] && !inside[2]) continue;
        // Clip the triangle's polygon at w = NEAR_W and fan the pieces from its first corner.
        AssembledVertex polygon[4];
        std::size_t corners = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto& a = assembled[triangle[k]];
            const auto& b = assembled[triangle[(k + 1) % 3]];
            if (inside[k]) polygon[corners++] = a;
            if (inside[k] != inside[(k + 1) % 3]) {
                const float t = (NEAR_W - a.position[3]) / (b.position[3] - a.position[3]);
                polygon[corners++] = lerp(a, b, t);
            }
        }
        // Fanned from the first corner; every fan triangle gets vertices of its own.
        for (std::size_t k = 1; k + 1 < corners; ++k) {
            const AssembledVertex fan[3] = {polygon[0], polygon[k], polygon[k + 1]};
            const auto first = static_cast<std::uint32_t>(out.vertices.size());
            out.vertices.resize(out.vertices.size() + 3);
            emit_gs_vertices(std::span{fan, 3}, target, in.params, in.fog_word, in.fog, 0, 3,
                             std::span{out.vertices}.subspan(first));
            out.indices.insert(out.indices.end(), {first, first + 1, first + 2});
        }
    }
    if (out.indices.empty()) return {};
    return out;
}

std::vector<ConvertedMesh> convert_draw_objects(const data::WbxModel& model,
                                                  std::span<const data::MorphPair> morphs,
                                                  const ModelDrawRecord& model_draw,
                                                  std::span<const std::uint32_t> params, std::uint32_t fog_word,
                                                  const FrameExtent& target, Scratch& scratch) {
    const auto* overrides = model_draw.overrides.get();
    const FogBlock* fog = model_draw.fog && !model_draw.fog_word ? &*model_draw.fog : nullptr;
    const float vertex_scale = data::host_single(model.vertex_scale) / 4096.0f;
    std::vector<ConvertedMesh> results(model_draw.objects.size());
    for (std::size_t i = 0; i < model_draw.objects.size(); ++i) {
        const auto& object = model_draw.objects[i];
        const std::uint32_t g = object.geometry_object;
        if (g >= model.meshes.size()) continue;
        const auto& mesh = model.meshes[g];
        const std::uint32_t word = i < params.size() ? params[i] : 0;

        std::optional<std::vector<std::array<std::int16_t, 3>>> positions;
        if (!morphs.empty()) positions = data::blend_morph_target(model, g, morphs);
        std::optional<std::vector<std::array<std::uint8_t, 4>>> colours;
        std::optional<std::vector<std::array<float, 2>>> float_uvs;
        if (overrides != nullptr) {
            for (const auto& entry : overrides->position_z) {
                if (entry.object != g) continue;
                if (!positions) positions = mesh.positions;
                if (entry.vertex < positions->size()) (*positions)[entry.vertex][2] = entry.z;
            }
            for (const auto& entry : overrides->colours) {
                if (entry.object != g) continue;
                if (!colours) colours = mesh.colours;
                if (entry.vertex < colours->size())
                    std::copy(entry.rgb.begin(), entry.rgb.end(), (*colours)[entry.vertex].begin());
            }
            if ((word & params::FLOAT_UV_OVERRIDES) != 0) {
                for (const auto& entry : overrides->float_uvs) {
                    if (entry.object != g) continue;
                    if (!float_uvs) {
                        float_uvs.emplace(mesh.uvs.size());
                        for (std::size_t k = 0; k < mesh.uvs.size(); ++k)
                            (*float_uvs)[k] = {static_cast<float>(mesh.uvs[k][0]) / 256.0f,
                                               static_cast<float>(mesh.uvs[k][1]) / 256.0f};
                    }
                    if (entry.vertex < float_uvs->size()) (*float_uvs)[entry.vertex] = {entry.u, entry.v};
                }
            }
        }
        const ObjectInputs inputs{
            .mesh = &mesh,
            .vertex_scale = vertex_scale,
            .positions = positions ? std::span<const std::array<std::int16_t, 3>>{*positions}
                                   : std::span<const std::array<std::int16_t, 3>>{mesh.positions},
            .colours = colours ? std::span<const std::array<std::uint8_t, 4>>{*colours}
                               : std::span<const std::array<std::uint8_t, 4>>{mesh.colours},
            .float_uvs = float_uvs ? std::span<const std::array<float, 2>>{*float_uvs}
                                   : std::span<const std::array<float, 2>>{},
            .draw = &model_draw,
            .object = &object,
            .params = word,
            .fog_word = fog_word,
            .fog = fog,
        };
        results[i] = convert_model_mesh(inputs, target, scratch);
    }
    return results;
}

}  // namespace

void* conversion_allocate(std::size_t bytes) {
    void* block = scalable_malloc(bytes);
    if (block == nullptr) throw std::bad_alloc{};  // allocation failure ends the program
    return block;
}

void conversion_free(void* block) noexcept { scalable_free(block); }

std::vector<std::uint32_t> object_params_words(std::span<const DrawObject> objects,
                                               std::span<const TextureResolution> object_textures,
                                               TextureResolution draw_texture, const ModelDrawRecord& d,
                                               float widescreen_factor) {
    std::vector<std::uint32_t> words;
    const std::size_t count = std::min(objects.size(), object_textures.size());
    words.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const TextureResolution texture = draw_texture != TextureResolution::None ? draw_texture : object_textures[i];
        std::uint32_t word = 0;
        if (texture == TextureResolution::Resolved) {
            word = d.texture_function == 4 ? params::TEXTURED | params::GREYSCALE
                                           : std::uint32_t{d.tcc} << 2 | params::TEXTURED |
                                                 (d.texture_function & params::FUNCTION_MASK);
        }
        if (d.alpha_fail != 255) {
            word |= std::uint32_t{d.alpha_method} << params::ALPHA_METHOD_SHIFT |
                    std::uint32_t{objects[i].alpha_reference} << params::ALPHA_REFERENCE_SHIFT |
                    std::uint32_t{d.alpha_fail} << params::ALPHA_FAIL_SHIFT | params::ALPHA_TEST;
        }
        if (d.fog_word) word |= params::FOG;
        else if (d.fog) word |= params::FOG | params::VERTEX_FOG;
        if (d.overrides != nullptr && d.overrides->frame_capture) {
            word |= params::CAPTURE_CLIP;
            if (widescreen_factor != 1.0f && !d.overrides->float_uvs.empty()) word |= params::FLOAT_UV_OVERRIDES;
        }
        words.push_back(word);
    }
    return words;
}

std::uint32_t fog_colour_word(const ModelDrawRecord& d) {
    if (d.fog_word) return std::rotr(*d.fog_word, 8);
    if (d.fog)
        return 255u << 24 | std::uint32_t{d.fog->colour[2]} << 16 | std::uint32_t{d.fog->colour[1]} << 8 |
               d.fog->colour[0];
    return 0;
}

std::vector<data::MorphPair> resolve_morph_weights(std::span<const MorphWeight> weights,
                                                   const LoadedModels& models) {
    std::vector<data::MorphPair> pairs;
    for (const auto& w : weights) {
        const auto found = models.find(w.model);
        if (found == models.end()) continue;
        pairs.push_back({&found->second, data::NativeFloat{std::bit_cast<std::uint32_t>(w.weight)}});
    }
    return pairs;
}

namespace {

ConvertedModel convert_with(ConversionRequest request, const FrameExtent& target, Scratch& scratch) {
    if (request.converted) return std::move(*request.converted);
    const data::WbxModel* model = nullptr;
    if (request.models != nullptr) {
        const auto found = request.models->find(request.draw.model);
        if (found != request.models->end()) model = &found->second;
    }
    if (model == nullptr) {
        std::vector<ConvertedMesh> empty(request.draw.objects.size());
        return {std::move(empty), target, std::move(request.draw)};
    }
    std::optional<data::WbxModel> copy;
    const auto* overrides = request.draw.overrides.get();
    if (overrides != nullptr && !overrides->packed_uvs.empty()) {
        copy = *model;
        for (const auto& entry : overrides->packed_uvs) {
            if (entry.object >= copy->meshes.size()) continue;
            auto& uvs = copy->meshes[entry.object].uvs;
            if (entry.vertex >= uvs.size()) continue;
            uvs[entry.vertex] = {static_cast<std::uint16_t>(entry.packed & 0xFFFF),
                                 static_cast<std::uint16_t>(entry.packed >> 16)};
        }
        model = &*copy;
    }
    const auto morphs = resolve_morph_weights(request.draw.morph_weights, *request.models);
    const std::uint32_t fog_word = fog_colour_word(request.draw);
    auto objects = convert_draw_objects(*model, morphs, request.draw, request.params, fog_word, target, scratch);
    return {std::move(objects), target, std::move(request.draw)};
}

}  // namespace

ConvertedModel convert_model_draw(ConversionRequest request, const FrameExtent& target) {
    Scratch scratch;
    return convert_with(std::move(request), target, scratch);
}

std::vector<ConvertedModel> convert_model_draws(std::vector<ConversionRequest> requests, const FrameExtent& target) {
    const auto pending = static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(), [](const auto& r) { return !r.converted.has_value(); }));
    return convert_model_draws(std::move(requests), target, pending);
}

std::vector<ConvertedModel> convert_model_draws(std::vector<ConversionRequest> requests, const FrameExtent& target,
                                                std::size_t to_convert) {
    std::vector<ConvertedModel> results(requests.size());
    if (to_convert < POOL_DRAW_THRESHOLD) {
        Scratch scratch;
        for (std::size_t i = 0; i < requests.size(); ++i) results[i] = convert_with(std::move(requests[i]), target, scratch);
        return results;
    }
    tbb::enumerable_thread_specific<Scratch> scratches;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, requests.size()), [&](const tbb::blocked_range<std::size_t>& r) {
        auto& scratch = scratches.local();
        for (std::size_t i = r.begin(); i < r.end(); ++i) results[i] = convert_with(std::move(requests[i]), target, scratch);
    });
    return results;
}

void transform_rigid_vertices(std::span<const std::array<std::int16_t, 3>> positions,
                              std::span<const std::array<std::int8_t, 3>> normals, float s,
                              const draw::Matrix4& matrix, const NormalMatrix* normal_matrix, std::size_t begin,
                              std::size_t end, std::span<std::array<float, 4>> positions_out,
                              std::span<std::array<float, 3>> normals_out) {
    for (std::size_t i = begin; i < end; ++i) {
        const auto& p = positions[i];
        const Vec4 q = apply(matrix, p[0] * s, p[1] * s, p[2] * s);
        positions_out[i] = {q[0], q[1], 16.0f * q[2], q[3]};
        Vec3 n = i < normals.size() ? byte_normal(normals[i]) : Vec3{0.0f, 0.0f, 0.0f};
        if (normal_matrix != nullptr) n = unit_or_zero(apply_normal(*normal_matrix, n));
        normals_out[i] = n;
    }
}

void skin_weighted_vertices(std::span<const std::vector<data::WeightedInfluence>> groups, float s,
                            std::span<const draw::Matrix4> bones, std::span<const NormalMatrix> bone_normals,
                            bool with_normal_matrices, const draw::Matrix4& object,
                            const NormalMatrix& object_normal, std::size_t begin, std::size_t end,
                            std::span<std::array<float, 4>> positions_out, std::span<std::array<float, 3>> normals_out) {
    for (std::size_t i = begin; i < end; ++i) {
        const auto& group = groups[i];
        if (group.empty()) {
            positions_out[i] = {0.0f, 0.0f, 0.0f, 0.0f};
            normals_out[i] = {0.0f, 0.0f, 0.0f};
            continue;
        }
        Vec4 p{0.0f, 0.0f, 0.0f, 0.0f};
        Vec3 n{0.0f, 0.0f, 0.0f};
        for (const auto& influence : group) {
            const float w = static_cast<float>(influence.weight) / 256.0f;
            const auto& bone = influence.bone < bones.size() ? bones[influence.bone] : object;
            const auto& x = influence.position;
            const Vec4 q = apply(bone, x[0] * s, x[1] * s, x[2] * s);
            for (std::size_t k = 0; k < 4; ++k) p[k] += w * q[k];
            Vec3 m = byte_normal(influence.normal);
            if (with_normal_matrices)
                m = unit_or_zero(apply_normal(
                    influence.bone < bone_normals.size() ? bone_normals[influence.bone] : object_normal, m));
            for (std::size_t k = 0; k < 3; ++k) n[k] += w * m[k];
        }
        positions_out[i] = {p[0], p[1], 16.0f * p[2], p[3]};
        normals_out[i] = unit_or_zero(n);
    }
}

std::vector<NormalMatrix> bone_normal_matrices(std::span<const draw::Matrix4> bones,
                                               const draw::Matrix4& normal_transform) {
    std::vector<NormalMatrix> out(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const auto& b = bones[i];
        for (std::size_t k = 0; k < 3; ++k) {
            const Vec4 row = apply(normal_transform, b[4 * k], b[4 * k + 1], b[4 * k + 2], b[4 * k + 3]);
            out[i][3 * k] = row[0];
            out[i][3 * k + 1] = row[1];
            out[i][3 * k + 2] = row[2];
        }
    }
    return out;
}

void light_vertices(std::span<const std::array<float, 3>> normals, const LightBlock* lights,
                    std::span<const std::array<std::uint8_t, 4>> colours, float f, std::size_t begin, std::size_t end,
                    std::span<std::array<float, 4>> out) {
    for (std::size_t i = begin; i < end; ++i) {
        if (lights != nullptr) {
            const auto& n = normals[i];
            float dots[3];
            for (std::size_t k = 0; k < 3; ++k) {
                const auto& d = lights->directions[k];
                dots[k] = std::max(0.0f, d[0] * n[0] + d[1] * n[1] + d[2] * n[2]);
            }
            for (std::size_t c = 0; c < 3; ++c) {
                const float sum = lights->colours[0][c] * dots[0] + lights->colours[1][c] * dots[1] +
                                  lights->colours[2][c] * dots[2];
                out[i][c] = std::min(128.0f, 128.0f * (lights->ambient[c] + 0.5f * sum));
            }
            out[i][3] = std::trunc(128.0f * f);
        } else if (i < colours.size()) {
            const auto& c = colours[i];
            out[i] = {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                      std::trunc(static_cast<float>(c[3]) * f)};
        } else {
            out[i] = {128.0f, 128.0f, 128.0f, std::trunc(128.0f * f)};
        }
    }
}

void assemble_model_vertices(std::span<const std::array<float, 4>> positions,
                             std::span<const std::array<float, 4>> colours,
                             std::span<const std::array<float, 2>> float_uvs,
                             std::span<const std::array<std::uint16_t, 2>> packed_uvs, std::array<float, 2> offset,
                             std::size_t begin, std::size_t end, std::span<AssembledVertex> out) {
    for (std::size_t i = begin; i < end; ++i) {
        std::array<float, 2> uv = offset;
        if (i < float_uvs.size()) {
            uv = {offset[0] + float_uvs[i][0], offset[1] + float_uvs[i][1]};
        } else if (i < packed_uvs.size()) {
            uv = {offset[0] + static_cast<float>(packed_uvs[i][0]) / 256.0f,
                  offset[1] + static_cast<float>(packed_uvs[i][1]) / 256.0f};
        }
        out[i] = {positions[i], colours[i], uv};
    }
}

void emit_gs_vertices(std::span<const AssembledVertex> vertices, const FrameExtent& target, std::uint32_t params_word,
                      std::uint32_t fog_word, const FogBlock* fog, std::size_t begin, std::size_t end,
                      std::span<GpuVertex> out) {
    // Half a render pixel, so that a GS pixel's corner lands on the centre of its first render pixel.
    const float h = 0.5f / target.scale;
    const double half_width = target.width / 2.0f;
    const double half_height = target.height / 2.0f;
    for (std::size_t i = begin; i < end; ++i) {
        const auto& v = vertices[i];
        const double x = v.position[0], y = v.position[1], z = v.position[2], w = v.position[3];
        GpuVertex& g = out[i];
        g.clip[0] = static_cast<float>((x + double{h} * w) / half_width - w);
        g.clip[1] = static_cast<float>(w - (y + double{h} * w) / half_height);
        g.clip[2] = static_cast<float>(std::clamp(z / w / 4294967296.0, 0.0, 1.0) * w);
        g.clip[3] = v.position[3];
        g.uv[0] = v.uv[0];
        g.uv[1] = v.uv[1];
        for (std::size_t k = 0; k < 4; ++k) g.colour[k] = v.colour[k];
        g.params = params_word;
        g.fog = fog_word;
        g.fog_f = 0.0f;
        if (fog != nullptr) {
            const double f = std::min(std::max(double{fog->scale} * w + fog->offset, double{fog->min}), double{fog->max});
            g.fog_f = static_cast<float>(std::trunc(std::clamp(f, 0.0, 255.0)));
        }
        g.region = 0;
        g.pattern_blend[0] = g.pattern_blend[1] = g.pattern_blend[2] = 0.0f;
    }
}

}  // namespace ostwend::gs
