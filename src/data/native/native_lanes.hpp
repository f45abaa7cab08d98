#pragma once

// Sixteen single lanes of AVX-512, and eight of AVX2, as assembly, so that the compiler neither folds an
// operation at its own rounding nor moves it out of a rounding scope. Callers check the host first: for
// AVX-512 native_detail::host_rounds_toward_zero, for AVX2 native_detail::host_eight_lanes.

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>

#define OSTWEND_LANES __attribute__((target("avx512f"), always_inline)) inline
#define OSTWEND_LANES8 __attribute__((target("avx2,fma"), always_inline)) inline

namespace ostwend::data {

namespace native_detail {
/// True where the host has AVX2 and FMA, found at start-up: the eight-lane forms run on the scope's rounding.
inline const bool host_eight_lanes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
}();
}  // namespace native_detail

// One operation of every register width from one text: the instruction is the same, the register type, its
// operand constraint ("v" reaches the AVX-512 registers) and the instruction set it needs are the width's.
#define OSTWEND_LANE_OP2(LANES, V, C, name, op)                              \
    LANES V name(V a, V b) {                                                 \
        V r;                                                                 \
        asm volatile(op " %2, %1, %0" : "=" C(r) : C(a), C(b));              \
        return r;                                                            \
    }
#define OSTWEND_LANE_OPS(LANES, V, C)                                        \
    OSTWEND_LANE_OP2(LANES, V, C, add, "vaddps")                             \
    OSTWEND_LANE_OP2(LANES, V, C, sub, "vsubps")                             \
    OSTWEND_LANE_OP2(LANES, V, C, mul, "vmulps")                             \
    OSTWEND_LANE_OP2(LANES, V, C, div, "vdivps")                             \
    LANES V root(V a) {                                                      \
        V r;                                                                 \
        asm volatile("vsqrtps %1, %0" : "=" C(r) : C(a));                    \
        return r;                                                            \
    }

/// On the unit's current rounding (inside a NativeHostUnit).
namespace unit_lanes {
// Sixteen lanes.
OSTWEND_LANE_OPS(OSTWEND_LANES, __m512, "v")

// Eight lanes. Inside the scope these give the console's words wherever no operand has exponent 255 and the
// result does not saturate (exponent 255 or the largest finite word); callers find such lanes by integer
// compares and make them again by the integer rule.
OSTWEND_LANE_OPS(OSTWEND_LANES8, __m256, "x")

// Four lanes in the VEX forms, for eight-lane code that works on halves.
OSTWEND_LANE_OP2(OSTWEND_LANES8, __m128, "x", add, "vaddps")
OSTWEND_LANE_OP2(OSTWEND_LANES8, __m128, "x", mul, "vmulps")

/// All ones in the lanes whose word the scope's operations may not have made as the console does: a magnitude
/// at the largest finite word or beyond (saturated, infinite or NaN).
OSTWEND_LANES8 __m256i saturated(__m256 r) {
    const __m256i magnitude = _mm256_and_si256(_mm256_castps_si256(r), _mm256_set1_epi32(0x7FFFFFFF));
    return _mm256_cmpgt_epi32(magnitude, _mm256_set1_epi32(0x7F7FFFFE));
}
/// All ones in the lanes of exponent 255.
OSTWEND_LANES8 __m256i exponent_255(__m256 a) {
    const __m256i magnitude = _mm256_and_si256(_mm256_castps_si256(a), _mm256_set1_epi32(0x7FFFFFFF));
    return _mm256_cmpgt_epi32(magnitude, _mm256_set1_epi32(0x7F7FFFFF));
}
/// Lane k of four words of eight lanes as the four words at to(k), for the first n lanes, by a transpose in
/// registers.
template <class To>
OSTWEND_LANES8 void store_lane_rows(__m256 w0, __m256 w1, __m256 w2, __m256 w3, std::size_t n, To to) {
    const __m256 ab_low = _mm256_unpacklo_ps(w0, w1), ab_high = _mm256_unpackhi_ps(w0, w1);
    const __m256 cd_low = _mm256_unpacklo_ps(w2, w3), cd_high = _mm256_unpackhi_ps(w2, w3);
    const __m256 rows[4]{_mm256_shuffle_ps(ab_low, cd_low, 0x44), _mm256_shuffle_ps(ab_low, cd_low, 0xEE),
                         _mm256_shuffle_ps(ab_high, cd_high, 0x44), _mm256_shuffle_ps(ab_high, cd_high, 0xEE)};
    for (std::size_t k = 0; k < 4 && k < n; ++k) _mm_storeu_ps(reinterpret_cast<float*>(to(k)), _mm256_castps256_ps128(rows[k]));
    for (std::size_t k = 4; k < n; ++k) _mm_storeu_ps(reinterpret_cast<float*>(to(k)), _mm256_extractf128_ps(rows[k - 4], 1));
}
}  // namespace unit_lanes

#undef OSTWEND_LANE_OPS
#undef OSTWEND_LANE_OP2

/// Rounded toward zero by the instruction itself (embedded rounding), the same in any mode.
namespace rz_lanes {
OSTWEND_LANES __m512 add(__m512 a, __m512 b) {
    asm("vaddps %{rz-sae%}, %1, %0, %0" : "+v"(a) : "v"(b));
    return a;
}
OSTWEND_LANES __m512 mul(__m512 a, __m512 b) {
    asm("vmulps %{rz-sae%}, %1, %0, %0" : "+v"(a) : "v"(b));
    return a;
}
}  // namespace rz_lanes

}  // namespace ostwend::data

#undef OSTWEND_LANES
#undef OSTWEND_LANES8
#else
namespace ostwend::data::native_detail {
inline const bool host_eight_lanes = false;
}  // namespace ostwend::data::native_detail
#endif
