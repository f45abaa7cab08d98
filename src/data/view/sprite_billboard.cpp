#include "data/view/sprite_billboard.hpp"

#include "data/native/host_single.hpp"
#include "data/native/native_lanes.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_unit_matrix.hpp"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ostwend::data {
namespace {

constexpr NativeFloat BILLBOARD_MINUS_ONE{0xBF800000u};
constexpr NativeFloat BILLBOARD_SIXTEEN{0x41800000u};

// The host compare the clamps make: a NaN on either side is never below.
bool billboard_below(NativeFloat a, NativeFloat b) { return static_cast<double>(host_single(a)) < static_cast<double>(host_single(b)); }

#if defined(__x86_64__)

// Many sprites of one facing factor and view, two rows of a matrix in one register (AVX2) on the scope's
// rounding. Where every word of both products' factors is a signed zero or of exponent 80 to 175, each lane is
// its own chain of the terms summed in order, as the matrix products make them; rows 2 and 3 of the scale are
// those of the identity, so the placed rows 2 and 3 (before the move) and the result's row 2 are the same for
// every sprite.
#define OSTWEND_BILLBOARD __attribute__((target("avx2,fma"), always_inline)) inline

OSTWEND_BILLBOARD __m256i billboard_lanes_in_range(__m256i w) {
    const __m256i e = _mm256_and_si256(_mm256_srli_epi32(w, 23), _mm256_set1_epi32(0xFF));
    const __m256i wide = _mm256_and_si256(_mm256_cmpgt_epi32(e, _mm256_set1_epi32(80 - 1)),
                                          _mm256_cmpgt_epi32(_mm256_set1_epi32(175 + 1), e));
    return _mm256_or_si256(wide, _mm256_cmpeq_epi32(_mm256_slli_epi32(w, 1), _mm256_setzero_si256()));
}
OSTWEND_BILLBOARD bool billboard_in_range(__m256 a, __m256 b) {
    return _mm256_movemask_epi8(_mm256_and_si256(billboard_lanes_in_range(_mm256_castps_si256(a)),
                                                 billboard_lanes_in_range(_mm256_castps_si256(b)))) == -1;
}
OSTWEND_BILLBOARD __m256 billboard_rows(const NativeVec4& a, const NativeVec4& b) {
    return _mm256_setr_m128(_mm_loadu_ps(reinterpret_cast<const float*>(a.data())),
                            _mm_loadu_ps(reinterpret_cast<const float*>(b.data())));
}
/// Two rows of n (one a half) times m, whose rows k lie in both halves of m[k].
OSTWEND_BILLBOARD __m256 billboard_product(__m256 n, const __m256 (&m)[4]) {
    __m256 acc = unit_lanes::mul(_mm256_permute_ps(n, 0x00), m[0]);
    acc = unit_lanes::add(acc, unit_lanes::mul(_mm256_permute_ps(n, 0x55), m[1]));
    acc = unit_lanes::add(acc, unit_lanes::mul(_mm256_permute_ps(n, 0xAA), m[2]));
    return unit_lanes::add(acc, unit_lanes::mul(_mm256_permute_ps(n, 0xFF), m[3]));
}

/// The fast form of sprite_billboard_matrices_facing; false where the facing factor, the view or the constant
/// rows leave the range (nothing written then).
__attribute__((target("avx2,fma"))) bool billboard_matrices_lanes(const NativeMat4& facing, const NativeMat4& view,
                                                                 std::span<const NativeVec3> positions,
                                                                 std::span<const std::uint64_t> scales,
                                                                 std::span<NativeMat4> out, const NativeHostUnit& unit) {
    if (!billboard_in_range(billboard_rows(facing[0], facing[1]), billboard_rows(facing[2], facing[3])) ||
        !billboard_in_range(billboard_rows(view[0], view[1]), billboard_rows(view[2], view[3])))
        return false;
    __m256 f[4], v[4];
    for (std::size_t k = 0; k < 4; ++k) {
        f[k] = billboard_rows(facing[k], facing[k]);
        v[k] = billboard_rows(view[k], view[k]);
    }
    const NativeMat4 identity = native_identity_matrix();
    // Rows 2 and 3 of facing × scale, the same for every scale.
    const __m256 placed_back = billboard_product(billboard_rows(identity[2], identity[3]), f);
    const __m128 placed_two = _mm256_castps256_ps128(placed_back);
    const __m128 placed_three = _mm256_extractf128_ps(placed_back, 1);
    if (!billboard_in_range(_mm256_setr_m128(placed_two, placed_two), _mm256_setr_m128(placed_two, placed_two)))
        return false;
    // Row 2 of view × placed, likewise.
    NativeVec4 row_two;
    _mm_storeu_ps(reinterpret_cast<float*>(row_two.data()),
                  _mm256_castps256_ps128(billboard_product(_mm256_setr_m128(placed_two, placed_two), v)));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const __m256i scale_words =
            _mm256_setr_epi32(static_cast<int>(native_pair_x(scales[i])), 0, 0, 0, 0,
                              static_cast<int>(native_pair_y(scales[i])), 0, 0);
        const __m256 placed_front = billboard_product(_mm256_castsi256_ps(scale_words), f);
        const NativeVec3& p = positions[i];
        const __m128 move = _mm_castsi128_ps(_mm_setr_epi32(static_cast<int>(p[0].bits), static_cast<int>(p[1].bits),
                                                            static_cast<int>(p[2].bits), 0));
        // The move leaves w as it is (adding +0 would turn a -0 to +0).
        const __m128 moved = _mm_blend_ps(unit_lanes::add(placed_three, move), placed_three, 0x8);
        const __m256 placed_moved = _mm256_setr_m128(moved, placed_two);
        if (!billboard_in_range(_mm256_castsi256_ps(scale_words), placed_front) ||
            !billboard_in_range(placed_moved, placed_moved)) [[unlikely]] {
            out[i] = sprite_billboard_matrix_facing(unit, facing, view, p, scales[i], NativeFloat{});
            continue;
        }
        const __m256 front = billboard_product(placed_front, v);
        const __m128 three = _mm256_castps256_ps128(billboard_product(placed_moved, v));
        NativeMat4& m = out[i];
        _mm256_storeu_ps(reinterpret_cast<float*>(m[0].data()), front);
        m[2] = row_two;
        _mm_storeu_ps(reinterpret_cast<float*>(m[3].data()), three);
    }
    return true;
}

#undef OSTWEND_BILLBOARD

#endif

}  // namespace

CameraRotation sprite_facing_rotation(const NativeMat4& world_to_camera) {
    CameraRotation out{};
    for (std::size_t i = 0; i < 3; ++i) out[i] = {world_to_camera[i][0], world_to_camera[i][1], world_to_camera[i][2]};
    return out;
}

NativeMat4 sprite_facing_factor(const CameraRotation& camera) {
    NativeMat4 turned_back = native_identity_matrix();
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) turned_back[i][j] = camera[j][i];

    NativeMat4 flip = native_identity_matrix();
    flip[1][1] = BILLBOARD_MINUS_ONE;
    flip[2][2] = BILLBOARD_MINUS_ONE;
    const NativeHostUnit unit;
    return vu_mat4_mul(unit, turned_back, flip);
}

NativeMat4 sprite_billboard_matrix_facing(const NativeMat4& facing, const NativeMat4& view, const NativeVec3& position,
                                          std::uint64_t scale, NativeFloat angle) {
    const NativeHostUnit unit;  // one switch for the turn and the two products
    return sprite_billboard_matrix_facing(unit, facing, view, position, scale, angle);
}

NativeMat4 sprite_billboard_matrix_facing(const NativeHostUnit& unit, const NativeMat4& facing, const NativeMat4& view,
                                          const NativeVec3& position, std::uint64_t scale, NativeFloat angle) {
    NativeMat4 scaled = native_identity_matrix();
    scaled[0][0] = NativeFloat{native_pair_x(scale)};
    scaled[1][1] = NativeFloat{native_pair_y(scale)};
    if ((angle.bits & NATIVE_MAGNITUDE) != 0) scaled = vu_rotate_matrix(unit, scaled, 2, angle);
    NativeMat4 placed = vu_mat4_mul(unit, facing, scaled);
    for (std::size_t i = 0; i < 3; ++i) placed[3][i] = unit.plus(placed[3][i], position[i]);
    return vu_mat4_mul(unit, view, placed);
}

void sprite_billboard_matrices_facing(const NativeHostUnit& unit, const NativeMat4& facing, const NativeMat4& view,
                                      std::span<const NativeVec3> positions, std::span<const std::uint64_t> scales,
                                      std::span<NativeMat4> out) {
    const std::size_t n = std::min({positions.size(), scales.size(), out.size()});
#if defined(__x86_64__)
    if (native_detail::host_eight_lanes && billboard_matrices_lanes(facing, view, positions.first(n), scales.first(n),
                                                                    out.first(n), unit)) [[likely]]
        return;
#endif
    for (std::size_t i = 0; i < n; ++i)
        out[i] = sprite_billboard_matrix_facing(unit, facing, view, positions[i], scales[i], NativeFloat{});
}

NativeMat4 sprite_billboard_matrix(const CameraRotation& camera, const NativeMat4& view, const NativeVec3& position,
                                   std::uint64_t scale, NativeFloat angle) {
    return sprite_billboard_matrix_facing(sprite_facing_factor(camera), view, position, scale, angle);
}

std::int32_t sprite_fog_value(const NativeMat4& sprite, const SpriteFog& fog) {
    using namespace native_operators;
    NativeFloat v = native_mul(fog.base, NATIVE_ONE) + native_mul(fog.slope, sprite[3][3]);
    if (!billboard_below(v, fog.far_value)) v = fog.far_value;
    if (!billboard_below(fog.near_value, v)) v = fog.near_value;
    return native_f32_to_i32(native_mul(v, BILLBOARD_SIXTEEN)) >> 4;
}

}  // namespace ostwend::data
