#include "data/native/native_trig.hpp"

#include "data/native/native_host_chain.hpp"
#include "data/native/native_operators.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ostwend::data {
namespace {

using namespace native_operators;

// The library's decimal constants truncated to single precision; several are one unit below the words a
// rounding compiler would store.
constexpr NativeFloat S1{0xBE2AAAAA}, S2{0x3C088889}, S3{0xB9500D01}, S4{0x3638EF1A}, S5{0xB2D72F34},
    S6{0x2F2EC9D2};
constexpr NativeFloat C1{0x3D2AAAAA}, C2{0xBAB60B60}, C3{0x37D00D00}, C4{0xB493F27B}, C5{0x310F74F5},
    C6{0xAD47D74E};
constexpr NativeFloat T0{0x3EAAAAAB}, T1{0x3E088889}, T2{0x3D5D0DD1}, T3{0x3CB327A3}, T4{0x3C11371E},
    T5{0x3B6B6916}, T6{0x3ABEDE47}, T7{0x3A1A26C7}, T8{0x398137B8}, T9{0x38A3F445}, T10{0x3895C07A},
    T11{0xB79BAE5E}, T12{0x37D95384};
constexpr NativeFloat PIO4{0x3F490FDA}, PIO4LO{0x33222167};
constexpr NativeFloat INVPIO2{0x3F22F984}, PIO2_1{0x3FC90F80}, PIO2_1T{0x37354442}, PIO2_2{0x373543FF},
    PIO2_2T{0x2E85A308}, PIO2_3{0x2E85A300}, PIO2_3T{0x248D3131};
constexpr NativeFloat TWO8{0x43800000}, TWON8{0x3B800000}, HUGE_WORD{0x7149F2C9}, TINY_WORD{0x0DA2425F};
constexpr NativeFloat PI_OVER_180{0x3C8EFA35};

constexpr NativeFloat EIGHT{0x41000000}, EIGHTH{0x3E000000};

constexpr NativeFloat with_sign_of(NativeFloat magnitude, NativeFloat sign) {
    return {(sign.bits & NATIVE_SIGN_BIT) | magnitude.bits};
}
constexpr std::int32_t to_int(NativeFloat x) { return native_f32_to_i32(x); }
constexpr NativeFloat to_float(std::int32_t n) { return native_i32_to_f32(n); }

#if defined(__x86_64__)
// A single on the host's unit with each step rounded toward zero by its own instruction, the unit's mode and
// flags untouched. It reads as the console's word only while every value of a formula stays zero or of
// exponent 1 to 254, so it runs only the formulas, and the operands, where that is shown. (Its operators sit
// in their own namespace, found by argument, so that they hide none of the word operators.)
namespace host_rz {
struct RzValue {
    float value = 0.0f;
};
[[gnu::always_inline]] inline RzValue operator+(RzValue a, RzValue b) { return {native_detail::host_rz_op<'+'>(a.value, b.value)}; }
[[gnu::always_inline]] inline RzValue operator-(RzValue a, RzValue b) { return {native_detail::host_rz_op<'-'>(a.value, b.value)}; }
[[gnu::always_inline]] inline RzValue operator*(RzValue a, RzValue b) { return {native_detail::host_rz_op<'*'>(a.value, b.value)}; }
}  // namespace host_rz
using host_rz::RzValue;

// A single on the host unit inside a NativeHostUnit scope, each step one instruction in the scope's mode
// (rounding toward zero, denormals read and made as zeros), unchecked: it reads as the console's word exactly
// where RzValue does, so it runs the same formulas on the same operands, on hosts without AVX-512.
namespace host_unit_raw {
struct UnitValue {
    float value = 0.0f;
};
[[gnu::always_inline]] inline UnitValue operator+(UnitValue a, UnitValue b) { return {native_detail::host_unit_op<'+'>(a.value, b.value)}; }
[[gnu::always_inline]] inline UnitValue operator-(UnitValue a, UnitValue b) { return {native_detail::host_unit_op<'-'>(a.value, b.value)}; }
[[gnu::always_inline]] inline UnitValue operator*(UnitValue a, UnitValue b) { return {native_detail::host_unit_op<'*'>(a.value, b.value)}; }
}  // namespace host_unit_raw
using host_unit_raw::UnitValue;

// A single held exactly in the low lane of a host double, each step truncated to a single by its bits as it is
// made, whatever the unit's mode and without a scope: the product of two singles is exact in a double, and so
// is their sum when their exponents differ by 28 or less. Past that the double sum is rounded, by less than one
// unit of the double. Unchecked, like UnitValue: it runs only the formulas, and the operands, shown to keep every
// value zero or of exponent 1 to 254 and every sum's terms as the sum's form needs (see kernel_sums_stay_close).
namespace host_doubles {
struct DoubleValue {
    __m128d value;
};
using native_detail::truncated_double;
[[gnu::always_inline]] inline DoubleValue operator*(DoubleValue a, DoubleValue b) { return {truncated_double(_mm_mul_sd(a.value, b.value))}; }
[[gnu::always_inline]] inline DoubleValue operator+(DoubleValue a, DoubleValue b) { return {truncated_double(_mm_add_sd(a.value, b.value))}; }
[[gnu::always_inline]] inline DoubleValue operator-(DoubleValue a, DoubleValue b) { return {truncated_double(_mm_sub_sd(a.value, b.value))}; }
}  // namespace host_doubles
using host_doubles::DoubleValue;
#endif

/// A constant or input word in the arithmetic a formula runs in, and a value of it back as a word.
template <typename T>
[[gnu::always_inline]] inline T lift(NativeFloat c) {
#if defined(__x86_64__)
    if constexpr (std::is_same_v<T, RzValue>) return {std::bit_cast<float>(c.bits)};
    else if constexpr (std::is_same_v<T, UnitValue>) return {std::bit_cast<float>(c.bits)};
    else if constexpr (std::is_same_v<T, DoubleValue>) return {_mm_set_sd(std::bit_cast<float>(c.bits))};
    else
#endif
        return native_detail::host_chain_lift<T>(c);
}
[[gnu::always_inline]] inline NativeFloat word(NativeFloat v) { return v; }
#if defined(__x86_64__)
[[gnu::always_inline]] inline NativeFloat word(RzValue v) { return {std::bit_cast<std::uint32_t>(v.value)}; }
[[gnu::always_inline]] inline NativeFloat word(UnitValue v) { return {std::bit_cast<std::uint32_t>(v.value)}; }
// The double is a single, which the conversion keeps exactly in any mode.
[[gnu::always_inline]] inline NativeFloat word(DoubleValue v) {
    return {static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(_mm_cvtsd_ss(_mm_setzero_ps(), v.value))))};
}
#endif
/// A remainder of the reduction as a word. A sum that cancels makes +0 by the word rule and in a unit rounding
/// toward zero, but −0 in doubles where the unit rounds downward: there the zero's sign is cleared.
template <typename T>
[[gnu::always_inline]] inline NativeFloat remainder_word(T v) {
#if defined(__x86_64__)
    if constexpr (std::is_same_v<T, DoubleValue>) {
        const NativeFloat r = word(v);
        return native_magnitude_bits(r) == 0 ? NATIVE_ZERO : r;
    }
#endif
    return word(v);
}

/// v × 2^k by its exponent field, saturating as the library's own scalbn does in native arithmetic.
NativeFloat scale_by_power(NativeFloat v, int k) {
    if (native_magnitude_bits(v) < 0x00800000) return v;
    const int exponent = static_cast<int>(native_exponent(v)) + k;
    if (exponent >= 256) return with_sign_of(HUGE_WORD, v) * HUGE_WORD;
    if (exponent <= 0) return with_sign_of(TINY_WORD, v) * TINY_WORD;
    return {(v.bits & 0x807FFFFFu) | (static_cast<std::uint32_t>(exponent) << 23)};
}

/// floor(v) of a value that is never negative, by clearing the fraction bits below the binary point.
NativeFloat floor_positive(NativeFloat v) {
    if (v.bits < 0x3F800000) return NATIVE_ZERO;
    if (v.bits > 0x4AFFFFFF) return v;
    const int shift = static_cast<int>(native_exponent(v)) - 127;
    const std::uint32_t mask = static_cast<std::uint32_t>(static_cast<std::int32_t>(0xFF800000u) >> shift);
    return {v.bits & mask};
}

constexpr int LARGE_TERMS = 20;

/// The large reduction with precision 2: tx holds nx chunks of 24 bits of |x| scaled by 2^−e0.
NativeRemPio2 reduce_large(const std::array<NativeFloat, 3>& tx, int e0, int nx) {
    using native_reduction::init_jk;
    using native_reduction::PIo2;
    using native_reduction::two_over_pi;

    std::array<NativeFloat, LARGE_TERMS> f{}, q{}, fq{};
    std::array<std::int32_t, LARGE_TERMS> iq{};

    const int jk = init_jk[2];
    const int jp = jk;
    const int jx = nx - 1;
    int jv = (e0 - 3) / 8;
    if (jv < 0) jv = 0;
    int q0 = e0 - 8 * (jv + 1);

    const int first = jv - jx;
    for (int i = 0; i <= jx + jk; ++i) f[i] = first + i < 0 ? NATIVE_ZERO : to_float(two_over_pi[first + i]);
    const auto form_q = [&](int i) {
        NativeFloat fw = NATIVE_ZERO;
        for (int j = 0; j <= jx; ++j) fw = fw + (tx[j] * f[jx + i - j]);
        q[i] = fw;
    };
    for (int i = 0; i <= jk; ++i) form_q(i);

    int jz = jk;
    std::int32_t n = 0;
    int ih = 0;
    NativeFloat z;
    while (true) {
        z = q[jz];
        for (int i = 0, j = jz; j > 0; ++i, --j) {
            const NativeFloat fw = to_float(to_int(TWON8 * z));
            iq[i] = to_int(z - (TWO8 * fw));
            z = q[j - 1] + fw;
        }

        z = scale_by_power(z, q0);
        z = z - (EIGHT * floor_positive(z * EIGHTH));
        n = to_int(z);
        z = z - to_float(n);

        ih = 0;
        if (q0 > 0) {
            const std::int32_t c = iq[jz - 1] >> (8 - q0);
            n += c;
            iq[jz - 1] -= c << (8 - q0);
            ih = iq[jz - 1] >> (7 - q0);
        } else if (q0 == 0) {
            // Every chunk is below 256, so this leaves ih at 0.
            ih = iq[jz - 1] >> 8;
        } else if (z.bits > 0x3EFFFFFF) {
            ih = 2;
        }

        if (ih > 0) {
            n += 1;
            int carry = 0;
            for (int i = 0; i < jz; ++i) {
                const std::int32_t v = iq[i];
                if (carry == 0) {
                    if (v != 0) {
                        carry = 1;
                        iq[i] = 256 - v;
                    }
                } else {
                    iq[i] = 255 - v;
                }
            }
            if (q0 == 1) iq[jz - 1] &= 0x7F;
            if (q0 == 2) iq[jz - 1] &= 0x3F;
            if (ih == 2) {
                z = NATIVE_ONE - z;
                if (carry != 0) z = z - scale_by_power(NATIVE_ONE, q0);
            }
        }

        if (native_magnitude_bits(z) != 0) break;
        std::int32_t any = 0;
        for (int i = jz - 1; i >= jk; --i) any |= iq[i];
        if (any != 0) break;
        int k = 1;
        while (k <= jk && iq[jk - k] == 0) ++k;
        // More terms of 2/π are needed; stop short of the arrays' ends (never reached by a single word).
        if (jz + k + 2 >= LARGE_TERMS || jv + jz + k >= static_cast<int>(two_over_pi.size())) break;
        for (int i = jz + 1; i <= jz + k; ++i) {
            f[jx + i] = to_float(two_over_pi[jv + i]);
            form_q(i);
        }
        jz += k;
    }

    if (native_magnitude_bits(z) == 0) {
        jz -= 1;
        q0 -= 8;
        while (jz > 0 && iq[jz] == 0) {
            jz -= 1;
            q0 -= 8;
        }
    } else {
        z = scale_by_power(z, -q0);
        if (!native_less(z, TWO8)) {
            const NativeFloat fw = to_float(to_int(TWON8 * z));
            iq[jz] = to_int(z - (TWO8 * fw));
            jz += 1;
            q0 += 8;
            iq[jz] = to_int(fw);
        } else {
            iq[jz] = to_int(z);
        }
    }

    NativeFloat fw = scale_by_power(NATIVE_ONE, q0);
    for (int i = jz; i >= 0; --i) {
        q[i] = fw * to_float(iq[i]);
        fw = fw * TWON8;
    }

    for (int i = jz; i >= 0; --i) {
        fw = NATIVE_ZERO;
        for (int k = 0; k <= jp && k <= jz - i; ++k) fw = fw + (PIo2[k] * q[i + k]);
        fq[jz - i] = fw;
    }

    fw = NATIVE_ZERO;
    for (int i = jz; i >= 0; --i) fw = fw + fq[i];
    const NativeFloat y0 = ih == 0 ? fw : -fw;
    fw = fq[0] - fw;
    for (int i = 1; i <= jz; ++i) fw = fw + fq[i];
    const NativeFloat y1 = ih == 0 ? fw : -fw;
    return {n & 7, y0, y1};
}

#if defined(__x86_64__)
using u128 = unsigned __int128;

/// Sixteen chunks of 2/π from chunk s − 2 on, the first on top (chunks before the table's start are zero).
constexpr std::array<u128, 42> make_two_over_pi_windows() {
    std::array<u128, 42> windows{};
    for (int s = 0; s < 42; ++s)
        for (int i = 0; i < 16; ++i) {
            const int chunk = s - 2 + i;
            const bool inside = chunk >= 0 && chunk < static_cast<int>(native_reduction::two_over_pi.size());
            windows[s] = (windows[s] << 8) | (inside ? static_cast<u128>(native_reduction::two_over_pi[chunk]) : 0);
        }
    return windows;
}
constexpr std::array<u128, 42> TWO_OVER_PI_WINDOWS = make_two_over_pi_windows();

/// Leading zero bits of a nonzero v.
[[gnu::always_inline]] inline int clz128(u128 v) {
    const auto high = static_cast<std::uint64_t>(v >> 64);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(v));
}

/// One step of the products by π/2 in sixteen lanes: lane i adds PIo2[K] × q[i + K], each rounded toward zero.
template <int K>
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 pio2_terms(__m512 acc, __m512i q) {
    if constexpr (K == 0) {
        // 0 + a term is the term.
        const __m512 piece = _mm512_set1_ps(std::bit_cast<float>(native_reduction::PIo2[0].bits));
        return _mm512_mul_round_ps(piece, _mm512_castsi512_ps(q), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    } else {
        acc = pio2_terms<K - 1>(acc, q);
        const __m512 shifted = _mm512_castsi512_ps(_mm512_alignr_epi32(_mm512_setzero_si512(), q, K));
        const __m512 piece = _mm512_set1_ps(std::bit_cast<float>(native_reduction::PIo2[K].bits));
        const __m512 term = _mm512_mul_round_ps(piece, shifted, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        return _mm512_add_round_ps(acc, term, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    }
}

/// The lanes moved down by one, a zero into the top.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 next(__m512 v) {
    return _mm512_castsi512_ps(_mm512_alignr_epi32(_mm512_setzero_si512(), _mm512_castps_si512(v), 1));
}

/// Lane I of v.
template <int I>
[[gnu::target("avx512f"), gnu::always_inline]] inline __m128 fq_lane(__m512 v) {
    if constexpr (I == 0) return _mm512_castps512_ps128(v);
    else return _mm512_castps512_ps128(_mm512_castsi512_ps(_mm512_alignr_epi32(_mm512_castps_si512(v), _mm512_castps_si512(v), I)));
}

/// The two final sums over lanes 0 to JZ of fq (lane i holds fq[JZ − i]), each step rounded toward zero:
/// y0 from the smallest term up (0 + the first is the first), y1 = fq[0] − y0 and then the rest from fq[1].
template <int JZ, int... I>
[[gnu::target("avx512f"), gnu::always_inline]] inline void final_sums(__m512 fq, __m128& y0, __m128& y1,
                                                                       std::integer_sequence<int, I...>) {
    constexpr int RZ = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    __m128 fw = fq_lane<0>(fq);
    ((fw = _mm_add_round_ss(fw, fq_lane<I + 1>(fq), RZ)), ...);
    y0 = fw;
    fw = _mm_sub_round_ss(fq_lane<JZ>(fq), fw, RZ);
    ((fw = _mm_add_round_ss(fw, fq_lane<JZ - 1 - I>(fq), RZ)), ...);
    y1 = fw;
}

/// One pass of the large reduction over chunks 0 to jz of 2/π past jv: n, the half-way flag ih, and the bits
/// below n (the top's fraction for q0 < 0, then the chunks iq[jz − 1] to iq[0], each eight bits), complemented
/// where ih is set.
struct ChunkPass {
    u128 rest = 0;
    std::int32_t n = 0;
    bool ih = false;
};
[[gnu::always_inline]] inline ChunkPass chunk_pass(std::uint32_t m, int jv, int q0, int jz) {
    // The chunk sums with their carries, Σ tx[j] × (chunks jv − j to jv − j + jz) for the significand's chunks
    // tx, are m × (chunks jv − 2 to jv + jz) over 2^16 less the products falling below each term's last chunk;
    // only the low 8·jz + 8 bits count.
    const u128 g = TWO_OVER_PI_WINDOWS[jv] >> (8 * (13 - jz));
    const auto below = static_cast<std::uint64_t>(g) & 0xFFFFu;
    const std::uint64_t dropped = ((m >> 8) & 0xFFu) * ((below & 0xFFu) << 8) + (m & 0xFFu) * below;
    const u128 sum = (m * g - dropped) >> 16;
    // n's three bits stand just above the binary point, which lies in the high word.
    const int point = 8 * jz - q0 - 64;
    const auto high = static_cast<std::uint64_t>(sum >> 64);
    ChunkPass p;
    p.n = static_cast<std::int32_t>((high >> point) & 7u);
    const u128 fraction_mask = (u128{(std::uint64_t{1} << point) - 1} << 64) | ~std::uint64_t{0};
    p.rest = sum & fraction_mask;
    // The flag is set from half up, except at q0 = 0.
    p.ih = q0 != 0 && ((high >> (point - 1)) & 1u) != 0;
    if (p.ih) {
        p.n += 1;
        p.rest = (0 - p.rest) & fraction_mask;
    }
    return p;
}

/// The passes of the fast large reduction for |x| of exponent 135 to 255 (ix its bits): the bits below n up to
/// the top nonzero chunk (rest), n, the half-way flag, the top chunk's index jz and the weight of chunk 0 as a
/// power of two. False where the word rule must run instead: more than 12 chunks needed, or a lowest chunk
/// weight below 2^-96, under which a step could leave the normal range. (Every nonzero product is at least the
/// lowest weight × 2^-5, and every sum keeps 2^-24 of its larger term.)
struct LargePasses {
    u128 rest = 0;
    std::int32_t n = 0;
    bool ih = false;
    int jz = 0;
    int scale_exponent = 0;
};
[[gnu::always_inline]] inline bool large_passes(std::uint32_t ix, LargePasses& out) {
    constexpr int JK = native_reduction::init_jk[2];
    constexpr int MAX_JZ = 12;
    const int e0 = static_cast<int>(ix >> 23) - 134;
    const std::uint32_t m = (ix & 0x7FFFFFu) | 0x800000u;
    const int jv = std::max((e0 - 3) / 8, 0);
    const int q0 = e0 - 8 * (jv + 1);

    // A pass with a zero fraction and zero chunks from JK up asks for k more chunks, k − 1 being the zero
    // chunks below JK. Half the words (every q0 from −1 up) take a second pass, nearly always with k = 1: that
    // one is made with the count as a constant.
    int jz = JK;
    ChunkPass p = chunk_pass(m, jv, q0, JK);
    while ((p.rest >> (8 * JK)) == 0) {
        const int top_chunk = p.rest == 0 ? -1 : (127 - clz128(p.rest)) / 8;
        jz += JK - top_chunk;
        if (jz > MAX_JZ) return false;
        if (jz == JK + 1) [[likely]]
            p = chunk_pass(m, jv, q0, JK + 1);
        else
            p = chunk_pass(m, jv, q0, jz);
    }
    // q[i] = iq[i] × 2^(q0 − 8·(jz − i)), exact; the sums then run up to the top nonzero chunk (a zero
    // fraction and zero chunks under it are left out).
    out.scale_exponent = q0 - 8 * jz;
    if (out.scale_exponent < -96) return false;
    out.rest = p.rest;
    out.n = p.n;
    out.ih = p.ih;
    out.jz = (127 - clz128(p.rest)) / 8;
    return true;
}

/// reduce_large for |x| of exponent 135 to 255 (ix its bits), to the same words: the passes are chunk_pass,
/// and the products by π/2 run in sixteen lanes rounded toward zero (lanes above jz hold zero chunks). False
/// where large_passes refuses the word.
[[gnu::target("avx512f")]] bool reduce_large_fast(std::uint32_t ix, NativeRemPio2& out) {
    constexpr int JK = native_reduction::init_jk[2];
    LargePasses passes;
    if (!large_passes(ix, passes)) return false;
    const u128 rest = passes.rest;
    const std::int32_t n = passes.n;
    const bool ih = passes.ih;
    const int scale_exponent = passes.scale_exponent;
    const int jz = passes.jz;

    constexpr int RZ = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const __m512i chunks = _mm512_cvtepu8_epi32(
        _mm_set_epi64x(static_cast<long long>(static_cast<std::uint64_t>(rest >> 64)), static_cast<long long>(static_cast<std::uint64_t>(rest))));
    const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i scale = _mm512_add_epi32(_mm512_set1_epi32((127 + scale_exponent) << 23), _mm512_slli_epi32(lanes, 26));
    const __m512 q = _mm512_mul_ps(_mm512_cvtepi32_ps(chunks), _mm512_castsi512_ps(scale));
    // Lane i holds fq[jz − i]. The sums of other lengths take lane 0 while the others move down a lane a step.
    const __m512 fq = pio2_terms<native_reduction::init_jk[2]>(_mm512_setzero_ps(), _mm512_castps_si512(q));
    __m128 fw0;
    __m128 fw1;
    if (jz == JK) [[likely]] {
        final_sums<JK>(fq, fw0, fw1, std::make_integer_sequence<int, JK>{});
    } else {
        __m128 fw = _mm_setzero_ps();
        __m512 terms = fq;
        for (int i = 0; i <= jz; ++i) {
            fw = _mm_add_round_ss(fw, _mm512_castps512_ps128(terms), RZ);
            terms = next(terms);
        }
        fw0 = fw;
        terms = _mm512_permutexvar_ps(_mm512_sub_epi32(_mm512_set1_epi32(jz), lanes), fq);  // lane i: fq[i]
        fw = _mm_sub_round_ss(_mm512_castps512_ps128(terms), fw, RZ);
        for (int i = 1; i <= jz; ++i) {
            terms = next(terms);
            fw = _mm_add_round_ss(fw, _mm512_castps512_ps128(terms), RZ);
        }
        fw1 = fw;
    }
    const NativeFloat y0{std::bit_cast<std::uint32_t>(_mm_cvtss_f32(fw0))};
    const NativeFloat y1{std::bit_cast<std::uint32_t>(_mm_cvtss_f32(fw1))};
    out = {n & 7, ih ? native_negate(y0) : y0, ih ? native_negate(y1) : y1};
    return true;
}

/// The products by π/2 and the two final sums of the large reduction on the host unit over chunks 0 to JZ of
/// q, one instruction each in the word rule's order, the loops unrolled for the count.
template <int JZ>
[[gnu::always_inline]] inline void large_sums_on_unit(const std::array<UnitValue, 16>& q, UnitValue& y0, UnitValue& y1) {
    constexpr int JK = native_reduction::init_jk[2];
    // lanes[i] = fq[JZ − i] = Σ PIo2[k] × q[i + k], k from 0 (0 + the first term is the term) up to JK or JZ − i.
    std::array<UnitValue, JZ + 1> lanes{};
#pragma GCC unroll 16
    for (int i = 0; i <= JZ; ++i) {
        UnitValue acc = lift<UnitValue>(native_reduction::PIo2[0]) * q[static_cast<std::size_t>(i)];
        for (int k = 1; k <= std::min(JK, JZ - i); ++k)
            acc = acc + (lift<UnitValue>(native_reduction::PIo2[static_cast<std::size_t>(k)]) * q[static_cast<std::size_t>(i + k)]);
        lanes[static_cast<std::size_t>(i)] = acc;
    }
    UnitValue fw = lanes[0];
#pragma GCC unroll 16
    for (int i = 1; i <= JZ; ++i) fw = fw + lanes[static_cast<std::size_t>(i)];
    y0 = fw;
    fw = lanes[JZ] - fw;
#pragma GCC unroll 16
    for (int i = 1; i <= JZ; ++i) fw = fw + lanes[static_cast<std::size_t>(JZ - i)];
    y1 = fw;
}

/// reduce_large_fast on the host unit, inside a NativeHostUnit scope: the same passes, then the products by π/2
/// and the two final sums one instruction each in the word rule's order.
bool reduce_large_on_unit(std::uint32_t ix, NativeRemPio2& out) {
    LargePasses passes;
    if (!large_passes(ix, passes)) return false;
    std::array<UnitValue, 16> q{};
    for (int i = 0; i <= passes.jz; ++i) {
        const auto chunk = static_cast<std::uint32_t>(passes.rest >> (8 * i)) & 0xFFu;
        // The chunk times its power of two, made by the exponent field: exact.
        const UnitValue c = lift<UnitValue>(to_float(static_cast<std::int32_t>(chunk)));
        const UnitValue weight{std::bit_cast<float>(static_cast<std::uint32_t>(127 + passes.scale_exponent + 8 * i) << 23)};
        q[static_cast<std::size_t>(i)] = c * weight;
    }
    UnitValue fw0;
    UnitValue fw1;
    switch (passes.jz) {
        case 0: large_sums_on_unit<0>(q, fw0, fw1); break;
        case 1: large_sums_on_unit<1>(q, fw0, fw1); break;
        case 2: large_sums_on_unit<2>(q, fw0, fw1); break;
        case 3: large_sums_on_unit<3>(q, fw0, fw1); break;
        case 4: large_sums_on_unit<4>(q, fw0, fw1); break;
        case 5: large_sums_on_unit<5>(q, fw0, fw1); break;
        case 6: large_sums_on_unit<6>(q, fw0, fw1); break;
        case 7: large_sums_on_unit<7>(q, fw0, fw1); break;
        case 8: large_sums_on_unit<8>(q, fw0, fw1); break;
        case 9: large_sums_on_unit<9>(q, fw0, fw1); break;
        case 10: large_sums_on_unit<10>(q, fw0, fw1); break;
        case 11: large_sums_on_unit<11>(q, fw0, fw1); break;
        default: large_sums_on_unit<12>(q, fw0, fw1); break;
    }
    const NativeFloat y0 = word(fw0);
    const NativeFloat y1 = word(fw1);
    out = {passes.n & 7, passes.ih ? native_negate(y0) : y0, passes.ih ? native_negate(y1) : y1};
    return true;
}
#endif

// The kernels' series, run on NativeFloat words (the reference rule) or as one host chain.
template <typename T>
[[gnu::always_inline]] inline T kernel_sin_series(NativeFloat xw, NativeFloat yw, bool iy) {
    const auto k = [](NativeFloat c) { return lift<T>(c); };
    const T x = k(xw);
    const T y = k(yw);
    const T z = x * x;
    const T v = z * x;
    const T r = k(S2) + (z * (k(S3) + (z * (k(S4) + (z * (k(S5) + (z * k(S6))))))));
    if (!iy) return x + (v * (k(S1) + (z * r)));
    return x - (((z * ((k(NATIVE_HALF) * y) - (v * r))) - y) - (v * k(S1)));
}

template <typename T>
[[gnu::always_inline]] inline T kernel_cos_series(NativeFloat xw, NativeFloat yw) {
    const auto k = [](NativeFloat c) { return lift<T>(c); };
    const std::uint32_t ix = native_magnitude_bits(xw);
    const T x = k(xw);
    const T y = k(yw);
    const T z = x * x;
    const T r = z * (k(C1) + (z * (k(C2) + (z * (k(C3) + (z * (k(C4) + (z * (k(C5) + (z * k(C6)))))))))));
    if (ix < 0x3E99999A) return k(NATIVE_ONE) - ((k(NATIVE_HALF) * z) - ((z * r) - (x * y)));
    // Above 0.3 the leading 1 − z/2 is split so that its big part qx is exact.
    const T qx = k(ix < 0x3F480001 ? NativeFloat{ix - 0x01000000} : NativeFloat{0x3E900000});
    const T hz = (k(NATIVE_HALF) * z) - qx;
    const T a = k(NATIVE_ONE) - qx;
    return a - (hz - ((z * r) - (x * y)));
}

/// True where every step of both kernels stays zero or of exponent 1 to 254, so that rounding each step on
/// its own reads as the console does: |x| in [2^-27, 1) with a zero tail and no tail term in the sine, or
/// |x| in [2^-12, 1) with a zero tail or one of exponent −100 up to ten below x's. (Each product of such
/// words stays above 2^-126; a sum, if not zero, keeps at least 2^-24 of its larger term, and the steps'
/// larger terms are bounded below by x^5/256 at the least.)
constexpr bool kernel_steps_stay_normal(NativeFloat x, NativeFloat y, bool iy) {
    const std::uint32_t ix = native_magnitude_bits(x);
    const std::uint32_t tail = native_magnitude_bits(y);
    const std::uint32_t ex = ix >> 23;
    const std::uint32_t ey = tail >> 23;
    if (ix >= 0x3F800000 || ex < 100) return false;
    if (tail == 0) return !iy || ex >= 115;
    return ex >= 115 && ey >= 27 && ey + 10 <= ex;
}

/// True where, beyond kernel_steps_stay_normal, the two terms of every sum of both kernels are zero or within 52
/// exponents of each other: |x| of at least 2^-20, and a tail that is zero or, with |x| of at least 2^-10, of
/// exponent at most 35 below x's. The double sum of two such singles truncates to the exact sum's word in any
/// rounding mode: up to a gap of 28 it is exact; past that the smaller term lies below half a unit of the
/// larger, and the double's rounding error below the smaller term, so the rounded sum stays between the same
/// two singles. The gaps: with z ≥ 2^-40 a series step adds a constant to a term at most 2^48 below it, and x,
/// 1 and z/2 take x³/6, z/2 and x⁴/24 (2^43 below at most). A tail of at least 2^-36·|x| keeps the sums that
/// take y or x·y within 2^40 of the other term. A difference that cancels still keeps 2^-25 of its larger term:
/// after d3 = d2 − v·S1 cancels, x − d3 is within 2^29/x² ≤ 2^49, and so is z/2 − w after w = z·r − x·y
/// cancels; d2 = z·(y/2 − v·r) − y cancels only where y is near x⁵/120, which the tail's bound allows only from
/// |x| ≥ 2^-9.3, so that v·S1 − d2 stays within 2^33/x² ≤ 2^49. A cancelling sum's zero (−0 where the unit
/// rounds downward, +0 by the word rule) only ever meets a nonzero term, which it leaves as it is.
constexpr bool kernel_sums_stay_close(NativeFloat x, NativeFloat y, bool iy) {
    const std::uint32_t ex = native_exponent(x);
    const std::uint32_t tail = native_magnitude_bits(y);
    if (!kernel_steps_stay_normal(x, y, iy) || ex < 107) return false;
    return tail == 0 || (ex >= 117 && (tail >> 23) + 35 >= ex);
}

/// Sine and cosine of the reduced argument (n is the quadrant).
constexpr NativeSinCos in_quadrant(std::int32_t n, NativeSinCos k) {
    // Odd quadrants swap the two, quadrants 2 and 3 negate the sine and 1 and 2 the cosine; by masks, as the
    // quadrant of a random angle is no branch to predict.
    const auto q = static_cast<std::uint32_t>(n);
    const std::uint32_t swap = (k.sin.bits ^ k.cos.bits) & (0u - (q & 1u));
    return {{(k.sin.bits ^ swap) ^ ((q & 2u) << 30)}, {(k.cos.bits ^ swap) ^ (((q + 1u) & 2u) << 30)}};
}

/// The reduction by π/2 of |x| from about π/4 up to 2^7·π/2, in the arithmetic T. In DoubleValue every sum
/// truncates as the word rule's does (see kernel_sums_stay_close): for every word of the range its terms are a
/// zero or at most 30 exponents apart, as a pass over all of them finds.
template <typename T>
[[gnu::always_inline]] inline NativeRemPio2 rem_pio2_medium(NativeFloat x) {
    const auto k = [](NativeFloat c) { return lift<T>(c); };
    const std::uint32_t ix = native_magnitude_bits(x);
    const bool negative = native_sign(x) != 0;

    if (ix < 0x4016CBE4) {
        // One multiple of π/2, moved toward zero.
        const auto op = [negative](T a, T b) { return negative ? a + b : a - b; };
        T z = op(k(x), k(PIO2_1));
        T y0;
        T y1;
        if ((ix & 0xFFFFFFF0) != 0x3FC90FD0) {
            y0 = op(z, k(PIO2_1T));
            y1 = op(z - y0, k(PIO2_1T));
        } else {
            // Near π/2: 33 more bits of π/2 are needed.
            z = op(z, k(PIO2_2));
            y0 = op(z, k(PIO2_2T));
            y1 = op(z - y0, k(PIO2_2T));
        }
        return {negative ? -1 : 1, remainder_word(y0), remainder_word(y1)};
    }

    T t = k(native_abs(x));
    const std::int32_t n = to_int(word((t * k(INVPIO2)) + k(NATIVE_HALF)));
    const T fn = k(to_float(n));
    T r = t - (fn * k(PIO2_1));
    T w = fn * k(PIO2_1T);
    T y0;
    if (n < 32 && (ix & 0xFFFFFF00) != native_reduction::npio2_hw[static_cast<std::size_t>(n - 1)]) {
        y0 = r - w;
    } else {
        // Cancellation against a multiple of π/2: bring in further pieces of π/2 as needed.
        const int j = static_cast<int>(ix >> 23);
        y0 = r - w;
        int i = j - static_cast<int>(native_exponent(word(y0)));
        if (i > 8) {
            t = r;
            w = fn * k(PIO2_2);
            r = t - w;
            w = (fn * k(PIO2_2T)) - ((t - r) - w);
            y0 = r - w;
            i = j - static_cast<int>(native_exponent(word(y0)));
            if (i > 25) {
                t = r;
                w = fn * k(PIO2_3);
                r = t - w;
                w = (fn * k(PIO2_3T)) - ((t - r) - w);
                y0 = r - w;
            }
        }
    }
    const T y1 = (r - y0) - w;
    if (negative) return {-n, native_negate(remainder_word(y0)), native_negate(remainder_word(y1))};
    return {n, remainder_word(y0), remainder_word(y1)};
}

#if defined(__x86_64__)
/// Both kernels in host doubles where kernel_sums_stay_close holds (false elsewhere).
[[gnu::always_inline]] inline bool kernels_in_doubles(NativeFloat x, NativeFloat y, bool iy, NativeSinCos& out) {
    if (!kernel_sums_stay_close(x, y, iy)) return false;
    out = {word(kernel_sin_series<DoubleValue>(x, y, iy)), word(kernel_cos_series<DoubleValue>(x, y))};
    return true;
}

/// The reduction of |x| from about π/4 up on the host unit, inside a NativeHostUnit scope; false where the
/// word rule must run.
bool rem_pio2_on_unit(NativeFloat x, NativeRemPio2& out) {
    const std::uint32_t ix = native_magnitude_bits(x);
    if (ix <= 0x43490F80) {
        out = rem_pio2_medium<UnitValue>(x);
        return true;
    }
    if (!reduce_large_on_unit(ix, out)) return false;
    if (native_sign(x) != 0) out = {-out.n, native_negate(out.y0), native_negate(out.y1)};
    return true;
}

/// Both kernels on the host unit, inside a NativeHostUnit scope: unchecked where every step is shown to stay
/// in range, else checked chains; false where a chain left the range and the word rules must run.
bool kernels_on_unit(NativeFloat x, NativeFloat y, bool iy, NativeSinCos& out) {
    if (native_magnitude_bits(x) < 0x32000000) {
        out = {x, NATIVE_ONE};
        return true;
    }
    if (kernel_steps_stay_normal(x, y, iy)) [[likely]] {
        out = {word(kernel_sin_series<UnitValue>(x, y, iy)), word(kernel_cos_series<UnitValue>(x, y))};
        return true;
    }
    const auto s = kernel_sin_series<native_detail::HostUnitValue>(x, y, iy);
    const auto c = kernel_cos_series<native_detail::HostUnitValue>(x, y);
    out = {native_detail::host_unit_out(s), native_detail::host_unit_out(c)};
    return !(s.out_of_range | c.out_of_range);
}
#endif

}  // namespace

NativeFloat native_kernel_sin_exact(NativeFloat x, NativeFloat y, bool iy) {
    if (native_magnitude_bits(x) < 0x32000000) return x;
    return kernel_sin_series<NativeFloat>(x, y, iy);
}

NativeFloat native_kernel_cos_exact(NativeFloat x, NativeFloat y) {
    if (native_magnitude_bits(x) < 0x32000000) return NATIVE_ONE;
    return kernel_cos_series<NativeFloat>(x, y);
}

NativeFloat native_kernel_sin(NativeFloat x, NativeFloat y, bool iy) {
    if (native_magnitude_bits(x) < 0x32000000) return x;
    const auto chain = kernel_sin_series<native_detail::HostChainValue>(x, y, iy);
    if (!chain.out_of_range) return native_detail::host_chain_out(chain);
    return kernel_sin_series<NativeFloat>(x, y, iy);
}

NativeFloat native_kernel_cos(NativeFloat x, NativeFloat y) {
    if (native_magnitude_bits(x) < 0x32000000) return NATIVE_ONE;
    const auto chain = kernel_cos_series<native_detail::HostChainValue>(x, y);
    if (!chain.out_of_range) return native_detail::host_chain_out(chain);
    return kernel_cos_series<NativeFloat>(x, y);
}

NativeSinCos native_kernel_sin_cos_on_unit(NativeFloat x, NativeFloat y, bool iy) {
#if defined(__x86_64__)
    {
        const NativeHostUnit unit;
        NativeSinCos out;
        if (kernels_on_unit(x, y, iy, out)) [[likely]] return out;
    }
#endif
    return {native_kernel_sin(x, y, iy), native_kernel_cos(x, y)};
}

NativeSinCos native_kernel_sin_cos_in_doubles(NativeFloat x, NativeFloat y, bool iy) {
    if (native_magnitude_bits(x) < 0x32000000) return {x, NATIVE_ONE};
#if defined(__x86_64__)
    NativeSinCos out;
    if (kernels_in_doubles(x, y, iy, out)) [[likely]] return out;
#endif
    return native_kernel_sin_cos_on_unit(x, y, iy);
}

NativeSinCos native_kernel_sin_cos(NativeFloat x, NativeFloat y, bool iy) {
    if (native_magnitude_bits(x) < 0x32000000) return {x, NATIVE_ONE};
#if defined(__x86_64__)
    if (!native_detail::host_rounds_toward_zero) return native_kernel_sin_cos_in_doubles(x, y, iy);
    if (kernel_steps_stay_normal(x, y, iy)) [[likely]]
        return {word(kernel_sin_series<RzValue>(x, y, iy)), word(kernel_cos_series<RzValue>(x, y))};
#endif
    return native_kernel_sin_cos_on_unit(x, y, iy);
}

NativeFloat native_kernel_tan(NativeFloat x, NativeFloat y, int k) {
    const std::uint32_t ix = native_magnitude_bits(x);
    if (ix < 0x31800000) {
        if (k == 1) return x;
        if (ix == 0) return NATIVE_ONE / native_abs(x);
        return NATIVE_MINUS_ONE / x;
    }
    const bool negative = native_sign(x) != 0;
    const bool big = ix > 0x3F2CA13F;
    if (big) {
        // Near π/4 the series runs on π/4 − x instead.
        if (negative) {
            x = -x;
            y = -y;
        }
        const NativeFloat z = PIO4 - x;
        const NativeFloat w = PIO4LO - y;
        x = z + w;
        y = NATIVE_ZERO;
    }
    const NativeFloat z = x * x;
    NativeFloat w = z * z;
    NativeFloat r = T1 + (w * (T3 + (w * (T5 + (w * (T7 + (w * (T9 + (w * T11)))))))));
    NativeFloat v = z * (T2 + (w * (T4 + (w * (T6 + (w * (T8 + (w * (T10 + (w * T12))))))))));
    NativeFloat s = z * x;
    r = y + (z * ((s * (r + v)) + y));
    r = r + (T0 * s);
    w = x + r;
    if (big) {
        v = to_float(k);
        const NativeFloat g = negative ? NATIVE_MINUS_ONE : NATIVE_ONE;
        return g * (v - (NATIVE_TWO * (x - (((w * w) / (w + v)) - r))));
    }
    if (k == 1) return w;
    // −1/w with a split divisor, so that the quotient keeps its precision.
    const NativeFloat zh{w.bits & 0xFFFFF000u};
    v = r - (zh - x);
    const NativeFloat a = NATIVE_MINUS_ONE / w;
    const NativeFloat t{a.bits & 0xFFFFF000u};
    s = NATIVE_ONE + (t * zh);
    return t + (a * (s + (t * v)));
}

NativeRemPio2 native_rem_pio2_exact(NativeFloat x) {
    const std::uint32_t ix = native_magnitude_bits(x);
    const bool negative = native_sign(x) != 0;
    if (ix < 0x3F490FD9) return {0, x, NATIVE_ZERO};
    if (ix <= 0x43490F80) return rem_pio2_medium<NativeFloat>(x);

    // Large arguments, exponent 255 included: split |x| scaled into [128, 256) into 8-bit-apart pieces.
    const int e0 = static_cast<int>(ix >> 23) - 134;
    NativeFloat z{ix - (static_cast<std::uint32_t>(e0) << 23)};
    std::array<NativeFloat, 3> tx{};
    for (int i = 0; i < 2; ++i) {
        tx[i] = to_float(to_int(z));
        z = (z - tx[i]) * TWO8;
    }
    tx[2] = z;
    int nx = 3;
    while (nx > 1 && native_magnitude_bits(tx[nx - 1]) == 0) --nx;
    const NativeRemPio2 reduced = reduce_large(tx, e0, nx);
    if (negative) return {-reduced.n, -reduced.y0, -reduced.y1};
    return reduced;
}

NativeRemPio2 native_rem_pio2_on_unit(NativeFloat x) {
#if defined(__x86_64__)
    if (native_magnitude_bits(x) >= 0x3F490FD9) [[likely]] {
        const NativeHostUnit unit;
        NativeRemPio2 r;
        if (rem_pio2_on_unit(x, r)) [[likely]] return r;
    }
#endif
    return native_rem_pio2_exact(x);
}

NativeRemPio2 native_rem_pio2_in_doubles(NativeFloat x) {
#if defined(__x86_64__)
    const std::uint32_t ix = native_magnitude_bits(x);
    if (ix >= 0x3F490FD9 && ix <= 0x43490F80) [[likely]] return rem_pio2_medium<DoubleValue>(x);
#endif
    return native_rem_pio2_on_unit(x);
}

NativeRemPio2 native_rem_pio2(NativeFloat x) {
#if defined(__x86_64__)
    const std::uint32_t ix = native_magnitude_bits(x);
    if (!native_detail::host_rounds_toward_zero) return native_rem_pio2_in_doubles(x);
    if (ix >= 0x3F490FD9) [[likely]] {
        // Every step of the reduction up to 2^7·π/2 stays zero or of exponent 1 to 254 for every word: a
        // product of its operands is at least 2^-54, and a sum keeps at least 2^-24 of its larger term.
        if (ix <= 0x43490F80) return rem_pio2_medium<RzValue>(x);
        NativeRemPio2 r;
        if (reduce_large_fast(ix, r)) {
            if (native_sign(x) != 0) return {-r.n, native_negate(r.y0), native_negate(r.y1)};
            return r;
        }
    }
#endif
    return native_rem_pio2_exact(x);
}

NativeSinCos native_sin_cos_exact(NativeFloat x) {
    const auto kernels = [](NativeFloat y0, NativeFloat y1, bool iy) {
        return NativeSinCos{native_kernel_sin_exact(y0, y1, iy), native_kernel_cos_exact(y0, y1)};
    };
    if (native_magnitude_bits(x) < 0x3F490FD9) return kernels(x, NATIVE_ZERO, false);
    const NativeRemPio2 r = native_rem_pio2_exact(x);
    return in_quadrant(r.n, kernels(r.y0, r.y1, true));
}

NativeSinCos native_sin_cos_on_unit(NativeFloat x) {
    const bool iy = native_magnitude_bits(x) >= 0x3F490FD9;
    NativeRemPio2 r{0, x, NATIVE_ZERO};
#if defined(__x86_64__)
    // One scope for the reduction and both kernels.
    bool reduced = true;
    NativeSinCos k;
    {
        const NativeHostUnit unit;
        if (iy) reduced = rem_pio2_on_unit(x, r);
        if (reduced && kernels_on_unit(r.y0, r.y1, iy, k)) [[likely]] return in_quadrant(r.n, k);
    }
    if (reduced) return in_quadrant(r.n, {native_kernel_sin(r.y0, r.y1, iy), native_kernel_cos(r.y0, r.y1)});
    r = native_rem_pio2_exact(x);
#else
    if (iy) r = native_rem_pio2(x);
#endif
    return in_quadrant(r.n, native_kernel_sin_cos_on_unit(r.y0, r.y1, iy));
}

#if defined(__x86_64__)
namespace {
[[gnu::always_inline]] inline NativeSinCos sin_cos_in_doubles(NativeFloat x) {
    const std::uint32_t ix = native_magnitude_bits(x);
    NativeSinCos k;
    if (ix < 0x3F490FD9) {
        if (ix < 0x32000000) return {x, NATIVE_ONE};
        if (kernels_in_doubles(x, NATIVE_ZERO, false, k)) [[likely]] return k;
        return native_kernel_sin_cos_on_unit(x, NATIVE_ZERO, false);
    }
    // Large arguments keep one scope for the reduction and both kernels.
    if (ix > 0x43490F80) return native_sin_cos_on_unit(x);
    const NativeRemPio2 r = rem_pio2_medium<DoubleValue>(x);
    if (native_magnitude_bits(r.y0) < 0x32000000) return in_quadrant(r.n, {r.y0, NATIVE_ONE});
    if (!kernels_in_doubles(r.y0, r.y1, true, k)) [[unlikely]] k = native_kernel_sin_cos_on_unit(r.y0, r.y1, true);
    return in_quadrant(r.n, k);
}

// The same with three-operand instructions, which spare the copies of z and x the two-operand forms make.
[[gnu::target("avx2")]] NativeSinCos sin_cos_in_doubles_avx2(NativeFloat x) { return sin_cos_in_doubles(x); }

const bool host_has_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
}  // namespace
#endif

NativeSinCos native_sin_cos_in_doubles_as(NativeFloat x, DoubleForm form) {
#if defined(__x86_64__)
    if (form == DoubleForm::three_operand && host_has_avx2) return sin_cos_in_doubles_avx2(x);
    return sin_cos_in_doubles(x);
#else
    (void)form;
    return native_sin_cos_on_unit(x);
#endif
}

NativeSinCos native_sin_cos_in_doubles(NativeFloat x) { return native_sin_cos_in_doubles_as(x, DoubleForm::three_operand); }

NativeSinCos native_sin_cos(NativeFloat x) {
#if defined(__x86_64__)
    if (!native_detail::host_rounds_toward_zero) return native_sin_cos_in_doubles(x);
#endif
    if (native_magnitude_bits(x) < 0x3F490FD9) return native_kernel_sin_cos(x, NATIVE_ZERO, false);
    const NativeRemPio2 r = native_rem_pio2(x);
    return in_quadrant(r.n, native_kernel_sin_cos(r.y0, r.y1, true));
}

NativeFloat native_tan(NativeFloat x) {
    if (native_magnitude_bits(x) <= 0x3F490FDA) return native_kernel_tan(x, NATIVE_ZERO, 1);
    const NativeRemPio2 r = native_rem_pio2(x);
    return native_kernel_tan(r.y0, r.y1, (r.n & 1) != 0 ? -1 : 1);
}

NativeFloat native_fov_distance(NativeFloat degrees, std::uint16_t size) {
    const NativeFloat a = degrees * PI_OVER_180;
    // Halving by the exponent field: the smallest exponent becomes a signed zero.
    const NativeFloat h = native_exponent(a) < 2 ? NativeFloat{a.bits & NATIVE_SIGN_BIT} : NativeFloat{a.bits - 0x00800000};
    const NativeFloat t = native_tan(h);
    return to_float(size) / (t * NATIVE_TWO);
}

}  // namespace ostwend::data
