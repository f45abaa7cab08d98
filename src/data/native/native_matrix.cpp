#include "data/native/native_matrix.hpp"

#include "data/native/native_operators.hpp"

#include <bit>

namespace ostwend::data {
namespace {

using namespace native_operators;

constexpr NativeFloat ZERO{0x00000000};
constexpr NativeFloat ONE{0x3F800000};

enum class TermKind : std::uint8_t { Normal, Zero, Underflow, Overflow };

struct Term {
    NativeFloat value;
    TermKind kind = TermKind::Normal;
};

/// a × b with the class of its exact product, which the vector unit's accumulator reacts to.
Term classified_product(NativeFloat a, NativeFloat b) {
    const std::uint32_t ea = native_exponent(a);
    const std::uint32_t eb = native_exponent(b);
    const NativeFloat value = a * b;
    if (ea == 0 || eb == 0) return {value, TermKind::Zero};
    const std::uint64_t product = std::uint64_t{native_significand(a)} * native_significand(b);
    const int biased = static_cast<int>(ea + eb) - 127 + static_cast<int>(product >> 47);
    if (biased > 255) return {value, TermKind::Overflow};
    if (biased < 1) return {value, TermKind::Underflow};
    return {value, TermKind::Normal};
}

/// True when the exact a + b has a biased exponent above 255.
bool sum_overflows(NativeFloat a, NativeFloat b) {
    const std::uint32_t ea = native_exponent(a);
    const std::uint32_t eb = native_exponent(b);
    if (ea == 0 || eb == 0 || native_sign(a) != native_sign(b)) return false;
    const std::uint32_t large = ea >= eb ? ea : eb;
    const std::uint32_t small = ea >= eb ? eb : ea;
    const std::uint32_t gap = large - small;
    if (gap >= 25) return false;  // the smaller term is below half a unit of the larger one
    const std::uint64_t m_large = ea >= eb ? native_significand(a) : native_significand(b);
    const std::uint64_t m_small = ea >= eb ? native_significand(b) : native_significand(a);
    const std::uint64_t sum = (m_large << gap) + m_small;
    const int top = 63 - std::countl_zero(sum);
    return static_cast<int>(small) - 150 + top > 128;
}

NativeFloat vu_column(const NativeMat4& m, const NativeVec4& v, std::size_t j) {
    const Term p0 = classified_product(v[0], m[0][j]);
    NativeFloat acc = p0.value;
    bool sticky = p0.kind == TermKind::Overflow;
    for (std::size_t k = 1; k <= 2; ++k) {
        const Term p = classified_product(v[k], m[k][j]);
        if (p.kind == TermKind::Overflow) {
            acc = p.value;
            sticky = true;
        } else if (!sticky && p.kind != TermKind::Underflow) {
            sticky = sum_overflows(acc, p.value);
            acc = acc + p.value;
        }
    }
    const Term p3 = classified_product(v[3], m[3][j]);
    if (p3.kind == TermKind::Overflow) return p3.value;
    if (sticky || p3.kind == TermKind::Underflow) return acc;
    return acc + p3.value;
}

}  // namespace

NativeVec4 native_vec4_mul_mat4(const NativeMat4& m, const NativeVec4& v) {
    NativeVec4 out;
    for (std::size_t j = 0; j < 4; ++j)
        out[j] = (((v[0] * m[0][j]) + (v[1] * m[1][j])) + (v[2] * m[2][j])) + (v[3] * m[3][j]);
    return out;
}

NativeVec4 vu_vec4_mul_mat4(const NativeMat4& m, const NativeVec4& v) {
    return {vu_column(m, v, 0), vu_column(m, v, 1), vu_column(m, v, 2), vu_column(m, v, 3)};
}

NativeMat4 vu_mat4_mul(const NativeMat4& m, const NativeMat4& n) {
    return {vu_vec4_mul_mat4(m, n[0]), vu_vec4_mul_mat4(m, n[1]), vu_vec4_mul_mat4(m, n[2]),
            vu_vec4_mul_mat4(m, n[3])};
}

NativeMat4 vu_rotate_matrix(const NativeMat4& m, std::uint32_t axis, NativeFloat a) {
    const bool negative = native_exponent(a) != 0 && native_sign(a) != 0;
    const NativeFloat b = negative ? NATIVE_HALF_PI + a : NATIVE_HALF_PI - a;
    const NativeFloat b2 = b * b;
    // cos a as the sine series of π/2 − |a|, odd and of degree 9, with the vector unit's coefficients.
    constexpr NativeFloat K1{0xBE2AAAA4}, K2{0x3C08873E}, K3{0xB94FB21F}, K4{0x362E9C14};
    const NativeFloat c = (((b + ((b * K1) * b2)) + (((b * K2) * b2) * b2)) + ((((b * K3) * b2) * b2) * b2)) +
                          (((((b * K4) * b2) * b2) * b2) * b2);
    NativeFloat s = native_sqrt(ONE - (c * c));
    s = negative ? ZERO - s : ZERO + s;

    NativeMat4 r = native_identity_matrix();
    const std::uint32_t i1 = (axis + 1) % 3;
    const std::uint32_t i2 = (axis + 2) % 3;
    r[i1][i1] = ZERO + c;
    r[i2][i2] = ZERO + c;
    r[i1][i2] = ZERO + s;
    r[i2][i1] = ZERO - s;
    return {vu_vec4_mul_mat4(r, m[0]), vu_vec4_mul_mat4(r, m[1]), vu_vec4_mul_mat4(r, m[2]),
            vu_vec4_mul_mat4(r, m[3])};
}

NativeMat4 native_invert_rigid_matrix(const NativeMat4& m) {
    NativeMat4 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) out[i][j] = m[j][i];
        out[i][3] = ZERO;
    }
    for (std::size_t j = 0; j < 3; ++j)
        out[3][j] = ZERO - (((m[3][0] * m[j][0]) + (m[3][1] * m[j][1])) + (m[3][2] * m[j][2]));
    out[3][3] = m[3][3];
    return out;
}

std::uint64_t native_project_point2(const NativeMat4& m, std::uint64_t p) {
    const NativeVec4 w = native_vec4_mul_mat4(m, {NativeFloat{native_pair_x(p)}, NativeFloat{native_pair_y(p)}, ZERO, ONE});
    return native_pack_pair(static_cast<std::uint32_t>(native_f32_to_i32(w[0])),
                            static_cast<std::uint32_t>(native_f32_to_i32(w[1])));
}

}  // namespace ostwend::data
