/*
 * Checks the native remainder as bit patterns, first on a table of special cases and then on
 * generated operand pairs against std::fmod. The library result can serve as a word-for-word
 * reference because the remainder of two floats is exactly representable, so no rounding separates
 * the two.
 */
#include "data/native/native_fmod.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/native_words.hpp"

namespace ostwend::data {
namespace {

using support::f;

TEST(NativeFmod, SpecialCasesAndRemainders) {
    struct Case {
        NativeFloat a;
        NativeFloat b;
        std::uint32_t want;
    };
    // The result takes its sign from a alone: -3 % 3 gives 0x80000000. A divisor with exponent 0
    // counts as zero and yields 0x7FFFFFFF.
    const Case cases[] = {
        {f(7.5f), f(2.0f), 0x3FC00000u},              // 1.5
        {f(-7.5f), f(2.0f), 0xBFC00000u},             // a's sign
        {f(7.5f), f(-2.0f), 0x3FC00000u},             // b's sign does not matter
        {f(1.0f), f(3.0f), 0x3F800000u},              // |a| < |b|: a
        {f(-3.0f), f(3.0f), 0x80000000u},             // |a| = |b|: a zero of a's sign
        {f(6.0f), f(3.0f), 0x00000000u},              // whole multiple
        {f(5.0f), NativeFloat{0x00000123u}, 0x7FFFFFFFu},  // zero-exponent divisor
        {NativeFloat{0x80000000u}, f(3.0f), 0x80000000u},
        {f(48000.0f), f(1200.0f), 0x00000000u},
        {f(1e30f), f(3.0f), std::bit_cast<std::uint32_t>(std::fmod(1e30f, 3.0f))},
        {f(1000.25f), f(0.1f), std::bit_cast<std::uint32_t>(std::fmod(1000.25f, 0.1f))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(native_fmod(c.a, c.b).bits, c.want) << std::hex << c.a.bits << " % " << c.b.bits;
}

TEST(NativeFmod, AgreesWithTheExactRemainderOnNormalResults) {
    const auto as = support::native_words(41, 400, 100, 160);
    const auto bs = support::native_words(42, 400, 100, 160);
    // Operands pair up by index, so bs must be at least as long as as.
    for (std::size_t i = 0; i < as.size(); ++i) {
        const float a = std::bit_cast<float>(as[i].bits);
        const float b = std::bit_cast<float>(bs[i].bits);
        const float want = std::fmod(a, b);
        // Subnormal remainders are skipped, but zeros stay in, and their sign is compared too.
        if (want != 0.0f && !std::isnormal(want)) continue;
        EXPECT_EQ(native_fmod(as[i], bs[i]).bits, std::bit_cast<std::uint32_t>(want)) << a << " % " << b;
    }
}

}  // namespace
}  // namespace ostwend::data
