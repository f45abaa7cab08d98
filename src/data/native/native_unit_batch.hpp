#pragma once

// Forms for a caller that works through a batch: several turns or products at once, and the arctangent and
// heading inside the caller's NativeHostUnit scope. Each gives the words of the one-at-a-time form.

#include "data/native/native_matrix.hpp"

#include <cstdint>
#include <span>

namespace ostwend::data {

/// out[i] = vu_rotate_matrix(native_identity_matrix(), axes[i], angles[i]) inside the caller's scope, the turns'
/// series made four at a time.
void vu_rotation_matrices(const NativeHostUnit& unit, std::span<const std::uint32_t> axes,
                          std::span<const NativeFloat> angles, std::span<NativeMat4> out);
/// The three words of each turn R(axis, a) of vu_rotation_matrices, whichever the axis (it only places them):
/// c0 on the turned plane's diagonal, s_plus above it and s_minus below.
void vu_rotation_words(const NativeHostUnit& unit, std::span<const NativeFloat> angles, std::span<NativeFloat> c0,
                       std::span<NativeFloat> s_plus, std::span<NativeFloat> s_minus);
/// m turned by a matrix of vu_rotation_matrices: vu_rotate_matrix(unit, m, axis, a) where turn is R(axis, a).
NativeMat4 vu_turn_matrix(const NativeHostUnit& unit, const NativeMat4& m, const NativeMat4& turn);
/// m turned about Z by angles[2], then Y by angles[1], then X by angles[0], as three vu_rotate_matrix calls turn
/// it, inside the caller's scope.
NativeMat4 vu_rotate_matrix_zyx(const NativeHostUnit& unit, const NativeMat4& m, const NativeVec3& angles);
/// For each i, with A = R(first_axis, first[i]) and B = R(second_axis, second[i]) (the turns of
/// vu_rotation_matrices): turned[i] = vu_mat4_mul(unit, B, vu_mat4_mul(unit, A, m)), m turned by A and then B,
/// and moved[i] = native_vec4_mul_mat4(unit, vu_mat4_mul(unit, B, A), v), v carried through the two turns
/// alone. Two at a time, each word checked once.
void vu_turn_part_twice(const NativeHostUnit& unit, const NativeMat4& m, const NativeVec4& v, std::uint32_t first_axis,
                        std::span<const NativeFloat> first, std::uint32_t second_axis, std::span<const NativeFloat> second,
                        std::span<NativeMat4> turned, std::span<NativeVec4> moved);
/// vu_turn_part_twice(unit, m, v, 0, tilts, 2, headings, turned, moved), a part turned about x and then z, for a
/// diagonal m (+0 off the diagonal, m[3][3] 1.0) and v = (0, y, 0, 1.0). Where the words and their products stay
/// in the products' range, every word of a result is one product or two (or +0 where that is zero), made
/// sixteen turns at a time (AVX-512) or eight (AVX2); elsewhere as vu_turn_part_twice.
void vu_turn_diagonal_xz(const NativeHostUnit& unit, const NativeMat4& m, const NativeVec4& v,
                         std::span<const NativeFloat> tilts, std::span<const NativeFloat> headings,
                         std::span<NativeMat4> turned, std::span<NativeVec4> moved);
/// native_vec4_mul_mat4(unit, vu_mat4_mul(unit, after, vu_rotate_matrix(unit, m, axis, a)), v): v through m
/// turned by a about the axis, and then through after, each word checked once.
NativeVec4 vu_turned_vector(const NativeHostUnit& unit, const NativeMat4& m, std::uint32_t axis, NativeFloat a,
                            const NativeMat4& after, const NativeVec4& v);
/// out[i] = vu_turned_vector(unit, m, axis, angles[i], after, v[i]) for spans of one size (out may be v), eight
/// at a time side by side where the host has AVX2 and m and after are in the products' range, else the turns'
/// words four at a time.
void vu_turned_vectors(const NativeHostUnit& unit, const NativeMat4& m, std::uint32_t axis, std::span<const NativeFloat> angles,
                       const NativeMat4& after, std::span<const NativeVec4> v, std::span<NativeVec4> out);
/// The identity turned about z, y and x, and a vector carried through that turn.
struct NativeTurnedVector {
    NativeMat4 turn;   ///< vu_rotate_matrix_zyx(unit, native_identity_matrix(), angles)
    NativeVec4 moved;  ///< native_vec4_mul_mat4(unit, turn, v)
};
NativeTurnedVector vu_rotation_zyx_moving(const NativeHostUnit& unit, const NativeVec3& angles, const NativeVec4& v);
/// out[i] = vu_rotation_zyx_moving(unit, angles[i], v[i]) for spans of one size, eight at a time side by side
/// where the host has AVX2.
void vu_rotations_zyx_moving(const NativeHostUnit& unit, std::span<const NativeVec3> angles, std::span<const NativeVec4> v,
                             std::span<NativeTurnedVector> out);
/// out[i] = native_vec4_mul_mat4(m, v[i]) for each of the vectors, the matrix's words checked once.
void native_vec4s_mul_mat4(const NativeMat4& m, std::span<const NativeVec4> v, std::span<NativeVec4> out);
/// out[i] = native_vec4_mul_mat4(unit, m, v[i]) inside the caller's scope, for spans of one size (out may be v),
/// eight at a time side by side where the host has AVX2.
void native_vec4s_mul_mat4(const NativeHostUnit& unit, const NativeMat4& m, std::span<const NativeVec4> v,
                           std::span<NativeVec4> out);
/// native_atan2 inside the caller's scope.
NativeFloat native_atan2(const NativeHostUnit& unit, NativeFloat y, NativeFloat x);
/// heading_between inside the caller's scope.
NativeFloat heading_between(const NativeHostUnit& unit, std::span<const NativeFloat> a, std::span<const NativeFloat> b);

}  // namespace ostwend::data
