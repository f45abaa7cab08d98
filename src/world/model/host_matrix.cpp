/*
 * Builds translations, sends points and vectors through matrices, and converts between sixteen
 * floats in a row and 4 x 4 words, element (r, c) lying at r * 4 + c.
 */
#include "world/model/host_matrix.hpp"

#include "data/native/host_single.hpp"

namespace ostwend::world {

draw::Matrix4 host_translation(float x, float y, float z) {
    return {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, x, y, z, 1.0f};
}

std::array<float, 4> host_point_mul(const std::array<float, 3>& p, const draw::Matrix4& m) {
    std::array<float, 4> out;
    // The brackets fix the rounding: float addition is not associative, so regrouping could change
    // the last bits.
    for (std::size_t c = 0; c < 4; ++c) out[c] = ((p[0] * m[c] + p[1] * m[4 + c]) + p[2] * m[8 + c]) + m[12 + c];
    return out;
}

std::array<float, 4> host_vector_mul(const std::array<float, 4>& p, const draw::Matrix4& m) {
    std::array<float, 4> out;
    for (std::size_t c = 0; c < 4; ++c)
        out[c] = ((p[0] * m[c] + p[1] * m[4 + c]) + p[2] * m[8 + c]) + p[3] * m[12 + c];
    return out;
}

void multiply_object_matrices(std::span<const draw::Matrix4> objects, const draw::Matrix4& view,
                              std::vector<draw::Matrix4>& out) {
    out.reserve(out.size() + objects.size());
    for (const draw::Matrix4& object : objects) out.push_back(host_mat4_mul(object, view));
}

data::NativeMat4 native_matrix_of(const draw::Matrix4& m) {
    data::NativeMat4 out;
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[r][c] = data::native_word(m[r * 4 + c]);
    return out;
}

draw::Matrix4 host_matrix_of(const data::NativeMat4& m) {
    draw::Matrix4 out;
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[r * 4 + c] = data::host_single(m[r][c]);
    return out;
}

draw::Matrix4 frame_pixel_view(const data::NativeMat4& screen) {
    // The move comes second, so it acts on pixels times w and is still (-1792, -1824) after the
    // division by w: GS (2048, 2048) lands on (256, 224), the middle of the frame.
    return host_mat4_mul(host_matrix_of(screen), host_translation(-1792.0f, -1824.0f, 0.0f));
}

}  // namespace ostwend::world
