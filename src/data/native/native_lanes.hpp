#pragma once

// Sixteen single lanes of AVX-512, and eight of AVX2, as assembly, so that the compiler neither folds an
// operation at its own rounding nor moves it out of a rounding scope. Callers check the host first: for
// AVX-512 native_detail::host_rounds_toward_zero, for AVX2 native_detail::host_eight_lanes.

#if defined(__x86_64__)
#include <immintrin.h>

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

/// On the unit's current rounding (inside a NativeHostUnit).
namespace unit_lanes {
OSTWEND_LANES __m512 add(__m512 a, __m512 b) {
    __m512 r;
    asm volatile("vaddps %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
    return r;
}
OSTWEND_LANES __m512 sub(__m512 a, __m512 b) {
    __m512 r;
    asm volatile("vsubps %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
    return r;
}
OSTWEND_LANES __m512 mul(__m512 a, __m512 b) {
    __m512 r;
    asm volatile("vmulps %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
    return r;
}
OSTWEND_LANES __m512 div(__m512 a, __m512 b) {
    __m512 r;
    asm volatile("vdivps %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
    return r;
}
OSTWEND_LANES __m512 root(__m512 a) {
    __m512 r;
    asm volatile("vsqrtps %1, %0" : "=v"(r) : "v"(a));
    return r;
}

// Eight lanes. Inside the scope these give the console's words wherever no operand has exponent 255 and the
// result does not saturate (exponent 255 or the largest finite word); callers find such lanes by integer
// compares and make them again by the integer rule.
OSTWEND_LANES8 __m256 add(__m256 a, __m256 b) {
    __m256 r;
    asm volatile("vaddps %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
}
OSTWEND_LANES8 __m256 sub(__m256 a, __m256 b) {
    __m256 r;
    asm volatile("vsubps %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
}
OSTWEND_LANES8 __m256 mul(__m256 a, __m256 b) {
    __m256 r;
    asm volatile("vmulps %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
}
OSTWEND_LANES8 __m256 div(__m256 a, __m256 b) {
    __m256 r;
    asm volatile("vdivps %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
}
OSTWEND_LANES8 __m256 root(__m256 a) {
    __m256 r;
    asm volatile("vsqrtps %1, %0" : "=x"(r) : "x"(a));
    return r;
}

// Four lanes in the VEX forms, for eight-lane code that works on halves.
OSTWEND_LANES8 __m128 add(__m128 a, __m128 b) {
    __m128 r;
    asm volatile("vaddps %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
}
OSTWEND_LANES8 __m128 mul(__m128 a, __m128 b) {
    __m128 r;
    asm volatile("vmulps %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
}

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
}  // namespace unit_lanes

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
