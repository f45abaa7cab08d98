#include "data/native/native_matrix.hpp"

#include "data/core/invariant.hpp"

#include "data/native/native_lanes.hpp"
#include "data/native/native_unit_matrix.hpp"
#include "data/native/native_unit_batch.hpp"

#include "data/native/native_operators.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)

// The four columns of v·m at once, each lane its own chain of truncating roundings: four single lanes on the
// host unit under a NativeHostUnit, or two double lanes at a time outside one. It applies when every word is a
// signed zero or has an exponent of 80 to 175: every nonzero product and partial sum then lies in
// [2^-117, 2^100), so neither form of the product meets overflow or underflow, and both reduce to the plain
// sums in order.
/// All ones in the lanes of the four words that are signed zeros or of exponent 80 to 175.
__m128i product_lanes_in_range(__m128i w) {
    const __m128i e = _mm_and_si128(_mm_srli_epi32(w, 23), _mm_set1_epi32(0xFF));
    const __m128i in_range = _mm_and_si128(_mm_cmpgt_epi32(e, _mm_set1_epi32(80 - 1)), _mm_cmplt_epi32(e, _mm_set1_epi32(175 + 1)));
    const __m128i zero = _mm_cmpeq_epi32(_mm_slli_epi32(w, 1), _mm_setzero_si128());
    return _mm_or_si128(in_range, zero);
}
__m128i product_row_in_range(const NativeVec4& row) {
    return product_lanes_in_range(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.data())));
}

// Assembly, so that the compiler neither folds the operations at its own rounding nor moves them out of the
// scope.
__m128 product_lanes_mul(__m128 a, __m128 b) {
    asm volatile("mulps %1, %0" : "+x"(a) : "x"(b));
    return a;
}
__m128 product_lanes_add(__m128 a, __m128 b) {
    asm volatile("addps %1, %0" : "+x"(a) : "x"(b));
    return a;
}
__m128 product_lanes_sub(__m128 a, __m128 b) {
    asm volatile("subps %1, %0" : "+x"(a) : "x"(b));
    return a;
}

/// v·m in range in four single lanes, inside a NativeHostUnit scope.
NativeVec4 product_in_range_unit(const NativeMat4& m, const NativeVec4& v) {
    const auto row = [&](std::size_t k) { return _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m[k].data()))); };
    const __m128 vs = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data())));
    __m128 acc = product_lanes_mul(_mm_shuffle_ps(vs, vs, 0x00), row(0));
    acc = product_lanes_add(acc, product_lanes_mul(_mm_shuffle_ps(vs, vs, 0x55), row(1)));
    acc = product_lanes_add(acc, product_lanes_mul(_mm_shuffle_ps(vs, vs, 0xAA), row(2)));
    acc = product_lanes_add(acc, product_lanes_mul(_mm_shuffle_ps(vs, vs, 0xFF), row(3)));
    NativeVec4 result;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(result.data()), _mm_castps_si128(acc));
    return result;
}

/// The doubles of the words: clearing the 29 fraction bits a single lacks truncates a product or sum.
__m128d product_truncated(__m128d x) {
    return _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(~std::uint64_t{0x1FFFFFFF}))));
}

/// acc + p truncated, for two singles held as doubles. The double sum truncates right except where one term
/// vanishes in it against the other sign, which still takes the result one unit toward zero, and where the
/// terms cancel, which gives +0 unless both are −0 (rounding downward gives −0).
__m128d product_sum(__m128d acc, __m128d p) {
    const __m128d sum = _mm_add_pd(acc, p);
    const __m128d differ = _mm_cmplt_pd(_mm_mul_pd(acc, p), _mm_setzero_pd());
    const __m128d absorbed = _mm_or_pd(_mm_cmpeq_pd(sum, acc), _mm_cmpeq_pd(sum, p));
    const __m128i step = _mm_and_si128(_mm_castpd_si128(_mm_and_pd(differ, absorbed)), _mm_set1_epi64x(1ll << 29));
    const __m128d cancelled = _mm_and_pd(_mm_cmpeq_pd(sum, _mm_setzero_pd()), _mm_set1_pd(-0.0));
    const __m128d sign = _mm_andnot_pd(_mm_and_pd(_mm_and_pd(acc, p), cancelled), cancelled);
    return _mm_andnot_pd(sign, _mm_castsi128_pd(_mm_sub_epi64(_mm_castpd_si128(product_truncated(sum)), step)));
}

/// v·m in range in two double lanes, outside a NativeHostUnit scope.
NativeVec4 product_in_range_doubles(const NativeMat4& m, const NativeVec4& v) {
    const __m128 vs = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data())));
    const __m128d v01 = _mm_cvtps_pd(vs);
    const __m128d v23 = _mm_cvtps_pd(_mm_movehl_ps(vs, vs));
    const __m128d vk[4] = {_mm_unpacklo_pd(v01, v01), _mm_unpackhi_pd(v01, v01), _mm_unpacklo_pd(v23, v23),
                           _mm_unpackhi_pd(v23, v23)};
    __m128d lo = _mm_setzero_pd();
    __m128d hi = _mm_setzero_pd();
    for (std::size_t k = 0; k < 4; ++k) {
        const __m128 row = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m[k].data())));
        const __m128d p_lo = product_truncated(_mm_mul_pd(vk[k], _mm_cvtps_pd(row)));
        const __m128d p_hi = product_truncated(_mm_mul_pd(vk[k], _mm_cvtps_pd(_mm_movehl_ps(row, row))));
        lo = k == 0 ? p_lo : product_sum(lo, p_lo);
        hi = k == 0 ? p_hi : product_sum(hi, p_hi);
    }
    const __m128 out = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
    NativeVec4 result;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(result.data()), _mm_castps_si128(out));
    return result;
}

/// product_in_range_doubles with the four columns in one 256-bit register (AVX2).
__attribute__((target("avx2,fma"))) NativeVec4 product_in_range_doubles4(const NativeMat4& m, const NativeVec4& v) {
    const __m256i truncate = _mm256_set1_epi64x(static_cast<long long>(~std::uint64_t{0x1FFFFFFF}));
    __m256d acc = _mm256_setzero_pd();
    for (std::size_t k = 0; k < 4; ++k) {
        const __m256d row = _mm256_cvtps_pd(_mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m[k].data()))));
        const __m256d vk = _mm256_set1_pd(static_cast<double>(std::bit_cast<float>(v[k].bits)));
        const __m256d p = _mm256_and_pd(_mm256_mul_pd(vk, row), _mm256_castsi256_pd(truncate));
        if (k == 0) {
            acc = p;
            continue;
        }
        // As product_sum: a term that vanishes against the other sign still takes the sum one unit toward zero.
        const __m256d sum = _mm256_add_pd(acc, p);
        const __m256d differ = _mm256_cmp_pd(_mm256_mul_pd(acc, p), _mm256_setzero_pd(), _CMP_LT_OQ);
        const __m256d absorbed = _mm256_or_pd(_mm256_cmp_pd(sum, acc, _CMP_EQ_OQ), _mm256_cmp_pd(sum, p, _CMP_EQ_OQ));
        const __m256i step = _mm256_and_si256(_mm256_castpd_si256(_mm256_and_pd(differ, absorbed)), _mm256_set1_epi64x(1ll << 29));
        // Cancelled terms give +0 unless both are −0.
        const __m256d cancelled = _mm256_and_pd(_mm256_cmp_pd(sum, _mm256_setzero_pd(), _CMP_EQ_OQ), _mm256_set1_pd(-0.0));
        const __m256d sign = _mm256_andnot_pd(_mm256_and_pd(_mm256_and_pd(acc, p), cancelled), cancelled);
        acc = _mm256_andnot_pd(sign, _mm256_castsi256_pd(_mm256_sub_epi64(_mm256_and_si256(_mm256_castpd_si256(sum), truncate), step)));
    }
    NativeVec4 result;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(result.data()), _mm_castps_si128(_mm256_cvtpd_ps(acc)));
    return result;
}

/// product_matrix_in_range on two 256-bit registers (AVX2).
__attribute__((target("avx2"))) bool product_matrix_in_range_eight(const NativeMat4& m) {
    __m256i all = _mm256_set1_epi32(-1);
    for (std::size_t half = 0; half < 2; ++half) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m[2 * half].data()));
        const __m256i e = _mm256_and_si256(_mm256_srli_epi32(w, 23), _mm256_set1_epi32(0xFF));
        const __m256i in_range = _mm256_and_si256(_mm256_cmpgt_epi32(e, _mm256_set1_epi32(80 - 1)),
                                                  _mm256_cmpgt_epi32(_mm256_set1_epi32(175 + 1), e));
        const __m256i zero = _mm256_cmpeq_epi32(_mm256_slli_epi32(w, 1), _mm256_setzero_si256());
        all = _mm256_and_si256(all, _mm256_or_si256(in_range, zero));
    }
    return _mm256_movemask_epi8(all) == -1;
}

// The products and sums of v·m rounded toward zero by the instructions themselves (AVX-512's embedded rounding),
// which read the same in any mode; only the low four lanes of the registers are used.
#define OSTWEND_RZ_TARGET __attribute__((target("avx512f"), always_inline)) inline
OSTWEND_RZ_TARGET __m512 product_rz_lanes(__m128 x) { return _mm512_zextps128_ps512(x); }
#undef OSTWEND_RZ_TARGET

// Whole matrices in one 512-bit register each (row i in lanes 4i to 4i + 3), their products rounded toward zero
// by the instructions, as the four-lane forms make them in range: each lane its own chain, the terms summed in
// order.
#define OSTWEND_ZMM __attribute__((target("avx512f"), always_inline)) inline
OSTWEND_ZMM __m512 zmm_matrix(const NativeMat4& m) { return _mm512_loadu_ps(m.data()->data()); }
OSTWEND_ZMM void zmm_store(NativeMat4& out, __m512 m) { _mm512_storeu_ps(out.data()->data(), m); }
/// The lanes holding signed zeros or words of exponent 80 to 175.
OSTWEND_ZMM __mmask16 zmm_in_range(__m512 x) {
    const __m512i twice = _mm512_slli_epi32(_mm512_castps_si512(x), 1);  // the exponent in the top byte
    const __mmask16 wide = _mm512_cmplt_epu32_mask(_mm512_sub_epi32(twice, _mm512_set1_epi32(80 << 24)),
                                                   _mm512_set1_epi32(96 << 24));
    return static_cast<__mmask16>(wide | _mm512_testn_epi32_mask(twice, twice));
}
/// Term k of n·m: in row i, n[i][k] times row k of m.
OSTWEND_ZMM __m512 zmm_product_term(__m512 n, __m512 m, int k) {
    const __m512i factor = _mm512_add_epi32(_mm512_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12), _mm512_set1_epi32(k));
    const __m512i row = _mm512_add_epi32(_mm512_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3), _mm512_set1_epi32(4 * k));
    return rz_lanes::mul(_mm512_permutexvar_ps(factor, n), _mm512_permutexvar_ps(row, m));
}
/// Row i of the result is row i of n times m: vu_mat4_mul(m, n) in range.
OSTWEND_ZMM __m512 zmm_matrix_product(__m512 n, __m512 m) {
    return rz_lanes::add(rz_lanes::add(rz_lanes::add(zmm_product_term(n, m, 0), zmm_product_term(n, m, 1)),
                                         zmm_product_term(n, m, 2)),
                          zmm_product_term(n, m, 3));
}
/// v·m in range, in the low four lanes.
OSTWEND_ZMM __m128 zmm_vector_product(__m128 v, __m512 m) {
    const __m512 p = rz_lanes::mul(
        _mm512_permutexvar_ps(_mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3), _mm512_castps128_ps512(v)), m);
    __m512 acc = rz_lanes::add(p, _mm512_shuffle_f32x4(p, p, 0x01));
    acc = rz_lanes::add(acc, _mm512_shuffle_f32x4(p, p, 0x02));
    return _mm512_castps512_ps128(rz_lanes::add(acc, _mm512_shuffle_f32x4(p, p, 0x03)));
}
#undef OSTWEND_ZMM

/// v·m in range in four single lanes rounded by the instructions, outside a NativeHostUnit scope.
__attribute__((target("avx512f"))) NativeVec4 product_in_range_rz(const NativeMat4& m, const NativeVec4& v) {
    const __m128 vs = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data())));
    __m128 rows[4];
    for (std::size_t k = 0; k < 4; ++k)
        rows[k] = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m[k].data())));
    __m512 acc = rz_lanes::mul(product_rz_lanes(_mm_shuffle_ps(vs, vs, 0x00)), product_rz_lanes(rows[0]));
    acc = rz_lanes::add(acc, rz_lanes::mul(product_rz_lanes(_mm_shuffle_ps(vs, vs, 0x55)), product_rz_lanes(rows[1])));
    acc = rz_lanes::add(acc, rz_lanes::mul(product_rz_lanes(_mm_shuffle_ps(vs, vs, 0xAA)), product_rz_lanes(rows[2])));
    acc = rz_lanes::add(acc, rz_lanes::mul(product_rz_lanes(_mm_shuffle_ps(vs, vs, 0xFF)), product_rz_lanes(rows[3])));
    // The low four lanes, taken over a zero source: g++'s cast takes them over an undefined one, which it reads as
    // used uninitialized here.
    NativeVec4 result;
    const __m128 low = _mm512_mask_extractf32x4_ps(_mm_setzero_ps(), 0xFF, acc, 0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(result.data()), _mm_castps_si128(low));
    return result;
}

/// v·m in range for a caller without a scope of its own: rounded by the instructions where the host can, in
/// doubles otherwise; both read the same in any mode (setting the unit for one product, or even reading its
/// control word, costs more).
NativeVec4 product_in_range(const NativeMat4& m, const NativeVec4& v) {
    if (native_detail::host_rounds_toward_zero) [[likely]] return product_in_range_rz(m, v);
    if (native_detail::host_eight_lanes) return product_in_range_doubles4(m, v);
    return product_in_range_doubles(m, v);
}

bool product_matrix_in_range(const NativeMat4& m) {
    if (native_detail::host_eight_lanes) return product_matrix_in_range_eight(m);
    const __m128i all = _mm_and_si128(_mm_and_si128(product_row_in_range(m[0]), product_row_in_range(m[1])),
                                      _mm_and_si128(product_row_in_range(m[2]), product_row_in_range(m[3])));
    return _mm_movemask_epi8(all) == 0xFFFF;
}
bool product_vector_in_range(const NativeVec4& v) { return _mm_movemask_epi8(product_row_in_range(v)) == 0xFFFF; }

/// The first two columns of (x, y, 0, 1)·m in range, as the low lanes of product_in_range (each lane is its own
/// chain): the columns' eight words and the point are checked, the other columns play no part. None outside
/// that range.
std::optional<std::uint64_t> projected_in_range(const NativeMat4& m, std::uint64_t p) {
    const auto row = [&](std::size_t k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m[k].data())); };
    const __m128i point = _mm_cvtsi64_si128(static_cast<long long>(p));
    const __m128i words[] = {_mm_unpacklo_epi64(row(0), row(1)), _mm_unpacklo_epi64(row(2), row(3)), point};
    __m128i all = _mm_set1_epi32(-1);
    for (const __m128i& w : words) all = _mm_and_si128(all, product_lanes_in_range(w));
    if (_mm_movemask_epi8(all) != 0xFFFF) return std::nullopt;
    // In doubles, which read the same in any mode.
    const __m128d xy = _mm_cvtps_pd(_mm_castsi128_ps(point));
    const __m128d vk[4] = {_mm_unpacklo_pd(xy, xy), _mm_unpackhi_pd(xy, xy), _mm_setzero_pd(), _mm_set1_pd(1.0)};
    __m128d lo = _mm_setzero_pd();
    for (std::size_t k = 0; k < 4; ++k) {
        const __m128d p_lo = product_truncated(_mm_mul_pd(vk[k], _mm_cvtps_pd(_mm_castsi128_ps(row(k)))));
        lo = k == 0 ? p_lo : product_sum(lo, p_lo);
    }
    const __m128 out = _mm_cvtpd_ps(lo);
    const auto words_out = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_castps_si128(out)));
    return native_pack_pair(static_cast<std::uint32_t>(native_f32_to_i32({native_pair_x(words_out)})),
                            static_cast<std::uint32_t>(native_f32_to_i32({native_pair_y(words_out)})));
}

#else

bool product_matrix_in_range(const NativeMat4&) { return false; }
bool product_vector_in_range(const NativeVec4&) { return false; }
NativeVec4 product_in_range(const NativeMat4& m, const NativeVec4& v) { return native_vec4_mul_mat4_exact(m, v); }
NativeVec4 product_in_range_unit(const NativeMat4& m, const NativeVec4& v) { return native_vec4_mul_mat4_exact(m, v); }
std::optional<std::uint64_t> projected_in_range(const NativeMat4&, std::uint64_t) { return std::nullopt; }

#endif

/// One host unit operation on words, unchecked: the caller knows the result stays below the largest finite
/// magnitude, where the unit agrees with the integer rules.
template <char Op>
[[gnu::always_inline]] inline NativeFloat unchecked_unit_op(NativeFloat x, NativeFloat y) {
#if defined(__x86_64__)
    return {std::bit_cast<std::uint32_t>(
        native_detail::host_unit_op<Op>(std::bit_cast<float>(x.bits), std::bit_cast<float>(y.bits)))};
#else
    if constexpr (Op == '+') return native_add_exact(x, y, false);
    else if constexpr (Op == '-') return native_add_exact(x, y, true);
    else return native_mul_exact(x, y);
#endif
}

/// cos a as the sine series of b = π/2 − |a|, odd and of degree 9, with the vector unit's coefficients; Checked
/// remakes by the integer rule every step the unit cannot take.
template <bool Checked>
[[gnu::always_inline]] inline NativeFloat rotation_cosine(const NativeHostUnit& unit, NativeFloat b) {
    const auto add = [&](NativeFloat x, NativeFloat y) __attribute__((always_inline)) {
        if constexpr (Checked) return unit.plus(x, y);
        else return unchecked_unit_op<'+'>(x, y);
    };
    const auto mul = [&](NativeFloat x, NativeFloat y) __attribute__((always_inline)) {
        if constexpr (Checked) return unit.mul(x, y);
        else return unchecked_unit_op<'*'>(x, y);
    };
    const NativeFloat b2 = mul(b, b);
    constexpr NativeFloat K1{0xBE2AAAA4}, K2{0x3C08873E}, K3{0xB94FB21F}, K4{0x362E9C14};
    return add(add(add(add(b, mul(mul(b, K1), b2)), mul(mul(mul(b, K2), b2), b2)),
                   mul(mul(mul(mul(b, K3), b2), b2), b2)),
               mul(mul(mul(mul(mul(b, K4), b2), b2), b2), b2));
}

/// b = π/2 − |a| of the turn's series, and whether a is negative.
[[gnu::always_inline]] inline NativeFloat rotation_argument(const NativeHostUnit& unit, NativeFloat a, bool& negative) {
    negative = native_exponent(a) != 0 && native_sign(a) != 0;
    return negative ? unit.plus(NATIVE_HALF_PI, a) : unit.minus(NATIVE_HALF_PI, a);
}

// Below 2^8 every term of the series stays below 2^54 and c × c below 2^108, so no step can saturate and the
// unit needs no check; zero-exponent words are zeros to it.
[[gnu::always_inline]] inline bool rotation_small(NativeFloat b) { return native_exponent(b) < 127 + 8; }

/// R(axis, a) from its words: c0 on the diagonal of the turned plane, s_plus above it and s_minus below.
[[gnu::always_inline]] inline NativeMat4 rotation_rows(std::uint32_t axis, NativeFloat c0, NativeFloat s_plus, NativeFloat s_minus) {
    const std::uint32_t i1 = (axis + 1) % 3;
    const std::uint32_t i2 = (axis + 2) % 3;
    NativeMat4 r;
#if defined(__x86_64__)
    if (i2 == (i1 + 1) % 3) {
        // Whole rows stored at once, so that the products' row loads that follow read them straight from the
        // stores (a row made of four word stores would have to wait for them to reach the cache).
        const std::uint32_t k = c0.bits, p = s_plus.bits, n = s_minus.bits, o = ONE.bits;
        const auto store = [&r](std::size_t row, std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(r[row].data()),
                             _mm_setr_epi32(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z), static_cast<int>(w)));
        };
        switch (i1) {
            case 1:  // about x
                store(0, o, 0, 0, 0), store(1, 0, k, p, 0), store(2, 0, n, k, 0);
                break;
            case 2:  // about y
                store(0, k, 0, n, 0), store(1, 0, o, 0, 0), store(2, p, 0, k, 0);
                break;
            default:  // about z
                store(0, k, p, 0, 0), store(1, n, k, 0, 0), store(2, 0, 0, o, 0);
                break;
        }
        store(3, 0, 0, 0, o);
        return r;
    }
#endif
    r = native_identity_matrix();
    r[i1][i1] = c0;
    r[i2][i2] = c0;
    r[i1][i2] = s_plus;
    r[i2][i1] = s_minus;
    return r;
}

/// R(axis, a) from the cosine its series gave.
[[gnu::always_inline]] inline NativeMat4 rotation_from_cosine(const NativeHostUnit& unit, std::uint32_t axis, bool negative, bool small,
                                                          NativeFloat c) {
    NativeFloat s = unit.sqrt(small ? unchecked_unit_op<'-'>(ONE, unchecked_unit_op<'*'>(c, c))
                                    : unit.minus(ONE, unit.mul(c, c)));
    s = negative ? unit.minus(ZERO, s) : unit.plus(ZERO, s);
    return rotation_rows(axis, unit.plus(ZERO, c), unit.plus(ZERO, s), unit.minus(ZERO, s));
}

/// The turn vu_rotate_matrix applies, R(axis, a), on the caller's unit.
NativeMat4 rotation_on_unit(const NativeHostUnit& unit, std::uint32_t axis, NativeFloat a) {
    bool negative = false;
    const NativeFloat b = rotation_argument(unit, a, negative);
    const bool small = rotation_small(b);
    const NativeFloat c = small ? rotation_cosine<false>(unit, b) : rotation_cosine<true>(unit, b);
    return rotation_from_cosine(unit, axis, negative, small, c);
}

#if defined(__x86_64__)
/// R(axis, a) by instructions that round toward zero by themselves, outside any scope, where every step stays
/// among the normal words and zeros, so that the unit's flushes never come into play: b = π/2 − |a| a zero or of
/// exponent 118 to 134 (every term of the series then lies in [2^-100, 2^54), and a nonzero sum of such terms
/// keeps at least 2^-24 of the larger) and c a zero or of exponent 67 or more (c × c stays normal). None
/// elsewhere, or where the host cannot.
std::optional<NativeMat4> rotation_rz(std::uint32_t axis, NativeFloat a) {
    if (!native_detail::host_rounds_toward_zero) return std::nullopt;
    using native_detail::host_rz_op;
    const auto f = [](NativeFloat x) { return std::bit_cast<float>(x.bits); };
    const auto word = [](float x) { return NativeFloat{std::bit_cast<std::uint32_t>(x)}; };
    // A zero, or an exponent from least to below most.
    const auto within = [](float x, std::uint32_t least, std::uint32_t most) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
        return (bits << 1) == 0 || ((bits >> 23) & 0xFFu) - least < most - least;
    };
    // A zero-exponent word reads as the zero it stands for; exponent 255 is no number to the host.
    const NativeFloat flushed{native_detail::flushed_word(a.bits)};
    if (native_exponent(flushed) == 0xFFu) return std::nullopt;
    const bool negative = native_exponent(flushed) != 0 && native_sign(flushed) != 0;
    const float b = negative ? host_rz_op<'+'>(f(NATIVE_HALF_PI), f(flushed)) : host_rz_op<'-'>(f(NATIVE_HALF_PI), f(flushed));
    if (!within(b, 118, 135)) return std::nullopt;

    const auto mul = [](float x, float y) { return host_rz_op<'*'>(x, y); };
    const auto add = [](float x, float y) { return host_rz_op<'+'>(x, y); };
    const float b2 = mul(b, b);
    const float k1 = f(NativeFloat{0xBE2AAAA4}), k2 = f(NativeFloat{0x3C08873E}), k3 = f(NativeFloat{0xB94FB21F}),
                k4 = f(NativeFloat{0x362E9C14});
    const float c = add(add(add(add(b, mul(mul(b, k1), b2)), mul(mul(mul(b, k2), b2), b2)),
                            mul(mul(mul(mul(b, k3), b2), b2), b2)),
                        mul(mul(mul(mul(mul(b, k4), b2), b2), b2), b2));
    if (!within(c, 67, 255)) return std::nullopt;  // below 2^54 from the series' bound
    // A zero root would take its operand's sign, but 1 − c × c is never −0.
    const std::uint32_t d = std::bit_cast<std::uint32_t>(host_rz_op<'-'>(1.0f, mul(c, c)));
    float root;
    asm volatile("vsqrtss %{rz-sae%}, %1, %1, %0" : "=x"(root) : "x"(std::bit_cast<float>(d & NATIVE_MAGNITUDE)));
    const float s = negative ? host_rz_op<'-'>(0.0f, root) : host_rz_op<'+'>(0.0f, root);
    return rotation_rows(axis, word(host_rz_op<'+'>(0.0f, c)), word(host_rz_op<'+'>(0.0f, s)), word(host_rz_op<'-'>(0.0f, s)));
}
#else
std::optional<NativeMat4> rotation_rz(std::uint32_t, NativeFloat) { return std::nullopt; }
#endif

// Single words in host doubles, which read the same in any mode: a product of two singles is exact and its
// truncation by bits rounds it toward zero; a sum truncates right except where one term vanishes against the
// other sign (one unit toward zero then) or the terms cancel (+0 unless both are −0). Only for words that stay
// normal singles, as the turn's range below keeps them.
double rotation_double(std::uint32_t x) { return std::bit_cast<float>(x); }
std::uint32_t rotation_mul(std::uint32_t x, std::uint32_t y) {
    return native_detail::truncated_single(rotation_double(x) * rotation_double(y));
}
std::uint32_t rotation_add(std::uint32_t x, std::uint32_t y) {
    const double a = rotation_double(x), b = rotation_double(y), sum = a + b;
    if (sum == 0.0) return x & y & NATIVE_SIGN_BIT;
    const std::uint32_t r = native_detail::truncated_single(sum);
    return a * b < 0.0 && (sum == a || sum == b) ? r - 1 : r;
}

/// rotation_rz's turn in host doubles, for a host that cannot round toward zero by instruction, under the same
/// range (every step a normal word or a zero). None elsewhere.
std::optional<NativeMat4> rotation_in_doubles(std::uint32_t axis, NativeFloat a) {
    const auto within = [](std::uint32_t bits, std::uint32_t least, std::uint32_t most) {
        return (bits << 1) == 0 || ((bits >> 23) & 0xFFu) - least < most - least;
    };
    const std::uint32_t flushed = (a.bits & 0x7F800000u) != 0 ? a.bits : a.bits & NATIVE_SIGN_BIT;
    if (native_exponent(NativeFloat{flushed}) == 0xFFu) return std::nullopt;
    const bool negative = native_exponent(NativeFloat{flushed}) != 0 && (flushed & NATIVE_SIGN_BIT) != 0;
    const std::uint32_t b = rotation_add(NATIVE_HALF_PI.bits, negative ? flushed : flushed ^ NATIVE_SIGN_BIT);
    if (!within(b, 118, 135)) return std::nullopt;
    const auto mul = rotation_mul;
    const auto add = rotation_add;
    const std::uint32_t b2 = mul(b, b);
    const std::uint32_t c = add(add(add(add(b, mul(mul(b, 0xBE2AAAA4u), b2)), mul(mul(mul(b, 0x3C08873Eu), b2), b2)),
                                    mul(mul(mul(mul(b, 0xB94FB21Fu), b2), b2), b2)),
                                mul(mul(mul(mul(mul(b, 0x362E9C14u), b2), b2), b2), b2));
    if (!within(c, 67, 255)) return std::nullopt;  // below 2^54 from the series' bound
    // A zero root would take its operand's sign, but 1 − c × c is never −0.
    const std::uint32_t d = rotation_add(ONE.bits, mul(c, c) ^ NATIVE_SIGN_BIT);
    const std::uint32_t root = native_sqrt(NativeFloat{d & NATIVE_MAGNITUDE}).bits;
    const std::uint32_t s = negative ? rotation_add(0, root ^ NATIVE_SIGN_BIT) : rotation_add(0, root);
    return rotation_rows(axis, NativeFloat{rotation_add(0, c)}, NativeFloat{rotation_add(0, s)},
                         NativeFloat{rotation_add(0, s ^ NATIVE_SIGN_BIT)});
}

/// The turn outside a scope: by the instructions where the host can, in doubles otherwise.
std::optional<NativeMat4> rotation_without_scope(std::uint32_t axis, NativeFloat a) {
#if defined(__x86_64__)
    if (native_detail::host_rounds_toward_zero) return rotation_rz(axis, a);
#endif
    return rotation_in_doubles(axis, a);
}

#if defined(__x86_64__)
/// The unchecked series of rotation_cosine in four single lanes, in the same order: each lane is the word
/// rotation_cosine<false> makes of it.
__m128 rotation_cosines_lanes(__m128 b) {
    const auto mul = [](__m128 x, __m128 y) { return product_lanes_mul(x, y); };
    const auto add = [](__m128 x, __m128 y) { return product_lanes_add(x, y); };
    const auto k = [](std::uint32_t bits) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(bits))); };
    const __m128 b2 = mul(b, b);
    return add(add(add(add(b, mul(mul(b, k(0xBE2AAAA4)), b2)), mul(mul(mul(b, k(0x3C08873E)), b2), b2)),
                   mul(mul(mul(mul(b, k(0xB94FB21F)), b2), b2), b2)),
               mul(mul(mul(mul(mul(b, k(0x362E9C14)), b2), b2), b2), b2));
}
#endif

/// Up to four turns, their series side by side where every argument is small.
void rotations_on_unit(const NativeHostUnit& unit, const std::uint32_t* axes, const NativeFloat* angles, NativeMat4* out,
                       std::size_t n) {
    std::array<NativeFloat, 4> b{};
    std::array<bool, 4> negative{};
    std::array<bool, 4> small{};
    bool all_small = true;
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = rotation_argument(unit, angles[i], negative[i]);
        small[i] = rotation_small(b[i]);
        all_small = all_small && small[i];
    }
    std::array<NativeFloat, 4> c{};
#if defined(__x86_64__)
    if (all_small && n > 1) {
        const __m128 lanes = rotation_cosines_lanes(_mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data()))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c.data()), _mm_castps_si128(lanes));
    } else
#endif
    {
        for (std::size_t i = 0; i < n; ++i)
            c[i] = small[i] ? rotation_cosine<false>(unit, b[i]) : rotation_cosine<true>(unit, b[i]);
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = rotation_from_cosine(unit, axes[i], negative[i], small[i], c[i]);
}

#if defined(__x86_64__)
/// The words rotation_from_cosine gives up to four small turns, side by side on the caller's unit: c0, s_plus
/// and s_minus of each lane. False where an argument is not small or a root saturates (the one-by-one forms
/// then serve).
bool rotation_words_lanes(const std::array<NativeFloat, 4>& angles, __m128& c0, __m128& s_plus, __m128& s_minus) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(angles.data()));
    const __m128i zero = _mm_setzero_si128();
    const __m128i negative = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(a, _mm_set1_epi32(0x7F800000)), zero),
                                              _mm_srai_epi32(a, 31));
    const __m128 half_pi = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(NATIVE_HALF_PI.bits)));
    const auto pick = [&negative](__m128 if_negative, __m128 otherwise) {
        const __m128 n = _mm_castsi128_ps(negative);
        return _mm_or_ps(_mm_and_ps(n, if_negative), _mm_andnot_ps(n, otherwise));
    };
    const __m128 b = pick(product_lanes_add(half_pi, _mm_castsi128_ps(a)), product_lanes_sub(half_pi, _mm_castsi128_ps(a)));
    const __m128i e = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(b), 23), _mm_set1_epi32(0xFF));
    if (_mm_movemask_epi8(_mm_cmplt_epi32(e, _mm_set1_epi32(127 + 8))) != 0xFFFF) return false;
    const __m128 c = rotation_cosines_lanes(b);
    const __m128 one = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(ONE.bits)));
    const __m128 d = product_lanes_sub(one, product_lanes_mul(c, c));
    __m128 root;
    asm volatile("sqrtps %1, %0" : "=x"(root) : "x"(_mm_and_ps(d, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)))));
    const __m128i r = _mm_castps_si128(root);
    // A zero root would take its operand's sign, but 1 − c × c is never −0.
    if (_mm_movemask_epi8(_mm_cmplt_epi32(r, _mm_set1_epi32(0x7F7FFFFF))) != 0xFFFF) return false;
    const __m128 none = _mm_setzero_ps();
    const __m128 s = pick(product_lanes_sub(none, root), product_lanes_add(none, root));
    c0 = product_lanes_add(none, c);
    s_plus = product_lanes_add(none, s);
    s_minus = product_lanes_sub(none, s);
    return true;
}

/// Where each word of R(axis, a) comes from among the words of rotation_words_lanes held in one register (c0 in
/// lanes 0 to 3, s_plus in 4 to 7, s_minus in 8 to 11, then 1 and 0), for the turn in lane j.
constexpr std::array<std::array<std::array<int, 16>, 4>, 3> ROTATION_WORD_INDEX = [] {
    constexpr int K = 0, P = 4, N = 8, O = 12, Z = 13;
    constexpr std::array<std::array<int, 16>, 3> layout{{
        {O, Z, Z, Z, Z, K, P, Z, Z, N, K, Z, Z, Z, Z, O},  // about x
        {K, Z, N, Z, Z, O, Z, Z, P, Z, K, Z, Z, Z, Z, O},  // about y
        {K, P, Z, Z, N, K, Z, Z, Z, Z, O, Z, Z, Z, Z, O},  // about z
    }};
    std::array<std::array<std::array<int, 16>, 4>, 3> index{};
    for (std::size_t axis = 0; axis < 3; ++axis)
        for (std::size_t j = 0; j < 4; ++j)
            for (std::size_t i = 0; i < 16; ++i)
                index[axis][j][i] = layout[axis][i] + (layout[axis][i] < O ? static_cast<int>(j) : 0);
    return index;
}();

#define OSTWEND_ZMM __attribute__((target("avx512f"), always_inline)) inline
/// The words of rotation_words_lanes in one register, and whether every one is in the products' range.
OSTWEND_ZMM __m512 zmm_rotation_words(__m128 c0, __m128 s_plus, __m128 s_minus, bool& in_range) {
    __m512 words = _mm512_castps128_ps512(c0);
    words = _mm512_insertf32x4(words, s_plus, 1);
    words = _mm512_insertf32x4(words, s_minus, 2);
    words = _mm512_insertf32x4(words, _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(ONE.bits))), 3);
    in_range = zmm_in_range(words) == 0xFFFF;
    return words;
}
/// R(axis, a) of the turn in lane j.
OSTWEND_ZMM __m512 zmm_rotation(__m512 words, std::uint32_t axis, std::size_t j) {
    return _mm512_permutexvar_ps(_mm512_loadu_si512(ROTATION_WORD_INDEX[axis][j].data()), words);
}
#undef OSTWEND_ZMM

__attribute__((target("avx512f"), always_inline)) inline __m512 unit_lanes_word(std::uint32_t bits) {
    return _mm512_castsi512_ps(_mm512_set1_epi32(static_cast<int>(bits)));
}

/// rotation_words_lanes in sixteen lanes, each lane the words rotation_words_lanes gives it; false where an
/// argument is not small or a root saturates.
__attribute__((target("avx512f"))) bool rotation_words_zmm(const std::array<NativeFloat, 16>& angles, __m512& c0,
                                                           __m512& s_plus, __m512& s_minus) {
    const __m512i a = _mm512_loadu_si512(angles.data());
    const __mmask16 negative = _mm512_test_epi32_mask(a, _mm512_set1_epi32(0x7F800000)) &
                               _mm512_cmplt_epi32_mask(a, _mm512_setzero_si512());
    const __m512 half_pi = unit_lanes_word(NATIVE_HALF_PI.bits);
    const __m512 b = _mm512_mask_blend_ps(negative, unit_lanes::sub(half_pi, _mm512_castsi512_ps(a)),
                                          unit_lanes::add(half_pi, _mm512_castsi512_ps(a)));
    // The shift over a zero source in every lane: g++'s plain shift takes an undefined one, read as uninitialized.
    const __m512i e = _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, _mm512_castps_si512(b), 23), _mm512_set1_epi32(0xFF));
    if (_mm512_cmplt_epi32_mask(e, _mm512_set1_epi32(127 + 8)) != 0xFFFF) return false;
    const auto k = unit_lanes_word;
    using unit_lanes::add;
    using unit_lanes::mul;
    const __m512 b2 = mul(b, b);
    const __m512 c = add(add(add(add(b, mul(mul(b, k(0xBE2AAAA4)), b2)), mul(mul(mul(b, k(0x3C08873E)), b2), b2)),
                             mul(mul(mul(mul(b, k(0xB94FB21F)), b2), b2), b2)),
                         mul(mul(mul(mul(mul(b, k(0x362E9C14)), b2), b2), b2), b2));
    const __m512 one = k(ONE.bits);
    const __m512 d = _mm512_castsi512_ps(
        _mm512_and_si512(_mm512_castps_si512(unit_lanes::sub(one, mul(c, c))), _mm512_set1_epi32(0x7FFFFFFF)));
    const __m512 root = unit_lanes::root(d);
    // A zero root would take its operand's sign, but 1 − c × c is never −0.
    if (_mm512_cmplt_epi32_mask(_mm512_castps_si512(root), _mm512_set1_epi32(0x7F7FFFFF)) != 0xFFFF) return false;
    const __m512 none = _mm512_setzero_ps();
    const __m512 s = _mm512_mask_blend_ps(negative, unit_lanes::add(none, root), unit_lanes::sub(none, root));
    c0 = unit_lanes::add(none, c);
    s_plus = unit_lanes::add(none, s);
    s_minus = unit_lanes::sub(none, s);
    return true;
}

/// vu_turn_part_twice for two parts (or one, count 1) on 512-bit registers; false where a word leaves the
/// products' range, and the one-by-one forms serve.
__attribute__((target("avx512f"))) bool turn_part_twice_zmm(const NativeMat4& m, const NativeVec4& v, std::uint32_t first_axis,
                                                            std::uint32_t second_axis, const std::array<NativeFloat, 4>& angles,
                                                            std::size_t count, NativeMat4* turned, NativeVec4* moved) {
    __m128 c0, s_plus, s_minus;
    if (!rotation_words_lanes(angles, c0, s_plus, s_minus)) return false;
    bool in_range = false;
    const __m512 words = zmm_rotation_words(c0, s_plus, s_minus, in_range);
    const __m512 part = zmm_matrix(m);
    const __m128 vector = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data())));
    if (!in_range || zmm_in_range(part) != 0xFFFF || !product_vector_in_range(v)) return false;
    __m512 turned_parts[2], turns[2];
    for (std::size_t j = 0; j < count; ++j) {
        const __m512 a = zmm_rotation(words, first_axis, 2 * j);
        const __m512 b = zmm_rotation(words, second_axis, 2 * j + 1);
        const __m512 once = zmm_matrix_product(part, a);
        turns[j] = zmm_matrix_product(a, b);
        if ((zmm_in_range(once) & zmm_in_range(turns[j])) != 0xFFFF) return false;
        turned_parts[j] = zmm_matrix_product(once, b);
    }
    for (std::size_t j = 0; j < count; ++j) {
        zmm_store(turned[j], turned_parts[j]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(moved[j].data()), _mm_castps_si128(zmm_vector_product(vector, turns[j])));
    }
    return true;
}

/// vu_turned_vector on 512-bit registers; false where a word leaves the products' range.
__attribute__((target("avx512f"))) bool turned_vector_zmm(const NativeMat4& m, std::uint32_t axis, NativeFloat a,
                                                          const NativeMat4& after, const NativeVec4& v, NativeVec4& out) {
    __m128 c0, s_plus, s_minus;
    if (!rotation_words_lanes({a, a, a, a}, c0, s_plus, s_minus)) return false;
    bool in_range = false;
    const __m512 words = zmm_rotation_words(c0, s_plus, s_minus, in_range);
    const __m512 before = zmm_matrix(m), then = zmm_matrix(after);
    if (!in_range || (zmm_in_range(before) & zmm_in_range(then)) != 0xFFFF || !product_vector_in_range(v)) return false;
    // The product with the identity gives the turn back word for word, so m need not be told apart.
    const __m512 turned = zmm_matrix_product(before, zmm_rotation(words, axis, 0));
    if (zmm_in_range(turned) != 0xFFFF) return false;
    const __m512 through = zmm_matrix_product(turned, then);
    if (zmm_in_range(through) != 0xFFFF) return false;
    const __m128 vector = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data())));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), _mm_castps_si128(zmm_vector_product(vector, through)));
    return true;
}

/// vu_rotation_zyx_moving on 512-bit registers; false where a word leaves the products' range.
__attribute__((target("avx512f"))) bool rotation_zyx_moving_zmm(const NativeVec3& angles, const NativeVec4& v, NativeMat4& turn,
                                                                NativeVec4& moved) {
    __m128 c0, s_plus, s_minus;
    if (!rotation_words_lanes({angles[2], angles[1], angles[0], angles[0]}, c0, s_plus, s_minus)) return false;
    bool in_range = false;
    const __m512 words = zmm_rotation_words(c0, s_plus, s_minus, in_range);
    if (!in_range || !product_vector_in_range(v)) return false;
    const __m512 zy = zmm_matrix_product(zmm_rotation(words, 2, 0), zmm_rotation(words, 1, 1));
    if (zmm_in_range(zy) != 0xFFFF) return false;
    const __m512 zyx = zmm_matrix_product(zy, zmm_rotation(words, 0, 2));
    if (zmm_in_range(zyx) != 0xFFFF) return false;
    zmm_store(turn, zyx);
    const __m128 vector = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data())));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(moved.data()), _mm_castps_si128(zmm_vector_product(vector, zyx)));
    return true;
}

__attribute__((target("avx2,fma"), always_inline)) inline __m256 lanes8_word(std::uint32_t bits) {
    return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(bits)));
}

/// rotation_words_zmm in eight lanes (AVX2) on the scope's rounding, the angles' words in a: each lane the words
/// rotation_words_lanes gives it; false where an argument is not small or a root saturates.
__attribute__((target("avx2,fma"), always_inline)) inline bool rotation_words_eight_lanes(__m256i a, __m256& c0, __m256& s_plus,
                                                                                         __m256& s_minus) {
    const auto k = lanes8_word;
    const __m256i zero = _mm256_setzero_si256();
    const __m256 negative = _mm256_castsi256_ps(_mm256_andnot_si256(
        _mm256_cmpeq_epi32(_mm256_and_si256(a, _mm256_set1_epi32(0x7F800000)), zero), _mm256_srai_epi32(a, 31)));
    const __m256 half_pi = k(NATIVE_HALF_PI.bits);
    const __m256 b = _mm256_blendv_ps(unit_lanes::sub(half_pi, _mm256_castsi256_ps(a)),
                                      unit_lanes::add(half_pi, _mm256_castsi256_ps(a)), negative);
    const __m256i e = _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(b), 23), _mm256_set1_epi32(0xFF));
    if (!_mm256_testz_si256(_mm256_cmpgt_epi32(e, _mm256_set1_epi32(127 + 7)), _mm256_cmpgt_epi32(e, _mm256_set1_epi32(127 + 7))))
        return false;
    using unit_lanes::add;
    using unit_lanes::mul;
    const __m256 b2 = mul(b, b);
    const __m256 c = add(add(add(add(b, mul(mul(b, k(0xBE2AAAA4)), b2)), mul(mul(mul(b, k(0x3C08873E)), b2), b2)),
                             mul(mul(mul(mul(b, k(0xB94FB21F)), b2), b2), b2)),
                         mul(mul(mul(mul(mul(b, k(0x362E9C14)), b2), b2), b2), b2));
    const __m256 d = _mm256_and_ps(unit_lanes::sub(k(ONE.bits), mul(c, c)), k(0x7FFFFFFF));
    const __m256 root = unit_lanes::root(d);
    // A zero root would take its operand's sign, but 1 − c × c is never −0.
    const __m256i saturated = unit_lanes::saturated(root);
    if (!_mm256_testz_si256(saturated, saturated)) return false;
    const __m256 none = _mm256_setzero_ps();
    const __m256 s = _mm256_blendv_ps(unit_lanes::add(none, root), unit_lanes::sub(none, root), negative);
    c0 = unit_lanes::add(none, c);
    s_plus = unit_lanes::add(none, s);
    s_minus = unit_lanes::sub(none, s);
    return true;
}

/// rotation_words_eight_lanes for the first `n` angles; false, with nothing written, where an argument is not
/// small or a root saturates.
__attribute__((target("avx2,fma"))) bool rotation_words_eight(const NativeFloat* angles, std::size_t n, NativeFloat* c0,
                                                              NativeFloat* s_plus, NativeFloat* s_minus) {
    if (n == 8) {  // straight from and to the caller's words
        __m256 c, p, m;
        if (!rotation_words_eight_lanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(angles)), c, p, m)) return false;
        _mm256_storeu_ps(reinterpret_cast<float*>(c0), c);
        _mm256_storeu_ps(reinterpret_cast<float*>(s_plus), p);
        _mm256_storeu_ps(reinterpret_cast<float*>(s_minus), m);
        return true;
    }
    std::array<NativeFloat, 8> lanes{};  // the spare lanes turn by +0
    std::copy_n(angles, n, lanes.begin());
    __m256 c, p, m;
    if (!rotation_words_eight_lanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.data())), c, p, m))
        return false;
    std::array<NativeFloat, 8> out[3];
    _mm256_storeu_ps(reinterpret_cast<float*>(out[0].data()), c);
    _mm256_storeu_ps(reinterpret_cast<float*>(out[1].data()), p);
    _mm256_storeu_ps(reinterpret_cast<float*>(out[2].data()), m);
    std::copy_n(out[0].begin(), n, c0);
    std::copy_n(out[1].begin(), n, s_plus);
    std::copy_n(out[2].begin(), n, s_minus);
    return true;
}

// Whole matrices in two 256-bit registers each (rows 0 and 1, rows 2 and 3), their products on the scope's
// rounding (AVX2): in range each lane is its own chain, the terms summed in order, as the 512-bit forms make them.
#define OSTWEND_YMM __attribute__((target("avx2,fma"), always_inline)) inline
struct YmmMatrix {
    __m256 front, back;
};
OSTWEND_YMM YmmMatrix ymm_matrix(const NativeMat4& m) {
    return {_mm256_loadu_ps(reinterpret_cast<const float*>(m[0].data())), _mm256_loadu_ps(reinterpret_cast<const float*>(m[2].data()))};
}
OSTWEND_YMM void ymm_store(NativeMat4& out, const YmmMatrix& m) {
    _mm256_storeu_ps(reinterpret_cast<float*>(out[0].data()), m.front);
    _mm256_storeu_ps(reinterpret_cast<float*>(out[2].data()), m.back);
}
/// All ones in the lanes holding signed zeros or words of exponent 80 to 175.
OSTWEND_YMM __m256i ymm_lanes_in_range(__m256 x) {
    const __m256i w = _mm256_castps_si256(x);
    const __m256i e = _mm256_and_si256(_mm256_srli_epi32(w, 23), _mm256_set1_epi32(0xFF));
    const __m256i wide = _mm256_and_si256(_mm256_cmpgt_epi32(e, _mm256_set1_epi32(80 - 1)), _mm256_cmpgt_epi32(_mm256_set1_epi32(175 + 1), e));
    return _mm256_or_si256(wide, _mm256_cmpeq_epi32(_mm256_slli_epi32(w, 1), _mm256_setzero_si256()));
}
OSTWEND_YMM bool ymm_in_range(const YmmMatrix& m) {
    return _mm256_movemask_epi8(_mm256_and_si256(ymm_lanes_in_range(m.front), ymm_lanes_in_range(m.back))) == -1;
}
/// Rows i and i + 1 of n times m, from the two rows of n in one register and m's rows in both halves.
OSTWEND_YMM __m256 ymm_rows_product(__m256 n, const __m256 (&rows)[4]) {
    __m256 acc = unit_lanes::mul(_mm256_permute_ps(n, 0x00), rows[0]);
    acc = unit_lanes::add(acc, unit_lanes::mul(_mm256_permute_ps(n, 0x55), rows[1]));
    acc = unit_lanes::add(acc, unit_lanes::mul(_mm256_permute_ps(n, 0xAA), rows[2]));
    return unit_lanes::add(acc, unit_lanes::mul(_mm256_permute_ps(n, 0xFF), rows[3]));
}
/// Row i of the result is row i of n times m: vu_mat4_mul(unit, m, n) in range.
OSTWEND_YMM YmmMatrix ymm_matrix_product(const YmmMatrix& n, const YmmMatrix& m) {
    const __m256 rows[4]{_mm256_permute2f128_ps(m.front, m.front, 0x00), _mm256_permute2f128_ps(m.front, m.front, 0x11),
                         _mm256_permute2f128_ps(m.back, m.back, 0x00), _mm256_permute2f128_ps(m.back, m.back, 0x11)};
    return {ymm_rows_product(n.front, rows), ymm_rows_product(n.back, rows)};
}
/// v·m in range.
OSTWEND_YMM __m128 ymm_vector_product(__m128 v, const YmmMatrix& m) {
    const __m128 rows[4]{_mm256_castps256_ps128(m.front), _mm256_extractf128_ps(m.front, 1), _mm256_castps256_ps128(m.back),
                         _mm256_extractf128_ps(m.back, 1)};
    __m128 acc = unit_lanes::mul(_mm_permute_ps(v, 0x00), rows[0]);
    acc = unit_lanes::add(acc, unit_lanes::mul(_mm_permute_ps(v, 0x55), rows[1]));
    acc = unit_lanes::add(acc, unit_lanes::mul(_mm_permute_ps(v, 0xAA), rows[2]));
    return unit_lanes::add(acc, unit_lanes::mul(_mm_permute_ps(v, 0xFF), rows[3]));
}

/// The words of rotation_words_lanes a turn at a time, (c0, s_plus, s_minus, 1) of lane j in words[j], and
/// whether every one is in the products' range.
OSTWEND_YMM bool ymm_rotation_words(__m128 c0, __m128 s_plus, __m128 s_minus, __m128 (&words)[4]) {
    const __m128i all = _mm_and_si128(_mm_and_si128(product_lanes_in_range(_mm_castps_si128(c0)), product_lanes_in_range(_mm_castps_si128(s_plus))),
                                      product_lanes_in_range(_mm_castps_si128(s_minus)));
    __m128 one = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(ONE.bits)));
    _MM_TRANSPOSE4_PS(c0, s_plus, s_minus, one);
    words[0] = c0, words[1] = s_plus, words[2] = s_minus, words[3] = one;
    return _mm_movemask_epi8(all) == 0xFFFF;
}

/// Where each word of R(axis, a) comes from among a turn's (c0, s_plus, s_minus, 1, 0): rows 0 and 1, then 2
/// and 3.
constexpr std::array<std::array<std::array<int, 8>, 2>, 3> YMM_ROTATION_INDEX{{
    {{{3, 4, 4, 4, 4, 0, 1, 4}, {4, 2, 0, 4, 4, 4, 4, 3}}},  // about x
    {{{0, 4, 2, 4, 4, 3, 4, 4}, {1, 4, 0, 4, 4, 4, 4, 3}}},  // about y
    {{{0, 1, 4, 4, 2, 0, 4, 4}, {4, 4, 3, 4, 4, 4, 4, 3}}},  // about z
}};
/// R(axis, a) of a turn's words.
OSTWEND_YMM YmmMatrix ymm_rotation(__m128 words, std::uint32_t axis) {
    const __m256 w = _mm256_insertf128_ps(_mm256_setzero_ps(), words, 0);
    const auto& index = YMM_ROTATION_INDEX[axis];
    return {_mm256_permutevar8x32_ps(w, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index[0].data()))),
            _mm256_permutevar8x32_ps(w, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index[1].data())))};
}
#undef OSTWEND_YMM

/// turn_part_twice_zmm in 256-bit registers, inside the caller's scope; false where a word leaves the products'
/// range, and the one-by-one forms serve.
__attribute__((target("avx2,fma"))) bool turn_part_twice_ymm(const NativeMat4& m, const NativeVec4& v, std::uint32_t first_axis,
                                                             std::uint32_t second_axis, const std::array<NativeFloat, 4>& angles,
                                                             std::size_t count, NativeMat4* turned, NativeVec4* moved) {
    __m128 c0, s_plus, s_minus, words[4];
    if (!rotation_words_lanes(angles, c0, s_plus, s_minus)) return false;
    const YmmMatrix part = ymm_matrix(m);
    if (!ymm_rotation_words(c0, s_plus, s_minus, words) || !ymm_in_range(part) || !product_vector_in_range(v)) return false;
    YmmMatrix turned_parts[2], turns[2];
    for (std::size_t j = 0; j < count; ++j) {
        const YmmMatrix a = ymm_rotation(words[2 * j], first_axis);
        const YmmMatrix b = ymm_rotation(words[2 * j + 1], second_axis);
        const YmmMatrix once = ymm_matrix_product(part, a);
        turns[j] = ymm_matrix_product(a, b);
        if (!ymm_in_range(once) || !ymm_in_range(turns[j])) return false;
        turned_parts[j] = ymm_matrix_product(once, b);
    }
    const __m128 vector = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data())));
    for (std::size_t j = 0; j < count; ++j) {
        ymm_store(turned[j], turned_parts[j]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(moved[j].data()), _mm_castps_si128(ymm_vector_product(vector, turns[j])));
    }
    return true;
}

/// turned_vector_zmm in 256-bit registers, inside the caller's scope.
__attribute__((target("avx2,fma"))) bool turned_vector_ymm(const NativeMat4& m, std::uint32_t axis, NativeFloat a,
                                                           const NativeMat4& after, const NativeVec4& v, NativeVec4& out) {
    __m128 c0, s_plus, s_minus, words[4];
    if (!rotation_words_lanes({a, a, a, a}, c0, s_plus, s_minus)) return false;
    const YmmMatrix before = ymm_matrix(m), then = ymm_matrix(after);
    if (!ymm_rotation_words(c0, s_plus, s_minus, words) || !ymm_in_range(before) || !ymm_in_range(then) ||
        !product_vector_in_range(v))
        return false;
    // The product with the identity gives the turn back word for word, so m need not be told apart.
    const YmmMatrix turned = ymm_matrix_product(before, ymm_rotation(words[0], axis));
    if (!ymm_in_range(turned)) return false;
    const YmmMatrix through = ymm_matrix_product(turned, then);
    if (!ymm_in_range(through)) return false;
    const __m128 vector = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data())));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), _mm_castps_si128(ymm_vector_product(vector, through)));
    return true;
}

/// turned_vector_ymm for up to four angles, their words made side by side; false where any step leaves the range
/// (nothing is written then, so out may be v).
__attribute__((target("avx2,fma"))) bool turned_vectors_ymm(const NativeMat4& m, std::uint32_t axis,
                                                            const std::array<NativeFloat, 4>& angles, const NativeMat4& after,
                                                            const NativeVec4* v, std::size_t n, NativeVec4* out) {
    __m128 c0, s_plus, s_minus, words[4];
    if (!rotation_words_lanes(angles, c0, s_plus, s_minus)) return false;
    const YmmMatrix before = ymm_matrix(m), then = ymm_matrix(after);
    if (!ymm_rotation_words(c0, s_plus, s_minus, words) || !ymm_in_range(before) || !ymm_in_range(then)) return false;
    __m128 results[4];
    for (std::size_t k = 0; k < n; ++k) {
        if (!product_vector_in_range(v[k])) return false;
        const YmmMatrix turned = ymm_matrix_product(before, ymm_rotation(words[k], axis));
        if (!ymm_in_range(turned)) return false;
        const YmmMatrix through = ymm_matrix_product(turned, then);
        if (!ymm_in_range(through)) return false;
        results[k] = ymm_vector_product(_mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v[k].data()))), through);
    }
    for (std::size_t k = 0; k < n; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out[k].data()), _mm_castps_si128(results[k]));
    return true;
}

/// rotation_zyx_moving_zmm in 256-bit registers, inside the caller's scope.
__attribute__((target("avx2,fma"))) bool rotation_zyx_moving_ymm(const NativeVec3& angles, const NativeVec4& v, NativeMat4& turn,
                                                                 NativeVec4& moved) {
    __m128 c0, s_plus, s_minus, words[4];
    if (!rotation_words_lanes({angles[2], angles[1], angles[0], angles[0]}, c0, s_plus, s_minus)) return false;
    if (!ymm_rotation_words(c0, s_plus, s_minus, words) || !product_vector_in_range(v)) return false;
    const YmmMatrix zy = ymm_matrix_product(ymm_rotation(words[0], 2), ymm_rotation(words[1], 1));
    if (!ymm_in_range(zy)) return false;
    const YmmMatrix zyx = ymm_matrix_product(zy, ymm_rotation(words[2], 0));
    if (!ymm_in_range(zyx)) return false;
    ymm_store(turn, zyx);
    const __m128 vector = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data())));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(moved.data()), _mm_castps_si128(ymm_vector_product(vector, zyx)));
    return true;
}

// Eight matrices word by word (AVX2): lane k of w[i][j] is word (i, j) of the k-th. Their products on the
// scope's rounding sum the terms in the order of the one-matrix forms, so in range each lane is that form's word.
#define OSTWEND_EIGHT __attribute__((target("avx2,fma"), always_inline)) inline
struct EightMatrices {
    __m256 w[4][4];
};
/// Eight vectors' words, word j of each in w[j].
struct EightVectors {
    __m256 w[4];
};
/// Whether every word taken in each lane is a signed zero or of exponent 80 to 175: the words doubled put the
/// exponent in the top byte, and the range is kept as the largest doubled word and the least that is not zero.
struct EightRange {
    __m256i most, least;
    OSTWEND_EIGHT EightRange() : most(_mm256_setzero_si256()), least(_mm256_set1_epi32(-1)) {}
    OSTWEND_EIGHT void take(__m256 x) {
        const __m256i twice = _mm256_add_epi32(_mm256_castps_si256(x), _mm256_castps_si256(x));
        most = _mm256_max_epu32(most, twice);
        least = _mm256_min_epu32(least, _mm256_or_si256(twice, _mm256_cmpeq_epi32(twice, _mm256_setzero_si256())));
    }
    OSTWEND_EIGHT void take(const __m256 (&words)[4]) {
        for (const __m256 word : words) take(word);
    }
    OSTWEND_EIGHT bool all() const {
        const __m256i below = _mm256_set1_epi32(static_cast<int>((176u << 24) - 1u)), from = _mm256_set1_epi32(80 << 24);
        const __m256i ok = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(most, below), below),
                                            _mm256_cmpeq_epi32(_mm256_max_epu32(least, from), least));
        return _mm256_movemask_epi8(ok) == -1;
    }
};
OSTWEND_EIGHT void eight_take(EightRange& range, const EightMatrices& m) {
    for (const auto& row : m.w)
        for (const __m256 word : row) range.take(word);
}
/// Row i of r is row i of n times m, as ymm_matrix_product makes it.
OSTWEND_EIGHT void eight_matrix_product(const EightMatrices& n, const EightMatrices& m, EightMatrices& r) {
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j) {
            __m256 acc = unit_lanes::mul(n.w[i][0], m.w[0][j]);
            acc = unit_lanes::add(acc, unit_lanes::mul(n.w[i][1], m.w[1][j]));
            acc = unit_lanes::add(acc, unit_lanes::mul(n.w[i][2], m.w[2][j]));
            r.w[i][j] = unit_lanes::add(acc, unit_lanes::mul(n.w[i][3], m.w[3][j]));
        }
}
/// The lanes' products n × m in r; false where a word of any lane leaves the products' range.
OSTWEND_EIGHT bool eight_product_in_range(const EightMatrices& n, const EightMatrices& m, EightMatrices& r) {
    eight_matrix_product(n, m, r);
    EightRange range;
    eight_take(range, r);
    return range.all();
}
/// Word j of v·m, as ymm_vector_product makes it.
OSTWEND_EIGHT __m256 eight_vector_word(const __m256 (&v)[4], const EightMatrices& m, std::size_t j) {
    __m256 acc = unit_lanes::mul(v[0], m.w[0][j]);
    acc = unit_lanes::add(acc, unit_lanes::mul(v[1], m.w[1][j]));
    acc = unit_lanes::add(acc, unit_lanes::mul(v[2], m.w[2][j]));
    return unit_lanes::add(acc, unit_lanes::mul(v[3], m.w[3][j]));
}
/// The four words of each lane's vector through its matrix.
OSTWEND_EIGHT EightVectors eight_vector_words(const __m256 (&v)[4], const EightMatrices& m) {
    return {{eight_vector_word(v, m, 0), eight_vector_word(v, m, 1), eight_vector_word(v, m, 2), eight_vector_word(v, m, 3)}};
}
/// R(axis, a) of each lane's words, laid out as ymm_rotation lays them.
OSTWEND_EIGHT void eight_rotation(__m256 c0, __m256 s_plus, __m256 s_minus, std::uint32_t axis, EightMatrices& r) {
    const __m256 words[5]{c0, s_plus, s_minus, lanes8_word(ONE.bits), _mm256_setzero_ps()};
    const auto& index = YMM_ROTATION_INDEX[axis];
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j) r.w[i][j] = words[index[i / 2][(i % 2) * 4 + j]];
}
/// The same matrix in every lane.
OSTWEND_EIGHT void eight_broadcast(const NativeMat4& m, EightMatrices& r) {
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j) r.w[i][j] = lanes8_word(m[i][j].bits);
}
/// Word c of n vectors in lanes 0 to n − 1, +0 in the spare lanes, by a transpose in registers.
OSTWEND_EIGHT void eight_vectors(const NativeVec4* v, std::size_t n, __m256 (&out)[4]) {
    const auto row = [&](std::size_t k) {
        return k < n ? _mm_loadu_ps(reinterpret_cast<const float*>(v[k].data())) : _mm_setzero_ps();
    };
    __m256 y[4];
    for (std::size_t k = 0; k < 4; ++k) y[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(row(k)), row(k + 4), 1);
    const __m256 a = _mm256_unpacklo_ps(y[0], y[1]), b = _mm256_unpackhi_ps(y[0], y[1]);
    const __m256 c = _mm256_unpacklo_ps(y[2], y[3]), d = _mm256_unpackhi_ps(y[2], y[3]);
    out[0] = _mm256_shuffle_ps(a, c, 0x44);
    out[1] = _mm256_shuffle_ps(a, c, 0xEE);
    out[2] = _mm256_shuffle_ps(b, d, 0x44);
    out[3] = _mm256_shuffle_ps(b, d, 0xEE);
}
/// Lane k of the eight words as the eight words at to(k), for the first n lanes, by a transpose in registers.
template <class To>
OSTWEND_EIGHT void eight_store_rows8(const __m256* r, std::size_t n, To to) {
    __m256 t[8], u[8];
    for (std::size_t k = 0; k < 8; k += 2) {
        t[k] = _mm256_unpacklo_ps(r[k], r[k + 1]);
        t[k + 1] = _mm256_unpackhi_ps(r[k], r[k + 1]);
    }
    for (std::size_t k = 0; k < 8; k += 4) {
        u[k] = _mm256_shuffle_ps(t[k], t[k + 2], 0x44);
        u[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], 0xEE);
        u[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], 0x44);
        u[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], 0xEE);
    }
    for (std::size_t k = 0; k < 4 && k < n; ++k) _mm256_storeu_ps(reinterpret_cast<float*>(to(k)), _mm256_permute2f128_ps(u[k], u[k + 4], 0x20));
    for (std::size_t k = 4; k < n; ++k) _mm256_storeu_ps(reinterpret_cast<float*>(to(k)), _mm256_permute2f128_ps(u[k - 4], u[k], 0x31));
}
#undef OSTWEND_EIGHT

/// rotation_zyx_moving_ymm for up to eight particles side by side, inside the caller's scope; false, with nothing
/// written, where a word of any lane leaves the products' range (the one-at-a-time forms then serve).
__attribute__((target("avx2,fma"))) bool rotations_zyx_moving_eight(const NativeVec3* angles, const NativeVec4* v, std::size_t n,
                                                                    NativeTurnedVector* out) {
    alignas(32) std::array<std::array<std::uint32_t, 8>, 3> a{};  // by axis; the spare lanes turn by +0
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t q = 0; q < 3; ++q) a[q][k] = angles[k][q].bits;
    __m256 c0[3], s_plus[3], s_minus[3];
    EightRange range;
    for (std::size_t q = 0; q < 3; ++q) {
        if (!rotation_words_eight_lanes(_mm256_load_si256(reinterpret_cast<const __m256i*>(a[q].data())), c0[q], s_plus[q],
                                        s_minus[q]))
            return false;
        range.take(c0[q]);
        range.take(s_plus[q]);
        range.take(s_minus[q]);
    }
    __m256 vs[4];
    eight_vectors(v, n, vs);
    range.take(vs);
    if (!range.all()) return false;
    EightMatrices rz, ry, rx, zy, zyx;
    eight_rotation(c0[2], s_plus[2], s_minus[2], 2, rz);
    eight_rotation(c0[1], s_plus[1], s_minus[1], 1, ry);
    eight_rotation(c0[0], s_plus[0], s_minus[0], 0, rx);
    if (!eight_product_in_range(rz, ry, zy)) return false;
    if (!eight_product_in_range(zy, rx, zyx)) return false;
    const EightVectors moved = eight_vector_words(vs, zyx);
    eight_store_rows8(&zyx.w[0][0], n, [out](std::size_t k) { return out[k].turn[0].data(); });
    eight_store_rows8(&zyx.w[2][0], n, [out](std::size_t k) { return out[k].turn[2].data(); });
    unit_lanes::store_lane_rows(moved.w[0], moved.w[1], moved.w[2], moved.w[3], n, [out](std::size_t k) { return out[k].moved.data(); });
    return true;
}

/// turned_vectors_ymm for up to eight angles side by side, inside the caller's scope, m and after being in the
/// products' range; false, with nothing written, where a word of any lane leaves the range (so out may be v).
__attribute__((target("avx2,fma"))) bool turned_vectors_eight(const NativeMat4& m, std::uint32_t axis, const NativeFloat* angles,
                                                              const NativeMat4& after, const NativeVec4* v, std::size_t n,
                                                              NativeVec4* out) {
    alignas(32) std::array<std::uint32_t, 8> a{};  // the spare lanes turn by +0
    for (std::size_t k = 0; k < n; ++k) a[k] = angles[k].bits;
    __m256 c0, s_plus, s_minus;
    if (!rotation_words_eight_lanes(_mm256_load_si256(reinterpret_cast<const __m256i*>(a.data())), c0, s_plus, s_minus))
        return false;
    __m256 vs[4];
    eight_vectors(v, n, vs);
    EightRange range;
    range.take(c0);
    range.take(s_plus);
    range.take(s_minus);
    range.take(vs);
    if (!range.all()) return false;
    EightMatrices before, then, turn, turned, through;
    eight_broadcast(m, before);
    eight_broadcast(after, then);
    eight_rotation(c0, s_plus, s_minus, axis, turn);
    // The product with the identity gives the turn back word for word, so m need not be told apart.
    if (!eight_product_in_range(before, turn, turned)) return false;
    if (!eight_product_in_range(turned, then, through)) return false;
    const EightVectors words = eight_vector_words(vs, through);
    unit_lanes::store_lane_rows(words.w[0], words.w[1], words.w[2], words.w[3], n, [out](std::size_t k) { return out[k].data(); });
    return true;
}

/// product_in_range_unit for up to eight vectors side by side, inside the caller's scope; false, with nothing
/// written, where m or a vector is outside the products' range.
__attribute__((target("avx2,fma"))) bool vectors_through_eight(const NativeMat4& m, const NativeVec4* v, std::size_t n,
                                                               NativeVec4* out) {
    EightMatrices through;
    eight_broadcast(m, through);
    __m256 vs[4];
    eight_vectors(v, n, vs);
    EightRange range;
    eight_take(range, through);
    range.take(vs);
    if (!range.all()) return false;
    const EightVectors words = eight_vector_words(vs, through);
    unit_lanes::store_lane_rows(words.w[0], words.w[1], words.w[2], words.w[3], n, [out](std::size_t k) { return out[k].data(); });
    return true;
}

/// rotation_words_zmm's words of the first out.size() lanes.
__attribute__((target("avx512f"))) bool rotation_words_sixteen(const std::array<NativeFloat, 16>& angles,
                                                               std::span<NativeFloat> c0, std::span<NativeFloat> s_plus,
                                                               std::span<NativeFloat> s_minus) {
    __m512 c, p, m;
    if (!rotation_words_zmm(angles, c, p, m)) return false;
    const auto lanes = static_cast<__mmask16>((1u << c0.size()) - 1u);
    _mm512_mask_storeu_ps(c0.data(), lanes, c);
    _mm512_mask_storeu_ps(s_plus.data(), lanes, p);
    _mm512_mask_storeu_ps(s_minus.data(), lanes, m);
    return true;
}
#endif

bool product_in_range_of(const NativeMat4& m, const NativeVec4& v) {
    return product_matrix_in_range(m) && product_vector_in_range(v);
}

}  // namespace

NativeVec4 native_vec4_mul_mat4_exact(const NativeMat4& m, const NativeVec4& v) {
    NativeVec4 out;
    for (std::size_t j = 0; j < 4; ++j)
        out[j] = (((v[0] * m[0][j]) + (v[1] * m[1][j])) + (v[2] * m[2][j])) + (v[3] * m[3][j]);
    return out;
}

NativeVec4 vu_vec4_mul_mat4_exact(const NativeMat4& m, const NativeVec4& v) {
    return {vu_column(m, v, 0), vu_column(m, v, 1), vu_column(m, v, 2), vu_column(m, v, 3)};
}

NativeVec4 native_vec4_mul_mat4(const NativeMat4& m, const NativeVec4& v) {
    if (product_matrix_in_range(m) && product_vector_in_range(v)) return product_in_range(m, v);
    return native_vec4_mul_mat4_exact(m, v);
}

void native_vec4s_mul_mat4(const NativeMat4& m, std::span<const NativeVec4> v, std::span<NativeVec4> out) {
    const bool matrix_in_range = product_matrix_in_range(m);
    for (std::size_t i = 0; i < v.size(); ++i)
        out[i] = matrix_in_range && product_vector_in_range(v[i]) ? product_in_range(m, v[i])
                                                                  : native_vec4_mul_mat4_exact(m, v[i]);
}

NativeVec4 vu_vec4_mul_mat4(const NativeMat4& m, const NativeVec4& v) {
    if (product_matrix_in_range(m) && product_vector_in_range(v)) return product_in_range(m, v);
    return vu_vec4_mul_mat4_exact(m, v);
}

NativeMat4 vu_mat4_mul_exact(const NativeMat4& m, const NativeMat4& n) {
    return {vu_vec4_mul_mat4_exact(m, n[0]), vu_vec4_mul_mat4_exact(m, n[1]), vu_vec4_mul_mat4_exact(m, n[2]),
            vu_vec4_mul_mat4_exact(m, n[3])};
}

NativeMat4 vu_mat4_mul(const NativeMat4& m, const NativeMat4& n) {
    if (product_matrix_in_range(m) && product_matrix_in_range(n)) {
        // Rounded by the instructions, or in four double lanes: either costs less than setting the unit.
        if (native_detail::host_rounds_toward_zero || native_detail::host_eight_lanes) [[likely]]
            return {product_in_range(m, n[0]), product_in_range(m, n[1]), product_in_range(m, n[2]),
                    product_in_range(m, n[3])};
        const NativeHostUnit unit;
        return {product_in_range_unit(m, n[0]), product_in_range_unit(m, n[1]), product_in_range_unit(m, n[2]),
                product_in_range_unit(m, n[3])};
    }
    return {vu_vec4_mul_mat4(m, n[0]), vu_vec4_mul_mat4(m, n[1]), vu_vec4_mul_mat4(m, n[2]),
            vu_vec4_mul_mat4(m, n[3])};
}

NativeMat4 vu_rotate_matrix(const NativeMat4& m, std::uint32_t axis, NativeFloat a) {
    if (const std::optional<NativeMat4> r = rotation_without_scope(axis, a)) [[likely]] {
        // The product with the identity gives r back word for word (r holds no -0).
        if (m == native_identity_matrix()) return *r;
        return vu_mat4_mul(*r, m);
    }
    // One switch of the host unit for the series, the root and the product.
    const NativeHostUnit unit;
    return vu_rotate_matrix(unit, m, axis, a);
}

NativeMat4 vu_rotate_matrix(const NativeHostUnit& unit, const NativeMat4& m, std::uint32_t axis, NativeFloat a) {
    const NativeMat4 r = rotation_on_unit(unit, axis, a);
    // The product with the identity gives r back word for word (r holds no -0), so a first turn skips it.
    if (m == native_identity_matrix()) return r;
    return vu_mat4_mul(unit, r, m);
}

void vu_rotation_matrices(const NativeHostUnit& unit, std::span<const std::uint32_t> axes,
                          std::span<const NativeFloat> angles, std::span<NativeMat4> out) {
    for (std::size_t i = 0; i < angles.size(); i += 4)
        rotations_on_unit(unit, axes.data() + i, angles.data() + i, out.data() + i, std::min<std::size_t>(4, angles.size() - i));
}

void vu_rotation_words(const NativeHostUnit& unit, std::span<const NativeFloat> angles, std::span<NativeFloat> c0,
                       std::span<NativeFloat> s_plus, std::span<NativeFloat> s_minus) {
    for (std::size_t i = 0; i < angles.size(); i += 16) {
        const std::size_t n = std::min<std::size_t>(16, angles.size() - i);
#if defined(__x86_64__)
        if (native_detail::host_rounds_toward_zero) [[likely]] {
            std::array<NativeFloat, 16> lanes{};  // a short run's spare lanes turn by +0
            std::copy_n(angles.begin() + static_cast<std::ptrdiff_t>(i), n, lanes.begin());
            if (rotation_words_sixteen(lanes, c0.subspan(i, n), s_plus.subspan(i, n), s_minus.subspan(i, n))) [[likely]]
                continue;
        }
#endif
        // Eight lanes at a time where the host has them, a half that cannot turn by itself one by one.
        for (std::size_t h = 0; h < n; h += 8) {
            const std::size_t count = std::min<std::size_t>(n - h, native_detail::host_eight_lanes ? 8 : n - h);
            const std::size_t at = i + h;
#if defined(__x86_64__)
            if (native_detail::host_eight_lanes &&
                rotation_words_eight(&angles[at], count, &c0[at], &s_plus[at], &s_minus[at])) [[likely]]
                continue;
#endif
            for (std::size_t k = at; k < at + count; ++k) {
                const NativeMat4 r = rotation_on_unit(unit, 2, angles[k]);
                c0[k] = r[0][0];
                s_plus[k] = r[0][1];
                s_minus[k] = r[1][0];
            }
        }
    }
}

NativeMat4 vu_turn_matrix(const NativeHostUnit& unit, const NativeMat4& m, const NativeMat4& turn) {
    // The product with the identity gives the turn back word for word (it holds no -0), so a first turn skips it.
    if (m == native_identity_matrix()) return turn;
    return vu_mat4_mul(unit, turn, m);
}

NativeMat4 vu_rotate_matrix_zyx(const NativeHostUnit& unit, const NativeMat4& m, const NativeVec3& angles) {
    constexpr std::array<std::uint32_t, 3> axes{2, 1, 0};
    const std::array<NativeFloat, 3> order{angles[2], angles[1], angles[0]};
    std::array<NativeMat4, 3> turns;
    rotations_on_unit(unit, axes.data(), order.data(), turns.data(), 3);
    return vu_turn_matrix(unit, vu_turn_matrix(unit, vu_turn_matrix(unit, m, turns[0]), turns[1]), turns[2]);
}

NativeMat4 vu_mat4_mul(const NativeHostUnit& unit, const NativeMat4& m, const NativeMat4& n) {
    if (product_matrix_in_range(m) && product_matrix_in_range(n))
        return {product_in_range_unit(m, n[0]), product_in_range_unit(m, n[1]), product_in_range_unit(m, n[2]),
                product_in_range_unit(m, n[3])};
    return {vu_vec4_mul_mat4(unit, m, n[0]), vu_vec4_mul_mat4(unit, m, n[1]), vu_vec4_mul_mat4(unit, m, n[2]),
            vu_vec4_mul_mat4(unit, m, n[3])};
}

NativeVec4 native_vec4_mul_mat4(const NativeHostUnit&, const NativeMat4& m, const NativeVec4& v) {
    if (product_in_range_of(m, v)) return product_in_range_unit(m, v);
    return native_vec4_mul_mat4_exact(m, v);
}

NativeVec4 vu_vec4_mul_mat4(const NativeHostUnit&, const NativeMat4& m, const NativeVec4& v) {
    if (product_in_range_of(m, v)) return product_in_range_unit(m, v);
    return vu_vec4_mul_mat4_exact(m, v);
}

void vu_turn_part_twice(const NativeHostUnit& unit, const NativeMat4& m, const NativeVec4& v, std::uint32_t first_axis,
                        std::span<const NativeFloat> first, std::uint32_t second_axis, std::span<const NativeFloat> second,
                        std::span<NativeMat4> turned, std::span<NativeVec4> moved) {
    for (std::size_t i = 0; i < first.size(); i += 2) {
        const std::size_t count = std::min<std::size_t>(2, first.size() - i);
        const std::size_t last = i + count - 1;
        const std::array<NativeFloat, 4> angles{first[i], second[i], first[last], second[last]};
#if defined(__x86_64__)
        if (native_detail::host_rounds_toward_zero && first_axis < 3 && second_axis < 3 &&
            turn_part_twice_zmm(m, v, first_axis, second_axis, angles, count, &turned[i], &moved[i])) [[likely]]
            continue;
        if (!native_detail::host_rounds_toward_zero && native_detail::host_eight_lanes && first_axis < 3 && second_axis < 3 &&
            turn_part_twice_ymm(m, v, first_axis, second_axis, angles, count, &turned[i], &moved[i])) [[likely]]
            continue;
#endif
        const std::array<std::uint32_t, 4> axes{first_axis, second_axis, first_axis, second_axis};
        std::array<NativeMat4, 4> turns;
        rotations_on_unit(unit, axes.data(), angles.data(), turns.data(), 2 * count);
        for (std::size_t j = 0; j < count; ++j) {
            const NativeMat4& a = turns[2 * j];
            const NativeMat4& b = turns[2 * j + 1];
            turned[i + j] = vu_mat4_mul(unit, b, vu_mat4_mul(unit, a, m));
            moved[i + j] = native_vec4_mul_mat4(unit, vu_mat4_mul(unit, b, a), v);
        }
    }
}

NativeVec4 vu_turned_vector(const NativeHostUnit& unit, const NativeMat4& m, std::uint32_t axis, NativeFloat a,
                            const NativeMat4& after, const NativeVec4& v) {
#if defined(__x86_64__)
    NativeVec4 out;
    if (native_detail::host_rounds_toward_zero && axis < 3 && turned_vector_zmm(m, axis, a, after, v, out)) [[likely]]
        return out;
    if (!native_detail::host_rounds_toward_zero && native_detail::host_eight_lanes && axis < 3 &&
        turned_vector_ymm(m, axis, a, after, v, out)) [[likely]]
        return out;
#endif
    return native_vec4_mul_mat4(unit, vu_mat4_mul(unit, after, vu_rotate_matrix(unit, m, axis, a)), v);
}

void vu_turned_vectors(const NativeHostUnit& unit, const NativeMat4& m, std::uint32_t axis, std::span<const NativeFloat> angles,
                       const NativeMat4& after, std::span<const NativeVec4> v, std::span<NativeVec4> out) {
    if (angles.size() != v.size() || out.size() != v.size()) invariant_failure("turned vectors asked for spans of other sizes");
#if defined(__x86_64__)
    if (native_detail::host_eight_lanes && axis < 3 && product_matrix_in_range(m) && product_matrix_in_range(after)) {
        for (std::size_t i = 0; i < v.size(); i += 8) {
            const std::size_t n = std::min<std::size_t>(8, v.size() - i);
            if (turned_vectors_eight(m, axis, &angles[i], after, &v[i], n, &out[i])) [[likely]]
                continue;
            for (std::size_t k = i; k < i + n; ++k) out[k] = vu_turned_vector(unit, m, axis, angles[k], after, v[k]);
        }
        return;
    }
#endif
    for (std::size_t i = 0; i < v.size(); i += 4) {
        const std::size_t n = std::min<std::size_t>(4, v.size() - i);
#if defined(__x86_64__)
        if (!native_detail::host_rounds_toward_zero && native_detail::host_eight_lanes && axis < 3) {
            std::array<NativeFloat, 4> lanes{};  // a short run's spare lanes turn by +0
            std::copy_n(angles.begin() + static_cast<std::ptrdiff_t>(i), n, lanes.begin());
            if (turned_vectors_ymm(m, axis, lanes, after, &v[i], n, &out[i])) [[likely]]
                continue;
        }
#endif
        for (std::size_t k = i; k < i + n; ++k) out[k] = vu_turned_vector(unit, m, axis, angles[k], after, v[k]);
    }
}

void native_vec4s_mul_mat4(const NativeHostUnit& unit, const NativeMat4& m, std::span<const NativeVec4> v,
                           std::span<NativeVec4> out) {
    if (out.size() != v.size()) invariant_failure("vector products asked for spans of other sizes");
    for (std::size_t i = 0; i < v.size(); i += 8) {
        const std::size_t n = std::min<std::size_t>(8, v.size() - i);
#if defined(__x86_64__)
        if (native_detail::host_eight_lanes && vectors_through_eight(m, &v[i], n, &out[i])) [[likely]]
            continue;
#endif
        for (std::size_t k = i; k < i + n; ++k) out[k] = native_vec4_mul_mat4(unit, m, v[k]);
    }
}

void vu_rotations_zyx_moving(const NativeHostUnit& unit, std::span<const NativeVec3> angles, std::span<const NativeVec4> v,
                             std::span<NativeTurnedVector> out) {
    if (angles.size() != v.size() || out.size() != v.size()) invariant_failure("turns asked for spans of other sizes");
    for (std::size_t i = 0; i < v.size(); i += 8) {
        const std::size_t n = std::min<std::size_t>(8, v.size() - i);
#if defined(__x86_64__)
        if (native_detail::host_eight_lanes && rotations_zyx_moving_eight(&angles[i], &v[i], n, &out[i])) [[likely]]
            continue;
#endif
        for (std::size_t k = i; k < i + n; ++k) out[k] = vu_rotation_zyx_moving(unit, angles[k], v[k]);
    }
}

NativeTurnedVector vu_rotation_zyx_moving(const NativeHostUnit& unit, const NativeVec3& angles, const NativeVec4& v) {
    NativeTurnedVector out;
#if defined(__x86_64__)
    if (native_detail::host_rounds_toward_zero && rotation_zyx_moving_zmm(angles, v, out.turn, out.moved)) [[likely]]
        return out;
    if (!native_detail::host_rounds_toward_zero && native_detail::host_eight_lanes &&
        rotation_zyx_moving_ymm(angles, v, out.turn, out.moved)) [[likely]]
        return out;
#endif
    out.turn = vu_rotate_matrix_zyx(unit, native_identity_matrix(), angles);
    out.moved = native_vec4_mul_mat4(unit, out.turn, v);
    return out;
}
NativeMat4 vu_rotate_matrix_exact(const NativeMat4& m, std::uint32_t axis, NativeFloat a) {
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
    return vu_mat4_mul_exact(r, m);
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
    if (const auto projected = projected_in_range(m, p)) return *projected;
    const NativeVec4 w = native_vec4_mul_mat4(m, {NativeFloat{native_pair_x(p)}, NativeFloat{native_pair_y(p)}, ZERO, ONE});
    return native_pack_pair(static_cast<std::uint32_t>(native_f32_to_i32(w[0])),
                            static_cast<std::uint32_t>(native_f32_to_i32(w[1])));
}

}  // namespace ostwend::data
