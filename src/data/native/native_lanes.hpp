#pragma once

// Sixteen single lanes of AVX-512 as assembly, so that the compiler neither folds an operation at its own
// rounding nor moves it out of a rounding scope. Callers check the host for AVX-512 first.

#if defined(__x86_64__)
#include <immintrin.h>

#define OSTWEND_LANES __attribute__((target("avx512f"), always_inline)) inline

namespace ostwend::data {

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
#endif
