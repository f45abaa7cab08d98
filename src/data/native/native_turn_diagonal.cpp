#include "data/native/native_lanes.hpp"
#include "data/native/native_unit_batch.hpp"

#include <algorithm>
#include <array>
#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ostwend::data {
namespace {

// With A = R(x, tilt) and B = R(z, heading), rows 0 to 2 of m·A, (m·A)·B, A·B and v·(A·B) end in a +0 term (the
// last column of m and A is +0 there, and the last row of A and B is (+0, +0, +0, 1)), and each holds at most
// one term that is not a zero. In range no product underflows, so each word is that term, or +0 where it is a
// zero:
//   turned: (d0·C, d0·P, 0, 0), ((d1·c)·N, (d1·c)·C, d1·p, 0), ((d2·n)·N, (d2·n)·C, d2·c, 0), (0, 0, 0, 1)
//   moved:  (y·(c·N), y·(c·C), y·p, 1)
// where (c, p, n) are the words of the tilt's turn, (C, P, N) the heading's and d the diagonal of m.
constexpr std::size_t TURN_LANES = 16;

bool turn_diagonal_shape(const NativeMat4& m, const NativeVec4& v) {
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            if (i != j && m[i][j].bits != 0) return false;
    return m[3][3] == NATIVE_ONE && native_exponent(v[0]) == 0 && native_exponent(v[2]) == 0 && v[3] == NATIVE_ONE;
}

#if defined(__x86_64__)
/// A row of four words in one store, so that a later row load reads it straight from the store.
void turn_row(void* at, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    _mm_storeu_si128(static_cast<__m128i*>(at), _mm_setr_epi32(static_cast<int>(a), static_cast<int>(b),
                                                               static_cast<int>(c), static_cast<int>(d)));
}

/// The rows of n turns from the eleven result words of each lane, in the order of the table above.
template <std::size_t Lanes>
void turn_rows(const std::array<std::array<std::uint32_t, Lanes>, 11>& out, std::size_t n, NativeMat4* turned,
               NativeVec4* moved) {
    const std::uint32_t one = NATIVE_ONE.bits;
    for (std::size_t k = 0; k < n; ++k) {
        NativeMat4& t = turned[k];
        turn_row(t[0].data(), out[0][k], out[1][k], 0, 0);
        turn_row(t[1].data(), out[2][k], out[3][k], out[4][k], 0);
        turn_row(t[2].data(), out[5][k], out[6][k], out[7][k], 0);
        turn_row(t[3].data(), 0, 0, 0, one);
        turn_row(moved[k].data(), out[8][k], out[9][k], out[10][k], one);
    }
}

#define OSTWEND_ZMM __attribute__((target("avx512f"), always_inline)) inline
/// The lanes holding signed zeros or words of exponent 80 to 175, where a product of two stays a normal word.
OSTWEND_ZMM __mmask16 turn_in_range(__m512 x) {
    const __m512i twice = _mm512_add_epi32(_mm512_castps_si512(x), _mm512_castps_si512(x));  // the exponent in the top byte
    const __mmask16 wide = _mm512_cmplt_epu32_mask(_mm512_sub_epi32(twice, _mm512_set1_epi32(80 << 24)),
                                                   _mm512_set1_epi32(96 << 24));
    return static_cast<__mmask16>(wide | _mm512_testn_epi32_mask(twice, twice));
}
OSTWEND_ZMM __m512 turn_load(__mmask16 lanes, const std::array<NativeFloat, TURN_LANES>& w) {
    return _mm512_maskz_loadu_ps(lanes, w.data());
}
OSTWEND_ZMM __m512 turn_all(NativeFloat x) { return _mm512_set1_ps(std::bit_cast<float>(x.bits)); }
/// The product with a zero of either sign made +0.
OSTWEND_ZMM __m512 turn_word(__m512 a, __m512 b) {
    const __m512 p = rz_lanes::mul(a, b);
    const __m512i twice = _mm512_add_epi32(_mm512_castps_si512(p), _mm512_castps_si512(p));
    return _mm512_maskz_mov_ps(_mm512_test_epi32_mask(twice, twice), p);
}
#undef OSTWEND_ZMM

/// Up to sixteen turns; false where a word or product leaves the range (nothing is written then).
__attribute__((target("avx512f"))) bool turn_diagonal_zmm(const NativeMat4& m, const NativeVec4& v,
                                                          const std::array<std::array<NativeFloat, TURN_LANES>, 6>& words,
                                                          std::size_t n, NativeMat4* turned, NativeVec4* moved) {
    const __mmask16 lanes = static_cast<__mmask16>((1u << n) - 1u);
    const __m512 c = turn_load(lanes, words[0]), p = turn_load(lanes, words[1]), nn = turn_load(lanes, words[2]);
    const __m512 hc = turn_load(lanes, words[3]), hp = turn_load(lanes, words[4]), hn = turn_load(lanes, words[5]);
    const __m512 d0 = turn_all(m[0][0]), d1 = turn_all(m[1][1]), d2 = turn_all(m[2][2]), y = turn_all(v[1]);
    __mmask16 in_range = turn_in_range(c) & turn_in_range(p) & turn_in_range(nn) & turn_in_range(hc) &
                         turn_in_range(hp) & turn_in_range(hn) & turn_in_range(d0) & turn_in_range(d1) &
                         turn_in_range(d2) & turn_in_range(y);
    const __m512 d1c = rz_lanes::mul(d1, c), d2n = rz_lanes::mul(d2, nn), cn = rz_lanes::mul(c, hn), cc = rz_lanes::mul(c, hc);
    in_range &= turn_in_range(d1c) & turn_in_range(d2n) & turn_in_range(cn) & turn_in_range(cc);
    if (in_range != 0xFFFF) return false;

    std::array<std::array<std::uint32_t, TURN_LANES>, 11> out;
    const __m512 results[11]{turn_word(d0, hc), turn_word(d0, hp), turn_word(d1c, hn), turn_word(d1c, hc),
                                         turn_word(d1, p),  turn_word(d2n, hn), turn_word(d2n, hc), turn_word(d2, c),
                                         turn_word(y, cn),  turn_word(y, cc),  turn_word(y, p)};
    for (std::size_t k = 0; k < out.size(); ++k)
        _mm512_storeu_si512(out[k].data(), _mm512_castps_si512(results[k]));
    turn_rows(out, n, turned, moved);
    return true;
}

#define OSTWEND_LANES8 __attribute__((target("avx2,fma"), always_inline)) inline
/// All ones in the lanes holding signed zeros or words of exponent 80 to 175.
OSTWEND_LANES8 __m256i turn_in_range8(__m256 x) {
    const __m256i e = _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(x), 23), _mm256_set1_epi32(0xFF));
    const __m256i wide = _mm256_and_si256(_mm256_cmpgt_epi32(e, _mm256_set1_epi32(79)), _mm256_cmpgt_epi32(_mm256_set1_epi32(176), e));
    const __m256i twice = _mm256_add_epi32(_mm256_castps_si256(x), _mm256_castps_si256(x));
    return _mm256_or_si256(wide, _mm256_cmpeq_epi32(twice, _mm256_setzero_si256()));
}
/// Eight words from `from` on, zeros past the lanes.
OSTWEND_LANES8 __m256 turn_load8(const std::array<NativeFloat, TURN_LANES>& w, std::size_t from, __m256i lanes) {
    return _mm256_maskload_ps(reinterpret_cast<const float*>(w.data() + from), lanes);
}
OSTWEND_LANES8 __m256 turn_all8(NativeFloat x) { return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(x.bits))); }
/// The product on the scope's rounding with a zero of either sign made +0.
OSTWEND_LANES8 __m256 turn_word8(__m256 a, __m256 b) {
    const __m256 p = unit_lanes::mul(a, b);
    const __m256i twice = _mm256_add_epi32(_mm256_castps_si256(p), _mm256_castps_si256(p));
    return _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(twice, _mm256_setzero_si256())), p);
}
#undef OSTWEND_LANES8

/// Up to eight turns from lane `from` of the words, on the scope's rounding (the range keeps every product from
/// underflowing or saturating); false where a word or product leaves the range (nothing is written then).
__attribute__((target("avx2,fma"))) bool turn_diagonal_eight(const NativeMat4& m, const NativeVec4& v,
                                                             const std::array<std::array<NativeFloat, TURN_LANES>, 6>& words,
                                                             std::size_t from, std::size_t n, NativeMat4* turned, NativeVec4* moved) {
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 c = turn_load8(words[0], from, lanes), p = turn_load8(words[1], from, lanes),
                 nn = turn_load8(words[2], from, lanes), hc = turn_load8(words[3], from, lanes),
                 hp = turn_load8(words[4], from, lanes), hn = turn_load8(words[5], from, lanes);
    const __m256 d0 = turn_all8(m[0][0]), d1 = turn_all8(m[1][1]), d2 = turn_all8(m[2][2]), y = turn_all8(v[1]);
    __m256i in_range = _mm256_and_si256(_mm256_and_si256(turn_in_range8(c), turn_in_range8(p)),
                                        _mm256_and_si256(turn_in_range8(nn), turn_in_range8(hc)));
    in_range = _mm256_and_si256(in_range, _mm256_and_si256(_mm256_and_si256(turn_in_range8(hp), turn_in_range8(hn)),
                                                           _mm256_and_si256(turn_in_range8(d0), turn_in_range8(d1))));
    in_range = _mm256_and_si256(in_range, _mm256_and_si256(turn_in_range8(d2), turn_in_range8(y)));
    const __m256 d1c = unit_lanes::mul(d1, c), d2n = unit_lanes::mul(d2, nn), cn = unit_lanes::mul(c, hn),
                 cc = unit_lanes::mul(c, hc);
    in_range = _mm256_and_si256(in_range, _mm256_and_si256(_mm256_and_si256(turn_in_range8(d1c), turn_in_range8(d2n)),
                                                           _mm256_and_si256(turn_in_range8(cn), turn_in_range8(cc))));
    if (_mm256_movemask_ps(_mm256_castsi256_ps(in_range)) != 0xFF) return false;

    const __m256 results[11]{turn_word8(d0, hc), turn_word8(d0, hp), turn_word8(d1c, hn), turn_word8(d1c, hc),
                             turn_word8(d1, p),  turn_word8(d2n, hn), turn_word8(d2n, hc), turn_word8(d2, c),
                             turn_word8(y, cn),  turn_word8(y, cc),  turn_word8(y, p)};
    const std::uint32_t one = NATIVE_ONE.bits;
    if (n == 8) {
        const __m256 zero = _mm256_setzero_ps();
        const __m256 ones = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(one)));
        unit_lanes::store_lane_rows(results[0], results[1], zero, zero, 8, [&](std::size_t k) { return turned[k][0].data(); });
        unit_lanes::store_lane_rows(results[2], results[3], results[4], zero, 8, [&](std::size_t k) { return turned[k][1].data(); });
        unit_lanes::store_lane_rows(results[5], results[6], results[7], zero, 8, [&](std::size_t k) { return turned[k][2].data(); });
        for (std::size_t k = 0; k < 8; ++k) turn_row(turned[k][3].data(), 0, 0, 0, one);
        unit_lanes::store_lane_rows(results[8], results[9], results[10], ones, 8, [&](std::size_t k) { return moved[k].data(); });
        return true;
    }
    std::array<std::array<std::uint32_t, 8>, 11> out;
    for (std::size_t k = 0; k < out.size(); ++k) _mm256_storeu_ps(reinterpret_cast<float*>(out[k].data()), results[k]);
    turn_rows(out, n, turned, moved);
    return true;
}
#endif

}  // namespace

void vu_turn_diagonal_xz(const NativeHostUnit& unit, const NativeMat4& m, const NativeVec4& v,
                         std::span<const NativeFloat> tilts, std::span<const NativeFloat> headings,
                         std::span<NativeMat4> turned, std::span<NativeVec4> moved) {
#if defined(__x86_64__)
    const bool sixteen = native_detail::host_rounds_toward_zero;
    const bool shaped = (sixteen || native_detail::host_eight_lanes) && turn_diagonal_shape(m, v);
#endif
    for (std::size_t i = 0; i < tilts.size(); i += TURN_LANES) {
        const std::size_t n = std::min(TURN_LANES, tilts.size() - i);
#if defined(__x86_64__)
        if (shaped) [[likely]] {
            std::array<std::array<NativeFloat, TURN_LANES>, 6> words;
            vu_rotation_words(unit, tilts.subspan(i, n), std::span{words[0]}.first(n), std::span{words[1]}.first(n),
                              std::span{words[2]}.first(n));
            vu_rotation_words(unit, headings.subspan(i, n), std::span{words[3]}.first(n), std::span{words[4]}.first(n),
                              std::span{words[5]}.first(n));
            if (sixteen) {
                if (turn_diagonal_zmm(m, v, words, n, &turned[i], &moved[i])) [[likely]] continue;
            } else {
                // Each half of eight that leaves the range takes the general turns by itself.
                for (std::size_t h = 0; h < n; h += 8) {
                    const std::size_t k = std::min<std::size_t>(8, n - h);
                    if (turn_diagonal_eight(m, v, words, h, k, &turned[i + h], &moved[i + h])) [[likely]] continue;
                    vu_turn_part_twice(unit, m, v, 0, tilts.subspan(i + h, k), 2, headings.subspan(i + h, k),
                                       turned.subspan(i + h, k), moved.subspan(i + h, k));
                }
                continue;
            }
        }
#endif
        vu_turn_part_twice(unit, m, v, 0, tilts.subspan(i, n), 2, headings.subspan(i, n), turned.subspan(i, n),
                           moved.subspan(i, n));
    }
}

}  // namespace ostwend::data
