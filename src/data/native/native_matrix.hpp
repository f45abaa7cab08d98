#pragma once

// Vectors and 4×4 matrices in native arithmetic. Points are row vectors multiplied on the left
// (out[j] = Σk v[k]·M[k][j]); rows 0 to 2 of a rigid transform are its basis and row 3 its translation.
// Products come in two orders: the floating-point unit's plain sums and the vector unit's accumulator,
// whose overflow is sticky and whose underflowing terms are skipped.

#include "data/native/native_float.hpp"
#include "data/native/native_host_chain.hpp"

#include <array>
#include <cstdint>

namespace ostwend::data {

using NativeVec3 = std::array<NativeFloat, 3>;
/// x, y, z, w; a three-component vector is the first three.
using NativeVec4 = std::array<NativeFloat, 4>;
/// Four rows of four, row-major.
using NativeMat4 = std::array<NativeVec4, 4>;

/// Two words packed in 64 bits, x in the low word and y in the high word.
constexpr std::uint64_t native_pack_pair(std::uint32_t x, std::uint32_t y) {
    return std::uint64_t{x} | (std::uint64_t{y} << 32);
}
constexpr std::uint32_t native_pair_x(std::uint64_t pair) { return static_cast<std::uint32_t>(pair); }
constexpr std::uint32_t native_pair_y(std::uint64_t pair) { return static_cast<std::uint32_t>(pair >> 32); }

/// The identity: 1.0 on the diagonal, +0 elsewhere.
constexpr NativeMat4 native_identity_matrix() {
    NativeMat4 m{};
    for (std::size_t i = 0; i < 4; ++i) m[i][i] = NativeFloat{0x3F800000};
    return m;
}

/// v·m with every column summed in order by the floating-point unit.
NativeVec4 native_vec4_mul_mat4(const NativeMat4& m, const NativeVec4& v);
/// v·m through the vector unit's accumulator: an overflowing product takes over and freezes the sum,
/// an underflowing one is skipped.
NativeVec4 vu_vec4_mul_mat4(const NativeMat4& m, const NativeVec4& v);
/// The two products column by column in scalar native arithmetic: the reference rules the four-lane forms
/// above follow wherever they take it.
NativeVec4 native_vec4_mul_mat4_exact(const NativeMat4& m, const NativeVec4& v);
NativeVec4 vu_vec4_mul_mat4_exact(const NativeMat4& m, const NativeVec4& v);
/// n·m: row i is vu_vec4_mul_mat4(m, row i of n).
NativeMat4 vu_mat4_mul(const NativeMat4& m, const NativeMat4& n);
/// vu_mat4_mul row by row by the column rules (the reference).
NativeMat4 vu_mat4_mul_exact(const NativeMat4& m, const NativeMat4& n);
/// m·R(axis, a): the rows of m rotated by a radians about axis 0 (X), 1 (Y) or 2 (Z); larger axes wrap mod 3.
NativeMat4 vu_rotate_matrix(const NativeMat4& m, std::uint32_t axis, NativeFloat a);
/// vu_rotate_matrix in word-by-word native arithmetic (the reference rule it follows on the host unit).
NativeMat4 vu_rotate_matrix_exact(const NativeMat4& m, std::uint32_t axis, NativeFloat a);
/// The inverse of a rigid transform: the transposed basis and the translation carried back through it.
NativeMat4 native_invert_rigid_matrix(const NativeMat4& m);
/// The point (x, y, 0, 1) of a packed pair through m, as packed integers (x low, y high).
std::uint64_t native_project_point2(const NativeMat4& m, std::uint64_t p);

/// (a.x + b.x, a.y + b.y) of packed pairs.
constexpr std::uint64_t native_vec2_add(std::uint64_t a, std::uint64_t b) {
    return native_pack_pair(native_plus({native_pair_x(a)}, {native_pair_x(b)}).bits,
                            native_plus({native_pair_y(a)}, {native_pair_y(b)}).bits);
}

namespace native_detail {

/// Four words in one host vector register.
using HostChainLanes = std::uint32_t __attribute__((vector_size(16)));

/// True when every component of the vectors is a wide word (host_chain_wide), tested four lanes at a time.
[[gnu::always_inline]] inline bool host_chain_wide3(const NativeVec3& a, const NativeVec3& b) {
    const HostChainLanes va{a[0].bits, a[1].bits, a[2].bits, 0u};
    const HostChainLanes vb{b[0].bits, b[1].bits, b[2].bits, 0u};
    const auto wide = [](HostChainLanes v) {
        return (((v >> 23) & 0xFFu) - 80u < 96u) | ((v << 1) == 0u);
    };
    const auto both = wide(va) & wide(vb);
    using Halves = std::uint64_t __attribute__((vector_size(16)));
    const Halves h = reinterpret_cast<Halves>(both);
    return (h[0] & h[1]) == ~std::uint64_t{0};
}

[[gnu::always_inline]] inline NativeVec3 host_chain_out3(double x, double y, double z) {
    return {host_chain_out({x}), host_chain_out({y}), host_chain_out({z})};
}

// The word rules of the helpers below, kept out of line so that the double forms inline small.
[[gnu::noinline]] constexpr NativeVec3 sub_vec3_words(const NativeVec3& a, const NativeVec3& b) {
    return {native_minus(a[0], b[0]), native_minus(a[1], b[1]), native_minus(a[2], b[2])};
}
[[gnu::noinline]] constexpr NativeVec3 vec3_scale_words(const NativeVec3& v, NativeFloat s) {
    return {native_mul(v[0], s), native_mul(v[1], s), native_mul(v[2], s)};
}

}  // namespace native_detail

// The vector helpers take host doubles where all their words are wide (native_host_chain.hpp) and the word
// rules otherwise; both give the same bits.

/// a − b.
[[gnu::always_inline]] constexpr NativeVec3 native_sub_vec3(const NativeVec3& a, const NativeVec3& b) {
    if !consteval {
        using namespace native_detail;
        if (host_chain_wide3(a, b)) [[likely]]
            return host_chain_out3(host_chain_add(host_double(a[0]), -host_double(b[0])),
                                   host_chain_add(host_double(a[1]), -host_double(b[1])),
                                   host_chain_add(host_double(a[2]), -host_double(b[2])));
    }
    return native_detail::sub_vec3_words(a, b);
}

/// v[i] × s.
[[gnu::always_inline]] constexpr NativeVec3 native_vec3_scale(const NativeVec3& v, NativeFloat s) {
    if !consteval {
        using namespace native_detail;
        if (host_chain_wide3(v, {s, s, s})) [[likely]] {
            const double k = host_double(s);
            return host_chain_out3(host_chain_mul(host_double(v[0]), k), host_chain_mul(host_double(v[1]), k),
                                   host_chain_mul(host_double(v[2]), k));
        }
    }
    return native_detail::vec3_scale_words(v, s);
}

/// v[i] × s.
constexpr NativeVec4 native_vec4_scale(const NativeVec4& v, NativeFloat s) {
    return {native_mul(v[0], s), native_mul(v[1], s), native_mul(v[2], s), native_mul(v[3], s)};
}

/// v[i] × 0.5; an exponent-1 component becomes a signed zero.
constexpr NativeVec3 native_vec3_half(const NativeVec3& v) { return native_vec3_scale(v, NativeFloat{0x3F000000}); }

/// v[i] × 0.5.
constexpr NativeVec4 native_vec4_half(const NativeVec4& v) { return native_vec4_scale(v, NativeFloat{0x3F000000}); }

/// int(v[i]), truncated and saturated.
constexpr std::array<std::int32_t, 4> native_vec4_to_int(const NativeVec4& v) {
    return {native_f32_to_i32(v[0]), native_f32_to_i32(v[1]), native_f32_to_i32(v[2]), native_f32_to_i32(v[3])};
}

/// (v × r, +0) with r = 1 / |v|; a zero vector gives zeros carrying its components' signs.
constexpr NativeVec4 native_normalize3(const NativeVec3& v) {
    const NativeFloat squares = native_plus(native_plus(native_mul(v[0], v[0]), native_mul(v[1], v[1])),
                                            native_mul(v[2], v[2]));
    const NativeFloat r = native_div(NativeFloat{0x3F800000}, native_plus(NativeFloat{0}, native_sqrt(squares)));
    return {native_mul(v[0], r), native_mul(v[1], r), native_mul(v[2], r), NativeFloat{0}};
}

}  // namespace ostwend::data
