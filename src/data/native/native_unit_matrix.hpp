#pragma once

// The matrix forms of native_matrix.hpp for a caller that holds a NativeHostUnit scope over a batch of turns
// and products: the same words, without a scope or a look at the control word of their own, which cost more
// than a small product.

#include "data/native/native_matrix.hpp"

#include <cstdint>

namespace ostwend::data {

/// vu_rotate_matrix(m, axis, a) inside the caller's scope.
NativeMat4 vu_rotate_matrix(const NativeHostUnit& unit, const NativeMat4& m, std::uint32_t axis, NativeFloat a);
/// vu_mat4_mul(m, n) inside the caller's scope.
NativeMat4 vu_mat4_mul(const NativeHostUnit& unit, const NativeMat4& m, const NativeMat4& n);
/// native_vec4_mul_mat4(m, v) inside the caller's scope.
NativeVec4 native_vec4_mul_mat4(const NativeHostUnit& unit, const NativeMat4& m, const NativeVec4& v);
/// vu_vec4_mul_mat4(m, v) inside the caller's scope.
NativeVec4 vu_vec4_mul_mat4(const NativeHostUnit& unit, const NativeMat4& m, const NativeVec4& v);

}  // namespace ostwend::data
