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
/// m turned by a matrix of vu_rotation_matrices: vu_rotate_matrix(unit, m, axis, a) where turn is R(axis, a).
NativeMat4 vu_turn_matrix(const NativeHostUnit& unit, const NativeMat4& m, const NativeMat4& turn);
/// m turned about Z by angles[2], then Y by angles[1], then X by angles[0], as three vu_rotate_matrix calls turn
/// it, inside the caller's scope.
NativeMat4 vu_rotate_matrix_zyx(const NativeHostUnit& unit, const NativeMat4& m, const NativeVec3& angles);
/// out[i] = native_vec4_mul_mat4(m, v[i]) for each of the vectors, the matrix's words checked once.
void native_vec4s_mul_mat4(const NativeMat4& m, std::span<const NativeVec4> v, std::span<NativeVec4> out);
/// native_atan2 inside the caller's scope.
NativeFloat native_atan2(const NativeHostUnit& unit, NativeFloat y, NativeFloat x);
/// heading_between inside the caller's scope.
NativeFloat heading_between(const NativeHostUnit& unit, std::span<const NativeFloat> a, std::span<const NativeFloat> b);

}  // namespace ostwend::data
