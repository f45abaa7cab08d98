/*
 * Converts stored model meshes on the CPU into GPU vertices and triangle lists. A request goes
 * through convert_with, which finds the model and applies texture coordinate overrides, then
 * convert_draw_objects, which applies morphs and other overrides per object, then a mesh
 * converter. That one places the vertices, colours and emits them, and finally selects or clips
 * triangles. The step functions at the end of the file define the arithmetic; the SSE and AVX2
 * loops repeat it operation by operation, so a change to one form has to be made in all of them.
 * Intermediate lists live in a Scratch that one thread uses for one mesh at a time.
 */
#include "gs/vertex_conversion.hpp"

#include "data/native/host_single.hpp"
#include "gs/convert.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/scalable_allocator.h>
#include <tbb/task_arena.h>

namespace ostwend::gs {
namespace {

using Vec4 = std::array<float, 4>;
using Vec3 = std::array<float, 3>;

// Stands in until a lit mesh with bones computes its own; where it is left as it is, no normal is
// multiplied by it.
constexpr NormalMatrix NORMAL_IDENTITY{1, 0, 0, 0, 1, 0, 0, 0, 1};

// How a mesh is converted: the fused loop on the widest lanes the host has, the fused loop four lanes at a
// time, or the steps one whole list at a time.
enum class Form : std::uint8_t { Fused, FourLanes, Steps };

// c0 x + c1 y + c2 z + c3 w, with the columns of m.
Vec4 apply(const draw::Matrix4& m, float x, float y, float z, float w = 1.0f) {
    // Row r takes every fourth element because the matrix is stored by columns. The terms are
    // added from left to right, and the lane versions keep that order, since float addition rounds
    // differently in another one.
    Vec4 q{};
    for (std::size_t r = 0; r < 4; ++r) q[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] * w;
    return q;
}

// Each group of three floats is the image of one axis, so the normal is multiplied from the left
// as a row: (1, 0, 0) returns m[0], m[1], m[2].
Vec3 apply_normal(const NormalMatrix& m, const Vec3& n) {
    Vec3 out{};
    for (std::size_t c = 0; c < 3; ++c) out[c] = n[0] * m[c] + n[1] * m[3 + c] + n[2] * m[6 + c];
    return out;
}

// The vector at unit length, or zero when its length cannot be inverted.
Vec3 unit_or_zero(const Vec3& n) {
    // A zero vector gives 1 / 0 = infinity, which is not a normal number, and so comes back as
    // zero. Squares that overflow give a reciprocal of 0 and end the same way, as does NaN.
    const float reciprocal = 1.0f / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!std::isnormal(reciprocal) || reciprocal <= 0.0f) return {0.0f, 0.0f, 0.0f};
    return {n[0] * reciprocal, n[1] * reciprocal, n[2] * reciprocal};
}

// A stored 64 is 1.0, and the byte range covers -2 to just under 2.
Vec3 byte_normal(const std::array<std::int8_t, 3>& n) {
    return {static_cast<float>(n[0]) / 64.0f, static_cast<float>(n[1]) / 64.0f, static_cast<float>(n[2]) / 64.0f};
}


// The inverse of a 4 x 4 matrix (zero when singular): the normal transform that brings bone space back into
// the model's space, where the draw's lights are given.
draw::Matrix4 inverse(const draw::Matrix4& m) {
    // Cofactor expansion on the column-major array.
    draw::Matrix4 inv{};
    // The sixteen sums are the signed cofactors, already transposed; the division by the
    // determinant comes at the end.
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
    // The determinant is expanded along elements 0 to 3, reusing the cofactors just computed for
    // them.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // The test must come before the division, which would fill the result with infinities or NaN.
    // A zero matrix turns every normal into zero, which unit_or_zero then keeps.
    if (det == 0.0f || !std::isfinite(det)) return draw::Matrix4{};
    for (auto& v : inv) v /= det;
    return inv;
}

// Runs a vertex step over [0, n): on this thread below the pool threshold, else in ranges on the pool. The
// ranges run isolated, so that a waiting worker never picks up another draw that would reuse its scratch.
template <class Step>
void run_vertex_step(std::size_t n, const Step& step) {
    // A step may run on several ranges at once, so it must write only the entries of its own range
    // and read shared data that no other range changes.
    if (n < POOL_VERTEX_THRESHOLD) {
        step(std::size_t{0}, n);
        return;
    }
    tbb::this_task_arena::isolate([&] {
        // The threshold doubles as the grain size, so ranges are not split once they are down to
        // that many vertices.
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, POOL_VERTEX_THRESHOLD),
                          [&](const tbb::blocked_range<std::size_t>& r) { step(r.begin(), r.end()); });
    });
}

#if defined(__x86_64__)
// The rows of a normal matrix padded to four lanes.
struct NormalRows {
    // The fourth lane is zero, which keeps lane 3 of a turned normal at zero for finite input.
    __m128 r0, r1, r2;
};
#endif

// Intermediate vertex lists, kept by a thread from object to object so that they are allocated once.
// They live in the pool's allocator too: a frame's scratch then reuses the pages of the last frame's.
struct Scratch {
    // The lists grow but do not shrink, so they may be longer than the current mesh and hold
    // values of an earlier one. Each step must write an entry before a later one reads it.
    ConversionList<Vec4> positions;
    ConversionList<Vec3> normals;
    ConversionList<Vec4> colours;
    ConversionList<AssembledVertex> assembled;
    std::vector<NormalMatrix> bone_normals;
    std::vector<std::uint8_t> visible;
#if defined(__x86_64__)
    // The fused loop's: normals in four lanes and the bones' normal matrices as padded rows.
    ConversionList<Vec4> normals4;
    std::vector<NormalRows> bone_rows;
#endif

    // The length of positions speaks for all four lists. size_fused grows positions without the
    // other three, so a Scratch must stay with one form, as it does in the callers below.
    void size_for(std::size_t n) {
        if (positions.size() < n) {
            positions.resize(n);
            normals.resize(n);
            colours.resize(n);
            assembled.resize(n);
        }
    }
#if defined(__x86_64__)
    // Each list is checked by itself. The fused loop needs no colour or assembled list, since it
    // writes finished vertices directly.
    void size_fused(std::size_t n) {
        if (positions.size() < n) positions.resize(n);
        if (normals4.size() < n) normals4.resize(n);
    }
#endif
};

// Interpolates before the division by w, where position, colour and coordinates are all linear
// along the edge. t = 0 gives a, and t = 1 gives b up to rounding.
AssembledVertex lerp(const AssembledVertex& a, const AssembledVertex& b, float t) {
    AssembledVertex v;
    for (std::size_t i = 0; i < 4; ++i) v.position[i] = a.position[i] + (b.position[i] - a.position[i]) * t;
    for (std::size_t i = 0; i < 4; ++i) v.colour[i] = a.colour[i] + (b.colour[i] - a.colour[i]) * t;
    for (std::size_t i = 0; i < 2; ++i) v.uv[i] = a.uv[i] + (b.uv[i] - a.uv[i]) * t;
    return v;
}

// Borrowed views and pointers for one object: the mesh's own lists, or the adjusted copies
// convert_draw_objects keeps alive for the length of the call.
struct ObjectInputs {
    const data::ModelMesh* mesh = nullptr;
    float vertex_scale = 1.0f;
    // Read for rigid and bound meshes; a weighted mesh has its positions in the influence groups.
    std::span<const std::array<std::int16_t, 3>> positions;
    std::span<const std::array<std::uint8_t, 4>> colours;
    std::span<const std::array<float, 2>> float_uvs;
    const ModelDrawRecord* draw = nullptr;
    const DrawObject* object = nullptr;
    std::uint32_t params = 0;
    std::uint32_t fog_word = 0;
    const FogBlock* fog = nullptr;
};

// The per-mesh conversion one whole list at a time: vertex step, lighting, assembly, GS vertices, then the
// triangle list with near-plane clipping. The plain form the fused loop below is held to.
ConvertedMesh convert_model_mesh_by_steps(const ObjectInputs& in, const FrameExtent& target, Scratch& scratch) {
    const auto& mesh = *in.mesh;
    const auto& model_draw = *in.draw;
    // Shadow meshes and meshes without triangles give an empty result before any scratch is sized.
    if (mesh.kind == data::MeshKind::Shadow || mesh.triangles.empty()) return {};
    const bool weighted = mesh.kind == data::MeshKind::Weighted;
    // A weighted mesh has one influence group per vertex, so the number of groups is the vertex
    // count.
    const std::size_t n = weighted ? mesh.influence_groups.size() : in.positions.size();
    const LightBlock* lights = model_draw.lights ? &*model_draw.lights : nullptr;

    auto& bone_normals = scratch.bone_normals;
    bone_normals.clear();
    // A bone index past the draw's bones places by the object matrix, whose own normal matrix is
    // object x inverse (the identity up to rounding).
    NormalMatrix own_normal = NORMAL_IDENTITY;
    // Unlit meshes read no normal matrices, and a rigid mesh's normals are used as stored, so both
    // skip the inversion.
    if (lights != nullptr && mesh.kind != data::MeshKind::Rigid) {
        const draw::Matrix4 inverted = inverse(model_draw.model_matrix);
        bone_normals = bone_normal_matrices(model_draw.bone_matrices, inverted);
        // The same function is run over the object matrix as if it were a single bone, to give the
        // fallback used for bones past the list.
        own_normal = bone_normal_matrices(std::span{&model_draw.model_matrix, 1}, inverted)[0];
    }

    scratch.size_for(n);
    // The spans cut the scratch lists to this mesh's n vertices.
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
            // A bound mesh without a node follows bone 0. If that index is past the draw's bones,
            // the object matrix and own_normal take over.
            const std::size_t bone = mesh.bound_node.value_or(0);
            if (bone < model_draw.bone_matrices.size()) matrix = &model_draw.bone_matrices[bone];
            // Without lights the pointer stays null, and the stored normals are copied without a
            // matrix.
            if (lights != nullptr) normal_matrix = bone < bone_normals.size() ? &bone_normals[bone] : &own_normal;
        }
        run_vertex_step(n, [&](std::size_t b, std::size_t e) {
            transform_rigid_vertices(in.positions, mesh.normals, in.vertex_scale, *matrix, normal_matrix, b, e,
                                     positions, normals);
        });
    }

    // Texture offsets are in 1/256 units, like the packed coordinates: 128 moves the texture by
    // 0.5.
    const std::array<float, 2> offset{static_cast<float>(in.object->texture_offset_u) / 256.0f,
                                      static_cast<float>(in.object->texture_offset_v) / 256.0f};
    ConvertedMesh out;
    out.vertices.resize(n);
    // The three steps share one pass, because each output depends only on the entry with the same
    // index. Positions and normals were finished in the pass before.
    run_vertex_step(n, [&](std::size_t b, std::size_t e) {
        light_vertices(normals, lights, in.colours, in.object->alpha_factor, b, e, colours);
        assemble_model_vertices(positions, colours, in.float_uvs, mesh.uvs, offset, b, e, assembled);
        emit_gs_vertices(assembled, target, in.params, in.fog_word, in.fog, b, e, out.vertices);
    });

    auto& visible = scratch.visible;
    visible.resize(n);
    // One flag per vertex is worked out up front, since several triangles usually share a vertex.
    for (std::size_t i = 0; i < n; ++i) visible[i] = visible_vertex(positions[i], target, model_draw.cull) ? 1 : 0;
    out.indices.reserve(mesh.triangles.size() * 3);
    for (const auto& triangle : mesh.triangles) {
        // Tested before the flags are read, which are indexed by these numbers. The triangle is
        // dropped and the rest go on.
        if (triangle[0] >= n || triangle[1] >= n || triangle[2] >= n) continue;
        if (visible[triangle[0]] != 0 && visible[triangle[1]] != 0 && visible[triangle[2]] != 0) {
            out.indices.insert(out.indices.end(), triangle.begin(), triangle.end());
            continue;
        }
        // With cull set, one corner that fails the visibility test drops the whole triangle; no
        // clipping is tried.
        if (model_draw.cull) continue;
        // The far test reads the corner of the largest index, not the farthest one.
        const std::uint32_t last = std::max({triangle[0], triangle[1], triangle[2]});
        if (assembled[last].position[3] >= model_draw.far_limit) continue;
        const bool inside[3] = {assembled[triangle[0]].position[3] >= NEAR_W,
                                assembled[triangle[1]].position[3] >= NEAR_W,
                                assembled[triangle[2]].position[3] >= NEAR_W};
        // Everything lies nearer than the clip plane, so no piece of the triangle is left.
        if (!inside[0] && !inside[1] && !inside[2]) continue;
        // Clip the triangle's polygon at w = NEAR_W and fan the pieces from its first corner.
        AssembledVertex polygon[4];
        // One corner inside gives a polygon of three, two inside give four. With all three inside,
        // the triangle passes through whole although a corner lies outside the visible area. Four
        // slots are therefore enough.
        std::size_t corners = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto& a = assembled[triangle[k]];
            const auto& b = assembled[triangle[(k + 1) % 3]];
            if (inside[k]) polygon[corners++] = a;
            // The two ends lie on different sides of the plane, so their w values differ and the
            // division is by a nonzero number. With w one below NEAR_W at a and three above at b,
            // t = 1 / 4.
            if (inside[k] != inside[(k + 1) % 3]) {
                const float t = (NEAR_W - a.position[3]) / (b.position[3] - a.position[3]);
                polygon[corners++] = lerp(a, b, t);
            }
        }
        // Fanned from the first corner; every fan triangle gets vertices of its own.
        for (std::size_t k = 1; k + 1 < corners; ++k) {
            const AssembledVertex fan[3] = {polygon[0], polygon[k], polygon[k + 1]};
            const auto first = static_cast<std::uint32_t>(out.vertices.size());
            // Growing may move the vertices, so the span for the new three is taken after the
            // resize.
            out.vertices.resize(out.vertices.size() + 3);
            emit_gs_vertices(std::span{fan, 3}, target, in.params, in.fog_word, in.fog, 0, 3,
                             std::span{out.vertices}.subspan(first));
            out.indices.insert(out.indices.end(), {first, first + 1, first + 2});
        }
    }
    // Drops the vertices too when no triangle uses them.
    if (out.indices.empty()) return {};
    return out;
}

#if defined(__x86_64__)
// The fused vertex loop: each vertex placed, shaded and emitted in SSE registers, four components a register,
// with the same operations in the same order as the steps above, so the words come out the same. Per-mesh
// choices (lit or not, which colour and texture coordinates a range of vertices takes) are made once a range.

template <int K>
__m128 lane(__m128 v) {
    // Repeats one lane in all four, to multiply a whole column by one component.
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(K, K, K, K));
}

// x, y, z, 0 of a stored position.
__m128 position_floats(const std::array<std::int16_t, 3>& p) {
    // Loads exactly the six bytes of a position, four here and two below, so the last one of a
    // list is not read past its end.
    std::int32_t xy = 0;
    std::memcpy(&xy, p.data(), sizeof xy);
    __m128i v = _mm_insert_epi16(_mm_cvtsi32_si128(xy), p[2], 2);
    // Doubling each 16-bit value puts a copy in the upper half of its lane, and the arithmetic
    // shift brings it down with its sign: 0xFFFE becomes -2. The fourth lane comes out as zero.
    v = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    return _mm_cvtepi32_ps(v);
}

// A stored normal over 64 (exact: a power of two), w = 0.
__m128 byte_normal_floats(const std::array<std::int8_t, 3>& n) {
    // The bytes are sign-extended by the conversion to int in the call.
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(n[0], n[1], n[2], 0)), _mm_set1_ps(1.0f / 64.0f));
}

// c0 x + c1 y + c2 z + c3 1 over the columns of m, as `apply`.
__m128 apply_columns(const float* m, __m128 xyz) {
    // The additions run in the order of apply, and no fused multiply-add is used, which would
    // round once where apply rounds twice.
    __m128 q = _mm_mul_ps(_mm_loadu_ps(m), lane<0>(xyz));
    q = _mm_add_ps(q, _mm_mul_ps(_mm_loadu_ps(m + 4), lane<1>(xyz)));
    q = _mm_add_ps(q, _mm_mul_ps(_mm_loadu_ps(m + 8), lane<2>(xyz)));
    return _mm_add_ps(q, _mm_mul_ps(_mm_loadu_ps(m + 12), _mm_set1_ps(1.0f)));
}

NormalRows normal_rows(const NormalMatrix& m) {
    // Pads each group of three with a zero, so that a row fills a register and can be multiplied
    // by one component of the normal.
    return {_mm_setr_ps(m[0], m[1], m[2], 0.0f), _mm_setr_ps(m[3], m[4], m[5], 0.0f),
            _mm_setr_ps(m[6], m[7], m[8], 0.0f)};
}

// n0 r0 + n1 r1 + n2 r2, as `apply_normal`.
__m128 apply_rows(const NormalRows& m, __m128 n) {
    __m128 out = _mm_mul_ps(lane<0>(n), m.r0);
    out = _mm_add_ps(out, _mm_mul_ps(lane<1>(n), m.r1));
    return _mm_add_ps(out, _mm_mul_ps(lane<2>(n), m.r2));
}

// As `unit_or_zero`: the reciprocal length is kept only where it is a positive normal number.
__m128 unit_or_zero_lanes(__m128 n) {
    // The squares are added as x, y, z, the order of unit_or_zero. Lane 3 is left out of the
    // length.
    const __m128 squares = _mm_mul_ps(n, n);
    const __m128 sum = _mm_add_ss(_mm_add_ss(squares, lane<1>(squares)), lane<2>(squares));
    const __m128 reciprocal = lane<0>(_mm_div_ss(_mm_set_ss(1.0f), _mm_sqrt_ss(sum)));
    // Both comparisons are false for NaN, and infinity or a subnormal fails one of them. The mask
    // then clears every lane to +0, the zero the scalar form returns.
    const __m128 kept = _mm_and_ps(_mm_cmpge_ps(reciprocal, _mm_set1_ps(std::numeric_limits<float>::min())),
                                   _mm_cmple_ps(reciprocal, _mm_set1_ps(std::numeric_limits<float>::max())));
    return _mm_and_ps(_mm_mul_ps(n, reciprocal), kept);
}

// std::trunc of every lane: below 2^23 through the integers with the sign kept, else the lane itself.
__m128 trunc_lanes(__m128 v) {
    // The integer round trip loses the sign of zero, so it is put back: -0.5 becomes -0, as with
    // std::trunc. From 2^23 on a float has no fraction, and NaN fails the comparison, so both keep
    // their own value.
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 magnitude = _mm_andnot_ps(sign, v);
    const __m128 small = _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f));
    const __m128 whole = _mm_or_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(v)), _mm_and_ps(sign, v));
    return _mm_or_ps(_mm_and_ps(small, whole), _mm_andnot_ps(small, v));
}

// Lane 3 of a replaced by lane 3 of b.
__m128 with_lane3(__m128 a, __m128 b) {
    // A mask with only the last lane set; the colour code uses this to put the alpha beside R, G
    // and B.
    const __m128 last = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
    return _mm_or_ps(_mm_andnot_ps(last, a), _mm_and_ps(last, b));
}

// x, y, 16 z, w (the other lanes times one: exact, as no arithmetic result is a signalling NaN).
__m128 depth_scaled(__m128 q) { return _mm_mul_ps(q, _mm_setr_ps(1.0f, 1.0f, 16.0f, 1.0f)); }

// The template flags settle per mesh what would otherwise be tested per vertex. Without Lit the
// normals are neither read nor written; Normalised turns them by rows and takes the unit length,
// while without it the stored values go through unchanged.
template <bool Lit, bool Normalised>
void place_rigid_fused(std::span<const std::array<std::int16_t, 3>> positions,
                       std::span<const std::array<std::int8_t, 3>> normals, float s, const draw::Matrix4& matrix,
                       const NormalRows& rows, std::size_t begin, std::size_t end, Vec4* positions_out,
                       Vec4* normals_out) {
    const __m128 scale = _mm_set1_ps(s);
    // Vertices below this index have a stored normal. The clamp keeps the split inside the range,
    // so a list longer or shorter than the range needs no case of its own.
    const std::size_t stored = std::clamp(normals.size(), begin, end);
    for (std::size_t i = begin; i < end; ++i) {
        const __m128 q = apply_columns(matrix.data(), _mm_mul_ps(position_floats(positions[i]), scale));
        _mm_storeu_ps(positions_out[i].data(), depth_scaled(q));
        if constexpr (Lit) {
            if (i < stored) {
                __m128 n = byte_normal_floats(normals[i]);
                if constexpr (Normalised) n = unit_or_zero_lanes(apply_rows(rows, n));
                _mm_storeu_ps(normals_out[i].data(), n);
            } else {
                // A vertex past the stored normals starts from zero and still goes through the
                // matrix, as in transform_rigid_vertices, so that the results agree even for a
                // matrix that is not finite.
                __m128 n = _mm_setzero_ps();
                if constexpr (Normalised) n = unit_or_zero_lanes(apply_rows(rows, n));
                _mm_storeu_ps(normals_out[i].data(), n);
            }
        }
    }
}

// Unit false leaves each normal as the sum of its influences' for a later pass to take its unit length.
template <bool Lit, bool Unit = true>
void place_weighted_fused(std::span<const std::vector<data::WeightedInfluence>> groups, float s,
                          std::span<const draw::Matrix4> bones, std::span<const NormalRows> bone_rows,
                          bool with_normal_matrices, const draw::Matrix4& object, const NormalRows& object_rows,
                          std::size_t begin, std::size_t end, Vec4* positions_out, Vec4* normals_out) {
    const __m128 scale = _mm_set1_ps(s);
    for (std::size_t i = begin; i < end; ++i) {
        __m128 p = _mm_setzero_ps();
        __m128 n = _mm_setzero_ps();
        for (const auto& influence : groups[i]) {
            // Weights are in 256ths: 192 and 64 count as 0.75 and 0.25. The sum is not divided by
            // the total, so the weights of a group are taken to add up to 256.
            const __m128 w = _mm_set1_ps(static_cast<float>(influence.weight) / 256.0f);
            // A bone index past the draw's list uses the object's matrix, which also guards the
            // read.
            const float* bone = influence.bone < bones.size() ? bones[influence.bone].data() : object.data();
            const __m128 q = apply_columns(bone, _mm_mul_ps(position_floats(influence.position), scale));
            p = _mm_add_ps(p, _mm_mul_ps(w, q));
            if constexpr (Lit) {
                __m128 m = byte_normal_floats(influence.normal);
                // Each influence's normal is brought to unit length before it is weighted, so a
                // scaled bone does not count for more than its weight.
                if (with_normal_matrices)
                    m = unit_or_zero_lanes(
                        apply_rows(influence.bone < bone_rows.size() ? bone_rows[influence.bone] : object_rows, m));
                n = _mm_add_ps(n, _mm_mul_ps(w, m));
            }
        }
        // An empty group stays at zero, as the step leaves it (a zero normal has no unit length).
        _mm_storeu_ps(positions_out[i].data(), depth_scaled(p));
        if constexpr (Lit) _mm_storeu_ps(normals_out[i].data(), Unit ? unit_or_zero_lanes(n) : n);
    }
}

// Where a vertex colour comes from: the lights, the stored bytes, or constant 128 for vertices
// past the stored list.
enum class ColourSource : std::uint8_t { Lit, Stored, Plain };
// Where texture coordinates come from: float pairs, packed 16-bit pairs, or the object's offset
// alone.
enum class UvSource : std::uint8_t { Float, Packed, Offset };

// What one mesh's emission reads, resolved once.
struct EmitInputs {
    const Vec4* positions = nullptr;
    // Filled and read only for lit meshes.
    const Vec4* normals = nullptr;
    std::span<const std::array<std::uint8_t, 4>> colours;
    std::span<const std::array<float, 2>> float_uvs;
    std::span<const std::array<std::uint16_t, 2>> packed_uvs;
    __m128 offset;                  // u, v, 0, 0
    float alpha_factor = 1.0f;
    // The directions are turned on their side so that three multiplications and two additions give
    // the dot products with all three lights at once, one per lane.
    __m128 light_directions[3];     // lane k: component j of light k's direction
    __m128 light_colours[3];        // light k's R, G, B
    __m128 ambient;
    __m128 fixed_alpha;             // lane 3: trunc(128 f)
    __m128d half_pixel;             // h, h
    __m128d half_extent;            // width / 2, height / 2
    __m128 visible_shift;           // width / 2, height / 2
    __m128 words;                   // lanes 2, 3: the params and fog words
    const FogBlock* fog = nullptr;
    bool cull = false;
    bool wide = false;              // two vertices a register (AVX2)
    // Both outputs are indexed by vertex number and not from the start of a range, so parallel
    // ranges write to separate entries.
    GpuVertex* out = nullptr;
    std::uint8_t* visible = nullptr;
};

// std::trunc of a double in [-0, 255] or NaN, as the fog factor is after its clamp.
double trunc_fog(double f) {
    // NaN is returned first, since converting it to an integer is undefined. The sign is copied
    // back so that -0 stays -0, as std::trunc leaves it.
    if (std::isnan(f)) return f;
    return std::copysign(static_cast<double>(static_cast<std::int32_t>(f)), f);
}

// The three sources are template arguments, so the loop has no per-vertex branch on them. The
// caller splits the vertices so that each list read here reaches the end of the range.
template <ColourSource Colour, UvSource Uv, bool Fogged>
void emit_fused(const EmitInputs& in, std::size_t begin, std::size_t end) {
    const __m128 zero = _mm_setzero_ps();
    for (std::size_t i = begin; i < end; ++i) {
        const __m128 p = _mm_loadu_ps(in.positions[i].data());

        __m128 colour;
        if constexpr (Colour == ColourSource::Lit) {
            const __m128 n = _mm_loadu_ps(in.normals[i].data());
            __m128 dots = _mm_mul_ps(in.light_directions[0], lane<0>(n));
            dots = _mm_add_ps(dots, _mm_mul_ps(in.light_directions[1], lane<1>(n)));
            dots = _mm_add_ps(dots, _mm_mul_ps(in.light_directions[2], lane<2>(n)));
            // The zero has to be the second operand: maxps returns the second one when either is
            // NaN, which matches std::max(0.0f, x) giving 0.
            dots = _mm_max_ps(dots, zero);
            __m128 sum = _mm_mul_ps(in.light_colours[0], lane<0>(dots));
            sum = _mm_add_ps(sum, _mm_mul_ps(in.light_colours[1], lane<1>(dots)));
            sum = _mm_add_ps(sum, _mm_mul_ps(in.light_colours[2], lane<2>(dots)));
            // 128 is full brightness. Ambient 0.25 and a light sum of 0.5 give 128 x (0.25 + 0.25)
            // = 64.
            const __m128 lit = _mm_mul_ps(_mm_set1_ps(128.0f), _mm_add_ps(in.ambient, _mm_mul_ps(_mm_set1_ps(0.5f), sum)));
            // With 128 as the second operand a NaN becomes 128, as std::min(128.0f, x) gives.
            // There is no lower limit, because the scalar step has none either.
            colour = with_lane3(_mm_min_ps(lit, _mm_set1_ps(128.0f)), in.fixed_alpha);
        } else if constexpr (Colour == ColourSource::Stored) {
            // The four colour bytes are copied as one word and widened with zeros, as they are
            // unsigned.
            std::int32_t bytes = 0;
            std::memcpy(&bytes, in.colours[i].data(), sizeof bytes);
            const __m128i wide = _mm_unpacklo_epi16(
                _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128()), _mm_setzero_si128());
            const __m128 c = _mm_cvtepi32_ps(wide);
            // Only the alpha is scaled and truncated: 101 x 0.5 = 50.5 becomes 50. The other lanes
            // keep the stored bytes.
            colour = with_lane3(c, trunc_lanes(_mm_mul_ps(c, _mm_set1_ps(in.alpha_factor))));
        } else {
            colour = with_lane3(_mm_set1_ps(128.0f), in.fixed_alpha);
        }

        __m128 uv;
        if constexpr (Uv == UvSource::Float) {
            // Loads the eight bytes of a pair as one double without any arithmetic on it, which
            // leaves the upper lanes zero.
            uv = _mm_add_ps(in.offset, _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in.float_uvs[i].data()))));
        } else if constexpr (Uv == UvSource::Packed) {
            std::int32_t packed = 0;
            // Two unsigned 16-bit values, so they are widened with zeros; 384 is 1.5.
            std::memcpy(&packed, in.packed_uvs[i].data(), sizeof packed);
            const __m128 units = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_cvtsi32_si128(packed), _mm_setzero_si128()));
            uv = _mm_add_ps(in.offset, _mm_mul_ps(units, _mm_set1_ps(1.0f / 256.0f)));
        } else {
            uv = in.offset;
        }

        // The clip position in doubles, as `emit_gs_vertices`.
        const __m128d xy = _mm_cvtps_pd(p);
        // The upper two floats are moved down first, since the conversion to double reads only the
        // lower two.
        const __m128d zw = _mm_cvtps_pd(_mm_movehl_ps(p, p));
        const __m128d ww = _mm_unpackhi_pd(zw, zw);
        const __m128d t = _mm_div_pd(_mm_add_pd(xy, _mm_mul_pd(in.half_pixel, ww)), in.half_extent);
        // The two unpacks set up (t.x, w) minus (w, t.y), which gives x - w and w - y in one
        // subtraction and so turns y over.
        const __m128d clip_xy = _mm_sub_pd(_mm_unpacklo_pd(t, ww), _mm_unpackhi_pd(ww, t));
        // z / w / 2^32 (the last division exact: a power of two far from the subnormals), clamped to 0..1.
        __m128d depth = _mm_mul_sd(_mm_div_sd(zw, ww), _mm_set_sd(1.0 / 4294967296.0));
        // The order of the operands lets a NaN depth through both limits, as std::clamp does.
        depth = _mm_min_sd(_mm_set_sd(1.0), _mm_max_sd(_mm_setzero_pd(), depth));
        // Multiplied by w again because the GPU divides by it after the vertex stage.
        depth = _mm_mul_sd(depth, ww);
        const __m128 clip =
            _mm_movelh_ps(_mm_cvtpd_ps(clip_xy), _mm_unpacklo_ps(_mm_cvtpd_ps(depth), lane<3>(p)));

        float fog_f = 0.0f;
        if constexpr (Fogged) {
            const double w = _mm_cvtsd_f64(ww);
            // The nesting of min and max decides which limit wins and what NaN does, and is the
            // same as in emit_gs_vertices.
            const double f = std::min(std::max(double{in.fog->scale} * w + in.fog->offset, double{in.fog->min}),
                                      double{in.fog->max});
            fog_f = static_cast<float>(trunc_fog(std::clamp(f, 0.0, 255.0)));
        }

        // The vertex is written as 17 floats: clip 0 to 3, uv 4 and 5, colour 6 to 9, params 10,
        // fog word 11, fog factor 12, then region and pattern blend. Changing the members of
        // GpuVertex means changing these stores in every fused loop.
        auto* g = reinterpret_cast<float*>(in.out + i);
        _mm_storeu_ps(g, clip);
        _mm_storeu_ps(g + 4, _mm_movelh_ps(uv, colour));
        // Joins B and A with the params and fog words. The words travel as raw bits and take no
        // part in arithmetic.
        _mm_storeu_ps(g + 8, _mm_movehl_ps(in.words, colour));
        // Also writes zeros to floats 13 to 15; the line after clears the last one.
        _mm_storeu_ps(g + 12, _mm_set_ss(fog_f));
        g[16] = 0.0f;

        // As `visible_vertex`.
        const float w = _mm_cvtss_f32(lane<3>(p));
        // With cull any positive w will do; otherwise w must lie strictly between 8 and 1048576.
        const bool near = in.cull ? w > 0.0f : (w > 8.0f && w < 1048576.0f);
        // Shifts x / w and y / w so that the middle of the target falls on 2048. For a width of
        // 640 the shift is 2048 - 320 = 1728, so x / w from -1728 up to but not including 2368 is
        // accepted.
        const __m128 at = _mm_sub_ps(_mm_add_ps(_mm_div_ps(p, lane<3>(p)), _mm_set1_ps(2048.0f)), in.visible_shift);
        const int inside = _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(at, zero), _mm_cmplt_ps(at, _mm_set1_ps(4096.0f))));
        // Only lanes 0 and 1 hold x and y, hence the mask of 3. The flag must be exactly 0 or 1,
        // as the triangle code combines flags with a bitwise and.
        in.visible[i] = static_cast<std::uint8_t>(near & ((inside & 3) == 3));
    }
}

// The same loop two vertices at a time, one in each half of an AVX2 register: every lane takes the operation
// the four-lane loop gives it, in the same order. An odd last vertex goes through the four-lane loop.
#define OSTWEND_WIDE __attribute__((target("avx2"), always_inline)) inline

// Asked once at start-up. The functions compiled for AVX2 may run only where this is true, and
// convert_model_mesh combines it with the form the caller chose.
const bool host_wide_lanes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

template <int K>
OSTWEND_WIDE __m256 lane8(__m256 v) {
    // The shuffle works inside each 128-bit half, so the two vertices in a register do not mix.
    return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(K, K, K, K));
}

OSTWEND_WIDE __m256 both(__m128 v) { return _mm256_set_m128(v, v); }

OSTWEND_WIDE __m256 trunc_lanes8(__m256 v) {
    // The same cases as trunc_lanes: NaN fails the ordered comparison and keeps its own value.
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 magnitude = _mm256_andnot_ps(sign, v);
    const __m256 small = _mm256_cmp_ps(magnitude, _mm256_set1_ps(8388608.0f), _CMP_LT_OS);
    const __m256 whole = _mm256_or_ps(_mm256_cvtepi32_ps(_mm256_cvttps_epi32(v)), _mm256_and_ps(sign, v));
    return _mm256_or_ps(_mm256_and_ps(small, whole), _mm256_andnot_ps(small, v));
}

// Two u, v pairs (lanes 0-1 and 2-3) as u, v, 0, 0 in each half.
OSTWEND_WIDE __m256 uv_halves(__m128 two) {
    // The zeros in lanes 2 and 3 match the layout of the offset, to which the result is added.
    const __m128 zero = _mm_setzero_ps();
    return _mm256_set_m128(_mm_movehl_ps(zero, two), _mm_movelh_ps(two, zero));
}

template <bool Fogged>
OSTWEND_WIDE float fog_factor(const EmitInputs& in, float w_single) {
    // Without fog nothing is read through in.fog, which is null in that case.
    if constexpr (Fogged) {
        const double w = w_single;
        const double f = std::min(std::max(double{in.fog->scale} * w + in.fog->offset, double{in.fog->min}),
                                  double{in.fog->max});
        return static_cast<float>(trunc_fog(std::clamp(f, 0.0, 255.0)));
    } else {
        return 0.0f;
    }
}

// Leaves at most one vertex over, which goes to emit_fused. The target attribute is set on this
// function alone, so the rest of the file still runs on processors without AVX2.
template <ColourSource Colour, UvSource Uv, bool Fogged>
__attribute__((target("avx2"))) void emit_fused_wide(const EmitInputs& in, std::size_t begin, std::size_t end) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256d half_pixel = _mm256_set_m128d(in.half_pixel, in.half_pixel);
    const __m256d half_extent = _mm256_set_m128d(in.half_extent, in.half_extent);
    const __m256 offset = both(in.offset);
    std::size_t i = begin;
    for (; i + 2 <= end; i += 2) {
        // Two neighbouring positions fill one register, as the entries are four floats each
        // without gaps.
        const __m256 p = _mm256_loadu_ps(in.positions[i].data());

        __m256 colour;
        if constexpr (Colour == ColourSource::Lit) {
            const __m256 n = _mm256_loadu_ps(in.normals[i].data());
            __m256 dots = _mm256_mul_ps(both(in.light_directions[0]), lane8<0>(n));
            dots = _mm256_add_ps(dots, _mm256_mul_ps(both(in.light_directions[1]), lane8<1>(n)));
            dots = _mm256_add_ps(dots, _mm256_mul_ps(both(in.light_directions[2]), lane8<2>(n)));
            dots = _mm256_max_ps(dots, zero);
            __m256 sum = _mm256_mul_ps(both(in.light_colours[0]), lane8<0>(dots));
            sum = _mm256_add_ps(sum, _mm256_mul_ps(both(in.light_colours[1]), lane8<1>(dots)));
            sum = _mm256_add_ps(sum, _mm256_mul_ps(both(in.light_colours[2]), lane8<2>(dots)));
            const __m256 lit = _mm256_mul_ps(_mm256_set1_ps(128.0f),
                                             _mm256_add_ps(both(in.ambient), _mm256_mul_ps(_mm256_set1_ps(0.5f), sum)));
            // 0x88 selects lane 3 of each half, the alpha.
            colour = _mm256_blend_ps(_mm256_min_ps(lit, _mm256_set1_ps(128.0f)), both(in.fixed_alpha), 0x88);
        } else if constexpr (Colour == ColourSource::Stored) {
            std::int64_t bytes = 0;
            // Eight bytes are the colours of vertices i and i + 1.
            std::memcpy(&bytes, in.colours[i].data(), sizeof bytes);
            const __m256 c = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(bytes)));
            colour = _mm256_blend_ps(c, trunc_lanes8(_mm256_mul_ps(c, _mm256_set1_ps(in.alpha_factor))), 0x88);
        } else {
            colour = both(with_lane3(_mm_set1_ps(128.0f), in.fixed_alpha));
        }

        __m256 uv;
        if constexpr (Uv == UvSource::Float) {
            uv = _mm256_add_ps(offset, uv_halves(_mm_loadu_ps(in.float_uvs[i].data())));
        } else if constexpr (Uv == UvSource::Packed) {
            std::int64_t packed = 0;
            std::memcpy(&packed, in.packed_uvs[i].data(), sizeof packed);
            const __m128 units =
                _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_cvtsi64_si128(packed), _mm_setzero_si128()));
            uv = _mm256_add_ps(offset, _mm256_mul_ps(uv_halves(units), _mm256_set1_ps(1.0f / 256.0f)));
        } else {
            uv = offset;
        }

        // The clip positions in doubles: x0 y0 x1 y1, z0 w0 z1 w1 and w0 w0 w1 w1.
        const __m128 p0 = _mm256_castps256_ps128(p), p1 = _mm256_extractf128_ps(p, 1);
        const __m256d xy = _mm256_cvtps_pd(_mm_movelh_ps(p0, p1));
        const __m256d zw = _mm256_cvtps_pd(_mm_movehl_ps(p1, p0));
        const __m256d ww = _mm256_unpackhi_pd(zw, zw);
        const __m256d t = _mm256_div_pd(_mm256_add_pd(xy, _mm256_mul_pd(half_pixel, ww)), half_extent);
        const __m256d clip_xy = _mm256_sub_pd(_mm256_unpacklo_pd(t, ww), _mm256_unpackhi_pd(ww, t));
        __m256d depth = _mm256_mul_pd(_mm256_div_pd(zw, ww), _mm256_set1_pd(1.0 / 4294967296.0));
        // The operand order passes NaN on, as in the four-lane loop.
        depth = _mm256_min_pd(_mm256_set1_pd(1.0), _mm256_max_pd(_mm256_setzero_pd(), depth));
        depth = _mm256_mul_pd(depth, ww);
        const __m128 xy_single = _mm256_cvtpd_ps(clip_xy);
        // z0 w0 z1 w1 of the clip positions.
        const __m128 zw_single = _mm_blend_ps(_mm256_cvtpd_ps(depth), _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 3, 3, 3)), 0xA);
        // Vertex 0 takes the lower pairs of both registers and vertex 1 the upper pairs; movehl
        // puts the upper half of its second operand first, hence the swapped arguments.
        const __m128 clip0 = _mm_movelh_ps(xy_single, zw_single);
        const __m128 clip1 = _mm_movehl_ps(zw_single, xy_single);

        const float w0 = _mm_cvtss_f32(lane<3>(p0)), w1 = _mm_cvtss_f32(lane<3>(p1));
        const __m256 words = both(in.words);
        // Works in pairs of floats: each half becomes u, v, R, G, and the row below it becomes B,
        // A, params, fog.
        const __m256 row1 = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(uv), _mm256_castps_pd(colour)));
        const __m256 row2 = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(colour), _mm256_castps_pd(words)));
        auto* g = reinterpret_cast<float*>(in.out + i);
        _mm_storeu_ps(g, clip0);
        _mm_storeu_ps(g + 4, _mm256_castps256_ps128(row1));
        _mm_storeu_ps(g + 8, _mm256_castps256_ps128(row2));
        _mm_storeu_ps(g + 12, _mm_set_ss(fog_factor<Fogged>(in, w0)));
        g[16] = 0.0f;
        // A vertex is 17 floats, so the second one starts right after the word just cleared.
        g += 17;
        _mm_storeu_ps(g, clip1);
        _mm_storeu_ps(g + 4, _mm256_extractf128_ps(row1, 1));
        _mm_storeu_ps(g + 8, _mm256_extractf128_ps(row2, 1));
        _mm_storeu_ps(g + 12, _mm_set_ss(fog_factor<Fogged>(in, w1)));
        g[16] = 0.0f;

        // As `visible_vertex`, lanes 0-1 and 4-5.
        const __m256 at = _mm256_sub_ps(_mm256_add_ps(_mm256_div_ps(p, lane8<3>(p)), _mm256_set1_ps(2048.0f)),
                                        both(in.visible_shift));
        // The mask has one bit per lane: bits 0 and 1 are x and y of the first vertex, bits 4 and
        // 5 those of the second.
        const int inside = _mm256_movemask_ps(
            _mm256_and_ps(_mm256_cmp_ps(at, zero, _CMP_GE_OS), _mm256_cmp_ps(at, _mm256_set1_ps(4096.0f), _CMP_LT_OS)));
        const bool near0 = in.cull ? w0 > 0.0f : (w0 > 8.0f && w0 < 1048576.0f);
        const bool near1 = in.cull ? w1 > 0.0f : (w1 > 8.0f && w1 < 1048576.0f);
        in.visible[i] = static_cast<std::uint8_t>(near0 & ((inside & 3) == 3));
        in.visible[i + 1] = static_cast<std::uint8_t>(near1 & ((inside & 0x30) == 0x30));
    }
    // The loop stops when fewer than two vertices are left, so at most one reaches this call.
    if (i < end) emit_fused<Colour, Uv, Fogged>(in, i, end);
}

// What the colours of the four-vertex loop read, two vertices a register.
struct PairColours {
    const std::array<std::uint8_t, 4>* colours;
    const Vec4* normals;
    __m256 directions[3];
    __m256 light_colours[3];
    __m256 ambient;
    __m256 fixed_alpha;
    __m256 fixed_colour;
    __m256 alpha_factor;
};

// The colours of vertices k and k + 1, one a half, as the two-vertex loop makes them.
template <ColourSource Colour>
OSTWEND_WIDE __m256 colour_pair(const PairColours& in, std::size_t k) {
    // Lit repeats the lighting of emit_fused, including the operand order that turns a NaN dot
    // product into 0 and a NaN colour into 128. Stored truncates the scaled alpha alone.
    const __m256 zero = _mm256_setzero_ps();
    if constexpr (Colour == ColourSource::Lit) {
        const __m256 n = _mm256_loadu_ps(in.normals[k].data());
        __m256 dots = _mm256_mul_ps(in.directions[0], lane8<0>(n));
        dots = _mm256_add_ps(dots, _mm256_mul_ps(in.directions[1], lane8<1>(n)));
        dots = _mm256_add_ps(dots, _mm256_mul_ps(in.directions[2], lane8<2>(n)));
        dots = _mm256_max_ps(dots, zero);
        __m256 sum = _mm256_mul_ps(in.light_colours[0], lane8<0>(dots));
        sum = _mm256_add_ps(sum, _mm256_mul_ps(in.light_colours[1], lane8<1>(dots)));
        sum = _mm256_add_ps(sum, _mm256_mul_ps(in.light_colours[2], lane8<2>(dots)));
        const __m256 lit =
            _mm256_mul_ps(_mm256_set1_ps(128.0f), _mm256_add_ps(in.ambient, _mm256_mul_ps(_mm256_set1_ps(0.5f), sum)));
        return _mm256_blend_ps(_mm256_min_ps(lit, _mm256_set1_ps(128.0f)), in.fixed_alpha, 0x88);
    } else if constexpr (Colour == ColourSource::Stored) {
        std::int64_t bytes = 0;
        std::memcpy(&bytes, in.colours[k].data(), sizeof bytes);
        const __m256 c = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(bytes)));
        return _mm256_blend_ps(c, trunc_lanes8(_mm256_mul_ps(c, in.alpha_factor)), 0x88);
    } else {
        return in.fixed_colour;
    }
}

// The loop four vertices a pass: the clip positions and the visibility in columns (x, y, z and w of the four
// vertices a register each, so that one division serves four vertices), the colours and coordinates two vertices
// a register as above; every lane takes the operation the one-vertex loop gives it. Everything the loop reads of
// `in` is copied into locals first: the vertex stores could alias it. The last vertices go through the loop above.
template <ColourSource Colour, UvSource Uv, bool Fogged>
__attribute__((target("avx2"))) void emit_fused_quad(const EmitInputs& in, std::size_t begin, std::size_t end) {
    const Vec4* const positions = in.positions;
    const std::array<float, 2>* const float_uvs = in.float_uvs.data();
    const std::array<std::uint16_t, 2>* const packed_uvs = in.packed_uvs.data();
    GpuVertex* const out = in.out;
    std::uint8_t* const visible = in.visible;

    const __m256 zero = _mm256_setzero_ps();
    const __m256d half_pixel = _mm256_set1_pd(_mm_cvtsd_f64(in.half_pixel));
    const __m256d half_width = _mm256_set1_pd(_mm_cvtsd_f64(in.half_extent));
    // The height sits in the upper lane of half_extent and is moved down before it is spread.
    const __m256d half_height = _mm256_set1_pd(_mm_cvtsd_f64(_mm_unpackhi_pd(in.half_extent, in.half_extent)));
    const __m256d depth_unit = _mm256_set1_pd(1.0 / 4294967296.0);
    // The width's shift fills the lower half and the height's the upper, to match the register
    // below that holds four x and then four y.
    const __m256 visible_shift = _mm256_set_m128(lane<1>(in.visible_shift), lane<0>(in.visible_shift));
    const __m128 near_low = _mm_set1_ps(in.cull ? 0.0f : 8.0f);
    const __m128 near_high = _mm_set1_ps(1048576.0f);
    // With cull set this mask is all ones and lifts the upper limit on w; the lower limit changes
    // from 8 to 0.
    const __m128 culls = _mm_castsi128_ps(_mm_set1_epi32(in.cull ? -1 : 0));
    const __m256 words = both(in.words);
    const __m256 offset_pairs = both(_mm_movelh_ps(in.offset, in.offset));  // u, v in every pair of lanes
    const __m256 offset = both(in.offset);
    const PairColours colours_in{
        .colours = in.colours.data(),
        .normals = in.normals,
        .directions = {both(in.light_directions[0]), both(in.light_directions[1]), both(in.light_directions[2])},
        .light_colours = {both(in.light_colours[0]), both(in.light_colours[1]), both(in.light_colours[2])},
        .ambient = both(in.ambient),
        .fixed_alpha = both(in.fixed_alpha),
        .fixed_colour = both(with_lane3(_mm_set1_ps(128.0f), in.fixed_alpha)),
        .alpha_factor = _mm256_set1_ps(in.alpha_factor),
    };
    // Filled only for fogged meshes, since in.fog is null otherwise.
    __m256d fog_scale{}, fog_offset{}, fog_min{}, fog_max{};
    if constexpr (Fogged) {
        fog_scale = _mm256_set1_pd(double{in.fog->scale});
        fog_offset = _mm256_set1_pd(double{in.fog->offset});
        fog_min = _mm256_set1_pd(double{in.fog->min});
        fog_max = _mm256_set1_pd(double{in.fog->max});
    }

    std::size_t i = begin;
    for (; i + 4 <= end; i += 4) {
        // x, y, z and w of the four vertices.
        const __m128 p0 = _mm_loadu_ps(positions[i].data()), p1 = _mm_loadu_ps(positions[i + 1].data()),
                     p2 = _mm_loadu_ps(positions[i + 2].data()), p3 = _mm_loadu_ps(positions[i + 3].data());
        // A 4 x 4 transpose in two rounds: t0 holds x0 x1 y0 y1 and t1 holds x2 x3 y2 y3, so their
        // lower pairs make x and their upper pairs make y.
        const __m128 t0 = _mm_unpacklo_ps(p0, p1), t1 = _mm_unpacklo_ps(p2, p3), t2 = _mm_unpackhi_ps(p0, p1),
                     t3 = _mm_unpackhi_ps(p2, p3);
        const __m128 x = _mm_movelh_ps(t0, t1), y = _mm_movehl_ps(t1, t0), z = _mm_movelh_ps(t2, t3),
                     w = _mm_movehl_ps(t3, t2);

        // The clip positions in doubles, as `emit_gs_vertices`.
        const __m256d wd = _mm256_cvtps_pd(w);
        // The half pixel times w is the same for x and y, so it is computed once.
        const __m256d pixel = _mm256_mul_pd(half_pixel, wd);
        const __m128 clip_x =
            _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_div_pd(_mm256_add_pd(_mm256_cvtps_pd(x), pixel), half_width), wd));
        const __m128 clip_y =
            _mm256_cvtpd_ps(_mm256_sub_pd(wd, _mm256_div_pd(_mm256_add_pd(_mm256_cvtps_pd(y), pixel), half_height)));
        __m256d depth = _mm256_mul_pd(_mm256_div_pd(_mm256_cvtps_pd(z), wd), depth_unit);
        depth = _mm256_min_pd(_mm256_set1_pd(1.0), _mm256_max_pd(_mm256_setzero_pd(), depth));
        const __m128 clip_z = _mm256_cvtpd_ps(_mm256_mul_pd(depth, wd));
        // The transpose back to one register a vertex. w goes in unchanged, not by way of the
        // doubles, as in the scalar step.
        const __m128 a0 = _mm_unpacklo_ps(clip_x, clip_y), a1 = _mm_unpacklo_ps(clip_z, w),
                     a2 = _mm_unpackhi_ps(clip_x, clip_y), a3 = _mm_unpackhi_ps(clip_z, w);
        const __m128 clip[4] = {_mm_movelh_ps(a0, a1), _mm_movehl_ps(a1, a0), _mm_movelh_ps(a2, a3),
                                _mm_movehl_ps(a3, a2)};

        // The fog factors as `fog_factor`: the clamps as std::max, std::min and std::clamp pick.
        __m128 fog = _mm_setzero_ps();
        if constexpr (Fogged) {
            __m256d f = _mm256_add_pd(_mm256_mul_pd(fog_scale, wd), fog_offset);
            // The limits are the first operands because minpd and maxpd return the second one for
            // NaN, which then passes through as with the std functions.
            f = _mm256_min_pd(fog_max, _mm256_max_pd(fog_min, f));
            f = _mm256_min_pd(_mm256_set1_pd(255.0), _mm256_max_pd(_mm256_setzero_pd(), f));
            // Rounding toward zero keeps NaN and -0, so the special cases of trunc_fog are
            // covered.
            fog = _mm256_cvtpd_ps(_mm256_round_pd(f, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
        }

        // The coordinates of vertices i, i + 1 (low pair of each half) and i + 2, i + 3.
        __m256 uv01 = offset, uv23 = offset;
        if constexpr (Uv != UvSource::Offset) {
            __m256 uvs;
            if constexpr (Uv == UvSource::Float) {
                // Four pairs of coordinates, eight floats, are read at once; the loop condition
                // and the caller's split keep that inside the list.
                uvs = _mm256_add_ps(offset_pairs, _mm256_loadu_ps(float_uvs[i].data()));
            } else {
                const __m256 units = _mm256_cvtepi32_ps(
                    _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(packed_uvs[i].data()))));
                uvs = _mm256_add_ps(offset_pairs, _mm256_mul_ps(units, _mm256_set1_ps(1.0f / 256.0f)));
            }
            // Repeats pair 0 through the lower half and pair 1 through the upper one. The unpack
            // below reads only the lower pair of each half.
            uv01 = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(uvs), _MM_SHUFFLE(1, 1, 0, 0)));
            uv23 = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(uvs), _MM_SHUFFLE(3, 3, 2, 2)));
        }

        // Each vertex's fog factor alone in lane 0.
        const __m128 fogs[4] = {_mm_insert_ps(fog, fog, 0x0E), _mm_insert_ps(fog, fog, 1 << 6 | 0x0E),
                                _mm_insert_ps(fog, fog, 2 << 6 | 0x0E), _mm_insert_ps(fog, fog, 3 << 6 | 0x0E)};
        auto* g = reinterpret_cast<float*>(out + i);
        const __m256 uv_pairs[2] = {uv01, uv23};
        // Each turn writes two vertices, 34 floats, so h = 1 starts at vertex i + 2.
        for (std::size_t h = 0; h < 2; ++h) {
            const __m256 colour = colour_pair<Colour>(colours_in, i + 2 * h);
            const __m256 row1 =
                _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(uv_pairs[h]), _mm256_castps_pd(colour)));
            const __m256 row2 = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(colour), _mm256_castps_pd(words)));
            // clip, u, v, R, G | B, A, params, fog, fog factor, 0, 0, 0 | 0
            _mm256_storeu_ps(g, _mm256_insertf128_ps(_mm256_castps128_ps256(clip[2 * h]), _mm256_castps256_ps128(row1), 1));
            // The lower half of row2 belongs to the first vertex. Its fog factor goes in the upper
            // half, so floats 8 to 15 are written by one store.
            _mm256_storeu_ps(g + 8, _mm256_insertf128_ps(row2, fogs[2 * h], 1));
            g[16] = 0.0f;
            g += 17;
            _mm256_storeu_ps(g, _mm256_blend_ps(_mm256_castps128_ps256(clip[2 * h + 1]), row1, 0xF0));
            // 0x21 takes the upper half of row2, then the lower half of the fog register: the
            // second vertex's words followed by its factor.
            _mm256_storeu_ps(g + 8, _mm256_permute2f128_ps(row2, _mm256_castps128_ps256(fogs[2 * h + 1]), 0x21));
            g[16] = 0.0f;
            g += 17;
        }

        // As `visible_vertex`: x and y over w in one register, the near test in another.
        const __m256 at = _mm256_sub_ps(
            _mm256_add_ps(_mm256_div_ps(_mm256_set_m128(y, x), _mm256_set_m128(w, w)), _mm256_set1_ps(2048.0f)),
            visible_shift);
        const __m256 on_area =
            _mm256_and_ps(_mm256_cmp_ps(at, zero, _CMP_GE_OS), _mm256_cmp_ps(at, _mm256_set1_ps(4096.0f), _CMP_LT_OS));
        // The comparison with the upper limit is or-ed with the cull mask, so it has no effect
        // when culling.
        const __m128 near = _mm_and_ps(_mm_cmpgt_ps(w, near_low), _mm_or_ps(_mm_cmplt_ps(w, near_high), culls));
        // The lower half holds the answers for x and the upper one those for y; a vertex needs
        // both, and the near test.
        const __m128 seen =
            _mm_and_ps(_mm_and_ps(_mm256_castps256_ps128(on_area), _mm256_extractf128_ps(on_area, 1)), near);
        // Turns each all-ones lane into 1, and the two packs below shrink the four lanes to four
        // bytes in vertex order.
        const __m128i flags = _mm_and_si128(_mm_castps_si128(seen), _mm_set1_epi32(1));
        const __m128i halves = _mm_packs_epi32(flags, flags);
        const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(halves, halves));
        // Writes the flags of vertices i to i + 3 together.
        std::memcpy(visible + i, &bytes, sizeof bytes);
    }
    // Up to three vertices are left; emit_fused_wide takes two of them and passes a last one on.
    if (i < end) emit_fused_wide<Colour, Uv, Fogged>(in, i, end);
}

// Column c of two matrices, one a half.
OSTWEND_WIDE __m256 halves(const float* low, const float* high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

// As `apply_columns`, one matrix a half, with x, y and z in lanes First to First + 2 of each half.
template <int First = 0>
OSTWEND_WIDE __m256 apply_columns8(const float* a, const float* b, __m256 xyz) {
    // The same four products in the same order of addition as apply_columns, with each half using
    // its own matrix.
    __m256 q = _mm256_mul_ps(halves(a, b), lane8<First>(xyz));
    q = _mm256_add_ps(q, _mm256_mul_ps(halves(a + 4, b + 4), lane8<First + 1>(xyz)));
    q = _mm256_add_ps(q, _mm256_mul_ps(halves(a + 8, b + 8), lane8<First + 2>(xyz)));
    return _mm256_add_ps(q, _mm256_mul_ps(halves(a + 12, b + 12), _mm256_set1_ps(1.0f)));
}

// Eight bytes of an influence from byte `from` (0 to 4) on.
inline std::int64_t influence_word(const data::WeightedInfluence& influence, std::size_t from) {
    // pair_influence takes fields apart by their byte position, so it depends on this layout: the
    // weight in bytes 0 and 1, the position in 2 to 7, the bone in 8 and the normal in 9 to 11.
    static_assert(sizeof(data::WeightedInfluence) == 12 && offsetof(data::WeightedInfluence, position) == 2 &&
                  offsetof(data::WeightedInfluence, normal) == 9);
    std::int64_t word = 0;
    // Eight bytes from offset 4 end exactly at the twelfth, so neither read passes the end of the
    // influence.
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&influence) + from, sizeof word);
    return word;
}

// As `apply_rows`, one matrix a half.
OSTWEND_WIDE __m256 apply_rows8(const NormalRows& a, const NormalRows& b, __m256 n) {
    __m256 out = _mm256_mul_ps(lane8<0>(n), _mm256_set_m128(b.r0, a.r0));
    out = _mm256_add_ps(out, _mm256_mul_ps(lane8<1>(n), _mm256_set_m128(b.r1, a.r1)));
    return _mm256_add_ps(out, _mm256_mul_ps(lane8<2>(n), _mm256_set_m128(b.r2, a.r2)));
}

// As `unit_or_zero_lanes` in each half: lanes 0 and 4 carry the sums, the others are never read.
OSTWEND_WIDE __m256 unit_or_zero_lanes8(__m256 n) {
    // The additions are x, y, z in each half. The other lanes may give meaningless roots, which
    // the spread of lane 0 throws away.
    const __m256 squares = _mm256_mul_ps(n, n);
    const __m256 sum = _mm256_add_ps(_mm256_add_ps(squares, lane8<1>(squares)), lane8<2>(squares));
    const __m256 reciprocal = lane8<0>(_mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(sum)));
    const __m256 kept =
        _mm256_and_ps(_mm256_cmp_ps(reciprocal, _mm256_set1_ps(std::numeric_limits<float>::min()), _CMP_GE_OS),
                      _mm256_cmp_ps(reciprocal, _mm256_set1_ps(std::numeric_limits<float>::max()), _CMP_LE_OS));
    return _mm256_and_ps(_mm256_mul_ps(n, reciprocal), kept);
}

// The bones a weighted placement reads.
// The bones a weighted placement reads, by an influence's bone byte: its matrix and normal rows, or the object's
// past the draw's lists.
struct WeightedBones {
    // With 256 entries any bone byte is a valid index, so the test against the draw's list is made
    // here once and not for each influence. The pointers borrow from the draw and the scratch.
    const float* matrices[256];
    const NormalRows* rows[256];

    WeightedBones(std::span<const draw::Matrix4> bones, std::span<const NormalRows> bone_rows,
                  const draw::Matrix4& object, const NormalRows& object_rows, bool lit) {
        for (std::size_t b = 0; b < 256; ++b) matrices[b] = b < bones.size() ? bones[b].data() : object.data();
        // For unlit meshes the row pointers are left unset, so they may be read only when normal
        // matrices are in use.
        if (lit)
            for (std::size_t b = 0; b < 256; ++b) rows[b] = b < bone_rows.size() ? &bone_rows[b] : &object_rows;
    }
};

// One influence of two vertices, one a half: its weight, its placed position and its turned normal (Lit).
struct PairInfluence {
    // The normal is turned but not yet at unit length; the callers do that, so that they can share
    // roots between vertices.
    __m256 weight, position, normal;
};

template <bool Lit>
OSTWEND_WIDE PairInfluence pair_influence(const data::WeightedInfluence& a, const data::WeightedInfluence& b,
                                          const WeightedBones& in, __m256 scale, bool with_normal_matrices) {
    PairInfluence out{.weight = {}, .position = {}, .normal = _mm256_setzero_ps()};
    // Bytes 0-7 of each influence: the weight and the position, one influence a half.
    const __m128i head = _mm_insert_epi64(_mm_cvtsi64_si128(influence_word(a, 0)), influence_word(b, 0), 1);
    // Widened without sign, since the weight is unsigned. The position words land in lanes 1 to 3
    // of this register and are dropped by spreading lane 0.
    out.weight =
        lane8<0>(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(head)), _mm256_set1_ps(1.0f / 256.0f)));
    const float* bone_a = in.matrices[a.bone];
    const float* bone_b = in.matrices[b.bone];
    // The same bytes widened with sign, for the position. Lane 0 now holds the weight and is
    // skipped by starting at lane 1.
    const __m256 xyz = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(head));  // x, y, z in lanes 1-3
    out.position = apply_columns8<1>(bone_a, bone_b, _mm256_mul_ps(xyz, scale));
    if constexpr (Lit) {
        // Bytes 4-11: the normal in bytes 5-7.
        const __m128i tail = _mm_insert_epi64(_mm_cvtsi64_si128(influence_word(a, 4)), influence_word(b, 4), 1);
        // The read began at byte 4, so bytes 9 to 11 of the influence are 5 to 7 here. An index of
        // -128 writes a zero, which gives w = 0.
        const __m128i bytes = _mm_shuffle_epi8(
            tail, _mm_setr_epi8(5, 6, 7, -128, 13, 14, 15, -128, -128, -128, -128, -128, -128, -128, -128, -128));
        out.normal = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(bytes)), _mm256_set1_ps(1.0f / 64.0f));
        if (with_normal_matrices)
            out.normal = apply_rows8(*in.rows[a.bone], *in.rows[b.bone], out.normal);
    }
    return out;
}

// As `unit_or_zero_lanes8` on two registers, whose four sums share one square root and one division.
OSTWEND_WIDE void unit_or_zero_pairs8(__m256& a, __m256& b) {
    // Roots and divisions are slow beside the other operations, so four normals share one of each.
    const __m256 squares_a = _mm256_mul_ps(a, a), squares_b = _mm256_mul_ps(b, b);
    const __m256 sum_a = _mm256_add_ps(_mm256_add_ps(squares_a, lane8<1>(squares_a)), lane8<2>(squares_a));
    const __m256 sum_b = _mm256_add_ps(_mm256_add_ps(squares_b, lane8<1>(squares_b)), lane8<2>(squares_b));
    // a's sums in lanes 0, 1, 4, 5; b's in 2, 3, 6, 7.
    const __m256 sums = _mm256_shuffle_ps(sum_a, sum_b, _MM_SHUFFLE(0, 0, 0, 0));
    const __m256 reciprocal = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(sums));
    const __m256 kept =
        _mm256_and_ps(_mm256_cmp_ps(reciprocal, _mm256_set1_ps(std::numeric_limits<float>::min()), _CMP_GE_OS),
                      _mm256_cmp_ps(reciprocal, _mm256_set1_ps(std::numeric_limits<float>::max()), _CMP_LE_OS));
    // a's lengths are in lanes 0 and 1 of each half and b's in 2 and 3, so lanes 0 and 2 are
    // spread over the two registers.
    a = _mm256_and_ps(_mm256_mul_ps(a, lane8<0>(reciprocal)), lane8<0>(kept));
    b = _mm256_and_ps(_mm256_mul_ps(b, lane8<2>(reciprocal)), lane8<2>(kept));
}

// Two neighbouring vertices whose groups have as many influences go through the influences together, one a
// half, and lit, four such neighbours as two pairs sharing their unit lengths' roots; any other vertex goes
// through the four-lane loop alone. Lit, each normal is left as its influences' sum for `unit_normals_wide`.
template <bool Lit>
__attribute__((target("avx2"))) void place_weighted_wide(std::span<const std::vector<data::WeightedInfluence>> groups,
                                                         float s, std::span<const draw::Matrix4> bones,
                                                         std::span<const NormalRows> bone_rows,
                                                         bool with_normal_matrices, const draw::Matrix4& object,
                                                         const NormalRows& object_rows, std::size_t begin,
                                                         std::size_t end, Vec4* positions_out, Vec4* normals_out) {
    // Built once a range. The row table is needed only when normals are turned.
    const WeightedBones in(bones, bone_rows, object, object_rows, Lit && with_normal_matrices);
    const __m256 scale = _mm256_set1_ps(s);
    // Multiplies z by 16 in each half, as depth_scaled does.
    const __m256 depth = _mm256_setr_ps(1.0f, 1.0f, 16.0f, 1.0f, 1.0f, 1.0f, 16.0f, 1.0f);
    std::size_t i = begin;
    while (i < end) {
        const std::size_t size = groups[i].size();
        // Passes Unit = false, so this vertex too is left as a sum and the whole range can go to
        // unit_normals_wide in one state.
        if (i + 1 == end || groups[i + 1].size() != size) {
            place_weighted_fused<Lit, false>(groups, s, bones, bone_rows, with_normal_matrices, object, object_rows, i,
                                             i + 1, positions_out, normals_out);
            ++i;
            continue;
        }
        // Taken when four neighbours have equally long groups. Influence k of all four is handled
        // together, so the groups must match in length.
        if (Lit && with_normal_matrices && i + 4 <= end && groups[i + 2].size() == size &&
            groups[i + 3].size() == size) {
            const data::WeightedInfluence* g[4] = {groups[i].data(), groups[i + 1].data(), groups[i + 2].data(),
                                                   groups[i + 3].data()};
            __m256 p01 = _mm256_setzero_ps(), p23 = _mm256_setzero_ps();
            __m256 n01 = _mm256_setzero_ps(), n23 = _mm256_setzero_ps();
            for (std::size_t k = 0; k < size; ++k) {
                const PairInfluence low = pair_influence<Lit>(g[0][k], g[1][k], in, scale, true);
                const PairInfluence high = pair_influence<Lit>(g[2][k], g[3][k], in, scale, true);
                p01 = _mm256_add_ps(p01, _mm256_mul_ps(low.weight, low.position));
                p23 = _mm256_add_ps(p23, _mm256_mul_ps(high.weight, high.position));
                __m256 m01 = low.normal, m23 = high.normal;
                // Done for each influence before its weight is applied, as the scalar step does
                // it.
                unit_or_zero_pairs8(m01, m23);
                n01 = _mm256_add_ps(n01, _mm256_mul_ps(low.weight, m01));
                n23 = _mm256_add_ps(n23, _mm256_mul_ps(high.weight, m23));
            }
            _mm256_storeu_ps(positions_out[i].data(), _mm256_mul_ps(p01, depth));
            _mm256_storeu_ps(positions_out[i + 2].data(), _mm256_mul_ps(p23, depth));
            _mm256_storeu_ps(normals_out[i].data(), n01);
            _mm256_storeu_ps(normals_out[i + 2].data(), n23);
            i += 4;
            continue;
        }
        const data::WeightedInfluence* group_a = groups[i].data();
        const data::WeightedInfluence* group_b = groups[i + 1].data();
        __m256 p = _mm256_setzero_ps();
        __m256 n = _mm256_setzero_ps();
        // Equally long groups of no influences skip this loop and store zeros, the result an empty
        // group has in the step form.
        for (std::size_t k = 0; k < size; ++k) {
            const PairInfluence pair = pair_influence<Lit>(group_a[k], group_b[k], in, scale, with_normal_matrices);
            p = _mm256_add_ps(p, _mm256_mul_ps(pair.weight, pair.position));
            if constexpr (Lit) {
                const __m256 m = with_normal_matrices ? unit_or_zero_lanes8(pair.normal) : pair.normal;
                n = _mm256_add_ps(n, _mm256_mul_ps(pair.weight, m));
            }
        }
        _mm256_storeu_ps(positions_out[i].data(), _mm256_mul_ps(p, depth));
        if constexpr (Lit) _mm256_storeu_ps(normals_out[i].data(), n);
        i += 2;
    }
}

// Each normal of [begin, end) at unit length, as `unit_or_zero_lanes`, eight a pass in columns (one square root
// and one division for eight vertices); the last ones one at a time.
__attribute__((target("avx2"))) void unit_normals_wide(Vec4* normals, std::size_t begin, std::size_t end) {
    std::size_t i = begin;
    // Eight normals are 32 floats, four registers of two normals.
    for (; i + 8 <= end; i += 8) {
        float* at = normals[i].data();
        // Rows [0 | 1], [2 | 3], [4 | 5], [6 | 7]; the transpose in each half gives columns in the order 0, 2, 4, 6
        // | 1, 3, 5, 7, and the same transpose brings them back.
        const __m256 r0 = _mm256_loadu_ps(at), r1 = _mm256_loadu_ps(at + 8), r2 = _mm256_loadu_ps(at + 16),
                     r3 = _mm256_loadu_ps(at + 24);
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3), t2 = _mm256_unpackhi_ps(r0, r1),
                     t3 = _mm256_unpackhi_ps(r2, r3);
        const __m256 x = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
        const __m256 y = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
        const __m256 z = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t2), _mm256_castps_pd(t3)));
        const __m256 w = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t2), _mm256_castps_pd(t3)));
        // Added as x, y, z, like the one-at-a-time form, so the tail loop and this one round
        // alike.
        const __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y)), _mm256_mul_ps(z, z));
        const __m256 reciprocal = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(sum));
        const __m256 kept =
            _mm256_and_ps(_mm256_cmp_ps(reciprocal, _mm256_set1_ps(std::numeric_limits<float>::min()), _CMP_GE_OS),
                          _mm256_cmp_ps(reciprocal, _mm256_set1_ps(std::numeric_limits<float>::max()), _CMP_LE_OS));
        const __m256 c0 = _mm256_and_ps(_mm256_mul_ps(x, reciprocal), kept);
        const __m256 c1 = _mm256_and_ps(_mm256_mul_ps(y, reciprocal), kept);
        const __m256 c2 = _mm256_and_ps(_mm256_mul_ps(z, reciprocal), kept);
        // w is carried through the same steps so that the transpose back has all four columns; the
        // mask clears it along with the others.
        const __m256 c3 = _mm256_and_ps(_mm256_mul_ps(w, reciprocal), kept);
        const __m256 u0 = _mm256_unpacklo_ps(c0, c1), u1 = _mm256_unpacklo_ps(c2, c3), u2 = _mm256_unpackhi_ps(c0, c1),
                     u3 = _mm256_unpackhi_ps(c2, c3);
        _mm256_storeu_ps(at, _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(u0), _mm256_castps_pd(u1))));
        _mm256_storeu_ps(at + 8, _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(u0), _mm256_castps_pd(u1))));
        _mm256_storeu_ps(at + 16, _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(u2), _mm256_castps_pd(u3))));
        _mm256_storeu_ps(at + 24, _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(u2), _mm256_castps_pd(u3))));
    }
    for (; i < end; ++i) _mm_storeu_ps(normals[i].data(), unit_or_zero_lanes(_mm_loadu_ps(normals[i].data())));
}

// Positions k and k + 1 as floats, x, y, z in lanes 0-2 of each half (lane 3 repeats z and is never read).
OSTWEND_WIDE __m256 position_pair(const std::array<std::int16_t, 3>* p) {
    // Two positions are twelve bytes, read as eight and four, so the last pair of a list is not
    // read past its end.
    std::int64_t low = 0;
    std::int32_t high = 0;
    std::memcpy(&low, p, sizeof low);
    std::memcpy(&high, reinterpret_cast<const unsigned char*>(p) + sizeof low, sizeof high);
    const __m128i words = _mm_insert_epi32(_mm_cvtsi64_si128(low), high, 2);
    const __m128i spread =
        _mm_shuffle_epi8(words, _mm_setr_epi8(0, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 10, 11, 10, 11));
    return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(spread));
}

// Stored normals k and k + 1 over 64, one a half, w = 0, as `byte_normal_floats`.
OSTWEND_WIDE __m256 byte_normal_pair(const std::array<std::int8_t, 3>* n) {
    // Two normals are six bytes, read as four and two for the same reason.
    std::int32_t low = 0;
    std::int16_t high = 0;
    std::memcpy(&low, n, sizeof low);
    std::memcpy(&high, reinterpret_cast<const unsigned char*>(n) + sizeof low, sizeof high);
    const __m128i bytes = _mm_insert_epi16(_mm_cvtsi32_si128(low), high, 2);
    const __m128i spread = _mm_shuffle_epi8(
        bytes, _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, -128, -128, -128, -128, -128, -128, -128, -128));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(spread)), _mm256_set1_ps(1.0f / 64.0f));
}

// The rigid placement two vertices at a time, one a half, as `place_rigid_fused`.
template <bool Lit, bool Normalised>
__attribute__((target("avx2"))) void place_rigid_wide(std::span<const std::array<std::int16_t, 3>> positions,
                                                      std::span<const std::array<std::int8_t, 3>> normals, float s,
                                                      const draw::Matrix4& matrix, const NormalRows& rows,
                                                      std::size_t begin, std::size_t end, Vec4* positions_out,
                                                      Vec4* normals_out) {
    const __m256 scale = _mm256_set1_ps(s);
    const float* m = matrix.data();
    // One matrix serves every vertex, so its columns are loaded and doubled before the loop.
    const __m256 c0 = both(_mm_loadu_ps(m)), c1 = both(_mm_loadu_ps(m + 4)), c2 = both(_mm_loadu_ps(m + 8)),
                 c3 = both(_mm_loadu_ps(m + 12));
    const __m256 depth = _mm256_setr_ps(1.0f, 1.0f, 16.0f, 1.0f, 1.0f, 1.0f, 16.0f, 1.0f);
    const std::size_t stored = std::clamp(normals.size(), begin, end);
    std::size_t i = begin;
    for (; i + 2 <= end; i += 2) {
        const __m256 xyz = _mm256_mul_ps(position_pair(positions.data() + i), scale);
        __m256 q = _mm256_mul_ps(c0, lane8<0>(xyz));
        q = _mm256_add_ps(q, _mm256_mul_ps(c1, lane8<1>(xyz)));
        q = _mm256_add_ps(q, _mm256_mul_ps(c2, lane8<2>(xyz)));
        q = _mm256_add_ps(q, _mm256_mul_ps(c3, _mm256_set1_ps(1.0f)));
        _mm256_storeu_ps(positions_out[i].data(), _mm256_mul_ps(q, depth));
        if constexpr (Lit) {
            __m256 n = _mm256_setzero_ps();
            // A pair can have two stored normals, one or none. If only the first is stored, the
            // upper half has to be zero, which zextps128 guarantees where a plain cast does not.
            if (i + 2 <= stored) n = byte_normal_pair(normals.data() + i);
            else if (i < stored) n = _mm256_zextps128_ps256(byte_normal_floats(normals[i]));
            if constexpr (Normalised) n = unit_or_zero_lanes8(apply_rows8(rows, rows, n));
            _mm256_storeu_ps(normals_out[i].data(), n);
        }
    }
    // An odd last vertex goes through the four-lane loop, which gives the same words.
    if (i < end)
        place_rigid_fused<Lit, Normalised>(positions, normals, s, matrix, rows, i, end, positions_out, normals_out);
}

// The wide path starts with the four-vertex loop, which hands its remainder to the two-vertex loop
// and that one to the single.
template <ColourSource Colour, UvSource Uv>
void emit_fused_fog(const EmitInputs& in, std::size_t begin, std::size_t end) {
    if (in.wide) {
        if (in.fog != nullptr) emit_fused_quad<Colour, Uv, true>(in, begin, end);
        else emit_fused_quad<Colour, Uv, false>(in, begin, end);
        return;
    }
    if (in.fog != nullptr) emit_fused<Colour, Uv, true>(in, begin, end);
    else emit_fused<Colour, Uv, false>(in, begin, end);
}

template <ColourSource Colour>
void emit_fused_uvs(const EmitInputs& in, std::size_t begin, std::size_t end) {
    // Float coordinates first, then packed ones, then the offset alone, as the assembly step picks them.
    const std::size_t floats = std::clamp(in.float_uvs.size(), begin, end);
    // The lower limit is floats and not begin, so a vertex with both kinds is emitted once, with
    // its float pair.
    const std::size_t packed = std::clamp(in.packed_uvs.size(), floats, end);
    emit_fused_fog<Colour, UvSource::Float>(in, begin, floats);
    emit_fused_fog<Colour, UvSource::Packed>(in, floats, packed);
    emit_fused_fog<Colour, UvSource::Offset>(in, packed, end);
}

// Lights replace stored colours altogether. Without lights, vertices past the stored list get the
// plain colour.
void emit_fused_range(const EmitInputs& in, bool lit, std::size_t begin, std::size_t end) {
    if (lit) {
        emit_fused_uvs<ColourSource::Lit>(in, begin, end);
        return;
    }
    const std::size_t stored = std::clamp(in.colours.size(), begin, end);
    emit_fused_uvs<ColourSource::Stored>(in, begin, stored);
    emit_fused_uvs<ColourSource::Plain>(in, stored, end);
}

// Copies the triangles from the first on whose corners are all listed and visible, up to the first that is not
// or `count`, into `indices`; returns how many it copied.
std::size_t copy_drawn_triangles(const std::array<std::uint32_t, 3>* triangles, std::size_t count,
                                 const std::uint8_t* visible, std::size_t n, std::uint32_t* indices) {
    std::size_t k = 0;
    for (; k < count; ++k) {
        const auto [a, b, c] = triangles[k];
        // The corners must be checked before the flags are read with them. The single & evaluates
        // all three tests without branches.
        if (!((a < n) & (b < n) & (c < n))) break;
        if ((visible[a] & visible[b] & visible[c]) == 0) break;
        // Corners are written from the start of indices, which must have room for three times
        // count.
        indices[3 * k] = a;
        indices[3 * k + 1] = b;
        indices[3 * k + 2] = c;
    }
    return k;
}

// Copies `count` corner indices, the triangles' words read as one list, and gives the largest.
std::uint32_t copy_corners(const std::uint32_t* corners, std::size_t count, std::uint32_t* out) {
    // Copies and finds the maximum in one pass, so that a single comparison afterwards can vouch
    // for every corner.
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = corners[i];
        largest = std::max(largest, corners[i]);
    }
    return largest;
}

// The body has to stay the same as copy_corners; only the instruction set the compiler may use
// differs.
__attribute__((target("avx2"))) std::uint32_t copy_corners_wide(const std::uint32_t* corners, std::size_t count,
                                                                std::uint32_t* out) {
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = corners[i];
        largest = std::max(largest, corners[i]);
    }
    return largest;
}

// Whether the GS draws every triangle whole: every vertex visible and every corner a listed vertex. The
// triangle list is then the mesh's own, which this copies into `indices` (written over when it returns false).
bool draws_every_triangle(std::span<const std::array<std::uint32_t, 3>> triangles, const std::uint8_t* visible,
                          std::size_t n, bool wide, std::uint32_t* indices) {
    if (n == 0) return false;
    std::uint8_t every = 1;
    // The flags are 0 or 1, so the product of the ands is 1 only when every vertex is visible.
    for (std::size_t i = 0; i < n; ++i) every &= visible[i];
    if (every == 0) return false;
    // The triangles are read as one flat list of words, which needs them packed without gaps.
    static_assert(sizeof triangles[0] == 3 * sizeof(std::uint32_t));
    const std::uint32_t* corners = triangles.data()->data();
    const std::size_t count = 3 * triangles.size();
    // If the largest corner is below n, all of them are. Otherwise the caller starts over and
    // overwrites what was copied.
    return (wide ? copy_corners_wide(corners, count, indices) : copy_corners(corners, count, indices)) < n;
}

// The per-mesh conversion in one fused loop a vertex range; the triangle pass as in the steps, writing its
// indices in place.
ConvertedMesh convert_model_mesh(const ObjectInputs& in, const FrameExtent& target, Scratch& scratch, bool wide) {
    const auto& mesh = *in.mesh;
    const auto& model_draw = *in.draw;
    if (mesh.kind == data::MeshKind::Shadow || mesh.triangles.empty()) return {};
    const bool weighted = mesh.kind == data::MeshKind::Weighted;
    const std::size_t n = weighted ? mesh.influence_groups.size() : in.positions.size();
    const LightBlock* lights = model_draw.lights ? &*model_draw.lights : nullptr;
    const bool lit = lights != nullptr;

    auto& bone_rows = scratch.bone_rows;
    bone_rows.clear();
    NormalMatrix own_normal = NORMAL_IDENTITY;
    // The same exceptions as in the steps: no lights or a rigid mesh means no normal matrices.
    if (lit && mesh.kind != data::MeshKind::Rigid) {
        const draw::Matrix4 inverted = inverse(model_draw.model_matrix);
        // Each matrix is padded once for each mesh, so the vertex loop can load whole rows.
        for (const auto& m : bone_normal_matrices(model_draw.bone_matrices, inverted))
            bone_rows.push_back(normal_rows(m));
        own_normal = bone_normal_matrices(std::span{&model_draw.model_matrix, 1}, inverted)[0];
    }
    const NormalRows own_rows = normal_rows(own_normal);
    // Both the requested form and the processor have to allow AVX2; convert_model_draw_four_lanes
    // turns it off by its form alone.
    const bool wide_lanes = wide && host_wide_lanes;

    scratch.size_fused(n);
    Vec4* const positions = scratch.positions.data();
    Vec4* const normals = scratch.normals4.data();
    if (weighted) {
        run_vertex_step(n, [&](std::size_t b, std::size_t e) {
            if (wide_lanes && lit) {
                place_weighted_wide<true>(mesh.influence_groups, in.vertex_scale, model_draw.bone_matrices, bone_rows,
                                          true, model_draw.model_matrix, own_rows, b, e, positions, normals);
                // Finishes the sums left by the placement. It covers the same range on the same
                // thread, so it neither waits for nor touches another range.
                unit_normals_wide(normals, b, e);
            } else if (wide_lanes)
                place_weighted_wide<false>(mesh.influence_groups, in.vertex_scale, model_draw.bone_matrices,
                                           bone_rows, false, model_draw.model_matrix, own_rows, b, e, positions,
                                           normals);
            else if (lit)
                place_weighted_fused<true>(mesh.influence_groups, in.vertex_scale, model_draw.bone_matrices, bone_rows,
                                           true, model_draw.model_matrix, own_rows, b, e, positions, normals);
            else
                place_weighted_fused<false>(mesh.influence_groups, in.vertex_scale, model_draw.bone_matrices,
                                            bone_rows, false, model_draw.model_matrix, own_rows, b, e, positions,
                                            normals);
        });
    } else {
        const draw::Matrix4* matrix = &model_draw.model_matrix;
        // Stays null for rigid meshes, whose normals are used as stored. It is also what selects
        // the variant without a matrix below.
        const NormalRows* rows = nullptr;
        if (mesh.kind == data::MeshKind::Bound) {
            const std::size_t bone = mesh.bound_node.value_or(0);
            if (bone < model_draw.bone_matrices.size()) matrix = &model_draw.bone_matrices[bone];
            if (lit) rows = bone < bone_rows.size() ? &bone_rows[bone] : &own_rows;
        }
        // Turns the choices of lanes, lights and matrix into template arguments once a range.
        // own_rows is passed where no rows are read, simply to have a valid reference.
        run_vertex_step(n, [&](std::size_t b, std::size_t e) {
            if (wide_lanes && !lit)
                place_rigid_wide<false, false>(in.positions, mesh.normals, in.vertex_scale, *matrix, own_rows, b, e,
                                               positions, normals);
            else if (wide_lanes && rows == nullptr)
                place_rigid_wide<true, false>(in.positions, mesh.normals, in.vertex_scale, *matrix, own_rows, b, e,
                                              positions, normals);
            else if (wide_lanes)
                place_rigid_wide<true, true>(in.positions, mesh.normals, in.vertex_scale, *matrix, *rows, b, e,
                                             positions, normals);
            else if (!lit)
                place_rigid_fused<false, false>(in.positions, mesh.normals, in.vertex_scale, *matrix, own_rows, b, e,
                                                positions, normals);
            else if (rows == nullptr)
                place_rigid_fused<true, false>(in.positions, mesh.normals, in.vertex_scale, *matrix, own_rows, b, e,
                                               positions, normals);
            else
                place_rigid_fused<true, true>(in.positions, mesh.normals, in.vertex_scale, *matrix, *rows, b, e,
                                              positions, normals);
        });
    }

    ConvertedMesh out;
    out.vertices.resize(n);
    // Value-initialised, so the light registers are zero for unlit meshes.
    EmitInputs emit{};
    emit.positions = positions;
    emit.normals = normals;
    emit.colours = in.colours;
    emit.float_uvs = in.float_uvs;
    emit.packed_uvs = mesh.uvs;
    emit.offset = _mm_setr_ps(static_cast<float>(in.object->texture_offset_u) / 256.0f,
                              static_cast<float>(in.object->texture_offset_v) / 256.0f, 0.0f, 0.0f);
    emit.alpha_factor = in.object->alpha_factor;
    if (lit) {
        // Component j of the three directions goes into one register, which is the layout the dot
        // products need; the colours stay one light a register.
        for (std::size_t j = 0; j < 3; ++j) {
            emit.light_directions[j] = _mm_setr_ps(lights->directions[0][j], lights->directions[1][j],
                                                   lights->directions[2][j], 0.0f);
            emit.light_colours[j] =
                _mm_setr_ps(lights->colours[j][0], lights->colours[j][1], lights->colours[j][2], 0.0f);
        }
        emit.ambient = _mm_setr_ps(lights->ambient[0], lights->ambient[1], lights->ambient[2], 0.0f);
    }
    // The alpha of lit and plain vertices is the same for the whole object, so it is truncated
    // once.
    emit.fixed_alpha = _mm_set1_ps(std::trunc(128.0f * in.object->alpha_factor));
    // Divided in float and widened afterwards, as in emit_gs_vertices. Dividing in double could
    // change the last bit.
    emit.half_pixel = _mm_set1_pd(double{0.5f / target.scale});
    emit.half_extent = _mm_setr_pd(target.width / 2.0f, target.height / 2.0f);
    emit.visible_shift = _mm_setr_ps(target.width / 2.0f, target.height / 2.0f, 0.0f, 0.0f);
    // The bits of the two words are placed in float lanes unchanged, to be stored and not
    // calculated with.
    emit.words = _mm_castsi128_ps(_mm_setr_epi32(0, 0, static_cast<std::int32_t>(in.params),
                                                 static_cast<std::int32_t>(in.fog_word)));
    emit.fog = in.fog;
    emit.cull = model_draw.cull;
    emit.wide = wide_lanes;
    // Valid until clipping grows the vertex list further down; the emission is finished by then.
    emit.out = out.vertices.data();
    auto& visible = scratch.visible;
    visible.resize(n);
    emit.visible = visible.data();
    run_vertex_step(n, [&](std::size_t b, std::size_t e) { emit_fused_range(emit, lit, b, e); });

    // A corner as the assembly step left it: its position and the colour and coordinates it was emitted with.
    const auto assembled = [&](std::uint32_t k) {
        const GpuVertex& g = out.vertices[k];
        return AssembledVertex{positions[k], {g.colour[0], g.colour[1], g.colour[2], g.colour[3]}, {g.uv[0], g.uv[1]}};
    };
    // Room for three indices a triangle; a clipped one may take six, and makes room for the rest first.
    const std::size_t triangles = mesh.triangles.size();
    // Sized in advance so that corners can be written by position. The unused end is cut off once
    // the count is known.
    out.indices.resize(triangles * 3);
    std::size_t count = 0;
    const std::uint8_t* const seen = visible.data();
    std::uint32_t* indices = out.indices.data();
    // The usual shortcut when nothing needs clipping: the list is complete and has its final
    // length.
    if (draws_every_triangle(mesh.triangles, seen, n, wide_lanes, indices)) return out;
    for (std::size_t at_triangle = 0; at_triangle < triangles && n > 0; ++at_triangle) {
        // Runs of triangles the GS draws whole are copied by a loop of their own.
        const std::size_t run =
            copy_drawn_triangles(mesh.triangles.data() + at_triangle, triangles - at_triangle, seen, n, indices + count);
        // Moves past the copied run, so at_triangle now names the first triangle that needs a
        // closer look.
        count += 3 * run;
        at_triangle += run;
        if (at_triangle == triangles) break;
        const auto& triangle = mesh.triangles[at_triangle];
        const auto& [a, b, c] = triangle;
        const bool listed = (a < n) & (b < n) & (c < n);
        // An invisible corner and an unlisted one both end a run, so the indices are tested again
        // before anything is read with them.
        if (!listed) continue;
        if (model_draw.cull) continue;
        // As in the steps, the far limit is tested on the corner with the largest index.
        const std::uint32_t last = std::max({triangle[0], triangle[1], triangle[2]});
        if (positions[last][3] >= model_draw.far_limit) continue;
        const bool inside[3] = {positions[triangle[0]][3] >= NEAR_W, positions[triangle[1]][3] >= NEAR_W,
                                positions[triangle[2]][3] >= NEAR_W};
        if (!inside[0] && !inside[1] && !inside[2]) continue;
        AssembledVertex polygon[4];
        std::size_t corners = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // Copied by value, so the corner stays intact when the vertex list grows below.
            const AssembledVertex a = assembled(triangle[k]);
            if (inside[k]) polygon[corners++] = a;
            // The same edge test as in the steps; the corner b is put together only for edges that
            // cross the plane.
            if (inside[k] != inside[(k + 1) % 3]) {
                const AssembledVertex b = assembled(triangle[(k + 1) % 3]);
                const float t = (NEAR_W - a.position[3]) / (b.position[3] - a.position[3]);
                polygon[corners++] = lerp(a, b, t);
            }
        }
        // Space for two triangles here and one for each that follows. With 10 triangles, at number
        // 4 with 12 indices written, that is 12 + 6 + 15 = 33, more than the 30 allotted, so the
        // list grows to 60.
        const std::size_t needed = count + 6 + 3 * (triangles - at_triangle - 1);
        if (out.indices.size() < needed) {
            out.indices.resize(std::max(needed, out.indices.size() * 2));
            // The resize may have moved the list, so the raw pointer has to be taken again.
            indices = out.indices.data();
        }
        for (std::size_t k = 1; k + 1 < corners; ++k) {
            const AssembledVertex fan[3] = {polygon[0], polygon[k], polygon[k + 1]};
            // Clipped pieces get new vertices at the end of the list, leaving those shared with
            // other triangles as they are.
            const auto first = static_cast<std::uint32_t>(out.vertices.size());
            out.vertices.resize(out.vertices.size() + 3);
            emit_gs_vertices(std::span{fan, 3}, target, in.params, in.fog_word, in.fog, 0, 3,
                             std::span{out.vertices}.subspan(first));
            indices[count] = first;
            indices[count + 1] = first + 1;
            indices[count + 2] = first + 2;
            count += 3;
        }
    }
    // Returns an empty mesh and not one with vertices that nothing draws, as the step form does.
    if (count == 0) return {};
    out.indices.resize(count);
    return out;
}
#else
// Without SSE the step form does the work, and the lane choice has no meaning.
ConvertedMesh convert_model_mesh(const ObjectInputs& in, const FrameExtent& target, Scratch& scratch, bool) {
    return convert_model_mesh_by_steps(in, target, scratch);
}
#endif

// Gives one result per object, in the draw's order, so an index into the results is also an index
// into the objects.
std::vector<ConvertedMesh> convert_draw_objects(const data::WbxModel& model,
                                                  std::span<const data::MorphPair> morphs,
                                                  const ModelDrawRecord& model_draw,
                                                  std::span<const std::uint32_t> params, std::uint32_t fog_word,
                                                  const FrameExtent& target, Scratch& scratch, Form form) {
    const auto* overrides = model_draw.overrides.get();
    // A fixed fog word takes precedence over the fog block, so no factor per vertex is computed
    // then. object_params_words makes the same choice.
    const FogBlock* fog = model_draw.fog && !model_draw.fog_word ? &*model_draw.fog : nullptr;
    const float vertex_scale = data::host_single(model.vertex_scale) / 4096.0f;
    std::vector<ConvertedMesh> results(model_draw.objects.size());
    for (std::size_t i = 0; i < model_draw.objects.size(); ++i) {
        const auto& object = model_draw.objects[i];
        const std::uint32_t g = object.geometry_object;
        // An object that names no mesh keeps its empty result, and the positions of the others do
        // not shift.
        if (g >= model.meshes.size()) continue;
        const auto& mesh = model.meshes[g];
        // Objects past the end of the params list get 0, which has no feature bits set.
        const std::uint32_t word = i < params.size() ? params[i] : 0;

        // The three optionals stay empty unless something changes the data, so an untouched mesh
        // is read in place. They last for this turn of the loop, longer than the inputs that point
        // to them.
        std::optional<std::vector<std::array<std::int16_t, 3>>> positions;
        if (!morphs.empty()) positions = data::blend_morph_target(model, g, morphs);
        std::optional<std::vector<std::array<std::uint8_t, 4>>> colours;
        std::optional<std::vector<std::array<float, 2>>> float_uvs;
        if (overrides != nullptr) {
            for (const auto& entry : overrides->position_z) {
                if (entry.object != g) continue;
                // Starts from the morphed positions when there are any, so a z override has the
                // last word.
                if (!positions) positions = mesh.positions;
                if (entry.vertex < positions->size()) (*positions)[entry.vertex][2] = entry.z;
            }
            for (const auto& entry : overrides->colours) {
                if (entry.object != g) continue;
                if (!colours) colours = mesh.colours;
                if (entry.vertex < colours->size())
                    std::copy(entry.rgb.begin(), entry.rgb.end(), (*colours)[entry.vertex].begin());
            }
            // Float coordinates apply only when this object's params word asks for them.
            if ((word & params::FLOAT_UV_OVERRIDES) != 0) {
                for (const auto& entry : overrides->float_uvs) {
                    if (entry.object != g) continue;
                    if (!float_uvs) {
                        // The float list replaces the packed one for every vertex it covers, so it
                        // is first filled with the mesh's own coordinates in the same 1/256 units.
                        // Otherwise vertices without an override would fall to 0, 0.
                        float_uvs.emplace(mesh.uvs.size());
                        for (std::size_t k = 0; k < mesh.uvs.size(); ++k)
                            (*float_uvs)[k] = {static_cast<float>(mesh.uvs[k][0]) / 256.0f,
                                               static_cast<float>(mesh.uvs[k][1]) / 256.0f};
                    }
                    if (entry.vertex < float_uvs->size()) (*float_uvs)[entry.vertex] = {entry.u, entry.v};
                }
            }
        }
        // Each view goes to the adjusted copy if one was made, else to the mesh's own list.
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
        // Anything but Steps takes the fused loop; Fused and FourLanes differ only in the last
        // argument.
        results[i] = form == Form::Steps ? convert_model_mesh_by_steps(inputs, target, scratch)
                                         : convert_model_mesh(inputs, target, scratch, form == Form::Fused);
    }
    return results;
}

}  // namespace

void* conversion_allocate(std::size_t bytes) {
    void* block = scalable_malloc(bytes);
    if (block == nullptr) throw std::bad_alloc{};  // allocation failure ends the program
    return block;
}

// Counterpart of conversion_allocate: a block must come from there, as the two belong to the same
// allocator.
void conversion_free(void* block) noexcept { scalable_free(block); }

std::vector<std::uint32_t> object_params_words(std::span<const DrawObject> objects,
                                               std::span<const TextureResolution> object_textures,
                                               TextureResolution draw_texture, const ModelDrawRecord& d,
                                               float widescreen_factor) {
    std::vector<std::uint32_t> words;
    // An object needs both its entry and its texture result, so the shorter list sets the length.
    // convert_draw_objects reads 0 for the rest.
    const std::size_t count = std::min(objects.size(), object_textures.size());
    words.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A texture given for the whole draw goes before the object's own, even if it did not
        // resolve.
        const TextureResolution texture = draw_texture != TextureResolution::None ? draw_texture : object_textures[i];
        std::uint32_t word = 0;
        if (texture == TextureResolution::Resolved) {
            // Function 4 has its own bit and takes neither tcc nor the function number. Otherwise
            // the function fills the low bits and tcc goes to bit 2.
            word = d.texture_function == 4 ? params::TEXTURED | params::GREYSCALE
                                           : std::uint32_t{d.tcc} << 2 | params::TEXTURED |
                                                 (d.texture_function & params::FUNCTION_MASK);
        }
        // 255 stands for no alpha test, and the whole group of fields then stays zero.
        if (d.alpha_fail != 255) {
            word |= std::uint32_t{d.alpha_method} << params::ALPHA_METHOD_SHIFT |
                    std::uint32_t{objects[i].alpha_reference} << params::ALPHA_REFERENCE_SHIFT |
                    std::uint32_t{d.alpha_fail} << params::ALPHA_FAIL_SHIFT | params::ALPHA_TEST;
        }
        // The fixed word sets FOG alone. The fog block adds VERTEX_FOG as well, since its factor
        // varies by vertex.
        if (d.fog_word) word |= params::FOG;
        else if (d.fog) word |= params::FOG | params::VERTEX_FOG;
        if (d.overrides != nullptr && d.overrides->frame_capture) {
            word |= params::CAPTURE_CLIP;
            // Float overrides are switched on only inside a frame capture, with a factor other
            // than 1 and something to apply.
            if (widescreen_factor != 1.0f && !d.overrides->float_uvs.empty()) word |= params::FLOAT_UV_OVERRIDES;
        }
        words.push_back(word);
    }
    return words;
}

std::uint32_t fog_colour_word(const ModelDrawRecord& d) {
    // Rotates the lowest byte to the top: 0x11223344 becomes 0x44112233.
    if (d.fog_word) return std::rotr(*d.fog_word, 8);
    // Packs the first component lowest, with 255 in the top byte: colour 1, 2, 3 gives 0xFF030201.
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
        // A weight for a model that is not loaded is left out, and the others still count.
        if (found == models.end()) continue;
        // Keeps a pointer into the map, so the models must outlive the pairs. The weight's bits
        // are passed on unchanged.
        pairs.push_back({&found->second, data::NativeFloat{std::bit_cast<std::uint32_t>(w.weight)}});
    }
    return pairs;
}

namespace {

ConvertedModel convert_with(ConversionRequest request, const FrameExtent& target, Scratch& scratch,
                            Form form = Form::Fused) {
    // An earlier result is handed back as it is, and its own extent is not compared with target.
    if (request.converted) return std::move(*request.converted);
    const data::WbxModel* model = nullptr;
    if (request.models != nullptr) {
        const auto found = request.models->find(request.draw.model);
        if (found != request.models->end()) model = &found->second;
    }
    // An unknown model still returns the draw, with one empty mesh per object, so that callers can
    // go on indexing by object.
    if (model == nullptr) {
        std::vector<ConvertedMesh> empty(request.draw.objects.size());
        return {std::move(empty), target, std::move(request.draw)};
    }
    // Declared out here because model may point to it until the conversion is done.
    std::optional<data::WbxModel> copy;
    const auto* overrides = request.draw.overrides.get();
    if (overrides != nullptr && !overrides->packed_uvs.empty()) {
        // The loaded model is shared and must not be changed, so the overrides go into a copy of
        // the whole model. Draws without such overrides skip that cost.
        copy = *model;
        for (const auto& entry : overrides->packed_uvs) {
            if (entry.object >= copy->meshes.size()) continue;
            auto& uvs = copy->meshes[entry.object].uvs;
            if (entry.vertex >= uvs.size()) continue;
            // u is in the low half and v in the high half: 0x00800040 gives u = 64 and v = 128.
            uvs[entry.vertex] = {static_cast<std::uint16_t>(entry.packed & 0xFFFF),
                                 static_cast<std::uint16_t>(entry.packed >> 16)};
        }
        model = &*copy;
    }
    const auto morphs = resolve_morph_weights(request.draw.morph_weights, *request.models);
    const std::uint32_t fog_word = fog_colour_word(request.draw);
    // Must finish before the draw is moved into the result, because the conversion reads it by
    // reference.
    auto objects =
        convert_draw_objects(*model, morphs, request.draw, request.params, fog_word, target, scratch, form);
    return {std::move(objects), target, std::move(request.draw)};
}

}  // namespace

// The scratch lasts for this one draw; the batch functions below keep theirs from draw to draw.
ConvertedModel convert_model_draw(ConversionRequest request, const FrameExtent& target) {
    Scratch scratch;
    return convert_with(std::move(request), target, scratch);
}

ConvertedModel convert_model_draw_by_steps(ConversionRequest request, const FrameExtent& target) {
    Scratch scratch;
    return convert_with(std::move(request), target, scratch, Form::Steps);
}

ConvertedModel convert_model_draw_four_lanes(ConversionRequest request, const FrameExtent& target) {
    Scratch scratch;
    return convert_with(std::move(request), target, scratch, Form::FourLanes);
}

std::vector<ConvertedModel> convert_model_draws(std::vector<ConversionRequest> requests, const FrameExtent& target) {
    // Requests that carry a result cost next to nothing, so they do not count towards the pool
    // threshold.
    const auto pending = static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(), [](const auto& r) { return !r.converted.has_value(); }));
    return convert_model_draws(std::move(requests), target, pending);
}

std::vector<ConvertedModel> convert_model_draws(std::vector<ConversionRequest> requests, const FrameExtent& target,
                                                std::size_t to_convert) {
    std::vector<ConvertedModel> results(requests.size());
    // A small batch stays on this thread with a single scratch. Large meshes may still be spread
    // over the pool by run_vertex_step.
    if (to_convert < POOL_DRAW_THRESHOLD) {
        Scratch scratch;
        for (std::size_t i = 0; i < requests.size(); ++i) results[i] = convert_with(std::move(requests[i]), target, scratch);
        return results;
    }
    // Each worker thread gets a scratch on first use. That is sufficient only because
    // run_vertex_step isolates its inner loops: a worker waiting there could otherwise start a
    // second draw on the same scratch.
    tbb::enumerable_thread_specific<Scratch> scratches;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, requests.size()), [&](const tbb::blocked_range<std::size_t>& r) {
        auto& scratch = scratches.local();
        // Each request is moved from once and writes its own slot, so the results keep the order
        // of the requests and need no lock.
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
        // z is multiplied by 16 after the transform; depth_scaled is the register form of this
        // line.
        positions_out[i] = {q[0], q[1], 16.0f * q[2], q[3]};
        Vec3 n = i < normals.size() ? byte_normal(normals[i]) : Vec3{0.0f, 0.0f, 0.0f};
        // With a null matrix the stored normal is kept as it is, not even brought to unit length.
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
        // A vertex without influences collapses to zero with w = 0, so the visibility test fails
        // for it and triangles using it cannot be drawn whole.
        if (group.empty()) {
            positions_out[i] = {0.0f, 0.0f, 0.0f, 0.0f};
            normals_out[i] = {0.0f, 0.0f, 0.0f};
            continue;
        }
        Vec4 p{0.0f, 0.0f, 0.0f, 0.0f};
        Vec3 n{0.0f, 0.0f, 0.0f};
        for (const auto& influence : group) {
            const float w = static_cast<float>(influence.weight) / 256.0f;
            // A bone index past the list falls back to the object's matrix; the normal below does
            // the same with its own list.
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
        // The weighted sum of unit vectors is shorter than 1 when they disagree, so the length is
        // taken anew. Normals that cancel out give zero.
        normals_out[i] = unit_or_zero(n);
    }
}

std::vector<NormalMatrix> bone_normal_matrices(std::span<const draw::Matrix4> bones,
                                               const draw::Matrix4& normal_transform) {
    std::vector<NormalMatrix> out(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const auto& b = bones[i];
        for (std::size_t k = 0; k < 3; ++k) {
            // Group k of the result is column k of the bone carried through the transform. The
            // column's own fourth element is passed as w, so an axis with w = 0 picks up no
            // translation.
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
                // A light behind the surface counts as zero and does not darken it. With 0.0f
                // first, a NaN product also becomes 0.
                dots[k] = std::max(0.0f, d[0] * n[0] + d[1] * n[1] + d[2] * n[2]);
            }
            for (std::size_t c = 0; c < 3; ++c) {
                const float sum = lights->colours[0][c] * dots[0] + lights->colours[1][c] * dots[1] +
                                  lights->colours[2][c] * dots[2];
                // The cap stops at 128, the value used for full brightness. The lane loops repeat
                // this grouping of the products.
                out[i][c] = std::min(128.0f, 128.0f * (lights->ambient[c] + 0.5f * sum));
            }
            // A lit vertex takes its alpha from the object's factor alone; the stored alpha is not
            // read.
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
        // A float pair is preferred to a packed one, and a vertex past both lists is left with the
        // offset. emit_fused_uvs cuts its ranges by the same rule.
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
        // The clip arithmetic is done in double and rounded to float once per component at the
        // end.
        const double x = v.position[0], y = v.position[1], z = v.position[2], w = v.position[3];
        GpuVertex& g = out[i];
        // x / w is in target pixels, so at a width of 640 a value of 0 maps to -1 and 640 to +1
        // after the division, plus the half pixel. y runs the other way.
        g.clip[0] = static_cast<float>((x + double{h} * w) / half_width - w);
        g.clip[1] = static_cast<float>(w - (y + double{h} * w) / half_height);
        // The division by 2^32 brings the depth to 0..1, where it is clamped; the factor w is
        // undone by the GPU's own division.
        g.clip[2] = static_cast<float>(std::clamp(z / w / 4294967296.0, 0.0, 1.0) * w);
        g.clip[3] = v.position[3];
        g.uv[0] = v.uv[0];
        g.uv[1] = v.uv[1];
        for (std::size_t k = 0; k < 4; ++k) g.colour[k] = v.colour[k];
        g.params = params_word;
        g.fog = fog_word;
        g.fog_f = 0.0f;
        if (fog != nullptr) {
            // Limited first by the block's own bounds, then to 0..255, and cut to a whole number:
            // 12.9 is stored as 12.
            const double f = std::min(std::max(double{fog->scale} * w + fog->offset, double{fog->min}), double{fog->max});
            g.fog_f = static_cast<float>(std::trunc(std::clamp(f, 0.0, 255.0)));
        }
        // Cleared here for every vertex; the fused loops write the same zeros as part of their
        // last stores.
        g.region = 0;
        g.pattern_blend[0] = g.pattern_blend[1] = g.pattern_blend[2] = 0.0f;
    }
}

}  // namespace ostwend::gs
