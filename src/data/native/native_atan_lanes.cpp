#include "data/native/native_atan_lanes.hpp"

#include "data/core/invariant.hpp"
#include "data/native/native_atan_words.hpp"
#include "data/native/native_lanes.hpp"
#include "data/native/native_unit_batch.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ostwend::data {
namespace {

#if defined(__x86_64__)
#define OSTWEND_ATAN8 __attribute__((target("avx2,fma"), always_inline)) inline

using namespace native_atan_words;

OSTWEND_ATAN8 __m256 atan_word(NativeFloat x) { return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(x.bits))); }
OSTWEND_ATAN8 __m256 atan_bits(__m256i x) { return _mm256_castsi256_ps(x); }
OSTWEND_ATAN8 __m256i atan_ints(__m256 x) { return _mm256_castps_si256(x); }
/// if_set where the mask's lanes are all ones, otherwise elsewhere.
OSTWEND_ATAN8 __m256 atan_pick(__m256i mask, __m256 if_set, __m256 elsewhere) {
    return _mm256_blendv_ps(elsewhere, if_set, _mm256_castsi256_ps(mask));
}
OSTWEND_ATAN8 __m256i atan_below(__m256i a, std::uint32_t bound) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(bound)), a);
}

OSTWEND_ATAN8 __m256i atan_reaches(__m256i a, std::uint32_t bound) {
    return _mm256_cmpgt_epi32(a, _mm256_set1_epi32(static_cast<int>(bound - 1)));
}
/// c + w × tail, a step of the series.
OSTWEND_ATAN8 __m256 atan_step(NativeFloat c, __m256 w, __m256 tail) {
    return unit_lanes::add(atan_word(c), unit_lanes::mul(w, tail));
}
/// The four words in lanes 0 to 3.
OSTWEND_ATAN8 __m256 atan_table(const std::array<NativeFloat, 4>& words) {
    return _mm256_castsi256_ps(_mm256_setr_epi32(static_cast<int>(words[0].bits), static_cast<int>(words[1].bits),
                                                 static_cast<int>(words[2].bits), static_cast<int>(words[3].bits), 0, 0, 0, 0));
}

/// The one-argument arctangent of each lane as atan_on_unit makes it, every reduction made in every lane and
/// the lane's own picked. Only lanes of magnitude 0x31000000 to 0x507FFFFF compute (the others are the word or
/// the limit), and there every step stays among the normal words, so the unit's operations are the word rules.
OSTWEND_ATAN8 __m256 atan_lanes(__m256 v) {
    const __m256i bits = atan_ints(v);
    const __m256i sign = _mm256_and_si256(bits, _mm256_set1_epi32(static_cast<int>(NATIVE_SIGN_BIT)));
    const __m256i ix = _mm256_and_si256(bits, _mm256_set1_epi32(static_cast<int>(NATIVE_MAGNITUDE)));
    const __m256i plain = atan_below(ix, 0x3EE00000);
    const __m256i first = _mm256_andnot_si256(plain, atan_below(ix, 0x3F300000));
    const __m256i third = _mm256_andnot_si256(atan_below(ix, 0x3F980000), atan_below(ix, 0x401C0000));
    const __m256i last = _mm256_cmpgt_epi32(ix, _mm256_set1_epi32(0x401BFFFF));
    // The reduced lanes work on |x| and give their sign back at the end.
    const __m256 a = atan_pick(plain, v, atan_bits(ix));
    const __m256 one = atan_word(NATIVE_ONE), half3 = atan_word(ONE_HALF);
    // (2x − 1)/(x + 2), (x − 1)/(x + 1), (x − 1.5)/(1.5x + 1) and −1/x.
    const __m256 top = unit_lanes::sub(atan_pick(first, unit_lanes::add(a, a), a), atan_pick(third, half3, one));
    const __m256 bottom =
        unit_lanes::add(atan_pick(third, unit_lanes::mul(a, half3), a), atan_pick(first, atan_word(NATIVE_TWO), one));
    const __m256 reduced = unit_lanes::div(atan_pick(last, atan_word(NATIVE_MINUS_ONE), top), atan_pick(last, a, bottom));
    const __m256 x = atan_pick(plain, a, reduced);

    const __m256 z = unit_lanes::mul(x, x);
    const __m256 w = unit_lanes::mul(z, z);
    const __m256 s1 =
        unit_lanes::mul(z, atan_step(AT0, w, atan_step(AT2, w, atan_step(AT4, w, atan_step(AT6, w, atan_step(AT8, w, atan_word(AT10)))))));
    const __m256 s2 = unit_lanes::mul(w, atan_step(AT1, w, atan_step(AT3, w, atan_step(AT5, w, atan_step(AT7, w, atan_word(AT9))))));
    const __m256 t = unit_lanes::mul(x, unit_lanes::add(s1, s2));

    // The reduced lanes' table entry, 0 to 3: the count of the bounds the magnitude reaches.
    const __m256i id = _mm256_sub_epi32(_mm256_setzero_si256(),
                                        _mm256_add_epi32(_mm256_add_epi32(atan_reaches(ix, 0x3F300000), atan_reaches(ix, 0x3F980000)),
                                                         atan_reaches(ix, 0x401C0000)));
    const __m256 hi = _mm256_permutevar8x32_ps(atan_table(ATANHI), id), lo = _mm256_permutevar8x32_ps(atan_table(ATANLO), id);
    const __m256 turned = unit_lanes::sub(hi, unit_lanes::sub(unit_lanes::sub(t, lo), x));
    __m256 r = atan_pick(plain, unit_lanes::sub(x, t), atan_bits(_mm256_xor_si256(atan_ints(turned), sign)));
    r = atan_pick(atan_below(ix, 0x31000000), v, r);
    return atan_pick(_mm256_cmpgt_epi32(ix, _mm256_set1_epi32(0x507FFFFF)),
                     atan_bits(_mm256_or_si256(_mm256_set1_epi32(static_cast<int>(ATAN_LIMIT.bits)), sign)), r);
}

/// Eight arctangents of native_atan2(unit, y, x); the lanes that must be made one at a time come back set in
/// the mask (a word of exponent 255 in either argument).
OSTWEND_ATAN8 __m256 atan2_lanes(__m256 y, __m256 x, int& by_one) {
    const __m256i yb = atan_ints(y), xb = atan_ints(x);
    const __m256i magnitude = _mm256_set1_epi32(static_cast<int>(NATIVE_MAGNITUDE));
    const __m256i ym = _mm256_and_si256(yb, magnitude), xm = _mm256_and_si256(xb, magnitude);
    const __m256i exponent_field = _mm256_set1_epi32(0x7F800000);
    const __m256i y_zero = _mm256_cmpeq_epi32(_mm256_and_si256(yb, exponent_field), _mm256_setzero_si256());
    const __m256i x_zero = _mm256_cmpeq_epi32(_mm256_and_si256(xb, exponent_field), _mm256_setzero_si256());
    const __m256i rare = _mm256_or_si256(_mm256_cmpgt_epi32(ym, _mm256_set1_epi32(0x7F7FFFFF)),
                                         _mm256_cmpgt_epi32(xm, _mm256_set1_epi32(0x7F7FFFFF)));
    by_one = _mm256_movemask_ps(atan_bits(rare));
    const __m256i unit_x = _mm256_cmpeq_epi32(xb, _mm256_set1_epi32(static_cast<int>(NATIVE_ONE.bits)));
    const __m256i y_sign = _mm256_srai_epi32(yb, 31), x_sign = _mm256_srai_epi32(xb, 31);
    const __m256i sign_bit = _mm256_set1_epi32(static_cast<int>(NATIVE_SIGN_BIT));

    // x = 1.0 takes the one-argument form of y itself; elsewhere that of |y / x|.
    const __m256 quotient = atan_bits(_mm256_and_si256(atan_ints(unit_lanes::div(y, x)), magnitude));
    const __m256 core = atan_lanes(atan_pick(unit_x, y, quotient));
    const __m256i k = _mm256_srai_epi32(_mm256_sub_epi32(ym, xm), 23);
    __m256 z = atan_pick(_mm256_cmpgt_epi32(k, _mm256_set1_epi32(60)), atan_word(PI_O_2), core);
    z = atan_pick(_mm256_and_si256(x_sign, _mm256_cmpgt_epi32(_mm256_set1_epi32(-60), k)), _mm256_setzero_ps(), z);
    const __m256 shifted = unit_lanes::sub(z, atan_word(PI_LO));
    const __m256 pi = atan_word(PI);
    const __m256 left = atan_pick(y_sign, unit_lanes::sub(shifted, pi), unit_lanes::sub(pi, shifted));
    const __m256 right = atan_bits(_mm256_xor_si256(atan_ints(z), _mm256_and_si256(y_sign, sign_bit)));
    __m256 r = atan_pick(x_sign, left, right);

    // A zero-exponent y: ±π to the left, y itself to the right; then a zero-exponent x: π/2 with y's sign.
    r = atan_pick(x_zero, atan_bits(_mm256_or_si256(atan_ints(atan_word(PI_O_2)), _mm256_and_si256(yb, sign_bit))), r);
    const __m256 y_edge =
        atan_pick(x_sign, atan_bits(_mm256_or_si256(atan_ints(pi), _mm256_and_si256(yb, sign_bit))), y);
    r = atan_pick(y_zero, y_edge, r);
    return atan_pick(unit_x, core, r);
}
#undef OSTWEND_ATAN8

__attribute__((target("avx2,fma"))) void atan2s_eight(const NativeHostUnit& unit, const NativeFloat* y,
                                                      const NativeFloat* x, NativeFloat* out, std::size_t n) {
    std::array<NativeFloat, 8> ys{}, xs{}, rs{};
    for (std::size_t i = 0; i < n; i += 8) {
        const std::size_t k = std::min<std::size_t>(8, n - i);
        std::copy_n(y + i, k, ys.begin());
        std::copy_n(x + i, k, xs.begin());
        int by_one = 0;
        const __m256 r = atan2_lanes(_mm256_loadu_ps(reinterpret_cast<const float*>(ys.data())),
                                     _mm256_loadu_ps(reinterpret_cast<const float*>(xs.data())), by_one);
        _mm256_storeu_ps(reinterpret_cast<float*>(rs.data()), r);
        for (std::size_t j = 0; j < k; ++j)
            out[i + j] = (by_one >> j & 1) != 0 ? native_atan2(unit, ys[j], xs[j]) : rs[j];
    }
}
#endif

}  // namespace

void native_atan2s(const NativeHostUnit& unit, std::span<const NativeFloat> y, std::span<const NativeFloat> x,
                   std::span<NativeFloat> out) {
    if (y.size() != x.size() || out.size() != x.size()) invariant_failure("arctangents asked for spans of other sizes");
#if defined(__x86_64__)
    if (native_detail::host_eight_lanes) {
        atan2s_eight(unit, y.data(), x.data(), out.data(), x.size());
        return;
    }
#endif
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = native_atan2(unit, y[i], x[i]);
}

}  // namespace ostwend::data
