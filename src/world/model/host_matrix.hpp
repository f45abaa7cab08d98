#pragma once

// The host single-precision matrix products of posing and clump drawing, in their fixed summation order:
// row r of A x B is ((A[r][0] B0 + A[r][1] B1) + A[r][2] B2) + A[r][3] B3, lane by lane.

#include <array>
#include <span>
#include <vector>

#include "data/native/host_single.hpp"
#include "data/native/native_matrix.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::world {

/// The identity moved by (x, y, z).
draw::Matrix4 host_translation(float x, float y, float z);

/// a x b.
using data::host_mat4_mul;

/// ((x M0 + y M1) + z M2) + M3: the point (x, y, z, 1) through the matrix.
std::array<float, 4> host_point_mul(const std::array<float, 3>& p, const draw::Matrix4& m);

/// ((x M0 + y M1) + z M2) + w M3: the vector (x, y, z, w) through the matrix.
std::array<float, 4> host_vector_mul(const std::array<float, 4>& p, const draw::Matrix4& m);

/// Appends objects[i] x view for every i, in order.
void multiply_object_matrices(std::span<const draw::Matrix4> objects, const draw::Matrix4& view,
                              std::vector<draw::Matrix4>& out);

/// The host matrix's words, for the native operations that read it.
data::NativeMat4 native_matrix_of(const draw::Matrix4& m);
draw::Matrix4 host_matrix_of(const data::NativeMat4& m);

/// The view models are drawn with on screen: the camera's screen matrix, which gives 2048-centred GS coordinates,
/// followed by the move (-1792, -1824) onto the 512 x 448 frame a draw list holds (GS (1792, 1824) is its top-left
/// pixel).
draw::Matrix4 frame_pixel_view(const data::NativeMat4& screen);

}  // namespace ostwend::world
