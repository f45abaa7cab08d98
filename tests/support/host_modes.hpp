#pragma once

// The thread's floating-point settings the native forms must not depend on, for tests that run a check in each.

#include "data/native/native_float.hpp"

#if defined(__x86_64__)

#include <gtest/gtest.h>

#include <cfenv>
#include <xmmintrin.h>

namespace ostwend::support {

/// Runs work(name) in the four rounding directions, rounding to nearest with flush to zero and denormals are
/// zero, and inside a NativeHostUnit scope (rounding toward zero with both); the settings return afterwards.
template <typename Work>
void in_every_mode(Work work) {
    const unsigned outer = _mm_getcsr();
    const struct {
        const char* name;
        int round;
        unsigned flush;
    } modes[] = {
        {"to nearest", FE_TONEAREST, 0u},   {"upward", FE_UPWARD, 0u}, {"downward", FE_DOWNWARD, 0u},
        {"toward zero", FE_TOWARDZERO, 0u}, {"to nearest, flushing", FE_TONEAREST, 0x8040u},
    };
    for (const auto& mode : modes) {
        ASSERT_EQ(std::fesetround(mode.round), 0);
        _mm_setcsr(_mm_getcsr() | mode.flush);
        work(mode.name);
        _mm_setcsr(outer);
    }
    {
        const data::NativeHostUnit unit;
        work("inside a NativeHostUnit");
    }
    EXPECT_EQ(_mm_getcsr(), outer);
}

}  // namespace ostwend::support

#endif
